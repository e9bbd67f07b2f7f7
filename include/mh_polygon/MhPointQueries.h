#pragma once

// What points on a mesh have in common, and the points between them.

#include <vector>

#include "mh_polygon/MhwPolyline.h"

namespace mhns {

/// The edges, or triangles, that are related to both points; ascending.
MH_API std::vector<int> CommonEdges(const MhwPolygonPoint& a, const MhwPolygonPoint& b);
MH_API std::vector<int> CommonTriangles(const MhwPolygonPoint& a, const MhwPolygonPoint& b);

/// Appends the edges, or triangles, that are related to all the points; ascending. @return 0, or 1 for no points.
MH_API long g_CollectCommonEdge(const std::vector<MhwPolygonPoint>& points, std::vector<int>& edges);
MH_API long g_CollectCommonTriangle(const std::vector<MhwPolygonPoint>& points, std::vector<int>& triangles);

/// Replaces `edges` by the edges that two vertices share. @return 0.
MH_API long g_GetCommonEdge(const MhwVertexP* vertices, std::vector<int>& edges);

/// The vertex that two edges share: the first end of `first` when it is an end of `second`, else its second end.
/// @return 0; 2, with `vertex` untouched, when they share none.
MH_API long g_GetCommonVertexOfEdges(MhwEdgeP first, MhwEdgeP second, int* vertex);

/// Whether a point lies strictly between the two ends of a segment that runs along a mesh edge.
/// @return 0; -1 when the ends do not share exactly one edge; -2 when the point is not related to that edge.
MH_API long g_IsPointOnSegmentOnEdge(const MhwPolygonPoint* ends, const MhwPolygonPoint& point, bool& isBetween);

/// The point at `ratio` of the way between two points, on the edge or in the triangle that they share. A ratio within
/// the tolerance of 0 or 1 gives that end itself.
/// @return 0; 1 for a ratio outside [0, 1]; 3 for two vertices without an edge; 5 without one common triangle; 99.
MH_API long g_GetInternallyDividingPointOnPolygon(double tolerance, const MhwPolygonPoint& from,
                                                  const MhwPolygonPoint& to, double ratio, MhwPolygonPoint* between);

/// The point at a fraction of the length of an adjusted polyline.
/// @return 0; 1 for fewer than two points; 2 for a fraction outside [0, 1]; 3 when the segment there is not adjusted;
///         9 when the length is not a number.
MH_API long g_GetPolylinePointByParam(double tolerance, const MhwPolyline& polyline, double fraction,
                                      MhwPolygonPoint* point);

}  // namespace mhns
