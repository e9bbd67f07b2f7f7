#pragma once

#include <vector>

#include "nurbs/Surface.h"

namespace nurbs {

/// A rectangle of the parameter plane.
struct Rectangle {
  Interval u, v;

  Vec2 centre() const { return {u.middle(), v.middle()}; }
  Vec2 Clamp(const Vec2& uv) const { return {u.Clamp(uv.x), v.Clamp(uv.y)}; }
};

/// A surface cut into cells so flat that a point has one foot on each, in a tree of boxes.
class PatchTree {
 public:
  explicit PatchTree(const Surface& surface);

  /// Calls `visit(rectangle)`, nearer cells first, for every cell that may hold a point closer to `point` than the
  /// square root of `bestSquared`, which `visit` may lower.
  template <class Visit>
  void VisitNear(const Vec3& point, const double& bestSquared, Visit visit) const {
    VisitNode(0, point, bestSquared, visit);
  }

  /// The box of the control points of every cell.
  const Box3& box() const { return m_nodes.front().box; }

 private:
  struct Cell {
    Rectangle rectangle;
    Vec3 axes[3];  ///< along the cell and across it, where its box is far tighter than in world axes
    Box3 localBox;
    Box3 box;

    Vec3 Local(const Vec3& p) const { return {Dot(p, axes[0]), Dot(p, axes[1]), Dot(p, axes[2])}; }
  };
  /// The first child follows its parent; a leaf has no second child.
  struct Node {
    Box3 box;
    int secondChild;
    int cell;
  };

  void AddCells(const Surface& patch, int halvingsLeftU, int halvingsLeftV);
  int AddNode(int firstCell, int endCell);

  template <class Visit>
  void VisitNode(int index, const Vec3& point, const double& bestSquared, Visit& visit) const {
    const Node& node = m_nodes[index];
    if (node.secondChild == 0) {
      const Cell& cell = m_cells[node.cell];
      if (cell.localBox.SquaredDistanceTo(cell.Local(point)) < bestSquared) visit(cell.rectangle);
      return;
    }
    std::pair<double, int> children[] = {{0.0, index + 1}, {0.0, node.secondChild}};
    for (auto& [distance, child] : children) distance = m_nodes[child].box.SquaredDistanceTo(point);
    if (children[1].first < children[0].first) std::swap(children[0], children[1]);
    for (const auto& [distance, child] : children) {
      if (distance < bestSquared) VisitNode(child, point, bestSquared, visit);
    }
  }

  std::vector<Cell> m_cells;
  std::vector<Node> m_nodes;
};

}  // namespace nurbs
