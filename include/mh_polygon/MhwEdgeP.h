#pragma once

#include <array>
#include <utility>
#include <vector>

#include "mh_polygon/MhwElementP.h"

/// One edge of a mesh, with any number of triangles. It runs from its first to its second vertex and keeps that
/// direction while it lives. See MhwElementP for what all handles share.
class MH_API MhwEdgeP : public MhwElementP<MhwEdgeP> {
 public:
  static constexpr int kDimension = 1;

  using MhwElementP::MhwElementP;
  inline MhwEdgeP(tbx::TbmTriangleSet* container, const tbx::TbmWpEdgeIt& position);

  inline bool IsValid() const;
  /// Steps to the next live edge, or to MhwMultiTriangle::e_end().
  inline MhwEdgeP& operator++();

  // ---- Values and ranges ----

  inline std::array<MhwVertexP, 2> vertices() const;
  inline std::array<Vec3, 2> points() const;
  inline mhns::TriangleRange triangles() const;
  /// The second point minus the first.
  inline Vec3 vector() const;
  inline Vec3 centre() const;
  inline double length() const;
  /// The first point at 0, the second at 1.
  inline Vec3 PointAt(double parameter) const;
  inline bool Contains(const MhwVertexP& vertex) const;
  /// The first triangle of the edge that is not the given one; empty when there is none.
  inline MhwTriangleP OtherTriangle(const MhwTriangleP& triangle) const;

  // ---- Kind. A null edge is none of these. ----

  /// One triangle.
  inline bool IsFree() const;
  /// Two triangles, however they are wound.
  inline bool IsInnerNormal() const;
  /// Three or more triangles.
  inline bool IsComplex() const;
  /// Two triangles that run along the edge in the same direction.
  bool IsInconsistentNormalEdge() const;

  // ---- Vertices and points ----

  std::pair<MhwVertexP, MhwVertexP> GetVertices() const;
  /// The end that is not the given one; empty when the given vertex is no end.
  inline MhwVertexP GetAnotherVertex(const MhwVertexP& vertex) const;
  /// @throws MhException for a null edge.
  double CalcLength() const;
  /// Writes vector(). @return 0, or 1 for a null edge.
  long GetEdgeDirection(double* direction) const;
  void GetCenter(double* center) const;
  void GetPoint(double parameter, double* point) const;
  /// The parameter of the point's foot on the edge's line; not finite for an edge without length. @return 0.
  long CalcParam(const double* point, double& parameter) const;
  /// The distance to the segment. @throws MhException for a null edge.
  double CalcDistanceFromPoint(const double* point, double* foot) const;
  double CalcDistanceFromPoint(const double* point) const;

  // ---- Triangles and sides ----

  std::size_t GetNumberOfHalfEdge() const;
  /// These replace the content of their output; both are in the order of triangles().
  bool GetAllTriangle(std::vector<MhwTriangleP>& triangles) const;
  bool GetAllHalfEdge(std::vector<MhwHalfEdgeP>& halfEdges) const;

  /// Whether the triangle runs along the edge from its first to its second vertex.
  /// @return 0; 1 without an output; 2 when the triangle lacks the second vertex; 3 when it lacks the first.
  long IsPositiveRelTriangle(MhwTriangleP triangle, bool* isPositive) const;
  /// Whether `toVertex` follows `fromVertex` in the only triangle of a free edge; the flag is left alone when
  /// `fromVertex` is no corner of it. @return 0, or 1 when the edge is not free.
  long IsBoundaryVtxPairPositiveDir(int fromVertex, int toVertex, bool& isPositive) const;

  /// Appends the vertices and edges that bound the edge's triangles, in winding order. The edge itself is left out, and
  /// the ring of a free edge begins right after it. @return 0, or 1 when the triangles are not a disc.
  long GetSortedFirstRing(tbx::TbmTriangleSet* container, std::vector<MhSimplex>& ring) const;

  // ---- Normals and angles ----

  /// The mean of the triangle normals, not scaled to unit length. @return 0, or 1 for a null edge.
  long GetMeanNormal(double* normal) const;
  /// The angle between the normals of the two triangles: 0 when flat, 180 when folded back.
  /// @return false unless there are exactly two triangles and both have a normal.
  bool CalcAngle(double* degrees, bool useStoredNormals) const;
  /// Whether the two triangles form a ridge, seen from the side their normals point to.
  bool IsConvex(bool useStoredNormals) const;
  /// Whether a corner that faces the edge is sharper than the given angle.
  /// @return false when the angle is outside [0, 180], the edge is null, or a side at such a corner has no length.
  bool JudgeExistOppositeSharpCorner(double degrees, bool* exists) const;
};

template <>
struct std::hash<MhwEdgeP> : mhns::HandleHash {};

// The handles return one another, so each header declares its class before it includes the others.
#include "mh_polygon/MhwHalfEdgeP.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwVertexP.h"

MhwEdgeP::MhwEdgeP(tbx::TbmTriangleSet* container, const tbx::TbmWpEdgeIt& position)
    : MhwElementP(container, position.GetIndex()) {}

bool MhwEdgeP::IsValid() const { return m_container && m_container->IsValidEdge(m_index); }

MhwEdgeP& MhwEdgeP::operator++() {
  if (m_container) m_index = *++m_container->GetEdgeItFromIndex(m_index);
  return *this;
}

std::array<MhwVertexP, 2> MhwEdgeP::vertices() const {
  if (!IsValid()) return {};
  const auto [first, second] = m_container->Ends(m_index);
  return {MhwVertexP(m_container, first), MhwVertexP(m_container, second)};
}

std::array<Vec3, 2> MhwEdgeP::points() const {
  if (!IsValid()) return {};
  const auto [first, second] = m_container->Ends(m_index);
  return {mhns::PointOfLiveVertex(*m_container, first), mhns::PointOfLiveVertex(*m_container, second)};
}

mhns::TriangleRange MhwEdgeP::triangles() const {
  if (!m_container) return {};
  return {m_container, m_container->TrianglesOfEdge(m_index)};
}

Vec3 MhwEdgeP::vector() const {
  const auto [first, second] = points();
  return second - first;
}

Vec3 MhwEdgeP::centre() const {
  const auto [first, second] = points();
  return 0.5 * (first + second);
}

double MhwEdgeP::length() const { return Length(vector()); }

Vec3 MhwEdgeP::PointAt(double parameter) const {
  const auto [first, second] = points();
  return (1.0 - parameter) * first + parameter * second;
}

bool MhwEdgeP::Contains(const MhwVertexP& vertex) const {
  if (!IsValid() || vertex.container() != m_container) return false;
  const auto [first, second] = m_container->Ends(m_index);
  return vertex.index() == first || vertex.index() == second;
}

MhwTriangleP MhwEdgeP::OtherTriangle(const MhwTriangleP& triangle) const {
  for (const MhwTriangleP other : triangles()) {
    if (other != triangle) return other;
  }
  return {};
}

bool MhwEdgeP::IsFree() const { return triangles().size() == 1; }
bool MhwEdgeP::IsInnerNormal() const { return triangles().size() == 2; }
bool MhwEdgeP::IsComplex() const { return triangles().size() > 2; }

MhwVertexP MhwEdgeP::GetAnotherVertex(const MhwVertexP& vertex) const {
  return Contains(vertex) ? MhwVertexP(m_container, m_container->OtherEnd(m_index, vertex.index())) : MhwVertexP();
}

namespace mhns {

/// Writes the index of the vertex that the two edges share; for one edge twice, its first vertex.
/// @return 0; 2 when they share none.
inline long g_GetCommonVertexOfEdges(const MhwEdgeP& a, const MhwEdgeP& b, long* vertex) {
  for (const MhwVertexP& end : a.vertices()) {
    if (end.IsValid() && b.Contains(end)) {
      if (vertex) *vertex = static_cast<long>(end.index());
      return 0;
    }
  }
  return 2;
}

}  // namespace mhns
