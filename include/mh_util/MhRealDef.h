#pragma once

#include <cstddef>

#include "vector/Vec3.h"

/// N numbers laid out like an array; zero by default. The tag keeps kinds apart: 0 is a plain point or vector, 1 is a
/// point or normal of a scan grid, where an x equal to the largest float marks a missing measurement.
template <class T, int N, int Tag = 0>
struct MhRealDef {
  T values[N] = {};

  /// Converts anything whose N numbers can be indexed.
  template <class Source>
  static constexpr MhRealDef From(const Source& source) {
    MhRealDef result;
    for (int i = 0; i < N; ++i) result[i] = static_cast<T>(source[i]);
    return result;
  }

  constexpr Vec3 ToVec3() const requires(N == 3) { return Vec3::From(values); }

  constexpr T* data() { return values; }
  constexpr const T* data() const { return values; }
  constexpr T& operator[](std::size_t i) { return values[i]; }
  constexpr const T& operator[](std::size_t i) const { return values[i]; }
  constexpr bool operator==(const MhRealDef&) const = default;

  // All arithmetic stays in the precision of T.

  constexpr MhRealDef& operator+=(const MhRealDef& other) {
    for (int i = 0; i < N; ++i) values[i] += other[i];
    return *this;
  }
  constexpr MhRealDef& operator-=(const MhRealDef& other) {
    for (int i = 0; i < N; ++i) values[i] -= other[i];
    return *this;
  }
  constexpr MhRealDef& operator*=(T factor) {
    for (T& value : values) value *= factor;
    return *this;
  }
  constexpr MhRealDef& operator/=(T divisor) {
    for (T& value : values) value /= divisor;
    return *this;
  }

  friend constexpr MhRealDef operator+(MhRealDef a, const MhRealDef& b) { return a += b; }
  friend constexpr MhRealDef operator-(MhRealDef a, const MhRealDef& b) { return a -= b; }
  friend constexpr MhRealDef operator-(MhRealDef v) { return v *= -1; }
  friend constexpr MhRealDef operator*(MhRealDef v, T factor) { return v *= factor; }
  friend constexpr MhRealDef operator*(T factor, MhRealDef v) { return v *= factor; }
  friend constexpr MhRealDef operator/(MhRealDef v, T divisor) { return v /= divisor; }

  friend constexpr T Dot(const MhRealDef& a, const MhRealDef& b) requires(N == 3) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }
  friend constexpr MhRealDef Cross(const MhRealDef& a, const MhRealDef& b) requires(N == 3) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  }
};

namespace mhns {

using Float3 = MhRealDef<float, 3, 0>;
using Double3 = MhRealDef<double, 3, 0>;
using GridFloat3 = MhRealDef<float, 3, 1>;

}  // namespace mhns
