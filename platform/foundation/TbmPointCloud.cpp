#include "foundation/TbmPointCloud.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/PointTree.h"

namespace tbx {
namespace {

using Tree = PointTree<float>;
using Point = Tree::Point;

constexpr std::size_t kMaxPointCount = std::numeric_limits<std::uint32_t>::max();

bool st_IsFinitePoint(const float* point) {
  return point && std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
}

bool st_CopyOut(const std::vector<Point>& triples, std::size_t index, float* out) {
  if (index >= triples.size() || !out) return false;
  std::ranges::copy(triples[index], out);
  return true;
}

/// The arrays of a slot grow when they are written, so adding points never touches them.
struct Slot {
  unsigned long id;
  std::string name;
  std::size_t bytesPerPoint;
  std::vector<std::byte> bytes{};
  std::vector<bool> written{};
  std::vector<unsigned char> tiny{};
};

}  // namespace

struct TbmPointCloud::Data {
  bool useNormal = false;
  std::vector<Point> points;
  std::vector<Point> normals;
  Point boxLow{}, boxHigh{};

  std::vector<Slot> slots;
  unsigned long nextSlotId = 0;

  std::optional<Tree> tree;
  std::atomic<bool> treeIsBuilt = false;
  std::mutex treeMutex;

  void ExtendBox(const Point& point) {
    for (int axis = 0; axis < 3; ++axis) {
      boxLow[axis] = std::min(boxLow[axis], point[axis]);
      boxHigh[axis] = std::max(boxHigh[axis], point[axis]);
    }
  }

  /// The search tree, built by the first query that needs it.
  const Tree& SearchTree() {
    if (!treeIsBuilt.load(std::memory_order_acquire)) {
      const std::lock_guard lock(treeMutex);
      if (!tree) tree.emplace(points);
      treeIsBuilt.store(true, std::memory_order_release);
    }
    return *tree;
  }

  void DropSearchTree() {
    tree.reset();
    treeIsBuilt.store(false, std::memory_order_relaxed);
  }

  Slot* FindSlot(unsigned long id) {
    const auto slot = std::ranges::find(slots, id, &Slot::id);
    return slot == slots.end() ? nullptr : &*slot;
  }

  Slot* FindSlotOfPoint(std::size_t index, unsigned long id) { return index < points.size() ? FindSlot(id) : nullptr; }
};

TbmPointCloud::TbmPointCloud(bool useNormal) : m_data(std::make_unique<Data>()) { m_data->useNormal = useNormal; }
TbmPointCloud::TbmPointCloud(TbmPointCloud&&) noexcept = default;
TbmPointCloud& TbmPointCloud::operator=(TbmPointCloud&&) noexcept = default;
TbmPointCloud::~TbmPointCloud() = default;

std::size_t TbmPointCloud::GetPointNum() const { return m_data->points.size(); }

bool TbmPointCloud::IsUseNormal() const { return m_data->useNormal; }

bool TbmPointCloud::AddPoint(const float* point, const float* normal) {
  Data& data = *m_data;
  if (!st_IsFinitePoint(point) || (data.useNormal && !normal) || data.points.size() >= kMaxPointCount) return false;

  const Point position = {point[0], point[1], point[2]};
  if (data.points.empty()) data.boxLow = data.boxHigh = position;
  data.points.push_back(position);
  if (data.useNormal) data.normals.push_back({normal[0], normal[1], normal[2]});
  data.ExtendBox(position);
  data.DropSearchTree();
  return true;
}

bool TbmPointCloud::GetPoint(std::size_t index, float* point) const { return st_CopyOut(m_data->points, index, point); }

bool TbmPointCloud::GetNormal(std::size_t index, float* normal) const {
  return st_CopyOut(m_data->normals, index, normal);
}

bool TbmPointCloud::MovePoint(std::size_t index, const float* point) {
  if (index >= GetPointNum() || !st_IsFinitePoint(point)) return false;
  m_data->points[index] = {point[0], point[1], point[2]};
  return true;
}

bool TbmPointCloud::UpdatePointCloud() {
  Data& data = *m_data;
  if (!data.points.empty()) data.boxLow = data.boxHigh = data.points.front();
  for (const Point& point : data.points) data.ExtendBox(point);
  data.DropSearchTree();
  return true;
}

bool TbmPointCloud::GetMinMaxBox(float box[2][3]) const {
  if (m_data->points.empty()) return false;
  std::ranges::copy(m_data->boxLow, box[0]);
  std::ranges::copy(m_data->boxHigh, box[1]);
  return true;
}

bool TbmPointCloud::GetNeighboringPoint(const float* centre, float radius, std::vector<std::size_t>& indices) const {
  indices.clear();
  if (!st_IsFinitePoint(centre) || !(radius >= 0)) return false;
  m_data->SearchTree().ForEachWithin({centre[0], centre[1], centre[2]}, radius,
                                     [&](const Tree::Hit& hit) { indices.push_back(hit.index); });
  return true;
}

bool TbmPointCloud::GetNeighboringPoint(const float* centre, std::pair<unsigned long, unsigned long> counts,
                                        std::vector<std::size_t>& indices) const {
  indices.clear();
  if (!st_IsFinitePoint(centre)) return false;

  std::vector<Tree::Hit> hits;
  hits.reserve(std::min<std::size_t>(counts.first, GetPointNum()));
  m_data->SearchTree().FindNearest({centre[0], centre[1], centre[2]}, counts.first, hits);
  indices.reserve(hits.size());
  for (const Tree::Hit& hit : hits) indices.push_back(hit.index);
  return true;
}

bool TbmPointCloud::AttachWorkData(std::string_view name, std::size_t bytesPerPoint, unsigned long& slot) const {
  if (unsigned long taken = 0; GetWorkDataKey(name, taken)) return false;
  slot = m_data->nextSlotId++;
  m_data->slots.push_back({slot, std::string(name), bytesPerPoint});
  return true;
}

bool TbmPointCloud::GetWorkDataKey(std::string_view name, unsigned long& slot) const {
  const auto found = std::ranges::find(m_data->slots, name, &Slot::name);
  if (found == m_data->slots.end()) return false;
  slot = found->id;
  return true;
}

bool TbmPointCloud::DetachWorkData(unsigned long slot) const {
  return std::erase_if(m_data->slots, [slot](const Slot& candidate) { return candidate.id == slot; }) > 0;
}

std::size_t TbmPointCloud::GetWorkDataSize(unsigned long slot) const {
  const Slot* found = m_data->FindSlot(slot);
  return found ? found->bytesPerPoint : 0;
}

const void* TbmPointCloud::GetWorkData(std::size_t index, unsigned long slot) const {
  const Slot* found = m_data->FindSlot(slot);
  if (!found || index >= found->written.size() || !found->written[index]) return nullptr;
  return found->bytes.data() + index * found->bytesPerPoint;
}

bool TbmPointCloud::SetWorkData(std::size_t index, unsigned long slot, const void* bytes) const {
  Slot* found = m_data->FindSlotOfPoint(index, slot);
  if (!found) return false;
  if (found->bytesPerPoint == 0) return true;
  if (!bytes) return false;

  if (index >= found->written.size()) {
    found->bytes.resize(GetPointNum() * found->bytesPerPoint);
    found->written.resize(GetPointNum());
  }
  std::memmove(found->bytes.data() + index * found->bytesPerPoint, bytes, found->bytesPerPoint);
  found->written[index] = true;
  return true;
}

bool TbmPointCloud::GetTinyWorkData(std::size_t index, unsigned long slot, unsigned char& value) const {
  const Slot* found = m_data->FindSlotOfPoint(index, slot);
  if (!found) return false;
  value = index < found->tiny.size() ? found->tiny[index] : 0;
  return true;
}

bool TbmPointCloud::SetTinyWorkData(std::size_t index, unsigned long slot, unsigned char value) const {
  Slot* found = m_data->FindSlotOfPoint(index, slot);
  if (!found) return false;
  if (index >= found->tiny.size()) found->tiny.resize(GetPointNum());
  found->tiny[index] = value;
  return true;
}

}  // namespace tbx
