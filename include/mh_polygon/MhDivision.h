#pragma once

// Cutting a mesh along polylines on it, and telling apart the pieces that they bound.

#include <map>
#include <set>
#include <vector>

#include "mh_polygon/MhwPolyline.h"

namespace mhns {

/// Edits the mesh so that the polylines run along its edges. Every point becomes a vertex, the triangles that hold such
/// vertices are triangulated again, and consecutive vertices are joined by swapping the edges between them. Ends closer
/// together than `tolerances[0]` share a vertex. New triangles have no work data, and stored normals are dropped.
///
/// The surface keeps its shape where consecutive points share a triangle. A join that cannot be made is only logged, as
/// are polylines that meet each other or themselves.
/// @param divided gains the polylines through the vertices.
/// @return 0; 1 for no polylines, or one without length; 2 for a point that is not on the mesh; 3 when a triangle
/// cannot
///         be divided, because it has no area or its points coincide or lie elsewhere than their simplices say; 99
///         after an exception. With 1 and 3 the mesh is unchanged.
MH_API long g_DividePolygonAlongMultiPolyline2(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                               const std::vector<MhwPolyline>& polylines,
                                               std::vector<MhwPolyline>& divided);
/// The same for one polyline; `divided` is replaced. @return 0, or 1 for any failure.
MH_API long g_DividePolygonAlongPolyline2(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                          const MhwPolyline& polyline, MhwPolyline& divided);

/// The second half of a division, for a caller that has added the vertices.
/// @param chains the vertices to join, for each polyline. Negative entries are passed over.
/// @param verticesOfTriangle the vertices in each triangle or on its sides.
/// @param pointOfVertex where each of those lies. It gains the corners of the triangles.
/// @return 0; 1, with the mesh unchanged, when a triangle cannot be divided; 99 after an exception.
MH_API long g_DivideTriangleAtNewVertices(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                          const std::vector<std::vector<int>>& chains,
                                          const std::map<int, std::set<int>>& verticesOfTriangle,
                                          std::map<int, MhwPolygonPoint>& pointOfVertex,
                                          std::vector<MhwPolyline>& divided);

/// Groups all triangles across the edges that no polyline runs along. Points without a common edge count as joined by
/// the shortest path of edges; two inside one triangle cut it out.
/// @param groups is replaced; may be null. @return 0; 9 when the grouping fails; 99 after an exception.
MH_API long g_GroupingTrianglesByPolylines(tbx::TbmTriangleSet* mesh, const std::vector<MhwPolyline>& polylines,
                                           std::vector<std::vector<int>>* groups);

/// Appends, ascending, the triangles with a corner to the left of the polylines, seen from above. Where the polylines
/// do not close a region off, that is the whole piece of the mesh.
/// @return 0; 1, with nothing appended, for a polyline of one point.
MH_API long g_SeparatePolygonByPolylines(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                         const std::vector<MhwPolyline>& polylines, std::vector<int>& triangles);

}  // namespace mhns
