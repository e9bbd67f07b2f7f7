#include <array>
#include <cmath>
#include <utility>

#include "mh_util/MhLocalFit.h"
#include "mh_util/Module.h"

namespace mhns {
namespace {

/// A coefficient below this counts as zero.
constexpr double kZero = 1e-12f;
/// What a mixed term is made to contribute where it is all that there is.
constexpr double kNudge = 2e-12f;

bool st_IsZero(double coefficient) { return std::abs(coefficient) < kZero; }

/// The zero of slope * t + constant; 0 when there is no slope.
double st_ZeroOfLine(double slope, double constant) { return st_IsZero(slope) ? 0.0 : -constant / slope; }

/// A quadratic in x, y and z, by the coefficients of its terms.
struct st_Quadric {
  double xx, yy, zz, xy, yz, xz, x, y, z, constant;

  double ValueAt(const Vec3& p) const {
    return (xx * p.x + xy * p.y + xz * p.z + x) * p.x + (yy * p.y + yz * p.z + y) * p.y + (zz * p.z + z) * p.z +
           constant;
  }
  void SwapXY() { *this = {yy, xx, zz, xy, xz, yz, y, x, z, constant}; }
  void SwapYZ() { *this = {xx, zz, yy, xz, yz, xy, x, z, y, constant}; }
};

/// A quadratic in u and w, of which u has the stronger square.
struct st_Conic {
  double uu, ww, uw, u, w, constant;
};

/// Renames the variables so that the squares' coefficients fall. @return which old variable each new one is.
std::array<int, 3> st_SortVariables(st_Quadric& f) {
  std::array variables = {0, 1, 2};
  const auto orderXY = [&] {
    if (!(f.yy > f.xx)) return;
    f.SwapXY();
    std::swap(variables[0], variables[1]);
  };
  orderXY();
  if (f.zz > f.yy) {
    f.SwapYZ();
    std::swap(variables[1], variables[2]);
  }
  orderXY();
  return variables;
}

Vec2 st_MinimiseFlatConic(const st_Conic& f) {
  const double slopeU = f.u + 2.0 * f.uu;
  const double slopeW = f.w + 2.0 * f.ww;
  if (!st_IsZero(f.uw)) {
    const double w = kNudge / f.uw;
    return {-(slopeW * w + f.constant) / (slopeU + kNudge), w};
  }
  if (st_IsZero(slopeW)) return {st_ZeroOfLine(slopeU, f.constant), 0.0};
  return {0.0, -f.constant / slopeW};
}

Vec2 st_MinimiseConic(const st_Conic& f) {
  if (st_IsZero(f.uu)) return st_MinimiseFlatConic(f);

  // What is left in w once u takes its best value.
  const double square = f.ww - f.uw * f.uw / (4.0 * f.uu);
  const double slope = f.w - f.uw * f.u / (2.0 * f.uu);
  const double constant = f.constant - f.u * f.u / (4.0 * f.uu);
  const double w = st_IsZero(square) ? st_ZeroOfLine(slope + 2.0 * square, constant) : -slope / (2.0 * square);
  return {-(f.uw * w + f.u) / (2.0 * f.uu), w};
}

/// For a quadric that is curved in x: eliminates x.
Vec3 st_MinimiseCurved(const st_Quadric& f) {
  const double yy = f.yy - f.xy * f.xy / (4.0 * f.xx);
  const double zz = f.zz - f.xz * f.xz / (4.0 * f.xx);
  const double yz = f.yz - f.xy * f.xz / (2.0 * f.xx);
  const double y = f.y - f.xy * f.x / (2.0 * f.xx);
  const double z = f.z - f.xz * f.x / (2.0 * f.xx);
  const double constant = f.constant - f.x * f.x / (4.0 * f.xx);

  const bool zIsStronger = std::abs(zz) > std::abs(yy);
  Vec2 rest =
      st_MinimiseConic(zIsStronger ? st_Conic{zz, yy, yz, z, y, constant} : st_Conic{yy, zz, yz, y, z, constant});
  if (zIsStronger) std::swap(rest.x, rest.y);
  return {-(f.xz * rest.y + f.xy * rest.x + f.x) / (2.0 * f.xx), rest.x, rest.y};
}

/// For a quadric without a positive square. `f` becomes the simpler function that is solved in its place.
Vec3 st_MinimiseFlat(st_Quadric& f) {
  f.x += 2.0 * std::exchange(f.xx, 0.0);
  f.y += 2.0 * std::exchange(f.yy, 0.0);
  f.z += 2.0 * std::exchange(f.zz, 0.0);

  if (!st_IsZero(f.xy) || !st_IsZero(f.xz)) {
    const double y = st_IsZero(f.xy) ? 0.0 : kNudge / f.xy;
    const double z = st_IsZero(f.xy) ? kNudge / f.xz : 0.0;
    return {-((f.yz * z + f.y) * y + f.z * z + f.constant) / kNudge, y, z};
  }

  f.x = f.xy = f.xz = 0.0;
  if (!st_IsZero(f.y)) return {0.0, -f.constant / f.y, 0.0};
  if (!st_IsZero(f.yz)) {
    const double z = kNudge / f.yz;
    return {0.0, -(f.z * z + f.constant) / (f.y + kNudge), z};
  }
  f.y = f.yz = 0.0;
  return {0.0, 0.0, st_ZeroOfLine(f.z, f.constant)};
}

}  // namespace

void g_MhGetMinValOfQuadFunc(const double coefficients[10], double* value, double minimum[3]) {
  if (!AssertAllGiven({coefficients != nullptr, minimum != nullptr})) return;

  const double* c = coefficients;
  st_Quadric f{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]};
  const std::array<int, 3> variables = st_SortVariables(f);
  const Vec3 point = f.xx >= kZero ? st_MinimiseCurved(f) : st_MinimiseFlat(f);

  if (value != nullptr) *value = f.ValueAt(point);
  for (int i = 0; i < 3; ++i) minimum[variables[i]] = point[i];
}

}  // namespace mhns
