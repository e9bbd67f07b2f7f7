#pragma once

// The C-style interface of the NURBS library, whole. Each call is a thin function over the C++ interface in Curve.h,
// Surface.h, Volume.h, Project.h and Fit.h, and all of them share these rules:
//
// - The result is 0 or a positive nurbs::Status. Nothing throws. A call that fails writes no output and changes
// nothing.
// - `tolerances` is an array of three as from yx_GetTol. Parameters without a name are accepted and ignored.
// - An output that is not wanted may be null, unless it receives the object that the call makes.
// - A curve, surface or volume handed out is new and the caller's, unless it is said to be lent. What the output held
//   before is not freed. Arrays handed out are released with yx_free or tbx::TbzFreeMemory.
// - Control points are homogeneous: (w x, w y, w z, w). A knot vector has count + order values.
// - A parameter outside its range is evaluated at the nearer end.

#include "nurbs/AnalyticCalls.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "nurbs/VolumeCalls.h"
