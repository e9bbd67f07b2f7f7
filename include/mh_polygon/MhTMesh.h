#pragma once

// A small triangle mesh with neighbour links, for refining a region of a mesh by splitting its longest edges.

#include <cstdint>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

namespace MhTMesh {

struct MH_API Vertex {
  std::int32_t meshIndex = -1;  ///< In the source mesh; -1 while the vertex exists only here.
  double x = 0, y = 0, z = 0;
};

struct MH_API Triangle {
  std::int32_t meshIndex = -1;  ///< In the source mesh; -1 for a triangle made here.
  std::int32_t vertices[3] = {-1, -1, -1};
  /// Neighbour k lies across the edge opposite vertex k; -1 for none.
  std::int32_t neighbours[3] = {-1, -1, -1};
  bool removed = false;  ///< Divided, and no longer part of the surface.
  bool outer = false;    ///< Outside the region, taken in only so that splits stay conforming.
};

/// The edge of a triangle opposite its vertex `position`, running from vertex position + 1 to vertex position + 2.
struct MH_API HalfEdge {
  std::int32_t triangle = -1;
  std::int32_t position = -1;
};

/// Copies triangles of a mesh, splits edges at their middles, and writes the result back in one pass. A split divides
/// both triangles of the edge, so the mesh stays conforming; taking in the outer ring of the region keeps it conforming
/// with the rest of the source mesh as well. Divided triangles stay in the list, so that indices never move. An index
/// out of range throws std::out_of_range.
///
///     MhTMesh::Mesh refined;
///     refined.BuildMesh(&set, triangles, true);
///     MhTMesh::HalfEdge longest;
///     for (double length = 0; refined.PickupLongestEdge(&longest, &length) && length > target;)
///       refined.DivideEdge(longest);
///     refined.UpdateMeshResult();
class MH_API Mesh {
 public:
  /// Replaces the content by the given triangles of `mesh`, which is not owned. With `withOuterRing`, the triangles of
  /// the mesh across the region's border come too, marked outer.
  void BuildMesh(tbx::TbmTriangleSet* mesh, const std::vector<std::int32_t>& triangles, bool withOuterRing);

  /// The longest edge of the triangles that are neither removed nor outer; of equals, the first by triangle and
  /// position. A queue of the edges makes a pick cost the logarithm of their number; it is built again after a call of
  /// ModifyVertex or ModifyTriangle.
  /// @return false, with the outputs untouched, when there is no such triangle.
  bool PickupLongestEdge(HalfEdge* edge, double* length) const;
  /// Splits the edge and the triangle on its other side at the edge's middle.
  void DivideEdge(const HalfEdge& edge);
  /// Splits one triangle at a new vertex on the edge. Across that edge the second new triangle comes to face
  /// `newNeighbours[0]` and the first `newNeighbours[1]`; -1 keeps the old neighbour for now.
  /// @param newTriangles receives the two new triangles: the one that keeps the edge's end, then the one that keeps
  ///        its start.
  void DivideTri(const HalfEdge& edge, long midVertex, long* const newNeighbours, long* const newTriangles);
  /// Adds the new vertices and triangles to the source mesh and removes the divided ones.
  void UpdateMeshResult();

  void GetHalfEdgeVertex(const HalfEdge& edge, long* start, long* end) const;
  /// The same edge seen from the neighbour; {-1, -1} when there is none.
  HalfEdge GetHalfEdgeMate(const HalfEdge& edge) const;
  /// Does nothing for a negative triangle or position.
  void SetTriangleNeighbor(const HalfEdge& edge, long neighbour);

  Vertex GetVertex(long index) const { return m_vertices.at(index); }
  Triangle GetTriangle(long index) const { return m_triangles.at(index); }
  Vertex& ModifyVertex(long index) {
    m_queuedTriangles = 0;
    return m_vertices.at(index);
  }
  Triangle& ModifyTriangle(long index) {
    m_queuedTriangles = 0;
    return m_triangles.at(index);
  }
  /// Removed triangles included.
  long GetTriangleNum() const { return static_cast<long>(m_triangles.size()); }
  long GetVertexNum() const { return static_cast<long>(m_vertices.size()); }

 private:
  std::vector<Vertex> m_vertices;
  std::vector<Triangle> m_triangles;
  tbx::TbmTriangleSet* m_mesh = nullptr;

  struct QueuedEdge {
    double length;
    HalfEdge edge;
  };
  /// A heap of the half-edges of the first `m_queuedTriangles` triangles; removed ones are dropped when they come up.
  mutable std::vector<QueuedEdge> m_longestFirst;
  mutable std::size_t m_queuedTriangles = 0;
};

}  // namespace MhTMesh
