#pragma once

// The stages of the base-surface builder that intersect a cutting curve with the region's loops: the map of boundary
// edges to the mesh's free edges and the collectors of the places where the cutting curve meets one edge curve.

#include <utility>
#include <vector>

#include "kernel/Handles.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_polygon/MhwVertexP.h"
#include "nurbs/AnalyticCalls.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/base_surface/LoopEdgeGraph.h"

struct _nw_curv;
struct _nf_surf;
struct MapZarEdgeToPolygonFreeEdge;
namespace tbx {
class TbmTriangleSet;
}

namespace mhns::base_surface {

/// Appends the kernel edges of every boundary edge whose stretch holds the mesh vertex.
/// @return 0; 1 a group was not read; 2 a group holds something other than edges; 99.
long GetVtxRelatedZarEdges(const MapZarEdgeToPolygonFreeEdge& map, int vertex, std::vector<_YX_EDGE*>& edges);

/// A place where a cutting curve meets an edge curve: the parameter on the cutting curve, then that on the edge.
using CurveCrossing = std::pair<double, double>;

/// Appends where `cut` comes within `threshold` of `edge` over the range {`low`, `high`} of `cut`, the closest place
/// first, then depth first into the parts below and above it, which keep the parameters of `cut`. Places within the
/// first tolerance of the range's ends, or within it of one found before on `edge`, are left out.
/// @param relativeThreshold the threshold as a share of the length of `cut`; the window cut out round each place
/// @return 0; 1 the closest distance was not found; 2 a point of `edge` or a deeper step failed.
long CollectIntersectionTwoNbcRecursive(const double* tolerances, double threshold, double relativeThreshold,
                                        const _nw_curv* cut, double low, double high, const _nw_curv* edge,
                                        std::vector<CurveCrossing>& crossings);
/// Appends where the seam curve `seam` of `surface` meets `edge`: the kernel's near crossings, refined on both curves
/// and then, on a surface closed in one direction, by planes across the seam.
/// @param surface may be null, which leaves out the plane step. @return 0; 1 the kernel intersection failed.
long CollectIntersectionBetweenSeamAndCurve(const double* tolerances, double threshold, const _nf_surf* surface,
                                            const _nw_curv* seam, const _nw_curv* edge,
                                            std::vector<CurveCrossing>& crossings);
/// A copy of `curve` with a knot more in each span for every full 30 degrees that its tangent turns there, when the
/// span's chord is longer than a tenth of the number of pieces. @param refined left alone when no knot was inserted.
/// @return 0; 11, 21, 22, 23, 24, 41, 51 for the call that failed.
long InsKnot(const double* tolerances, const _nw_curv* curve, _nw_curv** refined);
/// Moves a refined crossing `record` of the seam and an edge into the plane across the seam at its point.
/// @param record the point on the seam, the point on the edge, s, t, an unused value and the distance
/// @return 0; 1 null input; 2 closedness unknown; 3 closed both ways; 4 not closed; 11, 12, 21, 31, 32 for the call
///   that failed; -1 the edge lies in the plane; -2 the plane misses the edge.
long RefineSeamIntersectionByPlane(const double* tolerances, const _nf_surf* surface, const _nw_curv* seam,
                                   const _nw_curv* edge, double record[10], double* moved);
/// A plane through `point` with the normal `normal`. @return 0; 1 no output; 11 no normal; 12 no axis in the plane.
long CreatePlane(const double* tolerances, const double point[3], const double normal[3], _nf_geom** plane);

// ---- Crossings of a cutting curve with the loop edges ----

/// The crossings of the cutting curve with the loop edges, ascending along the curve: at the ends of a cut between a
/// pair of boundary vertices, or else with every edge; crossings at one kernel vertex merged and, unless the curve is
/// a seam, those that bound stretches of it lying more than 5 gaps off the mesh dropped.
/// @param pair the cut's two mesh vertices, or null; @param seamSurface the closed surface of a seam, or null
/// @param twoD choose an end's edge by its distance in the tangent plane there
/// @return 0; 10 the crossings were not found; 5 on and off the mesh do not alternate.
long CalcIntersectionLoopCurve(tbx::TbmTriangleSet* mesh, double gap, const MhwVertexP* pair,
                               const MapZarEdgeToPolygonFreeEdge& freeEdgeMap, const _nf_surf* seamSurface,
                               const _nw_curv* curve, const std::vector<st_LoopEdge>& loopEdges, bool seam, bool twoD,
                               std::vector<st_Intersection>& intersections);
/// The raw crossings; `edges` holds the kernel edge of each loop edge, null for one that is gone.
/// @return 0; 1 the cut's ends were not found; 11, 15, 17, 18, 30, 40, 41, 44-47, 50 for the call that failed; 99.
long CalcIntersectionLoopCurveImpl(tbx::TbmTriangleSet* mesh, double gap, const MhwVertexP* pair,
                                   const MapZarEdgeToPolygonFreeEdge& freeEdgeMap, const _nf_surf* seamSurface,
                                   const _nw_curv* curve, const std::vector<_YX_EDGE*>& edges, bool twoD,
                                   std::vector<st_Intersection>& intersections);
/// Sorts the crossings along the curve and merges neighbours within the first tolerance that meet at one vertex.
/// @return 0.
long MergeEdgeTerminalIntersection(const double* tolerances, const std::vector<_YX_EDGE*>& edges,
                                   std::vector<st_Intersection>& intersections);
/// Keeps the crossings that bound stretches of the curve within `threshold` of the mesh.
/// @return 0; 1 when on and off the mesh do not alternate, leaving the list.
long RemoveInvalidIntersection(const double* tolerances, tbx::TbmTriangleSet* mesh, double threshold,
                               const _nw_curv* curve, std::vector<st_Intersection>& intersections);
/// Whether the vertex is an end of the edge. @return 0; 1 the edge's vertices were not read; 99.
long HasEdgeVertex(_YX_EDGE* edge, _YX_VERTEX* vertex, bool* has);
/// The points of the mesh boundary near the curve where a cut between the pair of vertices begins and ends, with
/// their parameters on the curve: the vertices themselves, or points found walking the boundary from them.
/// @return 0; 1 not found; 2 the path search failed.
long CalcOneIntersectRangeCurvePolygon(const double* tolerances, double gap, tbx::TbmTriangleSet* mesh,
                                       const MhwVertexP* pair, const _nw_curv* curve, MhwPolygonPoint points[2],
                                       double parameters[2]);
/// The arc length from `t` to the nearer end and that end, 0 the start or 1 the end. @return 0; 15, 16.
long CalcNbcCutLength(const double* tolerances, const _nw_curv* curve, double t, double* length, int* terminal);
/// A crossing on the nearer vertex of a degenerate edge within `maxDistance` of the curve.
/// @return 0; -1 none near; 1, 10 a kernel call failed; 99.
long CalcIntersectionBetweenDegenEdgeAndCurve(double maxDistance, _YX_EDGE* edge, const _nw_curv* curve,
                                              st_Intersection* intersection);

}  // namespace mhns::base_surface
