#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

namespace tbx {

/// A k-d tree for large point sets: the points lie in leaves of one flat array, and the inner nodes are implicit.
///
/// The tree keeps its own copy of the positions, which must be finite. Distances are computed in double precision.
/// Its shape, and so the order of every answer, depends only on the points. Queries are safe from several threads.
template <class Scalar>
class PointTree {
 public:
  using Point = std::array<Scalar, 3>;
  using Query = std::array<double, 3>;

  /// A point found by a query.
  struct Hit {
    double distanceSq;
    std::uint32_t index;  ///< Position in the array that the tree was built from.

    auto operator<=>(const Hit&) const = default;
  };

  explicit PointTree(std::span<const Point> points) {
    m_entries.reserve(points.size());
    for (const Point& point : points) m_entries.push_back({point, static_cast<std::uint32_t>(m_entries.size())});

    std::size_t nodeCount = 1;
    for (std::size_t largest = points.size(); largest > kLeafSize; largest -= largest / 2) nodeCount *= 2;
    m_splits.resize(nodeCount);
    Build(Root());
  }

  /// Calls `visit(Hit)` for every point at most `radius` from `centre`.
  template <class Visit>
  void ForEachWithin(const Query& centre, double radius, Visit&& visit) const {
    const double radiusSq = radius * radius;
    const auto reaches = [radiusSq](double distanceSq) { return distanceSq <= radiusSq; };
    Query gap{};
    Search(Root(), centre, gap, reaches, visit);
  }

  /// Fills `hits` with the `count` points nearest to `centre`, or with all if there are fewer, nearest first.
  void FindNearest(const Query& centre, std::size_t count, std::vector<Hit>& hits) const {
    hits.clear();
    if (count == 0) return;

    // Ties with the worst hit do not count, or a pile of coincident points would be searched whole by every query.
    const auto improves = [&](double distanceSq) { return hits.size() < count || distanceSq < hits.back().distanceSq; };
    const auto insert = [&](const Hit& hit) {
      if (hits.size() == count) hits.pop_back();
      hits.insert(std::upper_bound(hits.begin(), hits.end(), hit), hit);
    };
    Query gap{};
    Search(Root(), centre, gap, improves, insert);
  }

 private:
  static constexpr std::size_t kLeafSize = 16;

  struct Entry {
    Point point;
    std::uint32_t index;
  };

  struct Split {
    Scalar position;
    int axis;
  };

  /// A range of entries, numbered as in a binary heap.
  struct Node {
    std::size_t number, first, last;

    bool IsLeaf() const { return last - first <= kLeafSize; }
    std::size_t Middle() const { return first + (last - first) / 2; }
    Node Lower() const { return {2 * number, first, Middle()}; }
    Node Upper() const { return {2 * number + 1, Middle(), last}; }
  };

  Node Root() const { return {1, 0, m_entries.size()}; }

  int WidestAxis(const Node& node) const {
    Point low = m_entries[node.first].point;
    Point high = low;
    for (std::size_t i = node.first; i < node.last; ++i) {
      for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], m_entries[i].point[axis]);
        high[axis] = std::max(high[axis], m_entries[i].point[axis]);
      }
    }
    const Point extent = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
    return static_cast<int>(std::ranges::max_element(extent) - extent.begin());
  }

  void Build(const Node& node) {
    Entry* const entries = m_entries.data();
    if (node.IsLeaf()) {
      std::ranges::sort(entries + node.first, entries + node.last, {}, &Entry::index);
      return;
    }
    const int axis = WidestAxis(node);
    std::nth_element(entries + node.first, entries + node.Middle(), entries + node.last,
                     [axis](const Entry& a, const Entry& b) {
                       return std::tie(a.point[axis], a.index) < std::tie(b.point[axis], b.index);
                     });
    m_splits[node.number] = {entries[node.Middle()].point[axis], axis};
    Build(node.Lower());
    Build(node.Upper());
  }

  static double LengthSq(const Query& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

  /// @param gap per axis, how far `centre` lies outside the region of `node`.
  template <class Wanted, class Visit>
  void Search(const Node& node, const Query& centre, Query& gap, const Wanted& wanted, Visit& visit) const {
    if (node.IsLeaf()) {
      for (std::size_t i = node.first; i < node.last; ++i) {
        const auto& [point, index] = m_entries[i];
        const double distanceSq = LengthSq({point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]});
        if (wanted(distanceSq)) visit(Hit{distanceSq, index});
      }
      return;
    }
    const auto [position, axis] = m_splits[node.number];
    const double offset = centre[axis] - position;
    Search(offset < 0 ? node.Lower() : node.Upper(), centre, gap, wanted, visit);

    const double outerGap = gap[axis];
    gap[axis] = offset;
    if (wanted(LengthSq(gap))) Search(offset < 0 ? node.Upper() : node.Lower(), centre, gap, wanted, visit);
    gap[axis] = outerGap;
  }

  std::vector<Entry> m_entries;
  std::vector<Split> m_splits;  ///< By node number.
};

}  // namespace tbx
