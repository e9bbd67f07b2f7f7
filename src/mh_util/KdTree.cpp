#include <algorithm>
#include <tuple>
#include <utility>

#include "mh_util/MhKdTree.h"
#include "mh_util/MhVector.h"

namespace mhns {
namespace {

/// Keeps the nearest points seen so far in order; of equally near ones, those seen first come first.
class KdTreeNearestVisitor {
 public:
  KdTreeNearestVisitor(const Vec3& query, std::size_t count) : m_query(query), m_count(count) {
    m_found.reserve(count);
  }

  void Visit(const KdTree::Record& record) {
    const double squaredDistance = SquaredDistance(record.point, m_query);
    if (IsFull()) {
      if (!(squaredDistance < m_found.back().squaredDistance)) return;
      m_found.pop_back();
    }
    const auto place = std::ranges::upper_bound(m_found, squaredDistance, {}, &KdTree::Neighbour::squaredDistance);
    m_found.insert(place, {squaredDistance, record});
  }

  bool StartsBelow(int axis, double split) const { return split > m_query[axis]; }
  bool IsBoxInRange(const Box3& cell) const {
    return !IsFull() || cell.SquaredDistanceTo(m_query) < m_found.back().squaredDistance;
  }
  std::vector<KdTree::Neighbour> TakeFound() { return std::move(m_found); }

 private:
  bool IsFull() const { return m_found.size() == m_count; }

  Vec3 m_query;
  std::size_t m_count;
  std::vector<KdTree::Neighbour> m_found;
};

class KdTreeRadiusVisitor {
 public:
  KdTreeRadiusVisitor(const Vec3& query, double radius) : m_query(query), m_squaredRadius(radius * radius) {}

  void Visit(const KdTree::Record& record) {
    if (SquaredDistance(record.point, m_query) < m_squaredRadius) m_found.push_back(record);
  }

  bool StartsBelow(int /*axis*/, double /*split*/) const { return false; }
  bool IsBoxInRange(const Box3& cell) const { return cell.SquaredDistanceTo(m_query) < m_squaredRadius; }
  std::vector<KdTree::Record> TakeFound() { return std::move(m_found); }

 private:
  Vec3 m_query;
  double m_squaredRadius;
  std::vector<KdTree::Record> m_found;
};

}  // namespace

void KdTree::Add(const Vec3& point, std::size_t index) {
  if (!IsFinite(point)) return;
  m_nodes.push_back({{point, index}, 0});
  m_box.Add(point);
  m_isBuilt = false;
}

void KdTree::Build() {
  if (m_isBuilt || m_nodes.empty()) return;
  BuildRange(0, m_nodes.size(), 0, m_box);
  m_isBuilt = true;
}

void KdTree::BuildRange(std::size_t first, std::size_t last, int axis, const Box3& cell) {
  if (first == last) return;

  // With ties broken by index the median is unique, whatever the selection does.
  const std::size_t middle = (first + last) / 2;
  std::nth_element(
      m_nodes.begin() + first, m_nodes.begin() + middle, m_nodes.begin() + last, [axis](const Node& a, const Node& b) {
        return std::tie(a.record.point[axis], a.record.index) < std::tie(b.record.point[axis], b.record.index);
      });
  m_nodes[middle].axis = axis;

  Box3 lowerCell = cell;
  Box3 upperCell = cell;
  lowerCell.max[axis] = upperCell.min[axis] = m_nodes[middle].record.point[axis];
  const int childAxis = g_GetLongestAxisOfBox3D(cell.min, cell.max);
  BuildRange(first, middle, childAxis, lowerCell);
  BuildRange(middle + 1, last, childAxis, upperCell);
}

template <class Visitor>
void KdTree::Walk(Visitor& visitor, std::size_t first, std::size_t last, Box3& cell) const {
  const std::size_t middle = (first + last) / 2;
  const Node& node = m_nodes[middle];
  const double split = node.record.point[node.axis];
  visitor.Visit(node.record);

  const bool startsBelow = visitor.StartsBelow(node.axis, split);
  for (const bool below : {startsBelow, !startsBelow}) {
    const std::size_t childFirst = below ? first : middle + 1;
    const std::size_t childLast = below ? middle : last;
    if (childFirst == childLast) continue;

    double& bound = (below ? cell.max : cell.min)[node.axis];
    const double parentBound = std::exchange(bound, split);
    if (visitor.IsBoxInRange(cell)) Walk(visitor, childFirst, childLast, cell);
    bound = parentBound;
  }
}

std::vector<KdTree::Neighbour> KdTree::SearchNearest(const Vec3& query, std::size_t count) const {
  if (!m_isBuilt || count == 0 || !IsFinite(query)) return {};
  KdTreeNearestVisitor visitor(query, std::min(count, size()));
  Box3 cell = m_box;
  Walk(visitor, 0, size(), cell);
  return visitor.TakeFound();
}

std::vector<KdTree::Record> KdTree::SearchInRadius(const Vec3& query, double radius) const {
  if (!m_isBuilt || !(radius > 0.0)) return {};
  KdTreeRadiusVisitor visitor(query, radius);
  Box3 cell = m_box;
  Walk(visitor, 0, size(), cell);
  return visitor.TakeFound();
}

}  // namespace mhns
