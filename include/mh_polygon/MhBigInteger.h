#pragma once

// Fixed-width integers for geometry that must not round, and vectors of them.

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>

/// A signed integer of `N` 32-bit limbs, kept as sign and magnitude. It never allocates, and is trivially copyable, so
/// that it can lie in a work-data slot. Zero may have either sign; the two are equal.
///
/// Overflow is silent: the magnitude wraps. Choose the width so that no intermediate value reaches it.
template <std::size_t N>
class MhFixedInteger {
 public:
  static constexpr std::size_t NUM_ULONG = N;
  /// The most significant first.
  using Limbs = std::array<std::uint32_t, N>;

  constexpr MhFixedInteger() = default;
  constexpr MhFixedInteger(bool nonNegative, const Limbs& limbs) : m_nonNegative(nonNegative), m_limbs(limbs) {}
  /// Of the magnitude, here and in the next constructor, the low 32 bits count.
  constexpr MhFixedInteger(bool nonNegative, unsigned long magnitude) : m_nonNegative(nonNegative) {
    m_limbs.back() = static_cast<std::uint32_t>(magnitude);
  }
  constexpr explicit MhFixedInteger(long value)
      : MhFixedInteger(value >= 0,
                       value >= 0 ? static_cast<unsigned long>(value) : -static_cast<unsigned long>(value)) {}
  /// Widens.
  template <std::size_t M>
  requires(M < N) constexpr explicit MhFixedInteger(const MhFixedInteger<M>& narrow)
      : m_nonNegative(!narrow.signBit()) {
    std::ranges::copy(narrow.limbs(), m_limbs.end() - M);
  }

  constexpr const Limbs& limbs() const { return m_limbs; }
  /// Set for negative values, and for some zeros.
  constexpr bool signBit() const { return !m_nonNegative; }

  constexpr bool IsZero() const { return FirstUsedLimb() == N; }
  constexpr bool IsNegative() const { return !m_nonNegative && !IsZero(); }
  constexpr bool IsPositive() const { return m_nonNegative && !IsZero(); }

  constexpr double GetDoubleValue() const {
    double magnitude = 0;
    for (const std::uint32_t limb : m_limbs) magnitude = magnitude * 4294967296.0 + limb;
    return m_nonNegative ? magnitude : -magnitude;
  }
  /// The value, if it fits 32 signed bits. The higher limbs are ignored.
  constexpr long GetLongValue() const {
    return static_cast<std::int32_t>(m_nonNegative ? m_limbs.back() : -m_limbs.back());
  }

  constexpr void Negate() { m_nonNegative = !m_nonNegative; }
  constexpr MhFixedInteger operator-() const { return {!m_nonNegative, m_limbs}; }
  constexpr MhFixedInteger Abs() const { return {true, m_limbs}; }

  /// Multiplies by 2^(32 * `count`).
  constexpr void ShiftLeftInULong(unsigned int count) {
    for (std::size_t i = 0; i < N; ++i) m_limbs[i] = i + count < N ? m_limbs[i + count] : 0;
  }

  friend constexpr std::strong_ordering operator<=>(const MhFixedInteger& a, const MhFixedInteger& b) {
    if (a.m_nonNegative == b.m_nonNegative) return a.m_nonNegative ? a.m_limbs <=> b.m_limbs : b.m_limbs <=> a.m_limbs;
    return a.IsZero() && b.IsZero() ? std::strong_ordering::equal : a.m_nonNegative <=> b.m_nonNegative;
  }
  friend constexpr bool operator==(const MhFixedInteger& a, const MhFixedInteger& b) { return std::is_eq(a <=> b); }

  friend constexpr MhFixedInteger operator+(const MhFixedInteger& a, const MhFixedInteger& b) {
    return Sum(a, b.m_nonNegative, b.m_limbs);
  }
  friend constexpr MhFixedInteger operator-(const MhFixedInteger& a, const MhFixedInteger& b) {
    return Sum(a, !b.m_nonNegative, b.m_limbs);
  }

  /// Costs the product of the limbs in use, not of the widths.
  friend constexpr MhFixedInteger operator*(const MhFixedInteger& a, const MhFixedInteger& b) {
    MhFixedInteger product(a.m_nonNegative == b.m_nonNegative, 0ul);
    const std::size_t lengthA = N - a.FirstUsedLimb();
    const std::size_t lengthB = N - b.FirstUsedLimb();
    for (std::size_t i = 0; i < lengthA; ++i) {
      const std::uint64_t factor = a.m_limbs[N - 1 - i];
      const std::size_t rowLength = std::min(lengthB, N - i);
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < rowLength; ++j) {
        std::uint32_t& limb = product.m_limbs[N - 1 - i - j];
        carry += factor * b.m_limbs[N - 1 - j] + limb;
        limb = static_cast<std::uint32_t>(carry);
        carry >>= 32;
      }
      if (i + rowLength < N) product.m_limbs[N - 1 - i - rowLength] = static_cast<std::uint32_t>(carry);
    }
    return product;
  }

 private:
  constexpr std::size_t FirstUsedLimb() const {
    std::size_t first = 0;
    while (first < N && m_limbs[first] == 0) ++first;
    return first;
  }

  static constexpr MhFixedInteger Sum(const MhFixedInteger& a, bool nonNegativeB, const Limbs& b) {
    if (a.m_nonNegative == nonNegativeB) return Combined(nonNegativeB, a.m_limbs, +1, b);
    return a.m_limbs < b ? Combined(nonNegativeB, b, -1, a.m_limbs) : Combined(a.m_nonNegative, a.m_limbs, -1, b);
  }

  /// The magnitude `first` + `sign` * `second`, which must not be negative.
  static constexpr MhFixedInteger Combined(bool nonNegative, const Limbs& first, std::int64_t sign,
                                           const Limbs& second) {
    MhFixedInteger result(nonNegative, 0ul);
    std::int64_t carry = 0;
    for (std::size_t i = N; i-- > 0;) {
      carry += first[i] + sign * second[i];
      result.m_limbs[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    return result;
  }

  bool m_nonNegative = true;
  Limbs m_limbs{};
};

/// 256 bits: enough for the point where three planes through grid points meet.
using MhBigInteger = MhFixedInteger<8>;
/// 1728 bits: for products of such points.
using MhHugeInteger = MhFixedInteger<54>;

namespace mhns {

template <class Integer>
using IntegerVector = std::array<Integer, 3>;
/// (X, Y, Z, W) stands for (X / W, Y / W, Z / W). W may be negative.
template <class Integer>
using Homogeneous = std::array<Integer, 4>;

using BigVector = IntegerVector<MhBigInteger>;
using BigPoint = Homogeneous<MhBigInteger>;
using HugeVector = IntegerVector<MhHugeInteger>;
using HugePoint = Homogeneous<MhHugeInteger>;

/// Arithmetic on the first three components of arrays of any integer type.
namespace exact {

template <class Integer, std::size_t A, std::size_t B>
constexpr IntegerVector<Integer> Difference(const std::array<Integer, A>& a, const std::array<Integer, B>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

template <class Integer, std::size_t A, std::size_t B>
constexpr Integer Dot(const std::array<Integer, A>& a, const std::array<Integer, B>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

template <class Integer, std::size_t A, std::size_t B>
constexpr IntegerVector<Integer> Cross(const std::array<Integer, A>& a, const std::array<Integer, B>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

template <class Integer, std::size_t A>
constexpr IntegerVector<Integer> Scaled(const std::array<Integer, A>& a, const Integer& factor) {
  return {a[0] * factor, a[1] * factor, a[2] * factor};
}

template <class Integer>
constexpr Homogeneous<Integer> WithWeight(const IntegerVector<Integer>& vector, const Integer& weight) {
  return {vector[0], vector[1], vector[2], weight};
}

/// a - b, over the product of the two weights.
template <class Integer>
constexpr Homogeneous<Integer> HomogeneousDifference(const Homogeneous<Integer>& a, const Homogeneous<Integer>& b) {
  return WithWeight(Difference(Scaled(a, b[3]), Scaled(b, a[3])), a[3] * b[3]);
}

/// The same point, with a weight that is not negative.
template <class Integer>
constexpr Homogeneous<Integer> WithPositiveWeight(const Homogeneous<Integer>& point) {
  return point[3] < Integer() ? Homogeneous<Integer>{-point[0], -point[1], -point[2], -point[3]} : point;
}

constexpr HugePoint Widened(const BigPoint& point) {
  return {MhHugeInteger(point[0]), MhHugeInteger(point[1]), MhHugeInteger(point[2]), MhHugeInteger(point[3])};
}

}  // namespace exact

constexpr BigVector g_CalcCrossProductOfBigIntegerVectors(const BigVector& a, const BigVector& b) {
  return exact::Cross(a, b);
}
constexpr HugeVector g_CalcCrossProductOfHugeIntegerVectors(const HugeVector& a, const HugeVector& b) {
  return exact::Cross(a, b);
}
constexpr BigPoint g_CalcCrossProductOfHomogeneousBigIntegerVectors(const BigPoint& a, const BigPoint& b) {
  return exact::WithWeight(exact::Cross(a, b), a[3] * b[3]);
}
constexpr BigPoint g_CalcDifferenceOfHomogeneousBigIntegerPoints(const BigPoint& a, const BigPoint& b) {
  return exact::HomogeneousDifference(a, b);
}
constexpr HugePoint g_CalcDifferenceOfHomogeneousHugeIntegerPoints(const HugePoint& a, const HugePoint& b) {
  return exact::HomogeneousDifference(a, b);
}

}  // namespace mhns
