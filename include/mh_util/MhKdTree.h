#pragma once

#include <cstddef>
#include <vector>

#include "mh_export.h"
#include "vector/Vec3.h"

namespace mhns {

/// A balanced k-d tree over a fixed set of points: add them, build, then search from any number of threads. The tree,
/// and with it the order of every result, depends only on the points and their indices.
class MH_API KdTree {
 public:
  struct Record {
    Vec3 point;
    std::size_t index;  ///< What the caller knows the point by.
  };

  struct Neighbour {
    double squaredDistance;
    Record record;
  };

  void Reserve(std::size_t count) { m_nodes.reserve(count); }

  /// Adds a point, unless it is not finite. Searches find nothing until the next `Build`.
  void Add(const Vec3& point, std::size_t index);

  /// Does nothing when the tree is built already.
  void Build();

  std::size_t size() const { return m_nodes.size(); }
  const Box3& box() const { return m_box; }

  /// The `count` points nearest to `query`, or all if there are fewer, by rising distance.
  std::vector<Neighbour> SearchNearest(const Vec3& query, std::size_t count) const;

  /// The points strictly nearer than `radius`, not sorted.
  std::vector<Record> SearchInRadius(const Vec3& query, double radius) const;

 private:
  /// The root of a range of nodes is its middle one; the halves on either side of it are the subtrees.
  struct Node {
    Record record;
    int axis;
  };

  void BuildRange(std::size_t first, std::size_t last, int axis, const Box3& cell);

  template <class Visitor>
  void Walk(Visitor& visitor, std::size_t first, std::size_t last, Box3& cell) const;

  std::vector<Node> m_nodes;
  Box3 m_box;
  bool m_isBuilt = false;
};

}  // namespace mhns
