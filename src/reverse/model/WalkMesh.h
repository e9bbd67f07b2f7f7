#pragma once

// The mesh as the walks of the curvature stage and the arms of the fillet sections read it at every step, in flat
// arrays.

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhIndexMap.h"

namespace mhns {

/// What a walk across the mesh along a plane reads at each crossing: the sides of a triangle with their ends, the
/// triangle beyond each and whether it is a border edge, and the point, curvature and border mark of a vertex. The
/// container keeps these in tables of their own, the triangles of an edge in a list through its sides, and checks each
/// index as it is read, so that a walk of a thousand crossings waits on many places in memory at every one; here a
/// triangle is one record of a cache line, and a vertex another. The records lie in an order through space, not in
/// that of the container's indices, in which the next triangle of a walk may lie anywhere in memory: a walk then mostly
/// stays within the pages and the lines that it has just read. The records refer to each other by their places in this
/// order and keep the container's indices, so that a walk over the copy takes exactly the steps of one over the mesh.
/// What the traces look up by the container's indices, the ends, the first two triangles and the border mark of an edge
/// that an arm passed, whether it has more than two, and the perimeter and normal of a triangle, lies in tables by
/// those indices instead, and so does the kind of area of each vertex when the copy is made with the table of them. It
/// also keeps the mesh and the inputs it was made of, for the queries of a walk's start and end. Made once before the
/// walks; read by many threads at once.
class WalkMesh {
 public:
  using CurvatureMap = IndexMap<MhwPartition::CurvatureInfo>;

  struct Vertex {
    std::array<float, 3> point;
    float minCurvature;
    float maxCurvature;
    std::array<float, 3> minDirection;
    /// The container's index.
    int index;
    bool hasCurvature;
    bool border;
  };
  /// An edge as seen from one of its triangles.
  struct Side {
    int edge;
    /// The places of the ends, in the edge's own order; -1 for a dead edge.
    std::array<int, 2> ends;
    /// The place of the last triangle of the edge, in the container's order, other than the one seen from; -1 when it
    /// has none.
    int across;
    bool border;
    /// The edge's triangles are the one seen from and the one across, if any, and no others: then `acrossFirst` says
    /// which of the two comes first in the container's list.
    bool plain;
    bool acrossFirst;
    /// The place of this edge among the sides of the triangle across, when it is there once, every side of that
    /// triangle is live, each of the two others has two ends and they share exactly one; -1 otherwise.
    std::int8_t acrossSlot;
  };
  struct alignas(64) Triangle {
    std::array<Side, 3> sides;
    /// The container's index.
    int index;
  };
  static_assert(sizeof(Side) == 20 && sizeof(Triangle) == 64);
  /// What a walk along the points that an arm passed reads of each edge.
  struct Edge {
    /// The places of the ends, in the edge's own order.
    std::array<int, 2> ends;
    /// The container's indices of the first two triangles of the edge's list; -1 where it has fewer.
    std::array<int, 2> triangles;
  };
  static_assert(sizeof(Edge) == 16, "four records to a cache line, none across two");

  /// What the table of area types says of a vertex: no type, a corner area's (type 3) or another.
  enum class AreaKind : std::uint8_t { kNone, kOther, kCorner };

  /// The sets hold vertex and edge indices; indices outside the mesh are left out. With `areaTypes` the copy keeps
  /// the kind of each vertex's area, which must not change while the copy is read.
  WalkMesh(const MhwMultiTriangle& mesh, const CurvatureMap& curvature, const std::set<long long>& borderVertices,
           const std::set<long long>& borderEdges, const VertexWorkDataManager<int>* areaTypes = nullptr);

  const MhwMultiTriangle& mesh() const { return m_mesh; }
  const CurvatureMap& curvature() const { return m_curvature; }
  const std::set<long long>& borderVertices() const { return m_borderVertices; }
  const std::set<long long>& borderEdges() const { return m_borderEdges; }

  /// The records at their places, which run from 0 to the count and which a side gives for its ends and for the
  /// triangle across; null for any other.
  const Vertex* vertex(int place) const { return At(m_vertices, place); }
  const Triangle* triangle(int place) const { return At(m_triangles, place); }
  /// The record of the triangle of the container's index; null for a dead one or an index outside the mesh.
  const Triangle* triangleOf(long long index) const { return triangle(PlaceOf(m_trianglePlaces, index)); }
  /// The points of the triangle's corners in the container's order, whose sides the record lists from the first
  /// corner on, as doubles, as the container gives them. @return false when a corner has no record.
  bool corners(const Triangle& record, double (*points)[3]) const;
  std::size_t vertexCount() const { return m_vertices.size(); }
  /// The records as plain arrays with their counts beside them, for a walk that reads several at every crossing:
  /// `vertex` and `triangle` work the count out of the vector at every call, from its two ends and, for the vertices,
  /// a division by the size of a record, and read those ends again after every store of the walk, which may for all
  /// the compiler knows have moved them. The same places give the same records and null.
  struct Records {
    const Vertex* vertices;
    std::size_t vertexCount;
    const Triangle* triangles;
    std::size_t triangleCount;

    /// A negative place turns into a count larger than any.
    const Vertex* vertex(int place) const {
      return static_cast<std::size_t>(place) < vertexCount ? vertices + place : nullptr;
    }
    const Triangle* triangle(int place) const {
      return static_cast<std::size_t>(place) < triangleCount ? triangles + place : nullptr;
    }
    /// As `WalkMesh::Prefetch`.
    [[gnu::always_inline]] void Prefetch(int place) const {
      if (const Triangle* record = triangle(place)) __builtin_prefetch(record);
    }
  };
  Records records() const { return {m_vertices.data(), m_vertices.size(), m_triangles.data(), m_triangles.size()}; }
  /// Asks the processor for the record of a triangle that a walk may soon read; any place will do. Inlined by force:
  /// the optimiser takes a function whose only effect is such a request for one without effects, and drops the call.
  [[gnu::always_inline]] void Prefetch(int triangle) const {
    if (const Triangle* record = this->triangle(triangle)) __builtin_prefetch(record);
  }

  /// The same request for the record of the edge of the container's index, for a walk along the edges that an arm
  /// passed; any index will do.
  [[gnu::always_inline]] void PrefetchEdge(long long index) const {
    if (index >= 0 && index < static_cast<long long>(m_edges.size())) {
      __builtin_prefetch(&m_edges[static_cast<std::size_t>(index)]);
    }
  }

  /// The edge as seen from the triangle of the container's index, which need not be one of its own nor live.
  /// @return false for a dead edge.
  bool SideOf(long long triangle, int edge, Side& side) const;
  /// The sum of the lengths of the sides of the triangle of the container's index; 0 for a dead one or an index
  /// outside the mesh.
  double perimeter(long long triangle) const {
    return triangle >= 0 && triangle < static_cast<long long>(m_perimeters.size())
               ? m_perimeters[static_cast<std::size_t>(triangle)]
               : 0.0;
  }
  /// Whether the edge of the container's index has more than two triangles, from a table of a bit an edge.
  bool crowdedEdge(long long index) const {
    return index >= 0 && index < static_cast<long long>(m_crowdedMarks.size()) &&
           m_crowdedMarks[static_cast<std::size_t>(index)];
  }
  /// The unit normal that the triangle of the container's index has by its corners, as its `CalcNormal` gives it:
  /// zero, and false, for one without. An index that no live triangle has is asked of the triangle itself.
  bool normal(long long triangle, double* normal) const {
    if (triangle < 0 || triangle >= static_cast<long long>(m_trianglePlaces.size()) ||
        m_trianglePlaces[static_cast<std::size_t>(triangle)] < 0) {
      return m_mesh.triangle(triangle).CalcNormal(normal);
    }
    const Vec3& computed = m_normals[static_cast<std::size_t>(triangle)];
    computed.CopyTo(normal);
    return computed != Vec3{};
  }
  /// Whether the edge of the container's index is one of the border edges that the copy was made with, from a table
  /// of a bit an edge, small enough to stay in the caches.
  bool borderEdge(long long index) const {
    return index >= 0 && index < static_cast<long long>(m_borderMarks.size()) &&
           m_borderMarks[static_cast<std::size_t>(index)];
  }
  /// Whether the copy was made with the area types.
  bool hasAreaKinds() const { return !m_areaKinds.empty(); }
  /// The kind of the area of the vertex of the container's index, from a table of a byte a vertex; none for an index
  /// outside the mesh, and for all when the copy was made without the types.
  AreaKind areaKind(long long vertex) const {
    return vertex >= 0 && vertex < static_cast<long long>(m_areaKinds.size())
               ? m_areaKinds[static_cast<std::size_t>(vertex)]
               : AreaKind::kNone;
  }
  /// The record of the edge of the container's index; null for a dead edge or an index outside the mesh.
  const Edge* edge(long long index) const {
    if (index < 0 || index >= static_cast<long long>(m_edges.size())) return nullptr;
    const Edge& record = m_edges[static_cast<std::size_t>(index)];
    return record.ends[0] >= 0 ? &record : nullptr;
  }

 private:
  template <class Record>
  static const Record* At(const std::vector<Record>& records, int place) {
    if (place < 0 || place >= static_cast<long long>(records.size())) return nullptr;
    return &records[static_cast<std::size_t>(place)];
  }
  static int PlaceOf(const std::vector<int>& places, long long index) {
    return index >= 0 && index < static_cast<long long>(places.size()) ? places[static_cast<std::size_t>(index)] : -1;
  }
  /// The side from the container itself, with no slot across.
  Side ReadSide(long long triangle, int edge) const;
  /// The side's `acrossSlot`, from the records of the triangles.
  std::int8_t AcrossSlot(const Side& side) const;

  const MhwMultiTriangle& m_mesh;
  const CurvatureMap& m_curvature;
  const std::set<long long>& m_borderVertices;
  const std::set<long long>& m_borderEdges;
  /// The live elements in an order through space, and the place of each index in it, -1 for a dead one.
  std::vector<Vertex> m_vertices;
  std::vector<Triangle> m_triangles;
  std::vector<int> m_vertexPlaces;
  std::vector<int> m_trianglePlaces;
  /// The edges by index; a dead one has no ends.
  std::vector<Edge> m_edges;
  /// The border marks of the edges by index, and the marks of those of more than two triangles.
  std::vector<bool> m_borderMarks;
  std::vector<bool> m_crowdedMarks;
  /// The perimeters and the normals of the triangles by index.
  std::vector<double> m_perimeters;
  std::vector<Vec3> m_normals;
  /// The kinds of the vertices' areas by index; empty without the types.
  std::vector<AreaKind> m_areaKinds;
};

}  // namespace mhns
