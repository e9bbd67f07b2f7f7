#pragma once

// Argument types of the vector library and the kernel's plain geometry. Callers hold vectors both as `Vec3` and as
// arrays of doubles; these accept either, so each routine exists once. They are for parameters only: do not store them.

#include <cstddef>
#include <limits>

#include "vector/Vec3.h"

/// An input vector. A null pointer reads as NaN, which the routines refuse like any other unusable vector.
class Vec3In : public Vec3 {
 public:
  Vec3In(const Vec3& vector) : Vec3(vector), m_source(&vector) {}
  Vec3In(const double* xyz)
      : Vec3(xyz != nullptr ? Vec3::From(xyz) : Vec3{kMissing, kMissing, kMissing}), m_source(xyz) {}

  bool IsNull() const { return m_source == nullptr; }
  /// Where the value was read from.
  const void* GetSource() const { return m_source; }

 private:
  static constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

  const void* m_source;
};

/// An output vector, or null when it is not wanted. It may be the storage of an input.
class Vec3Out {
 public:
  Vec3Out(std::nullptr_t) {}
  Vec3Out(Vec3& vector) : m_vector(&vector) {}
  Vec3Out(Vec3* vector) : m_vector(vector) {}
  Vec3Out(double* xyz) : m_array(xyz) {}

  void Set(const Vec3& value) const {
    if (m_vector != nullptr) *m_vector = value;
    if (m_array != nullptr) value.CopyTo(m_array);
  }

  bool IsNull() const { return m_vector == nullptr && m_array == nullptr; }
  bool IsSourceOf(const Vec3In& input) const {
    return input.GetSource() == (m_vector != nullptr ? static_cast<const void*>(m_vector) : m_array);
  }

 private:
  Vec3* m_vector = nullptr;
  double* m_array = nullptr;
};

/// An input array of points: `Vec3`s, rows of three doubles, or x, y, z, x, y, z, ...
class PointsIn {
 public:
  PointsIn(const Vec3* points) : m_vectors(points) {}
  PointsIn(const double (*rows)[3]) : m_rows(rows) {}
  PointsIn(const double* coordinates) : m_coordinates(coordinates) {}

  bool IsNull() const { return m_vectors == nullptr && m_rows == nullptr && m_coordinates == nullptr; }

  Vec3 operator[](std::size_t index) const {
    if (m_vectors != nullptr) return m_vectors[index];
    return Vec3::From(m_rows != nullptr ? m_rows[index] : m_coordinates + 3 * index);
  }

 private:
  const Vec3* m_vectors = nullptr;
  const double (*m_rows)[3] = nullptr;
  const double* m_coordinates = nullptr;
};

/// Writes an output that the caller may have declined by passing null.
template <class T, class Value>
void SetIfWanted(T* output, const Value& value) {
  if (output != nullptr) *output = value;
}
