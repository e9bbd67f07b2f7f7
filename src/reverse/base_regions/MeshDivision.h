#pragma once

// The cutting of a copy of the mesh along the polylines of the boundary edges.

#include <map>
#include <optional>
#include <vector>

#include "mh_polygon/MhwPolyline.h"

class MhwReverseData;

namespace mhns::base_regions {

/// The copy of the mesh after its division, and where its vertices lie on the original.
struct DividedMesh {
  /// One polyline per boundary edge, through vertices of the copy; empty for an invalid edge.
  std::vector<MhwPolyline> polylines;
  /// The vertex of the original that each vertex of the copy was copied from.
  std::map<int, int> originalVertex;
  /// The point of the original at which each vertex added by the division was made.
  std::map<int, MhwPolygonPoint> originalPoint;

  /// The point of the original at a vertex of the copy; none for a vertex that is neither copied nor made.
  std::optional<MhwPolygonPoint> OriginalPointOf(tbx::TbmTriangleSet* original, int vertex) const;
};

/// Inserts a vertex of the copy at every point of every boundary edge's polyline, triangulates the triangles that hold
/// them again and joins consecutive ones by edges. Ends are shared through the boundary vertices.
/// @return 0; 1 when the vertex of a boundary vertex is not made; 2 when those of an edge are not; 3 when a triangle
///   cannot be divided; 99 after an exception. A division that misses some joins is only logged.
long st_DividePolygonByBoundaryEdges(const double* tolerances, tbx::TbmTriangleSet* input, tbx::TbmTriangleSet* work,
                                     const MhwReverseData& model, const std::map<int, int>& triangleMap,
                                     const std::map<int, int>& vertexMap, DividedMesh& divided);

}  // namespace mhns::base_regions
