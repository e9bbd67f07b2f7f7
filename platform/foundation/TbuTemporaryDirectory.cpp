#include "foundation/TbuTemporaryDirectory.h"

#include <cstdlib>

#include "system/System.h"

namespace tbx {

TbuTemporaryDirectory::TbuTemporaryDirectory(const char* parentVariable) {
  if (parentVariable == nullptr) return;
  if (const char* parent = std::getenv(parentVariable)) m_parent = parent;
}

TbuTemporaryDirectory::~TbuTemporaryDirectory() { Close(); }

bool TbuTemporaryDirectory::Open() {
  if (m_path.empty()) m_path = sys::MakeUniqueDirectory(m_parent).value_or("");
  return !m_path.empty();
}

void TbuTemporaryDirectory::Close() {
  if (!m_path.empty()) sys::RemoveDirectoryTree(m_path.str());
  m_path = {};
}

}  // namespace tbx
