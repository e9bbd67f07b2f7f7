#pragma once

// C-style calls that interpolate, approximate, fill and fit. Nurbs.h has the rules that they share. An approximation is
// a non-rational cubic with simple knots, within the approximation tolerance.

#include <functional>

#include "nurbs/Surface.h"
#include "vector/VecArg.h"

// Interpolation

/// The Bessel derivatives at both ends, each TIMES the parameter step of its end span: a third of it is the first or
/// last leg of the cubic's control polygon. Fails unless the parameters rise.
MH_API long gm_CalcBesselTangentsFromPassingPoints(long count, PointsIn points, const double* parameters, Vec3Out start,
                                                   Vec3Out end);
/// The cubic through homogeneous points, with its knots at the parameters. These must not fall; of points that share
/// one, the first counts (at the end, the last). With n distinct parameters it has n + 2 control points.
MH_API long gm_InterpolatePointByCubicSpline(long count, const double* points, const double* parameters,
                                             _nw_curv** curve);
/// The spline of order 2, 3 or 4 through points, with its knots at their chord parameters over [0, 1]. Order 3 takes
/// just three points. Fails when neighbours lie within the point tolerance.
/// @param ends 0, or 3 when `derivatives` holds the first derivatives at the start and the end of a cubic, per end
/// span.
///        Beyond two points they are cut to 1.2 times their chord, which keeps the end spans from overshooting.
MH_API long nwNbPspt(const double* tolerances, int ends, int order, long count, PointsIn points,
                     const double* derivatives, _nw_curv** curve);
/// See nurbs::Skin. Fails unless the parameters rise.
MH_API long gm_InterpolateCurvesByCubicSpline(long count, const _nw_curv* const* curves, const double* parameters,
                                              _nf_surf** surface);

// Approximation

/// See nurbs::ApproximatePoints. @return -1, with no curve, when the points are only one.
MH_API long gm_ApproximatePointsByCubicSplineCurve(const double* tolerances, long count, PointsIn points,
                                                   _nw_curv** curve);
/// They keep the parameters of their input. `mcApNb36`, which approximates the boundaries of fillings, also keeps the
/// directions at the ends, so that a filling meets the faces at its corners as the edges there do.
MH_API long mcApNb36(const double* tolerances, const _nw_curv* curve, _nw_curv** approximation);
MH_API long yx_ApproximateNbc(const double* tolerances, double tolerance, int, const _nw_curv* curve,
                              _nw_curv** approximation);
MH_API long mkApNb38(const double* tolerances, const _nf_surf* surface, _nf_surf** approximation);
MH_API long mkApNb40(const double* tolerances, double, int, const _nf_surf* surface, _nf_surf** approximation);

// Curves on surfaces; see nurbs::ProjectCurve, ParameterCurve and SpaceCurve.

MH_API long gm_ProjectCrvOntoSrf(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface,
                                 const double*, _nw_curv** projected);
MH_API long yx_CalculateUvcForNbc(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface,
                                  _nw_curv** parameterCurve);
MH_API long yx_CalculateUV3DGeometryFromUV(const double* tolerances, const _nw_curv* parameterCurve,
                                           const _nf_surf* surface, _nw_curv** curve);
/// Makes a curve of the parameter plane the straight line between its ends, if on the surface the two lie within the
/// approximation tolerance of each other.
MH_API long uvUVLinearize(const double* tolerances, const _nf_surf* surface, _nw_curv* parameterCurve);

// Filling

/// See nurbs::CoonsPatch.
MH_API long sfFillSrf4(const double* tolerances, const _nw_curv* v0, const _nw_curv* v1, const _nw_curv* u0,
                       const _nw_curv* u1, _nf_surf** surface);
/// The patch between two sides that run to a common apex, which becomes the side v = 1, and a base between their
/// starts.
MH_API long sfFillSrf3_2(const double* tolerances, const _nw_curv* u1, const _nw_curv* u0, const _nw_curv* base,
                         _nf_surf** surface);
/// See nurbs::WithBoundary.
MH_API long ftSfCvF5(const _nf_surf* surface, const _nw_curv* curve, double tolerance, const double* tolerances,
                     int side, _nf_surf** fitted);

// Fitting surfaces

/// The process-wide nurbs::FitLimits of the calls below. A limit must be positive. The time is the work of the fit's
/// solves, FitLimits::work: counted, not read from a clock, so that a fit repeats on any machine.
MH_API long gm_GetLimitTime4FittingSurface(int* work);
MH_API long gm_SetLimitTime4FittingSurface(int work);
MH_API long gm_GetMaxIteration4FittingSurface(int* iterations);
MH_API long gm_SetMaxIteration4FittingSurface(int iterations);
MH_API long gm_GetMaxNumCntrl4FittingSurface(int* controlPoints);
MH_API long gm_SetMaxNumCntrl4FittingSurface(int controlPoints);

/// Bends a surface to pass through curves anywhere over its domain; see nurbs::Deform. There is never a second result:
/// `second` receives null and `secondGap` infinity.
/// @param stopWanted asked before each round of the fit, as nurbs::FitLimits says.
/// @return 0 within `narrow`; -1 within `wide` only; -2 beyond it. With all three, `fitted` is the best surface found.
///   5 (nurbs::kStopped) once `stopWanted` answers true, with nothing handed out.
MH_API long gm_FitSurfaceToCurves3(const double* tolerances, double narrow, double wide, const _nf_surf* surface,
                                   long count, const _nw_curv* const* curves, int, double, int, _nf_surf** fitted,
                                   _nf_surf** second, double* gapBefore, double* gapAfter, double* secondGap,
                                   const std::function<bool()>& stopWanted = {});
MH_API long gm_FitSurfaceToSeparatedCurves(const double* tolerances, double narrow, double wide,
                                           const _nf_surf* surface, long count, const _nw_curv* const* curves, int,
                                           double, int, double, _nf_surf** fitted, _nf_surf** second, double* gapBefore,
                                           double* gapAfter, double* secondGap);
/// Bends a surface towards curves and points, each within its own tolerance, as a regularised least-squares
/// deformation of its control net: where there are no targets, such as in a margin or a corner, it stays near the
/// input. See nurbs::Deform. The parameters of the points are only start guesses; each point is paired with the foot
/// reached downhill from its guess, so guesses off by a span are mended. There is never a second result.
/// @param curveTolerance, wideCurveTolerance how far the curves may miss; `wideCurveTolerance` only sets the status
/// @param points the targets; `measured` those whose largest distance is reported, mostly the same. Either may be null
///        when `pointCount` is 0.
/// @param parameters (u, v) for each point, or null
/// @param gapBefore, gapAfter the largest distance of a target from the input and from the result; `secondGap`
///        receives infinity. Any may be null.
/// @return 0 with every target within its tolerance; -1 when the fit brings nothing nearer, with a copy of the input
///         as `fitted`; -2 with the best surface found, which misses a point or the wide curve tolerance.
MH_API long gm_FitSurfaceToCurvesAndPointsWithRespectiveTol(
    const double* tolerances, double curveTolerance, double wideCurveTolerance, double pointTolerance,
    const _nf_surf* surface, long curveCount, const _nw_curv* const* curves, const double* curveTolerances,
    long pointCount, PointsIn points, PointsIn measured, const double* parameters, double, int, int, int, int,
    _nf_surf** fitted, _nf_surf** second, double* gapBefore, double* gapAfter, double* secondGap, int, int, int, int,
    int);
/// A bicubic plane through the mean of points, across the mean of their normals (or across z where these cancel),
/// bounded by the points; a unit square where they have no extent. It never fails for a count of 0 or more.
/// @param distances if not null, receives the signed distance of each point from the plane.
/// @param parameters if not null, receives the (u, v) of each point's foot, two doubles a point.
MH_API long yx_CalcSurfaceFromPoints(long count, PointsIn points, PointsIn normals, _nf_surf** surface,
                                     double* distances, double* parameters);
/// An untrimmed surface through boundary curves: the best that the limits allow, also when it misses the approximation
/// tolerance. See nurbs::SurfaceThroughCurves.
MH_API long yx_CalcRectSurfaceFromCurves(const double* tolerances, int, int, int, long count,
                                         const _nw_curv* const* curves, _nf_surf** surface);
