// The class's own collector of the free-edge chains of a set of triangles.
#include <deque>
#include <set>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/boundary/Stages.h"

namespace mhns::boundary {
namespace {

constexpr const char* kCollect = "MhSimplifyPolygonBoundary::CollectFreeEdgeLoopInOneRegion";

/// The first edge at the vertex, other than the current one, that is still to be used; -1 when there is none.
int st_FindNextFreeEdge(const MhwEdgeP& current, const MhwVertexP& vertex, const std::set<int>& remaining,
                        MhwVertexP& next) {
  for (const MhwEdgeP edge : vertex.edges()) {
    if (edge == current || !remaining.contains(edge.index())) continue;
    next = edge.GetAnotherVertex(vertex);
    return edge.index();
  }
  return -1;
}

/// Walks from the edge through one of its ends, taking the edges it meets out of `remaining`.
void st_Walk(tbx::TbmTriangleSet* mesh, int edge, MhwVertexP vertex, std::set<int>& remaining,
             const std::function<void(int)>& take) {
  for (int current = edge; current >= 0;) {
    take(current);
    remaining.erase(current);
    MhwVertexP next;
    current = st_FindNextFreeEdge(MhwEdgeP(mesh, current), vertex, remaining, next);
    if (current >= 0) vertex = next;
  }
}

/// The vertices along a chain of edges, or nothing when two neighbouring edges do not meet.
std::optional<MhwPolyline> st_PolylineOf(tbx::TbmTriangleSet* mesh, const std::vector<int>& chain) {
  MhwPolyline polyline;
  const auto [a0, b0] = MhwEdgeP(mesh, chain.front()).vertices();
  if (chain.size() == 1) {
    polyline.PushBack(a0);
    polyline.PushBack(b0);
    return polyline;
  }
  const MhwEdgeP second(mesh, chain[1]);
  MhwVertexP last;
  if (second.Contains(a0)) {
    polyline.PushBack(b0);
    last = a0;
  } else if (second.Contains(b0)) {
    polyline.PushBack(a0);
    last = b0;
  } else {
    kLog.Push(kCollect, 0, "Invalid connection in Polyline");
    return std::nullopt;
  }
  polyline.PushBack(last);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    last = MhwEdgeP(mesh, chain[i]).GetAnotherVertex(last);
    if (!last.IsValid()) {
      kLog.Push(kCollect, 0, "pVertexLast.IsNull()");
      break;
    }
    polyline.PushBack(last);
  }
  return polyline;
}

}  // namespace
}  // namespace mhns::boundary

long MhSimplifyPolygonBoundary::CollectFreeEdgeLoopInOneRegion(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                               std::vector<int>& triangles,
                                                               std::vector<MhwPolyline>& polylines) {
  using namespace mhns;
  using namespace mhns::boundary;
  return kLog.Guarded(kCollect, 99L, [&]() -> long {
    polylines.clear();
    std::vector<int> vertices, edges;
    mhns::g_CollectVertexAndEdge(mesh, triangles, vertices, edges);
    std::set<int> remaining;
    for (const int edge : edges) {
      if (mesh->IsValidEdge(edge) && mesh->IsEdgeFree(edge)) remaining.insert(edge);
    }

    std::vector<std::vector<int>> chains;
    while (!remaining.empty()) {
      const int first = *remaining.begin();
      const auto [p, q] = MhwEdgeP(mesh, first).vertices();
      std::deque<int> chain;
      st_Walk(mesh, first, p, remaining, [&](int edge) { chain.push_front(edge); });
      chain.pop_back();
      st_Walk(mesh, first, q, remaining, [&](int edge) { chain.push_back(edge); });
      chains.emplace_back(chain.begin(), chain.end());
    }

    for (const std::vector<int>& chain : chains) {
      if (chain.empty()) {
        kLog.Push(kCollect, 0, "nEdge == 0");
        continue;
      }
      std::optional<MhwPolyline> polyline = st_PolylineOf(mesh, chain);
      if (polyline) polylines.push_back(std::move(*polyline));
    }

    for (MhwPolyline& polyline : polylines) {
      bool onBoundary = true, positive = true;
      if (const long code = mhns::g_IsPositiveFreeEdge(tolerances, mesh, polyline, onBoundary, positive)) {
        kLog.Push(kCollect, code, "g_IsPositiveFreeEdge");
      } else if (!positive) {
        polyline.Reverse();
      }
    }
    return 0L;
  });
}
