#pragma once

#include <vector>

/// A nearly flat part of a mesh. The lists hold element indices in ascending order.
struct PlanarArea {
  std::vector<int> TriangleIDArray;
  /// The edges that have just one triangle in the area.
  std::vector<int> OutlineEdgeIDArray;
  /// The corners that lie on no outline edge.
  std::vector<int> InnerVertexIDArray;
  /// Inner vertices per outline edge.
  double InnerVertexRatio = 0;
  /// The smallest dihedral angle along the outline, in degrees; infinite when no outline edge has one.
  double MinOutlineEdgeAngle = 0;
};
