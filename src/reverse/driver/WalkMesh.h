#pragma once

// The mesh as the judging walks read it at every step, in flat arrays.

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverse.h"

namespace mhns::driver_stages {

/// What a walk across the mesh along a plane reads at each crossing: the sides of a triangle with their ends, the
/// triangle beyond each and whether it is a border edge, and the point, curvature and border mark of a vertex. The
/// container keeps these in tables of their own, the triangles of an edge in a list through its sides, and checks each
/// index as it is read, so that a walk of a thousand crossings waits on many places in memory at every one; here a
/// triangle is one record of a cache line, and a vertex another. It keeps the container's indices and orders, so that
/// a walk over the copy takes exactly the steps of one over the mesh. It also keeps the mesh and the inputs it was made
/// of, for the queries of a walk's start and end. Made once before the walks; read by many threads at once.
class WalkMesh {
 public:
  using CurvatureMap = MhwReverse::CurvatureMap;

  struct Vertex {
    std::array<float, 3> point;
    float minCurvature;
    float maxCurvature;
    std::array<float, 3> minDirection;
    bool live;
    bool hasCurvature;
    bool border;
  };
  /// An edge as seen from one of its triangles.
  struct Side {
    int edge;
    /// The ends in the edge's own order; -1 for a dead edge.
    std::array<int, 2> ends;
    /// The last triangle of the edge, in the container's order, other than the one seen from; -1 when it has none.
    int across;
    bool border;
  };
  struct alignas(64) Triangle {
    std::array<Side, 3> sides;
    bool live;
  };

  /// The sets hold vertex and edge indices; indices outside the mesh are left out.
  WalkMesh(MhwMultiTriangle& mesh, const CurvatureMap& curvature, const std::set<long long>& borderVertices,
           const std::set<long long>& borderEdges);

  MhwMultiTriangle& mesh() const { return m_mesh; }
  const CurvatureMap& curvature() const { return m_curvature; }
  const std::set<long long>& borderVertices() const { return m_borderVertices; }
  const std::set<long long>& borderEdges() const { return m_borderEdges; }

  /// The records of live elements; null for any other index.
  const Vertex* vertex(long long index) const { return Live(m_vertices, index); }
  const Triangle* triangle(long long index) const { return Live(m_triangles, index); }

  /// The edge as seen from the triangle, which need not be one of its own nor live. @return false for a dead edge.
  bool SideOf(long long triangle, int edge, Side& side) const;

 private:
  template <class Record>
  static const Record* Live(const std::vector<Record>& records, long long index) {
    if (index < 0 || index >= static_cast<long long>(records.size())) return nullptr;
    const Record& record = records[static_cast<std::size_t>(index)];
    return record.live ? &record : nullptr;
  }
  /// The side from the container itself.
  Side ReadSide(long long triangle, int edge) const;

  MhwMultiTriangle& m_mesh;
  const CurvatureMap& m_curvature;
  const std::set<long long>& m_borderVertices;
  const std::set<long long>& m_borderEdges;
  std::vector<Vertex> m_vertices;
  std::vector<Triangle> m_triangles;
};

}  // namespace mhns::driver_stages
