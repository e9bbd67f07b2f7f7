#pragma once

// C-style calls on volumes. Nurbs.h has the rules that they share. Directions are 0 (u), 1 (v) and 2 (w).

#include "nurbs/Volume.h"
#include "vector/VecArg.h"

/// A volume from control points with u fastest, and clamped knots.
MH_API long nvStNURB(int orderU, int orderV, int orderW, int countU, int countV, int countW,
                     const double* controlPoints, const double* knotsU, const double* knotsV, const double* knotsW,
                     _nv_volume** volume);
MH_API long nvCpyNbv(const _nv_volume* volume, _nv_volume** copy);
/// Frees the volume and nulls the pointer. Null is harmless.
MH_API long nvFreNbv(_nv_volume** volume);
/// Writes a volume as text (".nbv").
MH_API long nvDbgNbv(const char* path, const _nv_volume* volume);

MH_API long nvGetInt(const _nv_volume* volume, int* orderU, int* orderV, int* orderW, int* countU, int* countV,
                     int* countW);
/// Copies into arrays of the caller.
MH_API long nvGetDbl(const _nv_volume* volume, double* controlPoints, double* knotsU, double* knotsV, double* knotsW);

/// The point and, when `derivatives` is 1, the three first derivatives.
MH_API long nvGtPtVc(const double* tolerances, int derivatives, double u, double v, double w, const _nv_volume* volume,
                     Vec3Out point, Vec3Out du = nullptr, Vec3Out dv = nullptr, Vec3Out dw = nullptr);
/// The surface on which one parameter equals `t`, over (v, w), (w, u) or (u, v).
MH_API long nvIsoSrf(const double* tolerances, const _nv_volume* volume, int fixedDirection, double t,
                     _nf_surf** surface);
/// The curve along one direction through (u, v, w), on the volume's own basis.
MH_API long nvIsoCrv(const double* tolerances, const _nv_volume* volume, int runningDirection, double u, double v,
                     double w, _nw_curv** curve);
