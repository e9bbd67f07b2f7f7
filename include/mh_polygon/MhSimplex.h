#pragma once

#include <map>
#include <vector>

#include "mh_polygon/MhwVertexP.h"

/// A vertex (dimension 0), an edge (1) or a triangle (2) of a mesh in one value.
///
/// A point on a simplex has two parameters: (0, 0) at a vertex, (t, 0) from the first to the second end of an edge, and
/// the triangle's own (s, t). The operations that return `long` give 0 on success and 1 on failure.
class MH_API MhSimplex {
 public:
  MhSimplex() = default;
  MhSimplex(tbx::TbmTriangleSet* container, int index, int dimension)
      : m_container(container), m_index(index), m_dimension(dimension) {}
  MhSimplex(const MhwVertexP& vertex) : MhSimplex(vertex.container(), vertex.index(), MhwVertexP::kDimension) {}
  MhSimplex(const MhwEdgeP& edge) : MhSimplex(edge.container(), edge.index(), MhwEdgeP::kDimension) {}
  MhSimplex(const MhwTriangleP& triangle)
      : MhSimplex(triangle.container(), triangle.index(), MhwTriangleP::kDimension) {}

  tbx::TbmTriangleSet* container() const { return m_container; }
  int index() const { return m_index; }
  int dimension() const { return m_dimension; }
  int GetIndex() const { return m_index; }
  int GetDimension() const { return m_dimension; }

  bool IsVertex() const { return m_dimension == MhwVertexP::kDimension; }
  bool IsEdge() const { return m_dimension == MhwEdgeP::kDimension; }
  bool IsTriangle() const { return m_dimension == MhwTriangleP::kDimension; }
  /// Whether the simplex is set. Unlike a handle it does not ask whether its element is still alive.
  bool IsValid() const { return m_container && m_index != mhns::kUnsetIndex && m_dimension != kNoDimension; }

  /// The handle with this index, whatever the dimension: ask for the simplex's own kind.
  MhwVertexP GetVertex() const { return As<MhwVertexP>(); }
  MhwEdgeP GetEdge() const { return As<MhwEdgeP>(); }
  MhwTriangleP GetTriangle() const { return As<MhwTriangleP>(); }

  bool operator==(const MhSimplex&) const = default;
  /// By index, then by dimension. The mesh is not compared.
  bool operator<(const MhSimplex& other) const {
    return m_index != other.m_index ? m_index < other.m_index : m_dimension < other.m_dimension;
  }

  /// The normal of a vertex or triangle, or the mean normal of an edge. A live element without a normal gives the zero
  /// vector and a log line, but still succeeds.
  long GetNormal(double* normal) const;
  /// Whether this is a free edge or an end of one.
  bool OnBoundary() const;
  /// The two parameters of a point. Fails when it lies outside a triangle by more than `tolerances[0]`.
  long CalcPointParam(const double* tolerances, const double* point, double* parameters) const;
  long CalcParamPoint(double s, double t, double* point) const;
  /// Appends the indices of the one, two or three vertices.
  long CollectRelatedVertices(std::vector<int>& vertices) const;

  /// The same element in `target`, a renumbered copy of this simplex's mesh. The maps lead to the indices of the copy.
  long ConvertIndex(tbx::TbmTriangleSet* source, tbx::TbmTriangleSet* target, const std::map<int, int>& triangleMap,
                    const std::map<int, int>& vertexMap, MhSimplex& converted) const;
  /// The sorted first ring of the element with this index in the given mesh; several for a pinched vertex.
  long GetSortedFirstRing(tbx::TbmTriangleSet* container, std::vector<std::vector<MhSimplex>>& rings) const;

 private:
  static constexpr int kNoDimension = -1;

  template <class Handle>
  Handle As() const {
    return m_index < 0 ? Handle() : Handle(m_container, m_index);
  }

  tbx::TbmTriangleSet* m_container = nullptr;
  int m_index = mhns::kUnsetIndex;
  int m_dimension = kNoDimension;
};

template <>
struct std::hash<MhSimplex> {
  std::size_t operator()(const MhSimplex& simplex) const noexcept {
    return 3 * static_cast<std::size_t>(simplex.index()) + static_cast<std::size_t>(simplex.dimension());
  }
};
