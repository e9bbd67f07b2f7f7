#pragma once

#include <array>

#include "mh_polygon/MhwVertexP.h"

/// One sample of a cross field: a point with a normal and four directions in its tangent plane. While it is tied to a
/// live mesh vertex, point and normal are that vertex's; otherwise they are the stored ones.
class MH_API MhDirectedVertex {
 public:
  MhDirectedVertex() = default;
  explicit MhDirectedVertex(const double* point);
  explicit MhDirectedVertex(MhwVertexP vertex) : m_vertex(vertex), m_point(vertex.point()) {}

  Vec3 point() const { return m_vertex ? m_vertex.point() : m_point; }
  Vec3 normal() const { return m_vertex ? m_vertex.normal() : m_normal; }
  void GetPoint(double* point) const;
  void GetNormal(double* normal) const;
  void SetNormal(const double* normal);

  /// Makes the cross of unit vectors that starts with `direction` and turns counter-clockwise about the normal.
  void SetExtendDir(const double* direction);
  /// Makes the cross of two directions as they are, negating the second if it would turn clockwise. Without a normal,
  /// here or at the neighbouring vertices, that is reported and the cross is left as given.
  void SetExtendDir(const double* first, const double* second);
  /// Renumbers the directions so that direction `first`, modulo 4, becomes direction 0.
  void Rotate(int first);

  /// Whether the lines of direction 0 of both crosses, each seen in the other's tangent plane, differ by less than
  /// `degreesPerLength` for every `length` between the stored points. @return 0, or 1 when a normal is zero.
  long HaveCloseCross(const double* tolerances, double length, double degreesPerLength, const MhDirectedVertex& other,
                      bool* isClose) const;

  /// Directions 2 and 3 are the opposites of 0 and 1.
  std::array<Vec3, 4> m_directions{};
  MhwVertexP m_vertex;
  Vec3 m_point{};
  Vec3 m_normal{};
  /// For the field's builder: the cross is reliable and may steer its neighbours.
  bool m_bFixed = false;
  int m_group = -1;
};
