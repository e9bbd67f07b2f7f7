// The data that users attach to the elements of the mesh container: normals and work data.
#include <algorithm>
#include <atomic>

#include "foundation/TbmTriangleSet.h"

namespace tbx {
namespace {

bool st_Attach(detail::NormalStore& normals, std::size_t room) {
  if (!normals.attached) normals = {true, std::vector<std::array<float, 3>>(room), std::vector<std::uint8_t>(room)};
  return true;
}

// The flag is published after the value, so a reader that sees it sees a whole normal.
bool st_Store(detail::NormalStore& normals, TbmIndex index, const float normal[3]) {
  if (!normals.attached || !normal) return false;
  for (int i = 0; i < 3; ++i) std::atomic_ref(normals.values[index][i]).store(normal[i], std::memory_order_relaxed);
  std::atomic_ref(normals.valid[index]).store(1, std::memory_order_release);
  return true;
}

bool st_Load(const detail::NormalStore& normals, TbmIndex index, float normal[3]) {
  if (!normals.attached || !normal) return false;
  if (std::atomic_ref(normals.valid[index]).load(std::memory_order_acquire) == 0) return false;
  for (int i = 0; i < 3; ++i) normal[i] = std::atomic_ref(normals.values[index][i]).load(std::memory_order_relaxed);
  return true;
}

bool st_Invalidate(detail::NormalStore& normals, TbmIndex index) {
  if (normals.attached) std::atomic_ref(normals.valid[index]).store(0, std::memory_order_relaxed);
  return true;
}

}  // namespace

bool TbmTriangleSet::AttachVertexNormalData(bool) { return st_Attach(m_vertexNormals, m_room[kVertexKind]); }

bool TbmTriangleSet::AttachTriangleNormalData(bool) { return st_Attach(m_triangleNormals, m_room[kTriangleKind]); }

bool TbmTriangleSet::DetachVertexNormalData() {
  m_vertexNormals = {};
  return true;
}

bool TbmTriangleSet::DetachTriangleNormalData() {
  m_triangleNormals = {};
  return true;
}

bool TbmTriangleSet::GetVertexNormal(TbmIndex vertex, float normal[3]) const {
  return IsValidVertex(vertex) && st_Load(m_vertexNormals, vertex, normal);
}

bool TbmTriangleSet::SetVertexNormal(TbmIndex vertex, const float normal[3]) {
  return IsValidVertex(vertex) && st_Store(m_vertexNormals, vertex, normal);
}

bool TbmTriangleSet::GetTriangleNormal(TbmIndex triangle, float normal[3]) const {
  return IsValidTriangle(triangle) && st_Load(m_triangleNormals, triangle, normal);
}

bool TbmTriangleSet::SetTriangleNormal(TbmIndex triangle, const float normal[3]) {
  return IsValidTriangle(triangle) && st_Store(m_triangleNormals, triangle, normal);
}

bool TbmTriangleSet::InvalidateVertexNormal(TbmIndex vertex) {
  return IsValidVertex(vertex) && st_Invalidate(m_vertexNormals, vertex);
}

bool TbmTriangleSet::InvalidateTriangleNormal(TbmIndex triangle) {
  return IsValidTriangle(triangle) && st_Invalidate(m_triangleNormals, triangle);
}

bool TbmTriangleSet::AttachWorkData(int kind, const std::string& name, std::size_t bytesPerElement,
                                    unsigned long* slot) {
  if (!slot) return false;
  *slot = kNoSlot;
  if (kind < kVertexKind || kind > kTriangleKind || bytesPerElement == 0 || bytesPerElement > INT32_MAX) return false;
  const auto hasName = [&](const detail::WorkDataSlot& other) { return other.kind() == kind && other.name() == name; };
  if (!name.empty() && std::ranges::any_of(m_slots, hasName)) return false;

  const std::size_t place = std::ranges::find_if_not(m_slots, &detail::WorkDataSlot::attached) - m_slots.begin();
  if (place == kMaxSlots) return false;
  if (place == m_slots.size()) m_slots.emplace_back();

  // Ids stay positive in 32 bits, so they repeat only after two million attachments.
  m_attachCount = m_attachCount % (INT32_MAX / kMaxSlots) + 1;
  detail::WorkDataSlot added(m_attachCount * kMaxSlots + place, kind, name, bytesPerElement);
  added.Cover(m_room[kind]);
  *slot = added.id();
  m_slots[place] = std::move(added);
  return true;
}

bool TbmTriangleSet::DetachWorkData(int kind, unsigned long slot) {
  if (!FindSlot(kind, slot)) return false;
  m_slots[slot % kMaxSlots] = {};
  return true;
}

std::size_t TbmTriangleSet::GetWorkDataCount() const {
  return std::ranges::count_if(m_slots, &detail::WorkDataSlot::attached);
}

bool TbmTriangleSet::GetWorkData(int kind, TbmIndex index, unsigned long slot, void* value) const {
  const detail::WorkDataSlot* found = FindSlotOfElement(kind, index, slot);
  const std::byte* stored = found && value ? found->Find(index) : nullptr;
  if (stored) std::memcpy(value, stored, found->valueSize());
  return stored != nullptr;
}

bool TbmTriangleSet::SetWorkData(int kind, TbmIndex index, unsigned long slot, const void* value) {
  detail::WorkDataSlot* found = FindSlotOfElement(kind, index, slot);
  if (!found || !value) return false;
  std::memcpy(found->Claim(index), value, found->valueSize());
  return true;
}

bool TbmTriangleSet::EraseWorkData(int kind, TbmIndex index, unsigned long slot) {
  detail::WorkDataSlot* found = FindSlotOfElement(kind, index, slot);
  if (found) found->Erase(index);
  return found != nullptr;
}

bool TbmTriangleSet::PushAdditionalDataTypeSet() {
  ++m_userCount;
  return true;
}

bool TbmTriangleSet::PopAdditionalDataTypeSet() {
  if (m_userCount == 0) return false;
  --m_userCount;
  return true;
}

}  // namespace tbx
