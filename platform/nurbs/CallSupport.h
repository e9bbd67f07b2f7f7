#pragma once

// What the C-style calls share: checking their arguments and handing out their results.

#include <cstring>
#include <memory>
#include <type_traits>

#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "nurbs/Checks.h"
#include "nurbs/Surface.h"
#include "vector/VecArg.h"

namespace nurbs {

/// Runs the body of a call and turns what it throws into a status.
template <class Body>
long Call(Body body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return kOk;
    } else {
      return body();
    }
  } catch (const Error& error) {
    return error.status();
  } catch (const Stopped&) {
    return kStopped;
  } catch (...) {
    return kUnexpected;
  }
}

/// What a pointer that must not be null points to.
template <class T>
T& Given(T* pointer) {
  Require(pointer != nullptr, "an argument is null", kNullArgument);
  return *pointer;
}

template <class T>
std::span<const T> Given(const T* array, long count) {
  Require(count >= 0, "a count is negative");
  return {&Given(array), static_cast<size_t>(count)};
}

inline double Finite(double value) {
  RequireFinite(value);
  return value;
}

inline Vec2 GivenParameters(const double* uv) { return {Finite(Given(uv)), Finite(uv[1])}; }

inline double PointTolerance(const double* tolerances) { return Finite(Given(tolerances, 1)[YX_TOL_POINT]); }
inline double ApproximationTolerance(const double* tolerances) {
  return Finite(Given(tolerances, 3)[YX_TOL_APPROXIMATION]);
}

inline Direction GivenDirection(int direction) {
  Require(direction == kU || direction == kV, "there is no such direction");
  return static_cast<Direction>(direction);
}

inline Side GivenSide(int side) {
  Require(side >= kUMin && side <= kVMax, "there is no such side");
  return static_cast<Side>(side);
}

std::vector<Vec3> GivenPoints(long count, PointsIn points);
std::vector<Weighted> GivenControlPoints(const double* values, size_t count);
std::vector<Curve> GivenCurves(long count, const Curve* const* curves);
/// The knots of `count` control points, after checking that count and order make sense.
std::span<const double> GivenKnots(int order, int count, const double* knots);
/// `basis`, or one of the same size with the given knots.
Basis WithGivenKnots(const Basis& basis, const double* knots);
/// `basis` with an inner knot added up to `times` times.
Basis WithGivenKnot(const Basis& basis, double knot, int times);
Matrix4 GivenMatrix(const double* values);

template <class Record>
void HandOut(Record record, Record** output) {
  Record*& slot = Given(output);
  slot = new Record(std::move(record));
}

template <class Record>
void HandOutBoth(Record first, Record** firstOutput, Record second, Record** secondOutput) {
  Given(firstOutput);
  auto owned = std::make_unique<Record>(std::move(first));
  HandOut(std::move(second), secondOutput);
  *firstOutput = owned.release();
}

template <class Record>
long Free(Record** record) {
  if (record) delete std::exchange(*record, nullptr);
  return kOk;
}

/// Copies into an array of the caller, if one is given.
template <class T, class Element>
void CopyOut(const std::vector<T>& values, Element* output) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(Element) == 0);
  if (output && !values.empty()) std::memcpy(output, values.data(), values.size() * sizeof(T));
}

/// Hands out a new array, if it is wanted; an empty one is null.
template <class T, class Element>
void HandOutArray(const std::vector<T>& values, Element** output) {
  if (!output) return;
  Element* array = nullptr;
  if (!values.empty() && yx_calloc(std::ssize(values), sizeof(T), &array) != 0) throw std::bad_alloc();
  CopyOut(values, array);
  *output = array;
}

void HandOutKnots(const Basis& basis, double tolerance, long* count, double** knots, int** multiplicities);

}  // namespace nurbs
