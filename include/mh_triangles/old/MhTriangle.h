#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mh_export.h"
#include "mh_triangles/old/MhEdge.h"
#include "mh_triangles/old/MhVertex.h"

/// A triangle of a MhMultiTriangle, which creates and owns it. Side i runs from corner i to the next corner.
class MH_API MhTriangle {
 public:
  MhTriangle(const MhTriangle&) = delete;
  MhTriangle& operator=(const MhTriangle&) = delete;

  std::uint64_t GetId() const { return m_id; }

  /// @name Checked access
  /// An index above 2, or a triangle that awaits deletion, is logged and gives null or leaves `out` alone.
  /// @{
  MhHalfEdge* GetHalfEdgeP(std::size_t i) const;
  MhEdge* GetEdgeP(std::size_t i) const;
  MhVertex* GetVertexP(std::size_t i) const;
  void GetVertexCoord(std::size_t i, double* out) const;
  /// @}

  /// @name Unchecked access, for a triangle that is part of its mesh
  /// @{
  std::array<MhEdge*, 3> edges() const { return {m_sides[0]->GetEdge(), m_sides[1]->GetEdge(), m_sides[2]->GetEdge()}; }
  std::array<MhVertex*, 3> corners() const {
    return {m_sides[0]->GetStartVertex(), m_sides[1]->GetStartVertex(), m_sides[2]->GetStartVertex()};
  }
  std::array<Vec3, 3> points() const {
    const auto [a, b, c] = corners();
    return {a->point(), b->point(), c->point()};
  }
  /// Across each side, the last other triangle on its edge; null for a free side.
  std::array<MhTriangle*, 3> neighbours() const;
  /// The first corner that is not an end of `edge`; null only when the triangle repeats a vertex.
  MhVertex* CornerOpposite(const MhEdge* edge) const;
  /// @}

  /// The cached normal as it stands; MhMultiTriangle::GetTriangleNormal brings it up to date.
  void GetNormal(double* out) const;
  void SetNormal(const double* n);

  /// Whether `p` sees at least two sides under an obtuse angle. Every inner point does, and some outside.
  bool IsSurroundingPoint(const double* p) const;

 private:
  friend class MhMultiTriangle;

  explicit MhTriangle(std::uint64_t id = 0) : m_id(id) {}
  ~MhTriangle() = default;

  std::array<MhHalfEdge*, 3> m_sides{};
  mutable MhNormalCache m_normal;
  std::uint64_t m_id;
};
