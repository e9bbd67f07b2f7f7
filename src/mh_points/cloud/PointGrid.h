#pragma once

#include <cstdint>
#include <vector>

#include "foundation/PointTree.h"
#include "vector/Vec3.h"

namespace mhns::points {

/// The neighbour search of the locally optimal projection. A coarse grid over a box gives the length scale of the
/// search and the order of its answers: cell by cell, and by index within a cell. The searching itself is left to a
/// k-d tree, because a cell of a large cloud holds thousands of points.
class st_PointGrid {
 public:
  /// Along the longest side of the box.
  static constexpr int kDivisions = 32;

  struct Neighbour {
    std::uint32_t index;
    double distanceSq;
  };

  /// Points outside the box count to its outer cells. @throws MhException for a point that is not finite.
  st_PointGrid(const std::vector<Vec3>& points, const Box3& box);

  double cellSize() const { return m_cellSize; }

  /// The points nearer to `centre` than `radius`.
  std::vector<Neighbour> Within(const Vec3& centre, double radius) const;

  /// The `count` nearest points, or all if there are fewer, by distance and then by index.
  std::vector<Neighbour> Nearest(const Vec3& centre, std::size_t count) const;

 private:
  using Tree = tbx::PointTree<double>;

  double m_cellSize;
  std::vector<std::uint32_t> m_order;  ///< The point indices in the order of answers; the tree numbers them so.
  Tree m_tree;
};

}  // namespace mhns::points
