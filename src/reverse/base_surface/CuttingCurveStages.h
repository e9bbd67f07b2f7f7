#pragma once

// The stages of the base-surface builder that intersect a cutting curve with the region's loops: the map of boundary
// edges to the mesh's free edges and the collectors of the places where the cutting curve meets one edge curve.

#include <utility>
#include <vector>

#include "kernel/Handles.h"
#include "nurbs/AnalyticCalls.h"
#include "reverse/ZarEdgeSequence.h"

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

}  // namespace mhns::base_surface
