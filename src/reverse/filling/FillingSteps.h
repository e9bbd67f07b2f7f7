#pragma once

// The steps that the filling-surface creator shares between its source files. Tolerances are the array of
// `yx_GetTol`. Unless a step says otherwise it returns 0 on success, hands out new curves and surfaces that the caller
// owns, and changes none of its inputs.

#include <vector>

#include "kernel/Handles.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "nurbs/Holders.h"
#include "vector/Vec3.h"

class MhImplicitSurface;
class MhwNearestPointFinder;
class MhwPolyline;

namespace mhns::filling {

/// The tangent fits aim at this angle between the surface and a side's normals, in degrees.
inline constexpr double kG1AngleDegrees = 0.5;

/// A copy running the way of the loop: plain for a forward side, reversed for any other direction.
long st_CopyWithLoop(const _nw_curv* curve, GR_DIR direction, _nw_curv** copy);
/// A copy running against the loop.
long st_CopyAgainstLoop(const _nw_curv* curve, GR_DIR direction, _nw_curv** copy);

// ---- Pieces of mesh for the generic filling ----

/// How many mesh vertices a disc bounded by a polyline on the mesh would hold: its perimeter's disc over the area of an
/// equilateral triangle of the mean edge of the triangles along it, halved.
/// @return 0; 1 when the length cannot be had; 2 when the polyline meets fewer than 3 edges.
long st_EstimateVertexNumFromPolylineLoop(tbx::TbmTriangleSet* mesh, const MhwPolyline& loop, int* vertexCount);

// ---- Boundary curves ----

/// The approximation of a curve that has a span shorter than `segmentTolerance`, or null when it has none.
/// @return 0; 1 when the spans cannot be measured; 10 when the approximation fails; 99 after an exception.
long st_ApxNbcWithShortSegment(const double* tolerances, double segmentTolerance, const _nw_curv* curve,
                               _nw_curv** approximation);
/// The same for a side of a three-sided patch; a rational side is always approximated.
/// @return 0, also when only the short spans could not be resolved; 16 when the weights cannot be read; 17 when a
///         rational side cannot be approximated; 99 after an exception.
long st_ApxSideCurve(const double* tolerances, double segmentTolerance, const _nw_curv* curve,
                     _nw_curv** approximation);
/// The normal curves of four sides in the order of the surface's boundaries u = 0, u = 1, v = 0, v = 1, each running
/// the way of its boundary, with their flags. None may be null.
/// @return 0; 1 to 4 when the curve of that boundary cannot be copied. What was made stays in `slots`.
long st_PrepareNCur4Side(const _nw_curv* const normalCurves[4], const GR_DIR directions[4], const bool sideFlags[4],
                         tbx::TbmAutoNwCurvPtr slots[4], bool slotFlags[4]);
/// The same for three sides with `base` on v = 0; the collapsed boundary v = 1 gets the constant normal of the apex.
/// @return 0; 1 to 3 as above; 11 when the apex normal or its curve cannot be made.
long st_PrepareNCur3Side(const double* tolerances, const _nw_curv* const normalCurves[3], const GR_DIR directions[3],
                         long base, const bool sideFlags[3], tbx::TbmAutoNwCurvPtr slots[4], bool slotFlags[4]);

// ---- Tangency along the boundary ----

/// Moves the rows next to the boundaries of a bicubic surface so that, at each breakpoint, the surface runs across
/// the boundary perpendicular to the normal curve of that boundary; then, twice at most, inserts knots where the
/// flagged boundaries still miss by more than `thresholdDegrees` between breakpoints, and fits again.
/// @param normalCurves in the order u = 0, u = 1, v = 0, v = 1; none null.
/// @return 0; 21 when a fit fails; 22 when a check fails; 23 when a knot cannot be inserted.
long st_RefineSurfaceBoundaryG1(const double* tolerances, double thresholdDegrees,
                                const _nw_curv* const normalCurves[4], const _nf_surf* surface, const bool flags[4],
                                _nf_surf** refined);
/// The parameters between breakpoints where the flagged boundaries miss their normals by more than the threshold.
/// @return 0; 1 or 2 when the surface cannot be read; 21 when an evaluation fails.
long st_CheckBoundaryG1(const double* tolerances, double thresholdDegrees, const _nw_curv* const normalCurves[4],
                        const _nf_surf* surface, const bool flags[4], std::vector<double>& parametersU,
                        std::vector<double>& parametersV);
/// Whether a filling is sound: no inner control point farther from the centre of the boundary's box than twice its
/// diagonal and, with a reference, no sample of a patch's first quarter farther from the reference (by the size of
/// its function) than half the patch's longest side.
/// @return 0 once judged, with the verdict in `good`; 10 to 22 when the surface cannot be read or evaluated.
long st_ValidateFillSurface(const double* tolerances, long count, const _nw_curv* const* curves,
                            const _nf_surf* surface, const MhImplicitSurface* reference, bool& good);

// ---- The reference surface ----

/// The bicubic surface with the same boundary that passes through its inner breakpoints moved onto the reference.
/// Where the reference follows the scan, a direction of fewer than a dozen spans has its spans split evenly first;
/// otherwise a single span gets a knot at its middle.
/// @return 0; 1 or 2 when the surface is not bicubic or cannot be read; 10 to 33 when a step fails (see the source).
long st_ProjectInnerToRefSrf(const double* tolerances, const _nf_surf* surface, const MhImplicitSurface* reference,
                             _nf_surf** projected);

// ---- Three sides over a mesh ----

/// Two curves of one order and knot vector, with no span shorter than `shortLength` where that can be had.
/// @return 0; 10 or 21 when adjusting fails; 20 when an input cannot be approximated; 99 after an exception.
long st_Adjust2CurveAndRemoveShortSeg(const double* tolerances, double shortLength, const _nw_curv* first,
                                      const _nw_curv* second, _nw_curv** firstOut, _nw_curv** secondOut);
/// Moves the ends of a row of points onto two targets and spreads the moves over their neighbours, fading with the
/// distance along the row over twice the move, at least over `minRadius`.
/// @return 0; 99 for fewer than two points.
long st_FitPolygonTerminalToPoints(double minRadius, long count, const Vec3* points, const Vec3& startTarget,
                                   const Vec3& endTarget, std::vector<Vec3>& fitted);
/// The cubic with the knots of the short side that runs on the mesh from `start` to `end` by way of `middle`.
/// @param stations one per inner knot: where along the path each inner point is taken, as a fraction of its length.
/// @return 0; 12 to 42 when a step fails (see the source); 99 after an exception.
long st_CreateIsoCurveOnPolygon(const double* tolerances, double modelTolerance, long index, tbx::TbmTriangleSet* mesh,
                                MhwNearestPointFinder& finder, const Vec3& start, const Vec3& end,
                                const MhwPolygonPoint& middle, long knotCount, const double* knots,
                                const double* stations, _nw_curv** curve);
/// The three-sided surface over a mesh: iso-curves traced between the two long sides at their knots, interpolated
/// with the short side and the apex.
/// @return 0; 1 to 43 when a step fails (see the source); 99 after an exception.
long st_CalcSurfaceFrom3Crv(const double* tolerances, _nw_curv* const curves[3], const GR_DIR directions[3],
                            long shortest, const MhImplicitSurface* reference, tbx::TbmTriangleSet* mesh,
                            _nf_surf** surface);

}  // namespace mhns::filling
