#pragma once

// C-style calls that make, read and edit one curve. Nurbs.h has the rules that they share.

#include "nurbs/Curve.h"
#include "vector/VecArg.h"

// Making and freeing

/// A curve from `count` control points and `count + order` knots; unclamped knots are clamped, keeping the shape.
/// Fails for falling knots, a knot repeated more than `order` times, too few points or a weight that is not positive.
MH_API long nwStNURB(int order, int count, const double* controlPoints, const double* knots, _nw_curv** curve);
/// The straight curve of order 2 over [0, 1]; its ends may coincide.
MH_API long gm_CreateLineNbc(Vec3In from, Vec3In to, _nw_curv** line);
MH_API long nwCvLnNb(const double* tolerances, int, Vec3In from, Vec3In to, _nw_curv** line);
MH_API long nwCpyNbs(const _nw_curv* curve, _nw_curv** copy);
/// Frees the curve and nulls the pointer. Null is harmless.
MH_API long nwFreNbs(_nw_curv** curve);

/// Writes a curve as text (".nbc") from which nwRedNbs restores it exactly.
MH_API long nwDbgNbs(const char* path, const _nw_curv* curve);
MH_API long nwRedNbs(const char* path, _nw_curv** curve);

// Reading the record

MH_API long nwGetInt(const _nw_curv* curve, int* order, int* count, int* knotCount = nullptr);
/// Copies into arrays of the caller.
MH_API long nwGetDbl(const _nw_curv* curve, double* controlPoints, double* knots);
/// Overwrites the control points, the knots or both; the counts stay. Inner knots may repeat any number of times.
MH_API long nwSetDbl(_nw_curv* curve, const double* controlPoints, const double* knots);

MH_API long yc_GetNbcOrder(const _nw_curv* curve, int* order);
MH_API long yc_GetNbcNumCpt(const _nw_curv* curve, int* count);
MH_API long yc_GetNbcKnot(const _nw_curv* curve, int index, double* knot);
MH_API long yc_GetNbcStartParam(const _nw_curv* curve, double* t);
MH_API long yc_GetNbcEndParam(const _nw_curv* curve, double* t);
MH_API long gm_GetCurveParamRange(const _nw_curv* curve, double* start, double* end);
/// A control point divided by its weight.
MH_API long yc_GetNbcCptOrd(double, const _nw_curv* curve, int index, Vec3Out point);
MH_API long yc_GetNbcCptHom(const _nw_curv* curve, int index, double point[4]);
/// The parameter that belongs to a control point.
MH_API long nwGetGreville(const _nw_curv* curve, int index, double* t);

/// The distinct knots, ends included, and how often each occurs. Knots within `tolerance` count as one.
MH_API long gm_GetNbcKnots2(double tolerance, const _nw_curv* curve, long* count, double** knots, int** multiplicities);
MH_API long gm_GetNbcKnots(double tolerance, const _nw_curv* curve, long* count, double** knots);
MH_API long gr_GetNbcKnots(double tolerance, const _nw_curv* curve, long* count, double** knots);
/// How often `t` occurs among the knots.
MH_API long nwSchMnt(const double* tolerances, double t, const _nw_curv* curve, int* multiplicity);

// Properties. Flags are 1 or 0, and always computed from the geometry.

/// A nurbs::CurveType.
MH_API long yc_GetNbcType(const _nw_curv* curve, int* type);
/// Recognises a curve that runs within `tolerances[2]` of a line segment or of a circular arc or circle, and hands out
/// that exact curve over [0, 1] with its type set; `recognised` stays null when the curve is neither.
MH_API long gm_CheckUnKnownCurve(const double* tolerances, const _nw_curv* curve, _nw_curv** recognised);
MH_API long yc_SetNbcType(_nw_curv* curve, int type);
/// Checks a curve before the kernel takes it on: fails unless its points are finite and it reaches farther than
/// `tolerance`.
MH_API long gm_CheckNbcFlagAll(const double* tolerances, double tolerance, const _nw_curv* curve);
MH_API long yc_GetNbcRational(const _nw_curv* curve, int* rational, std::nullptr_t = nullptr);
MH_API long gm_CheckNbcRational(double, const _nw_curv* curve, int* rational);
MH_API long gr_CheckNbcRational(const double* tolerances, double, const _nw_curv* curve, int* rational);
/// Whether the ends meet within `gap`, or within the point tolerance.
MH_API long gm_CheckNbcOpnCls(const double* tolerances, double gap, const _nw_curv* curve, int* closed);
MH_API long yc_GetNbcOpnCls(const _nw_curv* curve, int* closed);
/// @param kind receives 1 for a planar curve, -1 for a straight one and 0 for any other, within the point tolerance
/// @param origin, normal receive the plane nearest to the control points
MH_API long nwPlnChk(const double* tolerances, const _nw_curv* curve, int* kind, Vec3Out origin, Vec3Out normal);
/// Whether the curve lies in a plane, as a straight one does.
MH_API long yc_GetNbcPlnflg(const _nw_curv* curve, int* planar);
/// Counts the inner knots at which the tangent turns by more than the model's tangent angle.
MH_API long yx_ckktdp(const double* tolerances, const _nw_curv* curve, int* corners, std::nullptr_t = nullptr,
                      std::nullptr_t = nullptr, std::nullptr_t = nullptr);
/// The spans whose arc is shorter than the approximation tolerance. Index k stands for knots k and k + 1.
MH_API long mcCheckShortSegment(const double* tolerances, const _nw_curv* curve, long* count, int** spans);

// Evaluating

/// The point and, as far as `derivatives` says, the first and second derivative.
MH_API long nwGtPtVc(const double* tolerances, int derivatives, double t, const _nw_curv* curve, Vec3Out point,
                     Vec3Out first = nullptr, Vec3Out second = nullptr);
MH_API long yx_gtptvc(const double* tolerances, int derivatives, double t, const _nw_curv* curve, Vec3Out point,
                      Vec3Out first = nullptr, Vec3Out second = nullptr);
/// The end points and, when `derivatives` is 1, the first derivatives there; the unit tangent for one that vanishes.
MH_API long gm_GetNbcTerminals(const double* tolerances, const _nw_curv* curve, int derivatives, Vec3Out start,
                               Vec3Out end, Vec3Out startDerivative = nullptr, Vec3Out endDerivative = nullptr);
/// A curve is evaluated from its record as it stands, so it always counts as prepared.
MH_API long yc_PrepareNbcPolynomial(const _nw_curv* curve);
MH_API long nwStPlcv(const _nw_curv* curve);
MH_API long yc_CheckNbcPolynomial(const _nw_curv* curve, int* prepared);

/// The arc length between two parameters, in either order.
MH_API long nwLenNbs(const double* tolerances, double from, double to, const _nw_curv* curve, double* length);
MH_API long nwLenNbs2(const double* tolerances, double from, double to, const _nw_curv* curve, double* length);
/// Whether the arc between two parameters is shorter than `limit`.
MH_API long nwIsShortCurve(const double* tolerances, double limit, const _nw_curv* curve, int, double from, double to,
                           int* isShort, double* length = nullptr, const int* = nullptr);
MH_API long gm_IsShortCurve(const double* tolerances, double limit, const _nw_curv* curve, int, double from, double to,
                            int* isShort, double* length = nullptr, const int* = nullptr);

/// A close box around the curve.
MH_API long nwBoxNbs(const double* tolerances, const _nw_curv* curve, Vec3Out min, Vec3Out max);
MH_API long nwBoxNbs2(const double* tolerances, const _nw_curv* curve, int, Vec3Out min, Vec3Out max);
/// The box of the control points: the three minima, then the three maxima.
MH_API long gm_Get3DBoxOfCurveCpt(double, double, const _nw_curv* curve, double box[6]);

/// Rising parameters, ends included: `density` times the degree in each span, and at least nine.
MH_API long gm_SamplePointsOnCurve(double, const _nw_curv* curve, int density, long* count, double** parameters);
/// A polyline along the curve, ends included. @param limits the largest chord height, and the largest turn in degrees
MH_API long yx_CreateMeshForCurve(const double limits[2], const _nw_curv* curve, long* count, Vec3** points,
                                  double** parameters);

// The same shape in another form. A call without an output curve works in place.

MH_API long nwRevNbs(const _nw_curv* curve, _nw_curv** reversed);
/// Moves the range to [0, 1].
MH_API long yx_NormalizeCurve(_nw_curv* curve);
/// The part between two rising parameters, over [0, 1].
MH_API long nwTrmNbs(const double* tolerances, double from, double to, const _nw_curv* curve, _nw_curv** part);
/// The same with the parameters of the whole.
MH_API long uvPrtCv1(const double* tolerances, double from, double to, const _nw_curv* curve, _nw_curv** part);
/// Whether breaking at `t` leaves two pieces each longer than `gap`: `acceptable` receives 1 then, else 0.
MH_API long gm_CheckResultOfBreakingNbc(const double* tolerances, double gap, const _nw_curv* curve, double t,
                                        int* acceptable);
/// The parts before and after `t`, each over [0, 1]. At an end there are none, and `refused` receives 1.
MH_API long nwBrkNb4(const double* tolerances, double t, const _nw_curv* curve, int* refused, _nw_curv** first,
                     _nw_curv** second);
/// The curve lengthened beyond its start (`mode` 1), its end (2) or both (3) by a straight piece of `length` along its
/// end tangent, joined to it with a knot of full multiplicity; over [0, 1].
MH_API long gm_ExtendCurveByLength(const double* tolerances, const _nw_curv* curve, int mode, double length,
                                   _nw_curv** extended);
/// `a` followed by `b` over [0, 1], also across a gap; see nurbs::Joined.
MH_API long nwConNbs(const double* tolerances, const _nw_curv* a, const _nw_curv* b, _nw_curv** joined);
MH_API long nwConNb1(const double* tolerances, const _nw_curv* a, const _nw_curv* b, _nw_curv** joined);
MH_API long gm_ForceToConnect2Nbs(const double* tolerances, const _nw_curv* a, const _nw_curv* b, _nw_curv** joined);
/// Raises the order; one that is high enough stays.
MH_API long nwDupNbs(const double* tolerances, int order, _nw_curv* curve);
/// Inserts a knot once, unless it already occurs as often as the degree. @param multiplicity receives its new count
MH_API long nwInsNt(const double* tolerances, double t, int* multiplicity, _nw_curv* curve);
/// Inserts a knot `times` times, as far as the degree allows.
MH_API long nwInsNts(const double* tolerances, double t, int times, const _nw_curv* curve, _nw_curv** refined);

// Changing the shape

/// Removes an inner knot once, however far that moves the curve. @param multiplicity receives its new count
MH_API long nwRmvNt(const double* tolerances, double t, int* multiplicity, _nw_curv* curve);
/// A copy without the knots that can go within the approximation tolerance; there may be none.
MH_API long yx_RemoveKnotsFromCurve(const double* tolerances, const _nw_curv* curve, int* removed, _nw_curv** reduced);
MH_API long nwMovNbs(const double* tolerances, _nw_curv* curve, Vec3In offset);
/// @param matrix 4 x 4, row by row, for column vectors
MH_API long nwMtxNbs(const double* tolerances, const double* matrix, _nw_curv* curve);
/// A copy bent to run from `start` to `end`.
MH_API long yx_ftcvvx2(const double* tolerances, const _nw_curv* curve, Vec3In start, Vec3In end, int, _nw_curv** bent);
/// A copy bent so that its start (`end` = 1) or its end (2) lies at `point`, while the other stays.
MH_API long ftCvPtF4(const _nw_curv* curve, int end, Vec3In point, int, const double* tolerances, _nw_curv** bent);
MH_API long ftCvPtF5(const _nw_curv* curve, int end, Vec3In point, int, const double* tolerances, _nw_curv** bent);
/// A copy whose start (`terminal` = 0) or end (1) meets a nurbs::Terminal. What the level does not use may be null.
/// @param moves receives how far each of the three outermost control points moved
MH_API long gm_MaintainNbcTerminalContinuity(const double* tolerances, const _nw_curv* curve, int terminal, int level,
                                             const double* point, const double* tangent, const double* normal,
                                             double curvature, _nw_curv** adjusted, double moves[3]);
