#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "mh_export.h"
#include "vector/Vec3.h"

class MhEdge;

/// Three coordinates kept in single precision and handed out in double precision.
class MhStoredVec3 {
 public:
  Vec3 Get() const { return Vec3::From(m_xyz.data()); }
  void Set(const Vec3& v) { v.CopyTo(m_xyz.data()); }

 private:
  std::array<float, 3> m_xyz{};
};

/// The last normal computed for an element. The value outlives `computed`: some edits read it when out of date.
struct MhNormalCache {
  MhStoredVec3 value;  ///< Unit length, or zero.
  bool computed = false;
  bool valid = true;
};

/// A vertex of a MhMultiTriangle, which creates and owns it.
class MH_API MhVertex {
 public:
  MhVertex(const MhVertex&) = delete;
  MhVertex& operator=(const MhVertex&) = delete;

  /// Rank of creation within the mesh. It is not a position in the vertex list.
  std::uint64_t GetId() const { return m_id; }

  Vec3 point() const { return m_position.Get(); }
  void GetCoord(double* out) const;
  /// Moves the vertex and marks its normal out of date. The normals of its triangles are left as they are.
  void SetPoint(const Vec3& point);
  void SetCoord(const double* p);
  /// Places the vertex and forgets its edges and its normal.
  void Initialize(const double* p);
  void Initialize(const float* p);

  /// The cached normal as it stands; MhMultiTriangle::GetVertexNormal brings it up to date.
  void GetNormal(double* out) const;
  void SetNormal(const double* n);

  /// The edges that end here, oldest first. Those that have lost their triangles are among them.
  const std::vector<MhEdge*>& edges() const { return m_edges; }
  unsigned long GetNumberOfEdge() const { return m_edges.size(); }
  /// Null when `i` is out of range.
  MhEdge* GetEdge(unsigned long i) const { return i < m_edges.size() ? m_edges[i] : nullptr; }

  /// 0 without edges.
  double GetAverageEdgeLength() const;
  bool IsOnBoundary() const;
  /// Whether an edge that has a triangle leads from here to `other`.
  bool IsJoinedTo(const MhVertex* other) const;
  /// The far ends of the edges that have a triangle, each once, in the order of the edges.
  std::vector<MhVertex*> neighbours() const;
  /// Adds neighbours() to `out`.
  void CollectAdjacentVertices(std::set<MhVertex*>& out) const;
  /// Replaces `out` by the edges of one fan of triangles, in turn; an open fan runs from free edge to free edge.
  /// Around non-manifold edges the walk ends where it would repeat itself.
  void CollectEdgeAroundVertexInConnectedOrder(std::vector<MhEdge*>& out) const;

 private:
  friend class MhMultiTriangle;

  explicit MhVertex(std::uint64_t id = 0) : m_id(id) {}
  ~MhVertex() = default;

  MhStoredVec3 m_position;
  mutable MhNormalCache m_normal;
  std::vector<MhEdge*> m_edges;
  std::uint64_t m_id;
};
