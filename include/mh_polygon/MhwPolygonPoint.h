#pragma once

#include <array>
#include <map>
#include <set>
#include <vector>

#include "mh_polygon/JudgeEdgeBorder.h"
#include "mh_polygon/MhSimplex.h"

/// A point on the surface of a mesh: the simplex that holds it, its two parameters there (see MhSimplex) and its
/// coordinates. The three are stored as given; nothing checks that they agree.
///
/// The triangles *related* to a point are those that contain its simplex. Its related edges are those at its vertex,
/// its own edge, or the sides of its triangle. Members that return `long` give 0 on success.
class MH_API MhwPolygonPoint {
 public:
  MhwPolygonPoint() = default;
  /// Without coordinates a vertex supplies its own, and any other point gets zeros.
  MhwPolygonPoint(MhSimplex simplex, double s, double t, const double* point);
  MhwPolygonPoint(MhSimplex simplex, double s, double t, const Vec3& point)
      : m_simplex(simplex), m_parameters{s, t}, m_point(point) {}
  MhwPolygonPoint(MhwVertexP vertex) : m_simplex(vertex), m_point(vertex.point()) {}

  const MhSimplex& simplex() const { return m_simplex; }
  const std::array<double, 2>& parameters() const { return m_parameters; }
  const Vec3& point() const { return m_point; }

  MhSimplex GetSimplex() const { return m_simplex; }
  void GetParam(double* parameters) const;
  void GetPoint(double* point) const;
  void GetAllData(MhSimplex& simplex, double* parameters, double* point) const;
  /// Whether the simplex is set; its element may have been deleted since.
  bool IsValid() const { return m_simplex.IsValid(); }
  tbx::TbmTriangleSet* GetDefMultiTriangle() const { return m_simplex.index() < 0 ? nullptr : m_simplex.container(); }

  /// Whether the coordinates are closer than the tolerance.
  bool IsEqualTo(double tolerance, const MhwPolygonPoint& other) const;
  /// Whether the points are equal and on the same simplex.
  bool IsStrictlyEqualTo(double tolerance, const MhwPolygonPoint& other) const;

  bool OnBoundary() const { return m_simplex.OnBoundary(); }
  bool OnSharpEdge(const mhns::JudgeEdgeBorder& judge) const;

  // ---- Related elements. Lists are ascending, sets are added to. ----

  std::vector<int> RelatedEdges() const;
  std::vector<int> RelatedTriangles() const;
  long CollectRelatedEdge(std::set<int>& edges) const;
  long CollectRelatedTriangle(std::set<int>& triangles) const;
  /// The related triangle of lowest index. @return 1 when there is none.
  long GetRelatedTriangle(int* triangle) const;
  bool OnSameTriangle(const MhwPolygonPoint& other) const;

  // ---- Derived points. On failure they return 1 and leave the output alone. ----

  /// The same point on `target`, a renumbered copy of the mesh; the maps lead to the indices of the copy.
  long ConvertIndex(const double* tolerances, tbx::TbmTriangleSet* source, tbx::TbmTriangleSet* target,
                    const std::map<int, int>& triangleMap, const std::map<int, int>& vertexMap,
                    MhwPolygonPoint& converted) const;
  /// Snaps to the first vertex of the simplex within the tolerance, or else to its first such side.
  long ReduceDimension(double tolerance, MhwPolygonPoint& snapped, bool& isReduced) const;
  /// Where the ray from this point through a neighbouring one leaves the simplex of that neighbour.
  long Project2FirstRing(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwPolygonPoint neighbour,
                         MhwPolygonPoint& projected) const;

  /// The unit normal, blended from those vertex normals of the simplex that exist; zero on failure.
  bool InterpolateNormalLinearly(double tolerance, double* normal) const;

  // ---- The sides of a path that runs from neighbours[0] through this point to neighbours[1], seen from above.
  // Where the path turns back on itself nothing is classified, and the result is still 0. They return 1 for a point of
  // the wrong kind or a non-manifold neighbourhood, and 99 after an exception. ----

  /// For a point on an edge: writes 0 (left) or 1 (right) for each end of the edge that the path does not run along.
  /// A free edge is not classified.
  long ClassifyInOutOfRelatedVtxOnEdge(tbx::TbmTriangleSet* mesh, const MhwPolygonPoint* neighbours, int* sides) const;
  /// For a point at a vertex: appends the adjacent vertices to the left and to the right of the path.
  long ClassifyInOutOfRelatedVtxOnVtx(tbx::TbmTriangleSet* mesh, const MhwPolygonPoint* neighbours,
                                      std::vector<int>& left, std::vector<int>& right) const;

 private:
  MhSimplex m_simplex;
  std::array<double, 2> m_parameters{};
  Vec3 m_point{};
};

namespace mhns {

MH_API double g_CalcDistanceBetweenPolygonPoints(const MhwPolygonPoint& a, const MhwPolygonPoint& b);

}  // namespace mhns
