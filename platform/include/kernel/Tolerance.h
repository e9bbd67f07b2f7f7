#pragma once

// The kernel has two tables of tolerances, which must not be mixed up: three fixed ones, which geometric routines
// take as their first argument, and sixteen numbered ones, which belong to the model and can be set.

#include <array>

#include "mh_export.h"

/// Positions in a tolerance array.
enum : int {
  YX_TOL_POINT = 0,          ///< Points nearer than this coincide.
  YX_TOL_ZERO = 1,           ///< Vectors and parameter differences below this are zero.
  YX_TOL_APPROXIMATION = 2,  ///< How far an approximation may stray.
};

inline constexpr std::array<double, 3> kKernelTolerances = {1e-5, 1e-12, 0.005};

/// Fills an array of three with `kKernelTolerances`. @return 0; 1 for null.
MH_API long yx_GetTol(double* tolerances);

/// The numbered tolerances that have a meaning; the others are only stored.
enum : int {
  YX_MODEL_TOL_GAP = 0,            ///< The widest gap between elements that meet; 0.01 at first.
  YX_MODEL_TOL_TANGENT_ANGLE = 3,  ///< The largest kink that counts as smooth, in degrees; 1 at first.
  YX_MODEL_TOL_SHORT_CURVE = 5,    ///< Curves below this length count as short; 0.01 at first.
  YX_MODEL_TOL_COUNT = 16,
};

/// @return 0; 1 for an unknown index, a null pointer or a value that is negative or not finite.
MH_API long yx_GetTolByIndex(int index, double* value);
MH_API long yx_SetTolByIndex(int index, double value);

/// Puts the numbered tolerances back to their first values. @return 0.
MH_API long yx_SetDefaultTolerance();
