// Groups of mutually close points. The intermediate data lie in work-data slots of the cloud.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mh_points/MhMultiPoint.h"
#include "mh_points/cloud/CloudUtil.h"
#include "mh_points/cloud/ComputeAndStore.h"

using namespace mhns;
using namespace mhns::points;

namespace {

using GroupSize = std::uint32_t;
using IndexList = std::vector<std::size_t>;

/// In a larger cloud the search for neighbours takes nearly all the time, and so gets nearly all the process meter.
constexpr std::size_t kLargeCloudSize = 0x200000;

/// For each point, its k nearest other points.
class NeighbourLists {
 public:
  NeighbourLists(const tbx::TbmPointCloud& cloud, unsigned long k)
      : m_cloud(cloud), m_k(k), m_slot(cloud, "MH_TMP_NEIGHBOR", k * sizeof(std::size_t)) {}

  /// The cloud needs more than k points. @return false when cancelled.
  bool Fill(const Progress& progress) {
    if (!kCloudLog.Assert(m_slot.IsOwned())) return false;
    const auto find = [&](std::size_t index) {
      IndexList nearest;
      m_cloud.GetNeighboringPoint(PointAt(m_cloud, index).data(), {m_k + 1, m_k + 1}, nearest);
      std::erase(nearest, index);
      return nearest;
    };
    return ComputeAndStore(m_cloud.GetPointNum(), progress, find, [&](std::size_t index, const IndexList& nearest) {
      return kCloudLog.Assert(nearest.size() >= m_k && m_cloud.SetWorkData(index, m_slot.id(), nearest.data()));
    });
  }

  void Get(std::size_t index, IndexList& list) const {
    list.resize(m_k);
    if (m_k > 0) std::memcpy(list.data(), m_cloud.GetWorkData(index, m_slot.id()), m_k * sizeof(std::size_t));
  }

 private:
  const tbx::TbmPointCloud& m_cloud;
  unsigned long m_k;
  ScopedSlot m_slot;
};

/// Disjoint sets of points. A point that has no values yet is a group of its own.
class Groups {
 public:
  explicit Groups(const tbx::TbmPointCloud& cloud)
      : m_cloud(cloud),
        m_parents(cloud, "MH_TMP_GROUP", sizeof(std::size_t)),
        m_sizes(cloud, "MH_TMP_GROUP_SIZE", sizeof(GroupSize)) {}

  bool IsReady() const { return m_parents.IsOwned() && m_sizes.IsOwned(); }

  GroupSize SizeOf(std::size_t point) {
    GroupSize size = 1;
    m_cloud.GetWorkValue(Root(point), m_sizes.id(), size);
    return size;
  }

  /// The sum of the sizes cannot overflow: a cloud has fewer than 2^32 points.
  void Join(std::size_t a, std::size_t b) {
    const std::size_t root = Root(a), other = Root(b);
    if (root == other) return;
    m_cloud.SetWorkValue(root, m_sizes.id(), SizeOf(root) + SizeOf(other));
    m_cloud.SetWorkValue(other, m_parents.id(), root);
  }

 private:
  std::size_t Parent(std::size_t point) const {
    m_cloud.GetWorkValue(point, m_parents.id(), point);
    return point;
  }

  std::size_t Root(std::size_t point) {
    std::size_t root = point;
    while (Parent(root) != root) root = Parent(root);
    while (point != root) m_cloud.SetWorkValue(std::exchange(point, Parent(point)), m_parents.id(), root);
    return root;
  }

  const tbx::TbmPointCloud& m_cloud;
  ScopedSlot m_parents, m_sizes;
};

bool st_JoinMutualNeighbours(const tbx::TbmPointCloud& cloud, float distance, unsigned long k, Groups& groups) {
  const bool isLarge = cloud.GetPointNum() > kLargeCloudSize;
  const long searchEnd = isLarge ? 98 : 49;
  NeighbourLists lists(cloud, k);
  if (!lists.Fill(ProgressBetween(1, searchEnd))) return false;

  const Progress progress = ProgressBetween(searchEnd, isLarge ? 99 : 98);
  IndexList own, theirs;
  for (std::size_t index = 0; index < cloud.GetPointNum(); ++index) {
    if (!progress.Continue(index, cloud.GetPointNum())) return false;
    const Triple point = PointAt(cloud, index);
    lists.Get(index, own);
    for (const std::size_t neighbour : own) {
      if (neighbour < index || !(g_MhVecDstSq(point, PointAt(cloud, neighbour)) <= distance * distance)) continue;
      lists.Get(neighbour, theirs);
      if (std::ranges::find(theirs, index) != theirs.end()) groups.Join(index, neighbour);
    }
  }
  return progress.Continue(1.0);
}

template <class SizeOf>
bool st_StoreSizes(const tbx::TbmPointCloud& cloud, unsigned long slot, const SizeOf& sizeOf) {
  for (std::size_t index = 0; index < cloud.GetPointNum(); ++index) {
    if (!kCloudLog.Assert(cloud.SetWorkValue<GroupSize>(index, slot, sizeOf(index)))) return false;
  }
  return true;
}

}  // namespace

bool MhMultiPointC::Partition(unsigned long slot, float distance, unsigned long k) {
  const std::size_t count = GetPointNum();
  if (count == 0 || count - 1 <= k) {
    return st_StoreSizes(*m_cloud, slot, [&](std::size_t) { return static_cast<GroupSize>(count); });
  }

  Groups groups(*m_cloud);
  return kCloudLog.Assert(groups.IsReady()) && st_JoinMutualNeighbours(*m_cloud, distance, k, groups) &&
         st_StoreSizes(*m_cloud, slot, [&](std::size_t index) { return groups.SizeOf(index); }) &&
         Progress(true).Continue(1.0);
}
