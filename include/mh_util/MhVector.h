#pragma once

// Vector algebra in the precision of its operands. A vector is anything that can be indexed: an array or a pointer of
// float or double, an `MhRealDef`, a `Vec3`. Where float meets double, the floats are widened first. Outputs may be
// inputs.

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "mh_export.h"
#include "mh_util/MhRealDef.h"

namespace mhns {

/// The precision in which vectors of the given types are combined.
template <class... Vectors>
using ScalarOf = std::common_type_t<std::remove_cvref_t<decltype(std::declval<Vectors&>()[0])>...>;

/// The x of a scan point that was not measured.
inline constexpr float kMissingCoordinate = std::numeric_limits<float>::max();

constexpr bool IsMissing(const GridFloat3& point) { return point[0] == kMissingCoordinate; }

/// The dot product.
template <class A, class B, class Real = ScalarOf<A, B>>
constexpr Real g_MhVecSum(const A& a, const B& b) {
  return Real(a[1]) * Real(b[1]) + Real(a[0]) * Real(b[0]) + Real(a[2]) * Real(b[2]);
}

template <class A, class B, class Real = ScalarOf<A, B>>
constexpr Real g_MhVecSum2(const A& a, const B& b) {
  return Real(a[1]) * Real(b[1]) + Real(a[0]) * Real(b[0]);
}

/// The length.
template <class A>
ScalarOf<A> g_MhVecAbs(const A& a) {
  return std::sqrt(g_MhVecSum(a, a));
}

template <class A, class B, class Out>
constexpr void g_MhVecAdd(const A& a, const B& b, Out&& sum) {
  for (int i = 0; i < 3; ++i) sum[i] = a[i] + b[i];
}

template <class A, class B, class Out>
constexpr void g_MhVecSub(const A& a, const B& b, Out&& difference) {
  for (int i = 0; i < 3; ++i) difference[i] = a[i] - b[i];
}

template <class A, class B, class Out>
constexpr void g_MhVecAdd2(const A& a, const B& b, Out&& sum) {
  for (int i = 0; i < 2; ++i) sum[i] = a[i] + b[i];
}

template <class A, class B, class Out>
constexpr void g_MhVecSub2(const A& a, const B& b, Out&& difference) {
  for (int i = 0; i < 2; ++i) difference[i] = a[i] - b[i];
}

/// The cross product.
template <class A, class B, class Out>
constexpr void g_MhVecPrd(const A& a, const B& b, Out&& product) {
  using Vector = MhRealDef<ScalarOf<A, B>, 3>;
  const Vector result = Cross(Vector::From(a), Vector::From(b));
  for (int i = 0; i < 3; ++i) product[i] = result[i];
}

/// The squared distance of two points.
template <class A, class B, class Real = ScalarOf<A, B>>
constexpr Real g_MhVecDstSq(const A& a, const B& b) {
  Real difference[3] = {};
  g_MhVecSub(a, b, difference);
  return g_MhVecSum(difference, difference);
}

/// For points of a scan grid: the largest float when either is missing.
constexpr float g_MhVecDstSq(const GridFloat3& a, const GridFloat3& b) {
  return IsMissing(a) || IsMissing(b) ? std::numeric_limits<float>::max() : g_MhVecDstSq(a.values, b.values);
}

/// Scales `v` to length 1. False, with `v` unchanged, unless it is longer than `tolerance`.
template <class Vector>
bool g_MhVecUnt(Vector&& v, float tolerance) {
  const ScalarOf<Vector> length = g_MhVecAbs(v);
  if (!(length > tolerance)) return false;
  const ScalarOf<Vector> factor = 1 / length;
  for (int i = 0; i < 3; ++i) v[i] *= factor;
  return true;
}

/// Cuts a positive value, such as a tolerance, to one decimal above 10 and to three significant digits below. Values up
/// to 1e-6 and NaN stay as they are; so do, with a soft assertion, those too large to be cut in 32 bits.
MH_API void g_MhRoundDouble(double& value);

/// A null pointer gives a soft assertion, and nothing is written.
MH_API void g_CopyFloat3ToDouble3(const float source[3], double target[3]);
MH_API void g_CopyDouble3ToFloat3(const double source[3], float target[3]);

// Forms on arrays of three doubles. Those with a number as their result answer 0 for a null pointer.

inline double g_CalcVectorInnerProduct3D(const double* a, const double* b) { return a && b ? g_MhVecSum(a, b) : 0.0; }
inline double g_CalcVectorLength3D(const double* v) { return v ? g_MhVecAbs(v) : 0.0; }
inline double g_CalcPointDistance3D(const double* a, const double* b) {
  return a && b ? std::sqrt(g_MhVecDstSq(a, b)) : 0.0;
}
inline Vec3 g_CalcVectorDifference3D(const double* a, const double* b) { return Vec3::From(a) - Vec3::From(b); }

/// The unit normal of the plane through three points: the cross product of the unit vectors from the first to the
/// second and to the third. @return 0; 1, 2 or 3 when the first, the second or the normal counts as zero (`tolerance`).
MH_API int g_CalcNormalFromThreePoints(double tolerance, const double points[9], double normal[3]);

/// `vector` less its component along `direction`. A direction no longer than 1e-4 leaves the vector as it is.
MH_API void g_ProjectVectorOnNormalPlane(const double* vector, const double* direction, double* projected);

/// Grows a box (minimum x, y, z, then maximum x, y, z) to hold a point.
template <class Point>
constexpr void g_ExtendBoundingBox3D(double box[6], const Point& point) {
  for (int axis = 0; axis < 3; ++axis) {
    if (point[axis] < box[axis]) box[axis] = point[axis];
    if (point[axis] > box[axis + 3]) box[axis + 3] = point[axis];
  }
}

/// The axis along which a box is longest; the lowest of equally long ones.
template <class Corner>
constexpr int g_GetLongestAxisOfBox3D(const Corner& min, const Corner& max) {
  int longest = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (max[axis] - min[axis] > max[longest] - min[longest]) longest = axis;
  }
  return longest;
}

}  // namespace mhns

namespace mhns {

/// a := a + b. The first argument, an empty tag, only picks the overload.
template <class Tag, class A, class B>
constexpr void g_AddVector3D(Tag, A& a, const B& b) {
  for (int i = 0; i < 3; ++i) a[i] += b[i];
}

/// v := s v.
template <class Tag, class A>
constexpr void g_MultiplyVector3DByScalar(Tag, A& v, double s) {
  for (int i = 0; i < 3; ++i) v[i] *= s;
}

}  // namespace mhns
