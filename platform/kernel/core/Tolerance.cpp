#include "kernel/Tolerance.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<double, YX_MODEL_TOL_COUNT> st_DefaultTolerances() {
  std::array<double, YX_MODEL_TOL_COUNT> tolerances{};
  tolerances.fill(0.01);
  tolerances[YX_MODEL_TOL_TANGENT_ANGLE] = 1.0;
  return tolerances;
}

constinit auto st_numbered = st_DefaultTolerances();

bool st_IsIndex(int index) { return index >= 0 && index < YX_MODEL_TOL_COUNT; }

}  // namespace

long yx_GetTol(double* tolerances) {
  if (!tolerances) return 1;
  std::copy(kKernelTolerances.begin(), kKernelTolerances.end(), tolerances);
  return 0;
}

long yx_GetTolByIndex(int index, double* value) {
  if (!st_IsIndex(index) || !value) return 1;
  *value = st_numbered[index];
  return 0;
}

long yx_SetTolByIndex(int index, double value) {
  if (!st_IsIndex(index) || !std::isfinite(value) || value < 0) return 1;
  st_numbered[index] = value;
  return 0;
}

long yx_SetDefaultTolerance() {
  st_numbered = st_DefaultTolerances();
  return 0;
}
