#include "foundation/TbuStdioFile.h"

#include <utility>

namespace tbx {

std::uint64_t TbuStdioFile::GetRemainingLength() {
  const long position = m_file ? std::ftell(m_file) : -1;
  if (position < 0 || !Seek(0, kEnd)) return 0;
  const long end = std::ftell(m_file);
  return Seek(position, kBegin) && end > position ? end - position : 0;
}

bool TbuStdioFile::Close() {
  if (!m_file) return false;
  const bool sound = !HasFailed();
  return std::fclose(std::exchange(m_file, nullptr)) == 0 && sound;
}

}  // namespace tbx
