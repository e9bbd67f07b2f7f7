#pragma once

// Non-linear least squares by the method of Levenberg and Marquardt, with Nielsen's control of the damping. Errors are
// sums of squares. Nothing is shared between calls.

#include <cstdint>

#include "mh_export.h"

/// Writes the n measurements that the m parameters predict.
using lm_function = void (*)(double* parameters, double* predicted, int m, int n, void* userData);

/// Writes the n x m derivatives of the predictions by the parameters, row by row.
using lm_jacobian = void (*)(double* parameters, double* jacobian, int m, int n, void* userData);

struct lm_options {
  double mu_scale;            ///< The first damping, as a share of the largest diagonal entry of the normal matrix.
  double gradient_tolerance;  ///< Stop when no component of the gradient is larger.
  double step_tolerance;      ///< Stop when a step is no longer than this share of the parameter vector.
  double error_tolerance;     ///< Stop when the error is no larger.
  std::int32_t max_iterations;
};

enum lm_stop_reason : std::int32_t {
  LM_SMALL_GRADIENT = 1,
  LM_SMALL_STEP = 2,
  LM_ITERATION_LIMIT = 3,
  LM_DAMPING_OVERFLOW = 4,  ///< No amount of damping gave a step that lowers the error.
  LM_SMALL_ERROR = 5,
};

struct lm_info {
  double initial_error;
  double final_error;
  double gradient_norm;  ///< The largest component of the last gradient; 0 if there was none.
  double last_step;      ///< The squared length of the last step tried; the largest double if there was none.
  std::int32_t iterations;
  std::int32_t stop_reason;  ///< An `lm_stop_reason`.
};

/// Moves the m `parameters` so that their n predictions approach `target`, which is zero when null.
/// @param info may be null.
/// @return the number of iterations; -1, with nothing written, when n < m, an argument is missing or memory runs out.
MH_API int lm_optimize(lm_function function, lm_jacobian jacobian, double* parameters, const double* target, int m,
                       int n, const lm_options* options, lm_info* info, void* userData);

/// Solves a x = b for a symmetric m x m matrix, which need not be definite. A null matrix does nothing.
/// @return 0; 1 out of memory; 2 or 4 for a bad argument to the factorisation or the solve; 3 when singular.
MH_API int lm_solve_symmetric(const double* a, const double* b, double* x, int m);
