#pragma once

// C-style calls that make, read and edit one surface. Nurbs.h has the rules that they share.
// A `direction` is 0 for u and 1 for v; a `directionFromOne` is 1 or 2. A `side` is a nurbs::Side.

#include "nurbs/Surface.h"
#include "vector/VecArg.h"

// Making and freeing

/// A surface from control points with v fastest. It checks and clamps the knots as nwStNURB does.
MH_API long nfStNURB(int orderU, int orderV, int countU, int countV, const double* controlPoints, const double* knotsU,
                     const double* knotsV, _nf_surf** surface);
MH_API long nfCpyNbf(const _nf_surf* surface, _nf_surf** copy);
/// Frees the surface and nulls the pointer. Null is harmless.
MH_API long nfFreNbf(_nf_surf** surface);
/// Writes a surface as text (".nbf").
MH_API long nfDbgNbf(const char* path, const _nf_surf* surface);

// Reading the record

MH_API long nfGetInt(const _nf_surf* surface, int* orderU, int* orderV, int* countU, int* countV,
                     int* knotCountU = nullptr, int* knotCountV = nullptr);
/// Copies into arrays of the caller.
MH_API long nfGetDbl(const _nf_surf* surface, double* controlPoints, double* knotsU, double* knotsV);
/// Overwrites the arrays that are given; the counts stay, and the surface becomes free-form.
MH_API long nfSetDbl(_nf_surf* surface, const double* controlPoints, const double* knotsU, const double* knotsV);
/// The whole record, in new arrays.
MH_API long gm_GetNbfGeometry(const _nf_surf* surface, int* orderU, int* orderV, int* countU, int* countV,
                              double** controlPoints, double** knotsU, double** knotsV);
MH_API long yc_GetNbfOrder(const _nf_surf* surface, int direction, int* order);
MH_API long gm_GetSurfParamRange(const _nf_surf* surface, double* startU, double* endU, double* startV, double* endV);
/// The distinct knots, ends included, and how often each occurs. Knots within `tolerance` count as one.
MH_API long gm_GetNbfKnots2(double tolerance, const _nf_surf* surface, int direction, long* count, double** knots,
                            int** multiplicities);
MH_API long gm_GetNbfKnots(double tolerance, const _nf_surf* surface, int direction, long* count, double** knots);

/// The homogeneous control point i along u and j along v.
MH_API long yc_GetNbfCntrolPoint(const _nf_surf* surface, int i, int j, double point[4]);
MH_API long yc_SetNbfCntrolPoint(_nf_surf* surface, int i, int j, const double point[4]);
/// A control point divided by its weight.
MH_API long yc_GetNbfCptOrd(double, const _nf_surf* surface, int i, int j, Vec3Out point);
MH_API long yc_GetNbfWeight(const _nf_surf* surface, int i, int j, double* weight);
/// The parameters that belong to a control point.
MH_API long nfGetGreville(const _nf_surf* surface, int i, int j, double* u, double* v);

// Properties. Flags are 1 or 0, and always computed from the geometry.

/// A nurbs::SurfaceType.
MH_API long yc_GetNbfType(const _nf_surf* surface, int* type);
MH_API long gm_CheckNbfRational(const double* tolerances, const _nf_surf* surface, int* rationalU, int* rationalV);
/// Whether opposite sides meet within `gap`, the approximation tolerance or the point tolerance.
MH_API long gm_CheckNbfOpnCls(const double* tolerances, double gap, const _nf_surf* surface, int* closedU,
                              int* closedV);
MH_API long gm_CheckNbfOpnClsForDiv(const double* tolerances, const _nf_surf* surface, int* closedU, int* closedV);
MH_API long yc_GetNbfOpnCls(const _nf_surf* surface, int direction, int* closed);
/// Which ends of a direction are poles: 0 none, 1 the start, 2 the end, 3 both.
MH_API long yc_GetNbfPoleFlag(const _nf_surf* surface, int direction, int* poles);
/// Whether the control net folds; see nurbs::HasFoldedNet. Legs within the point tolerance are ignored.
MH_API long gr_PredictSelfIntSurfByCtrlPnts(const double* tolerances, double, const _nf_surf* surface, int* folds);
/// Whether the surface passes through itself: a fine grid of its points is cut into triangles, and each pair of them
/// that are not neighbours on the grid is tested for crossing. Places nearer than `tolerance` that only touch, such as
/// the two sides of a seam, do not count.
/// @param count receives the number of crossing pairs found, 0 for none
/// @param parameters if not null, receives (u, v) on either sheet at the first crossing: four values
MH_API long gm_CheckSelfIntSurf2(const double* tolerances, double tolerance, const _nf_surf* surface, int* count,
                                 double* parameters);
/// A box around the surface.
MH_API long nfBoxNbf2(const double* tolerances, const _nf_surf* surface, Vec3Out min, Vec3Out max);

// Evaluating

/// The point, the derivative along u if `selector` is 1 or 3, and that along v if it is 2 or 3.
MH_API long nfGtPtVc(const double* tolerances, int selector, double u, double v, const _nf_surf* surface, Vec3Out point,
                     Vec3Out du = nullptr, Vec3Out dv = nullptr);
MH_API long yx_sfvect(const double* tolerances, int selector, double u, double v, const _nf_surf* surface,
                      Vec3Out point, Vec3Out du = nullptr, Vec3Out dv = nullptr);
MH_API long nfSfVect(const _nf_surf* surface, double u, double v, int selector, Vec3Out point, Vec3Out du = nullptr,
                     Vec3Out dv = nullptr);
/// The point, both derivatives and the unit normal, which is known at a pole too. Fails where there is no area.
MH_API long gm_GetVectorsOnSrf(const double* tolerances, const _nf_surf* surface, const double uv[2], Vec3Out point,
                               Vec3Out du, Vec3Out dv, Vec3Out normal);
/// The same for `count` pairs of parameters, into arrays of the caller.
MH_API long nfGetVectorsOnSrf(const double* tolerances, const _nf_surf* surface, const double* uvs, long count,
                              Vec3* points, Vec3* du, Vec3* dv, Vec3* normals);
/// The normal curvature along `direction` or, when that is null, the principal curvature of the larger magnitude.
/// It is positive where the surface bends towards its normal.
MH_API long gm_CalcNbfCurvature(const double* tolerances, const _nf_surf* surface, const double uv[2], int,
                                const double* direction, Vec3Out normal, double* curvature);
/// A surface is evaluated from its record as it stands, and builds what projection needs on first use.
MH_API long yc_PrepareNbfPolynomial(const _nf_surf* surface);

// Curves of a surface. Each has the surface's own parameter.

/// The curve along u at the given v.
MH_API long nfUisoCv(const _nf_surf* surface, double v, _nw_curv** curve);
/// The curve along v at the given u.
MH_API long nfVisoCv(const _nf_surf* surface, double u, _nw_curv** curve);
/// The curve on which the parameter of the given direction equals `t`.
MH_API long nfNbsUvv(const _nf_surf* surface, int directionFromOne, double t, _nw_curv** curve);
MH_API long nfEdgeCv(const _nf_surf* surface, int side, _nw_curv** curve, int* isPole = nullptr);
/// LENDS a boundary curve: it lives as long as the surface, and must be neither freed nor changed.
MH_API long yc_GetNbfBndCrv(const _nf_surf* surface, int side, _nw_curv** curve, int* isPole = nullptr);
/// Which boundary of the surface the curve runs along, all of it within `share` of its own length: 13 for u at its
/// start, 14 at its end, 11 and 12 for v; 0 for none. Of several, the one it lies nearest to; of equals, the first in
/// that order.
MH_API long mcCkBdTl2(const double* tolerances, double share, const _nf_surf* surface, const _nw_curv* curve,
                      int* code);

// The same shape in another form. A call without an output surface works in place.

/// A copy with u and v exchanged, which turns the normal.
MH_API long nfTrpNbf(const _nf_surf* surface, _nf_surf** transposed);
/// See nurbs::Extended: `side` is a nurbs::Side, `longest` caps the extension where the surface is fast across it. The
/// remaining arguments are not read.
MH_API long gm_ExtendSurface3(const double* tolerances, const _nf_surf* surface, int side, double length,
                              double longest, int, int, int, _nf_surf** extended, int*, int*, double*, double*);
/// A copy with one direction reversed, which turns the normal.
MH_API long gm_TurnNbf(int direction, const _nf_surf* surface, _nf_surf** turned);
/// Moves both ranges to [0, 1].
MH_API long yx_NormalizeSurface(_nf_surf* surface);
/// A copy with at least the given order in one direction.
MH_API long nfDupNbf(const double* tolerances, int direction, int order, const _nf_surf* surface, _nf_surf** raised);
/// Inserts a knot once, unless it already occurs as often as the degree. @param multiplicity receives its new count
MH_API long nfInsNt(const double* tolerances, int directionFromOne, double t, int* multiplicity, _nf_surf* surface);
/// Inserts each of `count` knots as many times as `times` says, as far as the degree allows.
MH_API long nfInsNts(const double* tolerances, int direction, long count, const double* knots, const int* times,
                     const _nf_surf* surface, _nf_surf** refined);
/// The parts before and after `t`; they keep the parameters of the whole.
MH_API long nfBrkNbf(const double* tolerances, int direction, double t, const _nf_surf* surface, _nf_surf** first,
                     _nf_surf** second);

// Changing the shape

/// A copy without the knots that can go within the approximation tolerance; there may be none.
MH_API long yx_RemoveUKnotsFromSurface(const double* tolerances, const _nf_surf* surface, int* removed,
                                       _nf_surf** reduced);
MH_API long yx_RemoveVKnotsFromSurface(const double* tolerances, const _nf_surf* surface, int* removed,
                                       _nf_surf** reduced);
/// @param matrix 4 x 4, row by row, for column vectors
MH_API long nfMtxNbf(const double* tolerances, const double* matrix, _nf_surf* surface);
