// Ridding the patch in a hole of short edges and thin triangles.

#include <algorithm>

#include "mh_polygon/quality/Holes.h"

namespace mhns::quality {
namespace {

class PatchCleaner {
 public:
  PatchCleaner(MhwMultiTriangle& mesh, std::set<MhwTriangleP>& patch, double limit)
      : m_mesh(mesh), m_patch(patch), m_limit(limit) {
    for (const MhwTriangleP& triangle : patch) {
      for (const MhwVertexP& corner : triangle.vertices()) m_patchVertices.insert(corner);
    }
  }

  void CollapseShortEdges() {
    std::set<MhwEdgeP> pending = ShortInnerEdges();
    std::vector<MhwEdgeP> setAside;
    while (!pending.empty()) {
      const MhwEdgeP edge = pending.extract(pending.begin()).value();
      // Even a refused collapse may have removed edges.
      if (!edge || edge.length() > m_limit) continue;

      const std::array<MhwVertexP, 2> ends = edge.vertices();
      setAside.clear();
      for (const MhwVertexP& end : ends) {
        std::ranges::copy_if(end.edges(), std::back_inserter(setAside),
                             [&](const MhwEdgeP& next) { return pending.erase(next) > 0; });
      }
      if (!Collapse(edge)) {
        pending.insert(setAside.begin(), setAside.end());
        continue;
      }
      for (const MhwVertexP& end : ends) {
        for (const MhwEdgeP next : end.edges()) {
          if (next.length() <= m_limit) pending.insert(next);
        }
      }
    }
  }

  void RemoveThinTriangles() {
    QueueNewTriangles();
    while (!m_pending.empty()) {
      const MhwTriangleP triangle = m_pending.extract(m_pending.begin()).value();
      if (!triangle || m_givenUp.contains(triangle)) continue;
      MhwEdgeP base;
      MhwVertexP apex;
      if (triangle.GetHeight(&base, &apex, nullptr) >= m_limit) continue;
      if (!RemoveThinTriangle(triangle, base, apex)) m_givenUp.insert(triangle);
    }
  }

 private:
  std::set<MhwEdgeP> ShortInnerEdges() const {
    std::set<MhwEdgeP> seen, inner;
    for (const MhwTriangleP& triangle : m_patch) {
      for (const MhwEdgeP& side : triangle.edges()) {
        if (side.length() < m_limit && !seen.insert(side).second) inner.insert(side);
      }
    }
    return inner;
  }

  bool Collapse(const MhwEdgeP& edge) { return m_mesh.CollapseEdge(edge, DBL_MAX, 0, 0, nullptr, &m_patch); }

  bool IsThin(const MhwTriangleP& triangle) const { return triangle.GetHeight(nullptr, nullptr, nullptr) < m_limit; }

  /// Swaps the base. Where that would give another thin triangle, the side which causes it is collapsed.
  bool RemoveThinTriangle(const MhwTriangleP& thin, const MhwEdgeP& base, const MhwVertexP& apex) {
    if (!base.IsInnerNormal()) return false;
    const MhwTriangleP beyond = base.OtherTriangle(thin);
    if (beyond.Contains(apex)) return CollapseAndRequeue(base);

    const auto [a, b] = base.vertices();
    const bool hasDiagonal = apex.EdgeTo(beyond.GetOppositeVertex(base)).IsValid();
    const MhwTriangleP atB = m_mesh.AddTriangle(beyond.VerticesWith(a, apex));
    const bool isThinAtB = IsThin(atB);
    if (isThinAtB || hasDiagonal) {
      m_mesh.DeleteTriangle(atB);
      return isThinAtB && CollapseAndRequeue(apex.EdgeTo(b));
    }

    const MhwTriangleP atA = m_mesh.AddTriangle(beyond.VerticesWith(b, apex));
    const bool isThinAtA = IsThin(atA);
    if (std::ranges::all_of(beyond.vertices(), [&](const MhwVertexP& v) { return m_patchVertices.contains(v); })) {
      Adopt(atB);
      if (!isThinAtA) Adopt(atA);
    }
    for (const MhwTriangleP& replaced : {thin, beyond}) {
      m_patch.erase(replaced);
      m_mesh.DeleteTriangle(replaced);
    }
    return !isThinAtA || CollapseAndRequeue(apex.EdgeTo(a));
  }

  void Adopt(const MhwTriangleP& triangle) {
    m_patch.insert(triangle);
    m_pending.insert(triangle);
  }

  /// Only what a collapse has made or moved can have become thin.
  bool CollapseAndRequeue(const MhwEdgeP& edge) {
    const std::array<MhwVertexP, 2> ends = edge.vertices();
    if (!Collapse(edge)) return false;
    QueueNewTriangles();
    for (const MhwVertexP& end : ends) {
      for (const MhwTriangleP triangle : end.triangles()) {
        if (m_patch.contains(triangle)) m_pending.insert(triangle);
      }
    }
    return true;
  }

  void QueueNewTriangles() {
    m_pending.insert(m_patch.lower_bound(m_mesh.triangle(m_firstNewTriangle)), m_patch.end());
    m_firstNewTriangle = m_mesh.TriangleIndexLimit();
  }

  MhwMultiTriangle& m_mesh;
  std::set<MhwTriangleP>& m_patch;
  const double m_limit;
  std::set<MhwVertexP> m_patchVertices;  ///< As they were at the start.
  std::set<MhwTriangleP> m_pending, m_givenUp;
  int m_firstNewTriangle = 0;
};

}  // namespace

void st_CleanUpHolePatch(MhwMultiTriangle& mesh, std::set<MhwTriangleP>& patch, double limit) {
  PatchCleaner cleaner(mesh, patch, limit);
  cleaner.CollapseShortEdges();
  cleaner.RemoveThinTriangles();
}

}  // namespace mhns::quality
