#include <boost/container/small_vector.hpp>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhRandom.h"
#include "mh_util/MhReport.h"

namespace mhns {
namespace {

constexpr LogSource kLog("mh_polygon/MhwUtil");
constexpr LogSource kMeshLog("mh_polygon/MhwMultiTriangle");

constexpr std::size_t kUsualValueSize = 64;

}  // namespace

void detail::ReportWorkDataMisuse() { kLog.Assert(false); }

unsigned long AttachWorkData(tbx::TbmTriangleSet* container, int dimension, unsigned long bytesPerElement) {
  unsigned long slot = kNoSlot;
  const bool attached =
      container && container->AttachWorkData(dimension, g_GenerateUniqueWorkDataKey(), bytesPerElement, &slot);
  return kMeshLog.Assert(attached) ? slot : kNoSlot;
}

MeshRef::MeshRef(const MhwMultiTriangle& mesh) : m_container(mesh.container()) {}

MeshRef::MeshRef(const MhwMultiTriangle* mesh) : m_container(mesh ? mesh->container() : nullptr) {}

ScopedSlot::ScopedSlot(ScopedSlot&& other) noexcept
    : ScopedSlot(other.m_container, other.m_dimension, other.Release(), other.m_isOwner) {}

ScopedSlot& ScopedSlot::operator=(ScopedSlot&& other) noexcept {
  if (this == &other) return *this;
  Detach();
  m_container = other.m_container;
  m_dimension = other.m_dimension;
  m_isOwner = other.m_isOwner;
  m_slot = other.Release();
  return *this;
}

void ScopedSlot::Detach() {
  const unsigned long slot = Release();
  if (slot != kNoSlot && m_isOwner && m_container) m_container->DetachWorkData(m_dimension, slot);
}

bool ScopedSlot::AttachSized(tbx::TbmTriangleSet* container, unsigned long bytesPerElement) {
  if (IsAttached() && container == m_container) return true;
  Detach();
  m_container = container;
  m_isOwner = true;
  m_slot = AttachWorkData(container, m_dimension, bytesPerElement);
  return IsAttached();
}

bool ScopedSlot::CopyValue(int fromIndex, int toIndex) {
  if (!m_container || !m_container->HasWorkData(m_dimension, fromIndex, m_slot)) return true;
  boost::container::small_vector<std::byte, kUsualValueSize> value(m_container->GetWorkDataSize(m_dimension, m_slot));
  return kLog.Assert(m_container->GetWorkData(m_dimension, fromIndex, m_slot, value.data()) &&
                     m_container->SetWorkData(m_dimension, toIndex, m_slot, value.data()));
}

}  // namespace mhns
