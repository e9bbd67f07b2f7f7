#pragma once

// The set of triangles to which a repair or a remeshing is confined.

#include <algorithm>
#include <set>

#include "mh_polygon/MhwVertexP.h"

namespace mhns::quality {

using Region = std::set<MhwTriangleP>;

/// The set behind an untyped `region` argument.
inline Region* AsRegion(void* region) { return static_cast<Region*>(region); }

/// False when there are no triangles, and so for a null vertex or edge.
template <class Triangles>
bool st_AreTrianglesInsideTriangleSet(const Triangles& triangles, const Region& region) {
  return !triangles.empty() &&
         std::ranges::all_of(triangles, [&](const MhwTriangleP& triangle) { return region.contains(triangle); });
}

inline bool st_IsVertexInsideTriangleSet(const MhwVertexP& vertex, const Region& region) {
  return st_AreTrianglesInsideTriangleSet(vertex.triangles(), region);
}

inline bool st_IsEdgeInsideTriangleSet(const MhwEdgeP& edge, const Region& region) {
  return st_AreTrianglesInsideTriangleSet(edge.triangles(), region);
}

/// Whether all that can change by moving the vertices of an edge or a triangle lies in the region.
template <class Handle>
bool HasAllVerticesInside(const Handle& element, const Region& region) {
  return std::ranges::all_of(element.vertices(),
                             [&](const MhwVertexP& vertex) { return st_IsVertexInsideTriangleSet(vertex, region); });
}

}  // namespace mhns::quality
