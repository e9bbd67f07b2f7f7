#pragma once

// C-style calls for nearest points, distances and crossings. Nurbs.h has the rules that they share.

#include "nurbs/AnalyticCalls.h"

// Points onto curves. `status` receives 0 for a perpendicular foot, and 1 or 2 beyond the start or the end.

/// The nearest point of the whole curve.
MH_API long nwCvPrp0(const _nw_curv* curve, Vec3In point, Vec3Out foot, double* t, double* distance,
                     int* status = nullptr);
MH_API long yx_cvprp0(const double* tolerances, double, const _nw_curv* curve, Vec3In point, double* t,
                      Vec3Out foot = nullptr, double* distance = nullptr);
/// The nearest point reached downhill from `seed`.
MH_API long nwCvPrp1(const _nw_curv* curve, Vec3In point, double seed, Vec3Out foot, double* t, double* distance,
                     int* status = nullptr);
MH_API long yx_cvprp1(const double* tolerances, double, const _nw_curv* curve, Vec3In point, double seed, double* t,
                      Vec3Out foot = nullptr, double* distance = nullptr);

/// Where a point lies relative to closed loops in the plane z = 0, by the even-odd rule. The curves may come in any
/// order.
/// @param place receives -1 inside, 0 within the point tolerance of a curve, 1 outside
MH_API long gm_xwLioChk(const double* tolerances, const double point[2], long count, const _nw_curv* const* curves,
                        int* place);

// Points onto surfaces. `status` receives 0 for a perpendicular foot, else the nurbs::Side beyond which the point lies.

/// The nearest point of the whole surface.
MH_API long nfSfPrp0(const _nf_surf* surface, Vec3In point, Vec3Out foot, double* u, double* v, double* distance,
                     int* status = nullptr);
MH_API long yx_stptos(const _nf_surf* surface, Vec3In point, Vec3Out foot, double* u, double* v, double* distance);
MH_API long yx_scstpt(const double* tolerances, Vec3In point, const _nf_surf* surface, Vec3Out foot, double* u,
                      double* v, double* distance);
/// The nearest point reached downhill from a seed, across seams and poles.
MH_API long nfSfPrp1(const _nf_surf* surface, Vec3In point, double seedU, double seedV, Vec3Out foot, double* u,
                     double* v, double* distance, int* status = nullptr);
MH_API long gm_SfPrp1(const _nf_surf* surface, Vec3In point, double seedU, double seedV, Vec3Out foot, double* u,
                      double* v, double* distance, int* status = nullptr);

/// The feet on a surface of points of a curve at rising parameters, ends included, each `step` of its range apart
/// (one span if `step` is not below the range). Each foot is sought downhill from the one before, the first from
/// (`startU`, `startV`).
/// @param count receives the number of points, at least 2; the four arrays are new, one entry a point.
MH_API long gm_ProjectPointsOnCrvOntoSrf(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface,
                                         double startU, double startV, const void*, double step, long* count,
                                         Vec3** curvePoints, Vec3** feet, double** parameters, Vec2** uv, double, int);

// Curves and curves

/// @param mode 0: the smallest distance. 1: the largest distance of either curve from the other; once that exceeds a
///        positive `limit`, the search stops and gives some value above the limit.
/// @param s, t receive where on `a` and on `b`
MH_API long gm_CalcDistBetweenTwoNbc2(const double* tolerances, double limit, const _nw_curv* a, const _nw_curv* b,
                                      int mode, double* distance, double* s = nullptr, double* t = nullptr,
                                      std::nullptr_t = nullptr);
/// The smallest distance between the curves over their whole ranges, and where on each it is found.
MH_API long gm_CalcDistBetweenTwoNbc(const double* tolerances, const _nw_curv* a, const _nw_curv* b, const void*,
                                     double* distance, double* s = nullptr, double* t = nullptr, const void* = nullptr);
/// The smallest and the largest distance from a point of `a` to `b`.
MH_API long gm_CalcMinMaxDistFromCurveToCurve(const double* tolerances, const _nw_curv* a, const _nw_curv* b, int,
                                              double* smallest, double* largest);
/// Whether all of `a` lies within `gap` of `b`.
MH_API long gm_CheckOnNbs(const double* tolerances, double gap, const _nw_curv* a, const _nw_curv* b, int* liesOn);
/// The same, one way round: whether all of `a` lies within `gap` of `b`.
inline long gm_CheckOnNbs2(const double* tolerances, double gap, const _nw_curv* a, const _nw_curv* b, int* liesOn) {
  return gm_CheckOnNbs(tolerances, gap, a, b, liesOn);
}
/// The places where two curves pass within `gap` of each other, as parameters on `a` and on `b`, in the order of `a`.
/// @param count the room in `pairs` on entry, the number stored on return
MH_API long gm_ItNbNb(const double* tolerances, double gap, const _nw_curv* a, const _nw_curv* b, int* count,
                      double (*pairs)[2]);
/// Refines a near crossing of two curves from the parameters (`s`, `t`) by alternate projections, each downhill from
/// the last.
/// @param record receives the point on `a`, the point on `b`, s, t, the number of rounds and the distance
MH_API long gr_itCCbisrach(const double* tolerances, const _nw_curv* a, const _nw_curv* b, double s, double t,
                           double record[10]);

// Surfaces and surfaces

/// Whether all of `a` lies within `gap` of `b`, judged at a grid of points of `a` that samples each of its spans.
/// @param liesOn receives 1 when it does, else 0
MH_API long gm_CheckOnNbf(const double* tolerances, double gap, const _nf_surf* a, const _nf_surf* b, int* liesOn);

// Curves and surfaces

/// Where a curve meets a plane.
struct _it_point {
  Vec3 point;
  double u, v;  ///< in the plane
  double t;     ///< on the curve
};
/// The crossings of a curve with the unbounded plane, in the order of the curve; see nurbs::PlaneCrossings.
MH_API long itPlnCrv(const double* tolerances, const _nf_geom* plane, const _nw_curv* curve, long* count,
                     _it_point** crossings, const int* = nullptr);

/// The nearest point of the whole surface, whatever its distance; `gap` does not bound the search.
/// @param outside receives 1 when the foot is clamped to a border of the surface, else 0
MH_API long gm_ProjectPntOntoSrf(const double* tolerances, double gap, const _nf_surf* surface, Vec3In point, int,
                                 Vec3Out foot, double* uv, double* distance, int* outside);
/// How far a curve strays beyond the borders of a surface: of the points of the curve whose foot on the surface is
/// clamped to a border, the largest distance from the foot along the surface, leaving out the part along its normal.
/// 0 when the whole curve lies over the surface.
/// @param hintUv where to start seeking the first foot; null to seek it over the whole surface
/// @param lastUv receives the foot of the curve's end, to hand in for the next curve of a chain; may be null
MH_API long gm_CrvIsOutOfSurfBnd(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface,
                                 const double* hintUv, double* distance, int, double* lastUv);
/// Whether a point lies on the seam of a closed surface: within the point tolerance of the border at the start of the
/// closed `direction` (0 for u, 1 for v), near the parameters `uv`.
MH_API long gm_IsPointOnSeam(const double* tolerances, const _nf_surf* surface, int direction, const double* uv,
                             Vec3In point, int* onSeam);
/// The largest distance of a curve from a surface, whether it exceeds `allowed`, and where on the curve it is.
MH_API long gm_CheckCurveSurfMaxGap2(const double* tolerances, double allowed, const _nw_curv* curve,
                                     const _nf_surf* surface, int* exceeds, double* gap, double* t,
                                     Vec3Out curvePoint = nullptr, Vec3Out surfacePoint = nullptr);
/// Where along a curve that two surfaces share to test whether they meet tangentially: rising parameters, ends
/// included, a few to each span of the curve: at least 9 in all, and at most 65 unless the curve has more spans. The
/// surfaces do not move the samples.
/// @param count receives the number of samples; `parameters` is new.
MH_API long gm_CreateSamplingPointsForG1Continuity(const double* tolerances, const _nw_curv* curve,
                                                   const _nf_surf* surface, const _nf_surf* other, long* count,
                                                   double** parameters);
/// Whether the largest distance of a curve from a surface is within the approximation tolerance.
MH_API long gm_CheckCurveOnSurf(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface, const double*,
                                int* liesOn, double* gap = nullptr);
