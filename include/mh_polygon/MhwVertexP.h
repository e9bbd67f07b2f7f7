#pragma once

#include <set>
#include <vector>

#include "mh_polygon/MhwElementP.h"

/// One vertex of a mesh. See MhwElementP for what all handles share.
class MH_API MhwVertexP : public MhwElementP<MhwVertexP> {
 public:
  static constexpr int kDimension = 0;

  using MhwElementP::MhwElementP;
  inline MhwVertexP(tbx::TbmTriangleSet* container, const tbx::TbmWpVertexIt& position);

  inline bool IsValid() const;
  /// Steps to the next live vertex, or to MhwMultiTriangle::v_end().
  inline MhwVertexP& operator++();

  // ---- Values and ranges ----

  inline Vec3 point() const;
  /// GetNormal(..., false) as a value; zero when the vertex has no normal.
  Vec3 normal() const;
  inline mhns::EdgeRange edges() const;
  inline mhns::TriangleRange triangles() const;
  /// The far ends of edges(), in that order.
  inline mhns::NeighbourRange neighbours() const;
  /// The number of edges.
  inline int valence() const;
  /// The edge that joins the two vertices; empty when there is none.
  inline MhwEdgeP EdgeTo(const MhwVertexP& other) const;

  // ---- Point ----

  bool GetPoint(float* point) const;
  bool GetPoint(double* point) const;

  /// Moves the vertex and drops the stored normals of its triangles and of all their corners.
  /// @param keepVertexNormals drop only the triangle normals.
  /// @param keepAllNormals drop nothing.
  bool SetPoint(const Vec3& point, bool keepVertexNormals = false, bool keepAllNormals = false) const;
  bool SetPoint(const float* point, bool keepVertexNormals = false, bool keepAllNormals = false) const;
  bool SetPoint(const double* point, bool keepVertexNormals = false, bool keepAllNormals = false) const;

  // ---- Normal. Threads may work at once on different vertices, as long as no point moves. ----

  /// The stored normal; false when there is none.
  bool GetNormalData(float* normal) const;
  bool GetNormalData(double* normal) const;

  /// Stores the vector as it is; false when the mesh has no vertex normal data.
  bool SetNormal(const Vec3& normal) const;
  bool SetNormal(const float* normal) const;
  bool SetNormal(const double* normal) const;

  /// The unit sum of the triangle normals, each weighted by its angle at the vertex. Nothing is stored for the vertex.
  /// @param fromPoints compute the triangle normals afresh instead of taking the stored ones.
  /// @return false, with the zero vector, when the normals cancel or no triangle has one.
  bool CalcNormal(double* normal, bool fromPoints, const std::vector<MhwTriangleP>& triangles) const;
  bool CalcNormal(double* normal, bool fromPoints) const;
  bool CalcNormal(float* normal, bool fromPoints) const;

  /// The stored normal. When there is none, or with `recompute`, it is computed from the stored triangle normals and
  /// stored. Where the mesh keeps vertex normals the double form hands back the floats it stored, so that the first
  /// call and every later one give the same vector; where it keeps none, the unrounded doubles.
  bool GetNormal(double* normal, bool recompute) const;
  bool GetNormal(float* normal, bool recompute) const;

  // ---- Adjacency ----

  std::size_t GetNumberOfEdge() const;
  std::size_t GetNumberOfTriangle() const;
  /// These replace the content of their output.
  bool GetAllEdge(std::vector<MhwEdgeP>& edges) const;
  bool GetAllTriangle(std::vector<MhwTriangleP>& triangles) const;
  bool CollectAdjacentVertices(std::set<MhwVertexP>& vertices) const;
  /// Whether one of the edges is free.
  bool OnBoundary() const;
  /// 0 for a vertex without edges.
  double GetAverageEdgeLength() const;

  // ---- Fans ----

  /// The edges in the order of a walk round the vertex: n for a closed fan of n triangles, n + 1 for an open one. At a
  /// pinched vertex only one fan is walked.
  /// @param start a side that meets the vertex; by default the walk starts at a free edge if there is one.
  /// @return false when the walk meets an edge of more than two triangles.
  bool GetEdgesInOrder(std::vector<MhwEdgeP>& edges, const MhwHalfEdgeP* start = nullptr) const;
  /// The triangles between the edges of GetEdgesInOrder: triangle i follows edge i.
  bool GetTrianglesInOrder(std::vector<MhwTriangleP>& triangles) const;

  /// Appends the far end of each free edge, and whether the edge's triangle runs from this vertex towards it.
  /// @return 0, or 1 on failure.
  long CollectBoundaryVtx(std::vector<int>& neighbours, std::vector<bool>& isPositive) const;
  /// Appends the far ends that CollectBoundaryVtx calls positive.
  long CollectBoundaryVtxOnlyPositive(std::vector<int>& neighbours) const;

  /// For each fan, the vertices and edges that face this vertex, in the direction of the triangles' winding. The ring
  /// of an open fan runs from the end of one free edge to the end of the other.
  /// @return 0, or 1 when a fan is not a disc.
  long GetSortedFirstRing(tbx::TbmTriangleSet* container, std::vector<std::vector<MhSimplex>>& rings) const;

  /// Groups the triangles that hang together across any edge at the vertex. The groups are in the order of their
  /// lowest edge, with the first and the last exchanged.
  bool GetConnectedComponents(std::vector<std::set<MhwTriangleP>>& fans) const;
  /// Groups the triangles that hang together across edges of exactly two, consistently wound triangles. The groups are
  /// in the order of their first triangle.
  bool GetConnectedComponentsByNormalEdges(std::vector<std::set<MhwTriangleP>>& fans) const;
  /// Gives the same groups as GetConnectedComponentsByNormalEdges.
  bool GetConnectedComponentsByConsistentNormalEdges(std::vector<std::set<MhwTriangleP>>& fans) const;
  /// Whether the surface is pinched here. An edge of three triangles alone does not make it so.
  bool IsNonManifold() const;

  // ---- Curvature from the first ring. H and K are FLT_MAX where the ring has no area. ----

  /// H, the length of the cotangent Laplacian: unsigned, and 2/r on a sphere.
  bool CalcMeanCurvature(float* curvature) const;
  /// K, the angle defect over the mixed Voronoi area.
  bool CalcGaussianCurvature(float* curvature) const;
  /// H + sqrt(H^2 - K).
  bool CalcMaxCurvature(float* curvature) const;
  /// H - sqrt(H^2 - K).
  bool CalcMinCurvature(float* curvature) const;
  /// sqrt(4 H^2 - 2 K).
  bool CalcRootMeanSquareCurvature(float* curvature) const;
  /// 2 H where K is positive, else 2 sqrt(H^2 - K).
  bool CalcAbsoluteCurvature(float* curvature) const;
  /// The maximum over the minimum curvature, the latter kept at least 0.001 away from zero.
  bool CalcCurvatureFunctionForTest1(float* ratio) const;

  // ---- Curvature from a fit of h = a x^2 + b xy + c y^2 to the first two rings ----

  /// @param curvatures the two eigenvalues of the quadratic form, larger first: -1/(2r) on an outward sphere.
  /// @param directions their two unit directions.
  /// @param trace, discriminant a + c and 4 a c - b^2.
  /// @param status 1 at an umbilic point, else 0.
  /// @return false when the vertex has no normal or its rings do not determine the fit.
  bool CalcPrincipalCurvatureDirection(double* normal, double* curvatures, double (*directions)[3], double& trace,
                                       double& discriminant, long& status) const;
  bool CalcPrincipalCurvatureDirection(double* normal, double* curvatures, double (*directions)[3], long& status) const;
  /// The larger magnitude of the two fitted curvatures; 0 when the fit fails.
  bool CalcMaxCurvature1(float* curvature) const;
};

template <>
struct std::hash<MhwVertexP> : mhns::HandleHash {};

// The handles return one another, so each header declares its class before it includes the others.
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwHalfEdgeP.h"
#include "mh_polygon/MhwTriangleP.h"

MhwVertexP::MhwVertexP(tbx::TbmTriangleSet* container, const tbx::TbmWpVertexIt& position)
    : MhwElementP(container, position.GetIndex()) {}

bool MhwVertexP::IsValid() const { return m_container && m_container->IsValidVertex(m_index); }

MhwVertexP& MhwVertexP::operator++() {
  if (m_container) m_index = *++m_container->GetVertexItFromIndex(m_index);
  return *this;
}

Vec3 MhwVertexP::point() const { return IsValid() ? mhns::PointOfLiveVertex(*m_container, m_index) : Vec3{}; }

mhns::EdgeRange MhwVertexP::edges() const {
  if (!m_container) return {};
  return {m_container, m_container->EdgesOfVertex(m_index)};
}

mhns::TriangleRange MhwVertexP::triangles() const {
  if (!m_container) return {};
  return {m_container, m_container->TrianglesOfVertex(m_index)};
}

mhns::NeighbourRange MhwVertexP::neighbours() const {
  if (!m_container) return {};
  return {m_container, m_container->NeighborsOfVertex(m_index)};
}

int MhwVertexP::valence() const { return static_cast<int>(edges().size()); }

MhwEdgeP MhwVertexP::EdgeTo(const MhwVertexP& other) const {
  const int edge = m_container && m_container == other.m_container ? m_container->FindEdge(m_index, other.m_index) : -1;
  return edge < 0 ? MhwEdgeP() : MhwEdgeP(m_container, edge);
}
