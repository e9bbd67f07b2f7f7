#include "reverse/RvPbrepUtil.h"

#include <stdexcept>

#include "foundation/TbuAutoPtr.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseUtil.h"

namespace mhns {
namespace {

constexpr LogSource kLog("reverse/RvPbrepUtil");

using Api = RvPbrepApi;
using Util = RvPbrepUtil;
using EdgeHolder = tbx::TbuAutoFreePtr<RvPbrepEdge, RvPbrepTopologyFinalizer>;
using VertexHolder = tbx::TbuAutoFreePtr<RvPbrepVertex, RvPbrepFinalizer>;

/// The level from which the edits are logged.
constexpr std::int32_t kEditLogLevel = 3;

void st_Verify(bool holds, const char* message) {
  if (!holds) [[unlikely]]
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, message);
}

bool st_IsDirection(GR_DIR direction) { return direction == YX_DIR_FORWARD || direction == YX_DIR_AGAINST; }

/// Forward becomes against; against, and anything that is no direction, becomes forward.
GR_DIR st_Reversed(GR_DIR direction) { return direction == YX_DIR_FORWARD ? YX_DIR_AGAINST : YX_DIR_FORWARD; }

/// The end of an edge at which a use in `direction` begins (`leading`), or the one at which it ends.
RvPbrepVertex* st_EndOfUse(RvPbrepEdge* edge, GR_DIR direction, bool leading) {
  RvPbrepVertex* ends[2] = {nullptr, nullptr};
  Api::GetEdgeVertices(edge, &ends[0], &ends[1]);
  return (direction == YX_DIR_FORWARD) == leading ? ends[0] : ends[1];
}

void st_LogEdit(const RvDebugLog& debugLog, const std::string& line) {
  if (debugLog.IsEnableDebugLevelAndDir(kEditLogLevel)) kLog.Info(line.c_str());
}

/// Puts a use of `target` before each use of `source`, in the same direction or, when asked, the other.
void st_CopyTEdgeInEdgeImpl(RvPbrepEdge* source, RvPbrepEdge* target, bool reverse) {
  kLog.Traced("st_CopyTEdgeInEdgeImpl", [&] {
    std::vector<RvPbrepTEdge*> uses;
    Api::GetEdgeAllTEdge(source, &uses);
    for (RvPbrepTEdge* use : uses) {
      const GR_DIR direction = Api::GetTEdgeDirection(use);
      Api::InsertLoopEdge(Api::GetTEdgeLoop(use), use, target, reverse ? st_Reversed(direction) : direction);
    }
  });
}

/// Deletes `*edge` when it is closed and no longer than `tolerance`. @return 0; 99 after an exception.
long st_DeleteDegeneratedEdge(double tolerance, RvPbrepEdge** edge) {
  return kLog.Guarded("st_DeleteDegeneratedEdge", kUnexpectedException, [&] {
    RvPbrepVertex* start = nullptr;
    RvPbrepVertex* end = nullptr;
    Api::GetEdgeVertices(*edge, &start, &end);
    if (start != end) return 0L;
    double length = 0;
    if (Api::GetEdgeGeometryRef(*edge).CalcLength(length) != 0) kLog.Throw("CalcLength");
    if (length <= tolerance) Api::DeleteEdgeAndIsoVertex(edge);
    return 0L;
  });
}

}  // namespace

RvPbrepTVertex* Util::FindEdgeTVertex(Edge* edge, Vertex* vertex) {
  return kLog.Traced("RvPbrepUtil::FindEdgeTVertex", [&]() -> TVertex* {
    st_Verify(edge != nullptr, "Verification failed: !pzEdge != NULL");
    TVertex* ends[2] = {nullptr, nullptr};
    Api::GetEdgeTVertices(edge, &ends[0], &ends[1]);
    for (TVertex* end : ends) {
      if (Api::GetTVertexVertex(end) == vertex) return end;
    }
    return nullptr;
  });
}

RvPbrepEdge* Util::CopyEdge(Edge* source, Pbrep* pbrep, const MhwPolyline& geometry, Vertex* start, Vertex* end,
                            const ZarEdgeSequence& zarEdges) {
  return kLog.Traced("RvPbrepUtil::CopyEdge", [&] {
    st_Verify(pbrep != nullptr, "Verification failed: !pzPbrep != NULL");
    EdgeHolder copy(Api::CreateEdge(pbrep, geometry, start, end));
    Api::SetEdgeZarEdges(copy.Get(), zarEdges);
    if (source != nullptr) {
      Api::SetEdgeType(copy.Get(), Api::GetEdgeType(source));
      Api::SetEdgeUserID(copy.Get(), Api::GetEdgeUserID(source));
    }
    return copy.Detach();
  });
}

void Util::MergeVertexTopologically(Vertex* kept, Vertex** removed) {
  kLog.Traced("RvPbrepUtil::MergeVertexTopologically", [&] {
    st_Verify(kept != nullptr, "Verification failed: !pzKeptVtx != NULL");
    st_Verify(removed != nullptr && *removed != nullptr,
              "Verification failed: !ppzRemovedVtx != NULL && *ppzRemovedVtx != NULL");
    VertexHolder target(std::exchange(*removed, nullptr));
    std::vector<TVertex*> ends;
    Api::GetVertexAllTVertex(target.Get(), &ends);
    for (TVertex* end : ends) {
      Edge* edge = Api::GetTVertexEdge(end);
      if (Api::IsEndTVertex(end))
        Api::SetEdgeEndVertex(edge, kept);
      else
        Api::SetEdgeStartVertex(edge, kept);
    }
    st_Verify(Api::GetVertexAllTVertex(target.Get(), nullptr) == 0,
              "Verification failed: !RvPbrepApi::GetVertexAllTVertex( pzTargetBV, NULL ) == 0");
  });
}

void Util::BreakEdgeByVertex(Pbrep* pbrep, Edge** broken, Vertex* vertex, const MhwPolyline& firstGeometry,
                             const MhwPolyline& secondGeometry, const ZarEdgeSequence&, const ZarEdgeSequence&,
                             Edge** first, Edge** second) {
  kLog.Traced("RvPbrepUtil::BreakEdgeByVertex", [&] {
    st_Verify(broken != nullptr && *broken != nullptr,
              "Verification failed: !ppzBrokenEdge != NULL && *ppzBrokenEdge != NULL");
    st_LogEdit(Api::GetDebugLog(pbrep),
               Format("Break edge[%ld] at vertex[%ld].", Api::GetEdgeID(*broken), Api::GetVertexID(vertex)));
    Vertex* start = nullptr;
    Vertex* end = nullptr;
    Api::GetEdgeVertices(*broken, &start, &end);

    ZarEdgeSequence firstPart;
    ZarEdgeSequence secondPart;
    if (_YX_VERTEX* zarVertex = Api::GetVertexZarVertex(vertex)) {
      const ZarEdgeSequence zarEdges = Api::GetEdgeZarEdges(*broken);
      if (const long index = zarEdges.GetVertexId(zarVertex); index >= 0)
        zarEdges.Separate(index, &firstPart, &secondPart);
    }

    Edge* pieces[2] = {CopyEdge(*broken, pbrep, firstGeometry, start, vertex, firstPart),
                       CopyEdge(*broken, pbrep, secondGeometry, vertex, end, secondPart)};
    std::vector<TEdge*> uses;
    Api::GetEdgeAllTEdge(*broken, &uses);
    for (TEdge* use : uses) {
      const GR_DIR direction = Api::GetTEdgeDirection(use);
      const bool against = direction == YX_DIR_AGAINST;
      Api::InsertLoopEdge(Api::GetTEdgeLoop(use), use, pieces[against ? 1 : 0], direction);
      Api::InsertLoopEdge(Api::GetTEdgeLoop(use), use, pieces[against ? 0 : 1], direction);
    }
    Api::DeleteEdgeAndIsoVertex(broken);
    if (first != nullptr) *first = pieces[0];
    if (second != nullptr) *second = pieces[1];
  });
}

bool Util::IsEdgeTopologicallyConnectable(Edge* edge0, GR_DIR direction0, Edge* edge1, GR_DIR direction1,
                                          Vertex** common) {
  return kLog.Traced("RvPbrepUtil::IsEdgeTopologicallyConnectable", [&] {
    st_Verify(st_IsDirection(direction0),
              "Verification failed: !eEdge0Dir == YX_DIR_FORWARD || eEdge0Dir == YX_DIR_AGAINST");
    st_Verify(st_IsDirection(direction1),
              "Verification failed: !eEdge1Dir == YX_DIR_FORWARD || eEdge1Dir == YX_DIR_AGAINST");
    if (common != nullptr) *common = nullptr;
    std::vector<TEdge*> uses;
    if (Api::GetEdgeAllTEdge(edge0, &uses) != Api::GetEdgeAllTEdge(edge1, nullptr)) return false;
    Vertex* joint = st_EndOfUse(edge0, direction0, false);
    if (joint != st_EndOfUse(edge1, direction1, true)) return false;
    if (common != nullptr) *common = joint;

    for (TEdge* use : uses) {
      const GR_DIR direction = Api::GetTEdgeDirection(use);
      st_Verify(st_IsDirection(direction), "Verification failed: !eDir == YX_DIR_FORWARD || eDir == YX_DIR_AGAINST");
      const bool along = direction == direction0;
      TEdge* neighbour = along ? Api::GetTEdgeNextInLoop(use) : Api::GetTEdgePrevInLoop(use);
      const GR_DIR expected = along ? direction1 : st_Reversed(direction1);
      if (Api::GetTEdgeEdge(neighbour) != edge1 || Api::GetTEdgeDirection(neighbour) != expected) return false;
    }
    return true;
  });
}

void Util::Merge2Edges(Edge* kept, Edge** removed, bool reverse) {
  kLog.Traced("RvPbrepUtil::Merge2Edges", [&] {
    st_Verify(kept != nullptr, "Verification failed: !pzKeptEdge != NULL");
    st_Verify(removed != nullptr && *removed != nullptr,
              "Verification failed: !ppzRemovedEdge != NULL && *ppzRemovedEdge != NULL");
    st_LogEdit(Api::GetDebugLog(kept),
               Format("Merge edge[%ld] and edge[%ld].", Api::GetEdgeID(kept), Api::GetEdgeID(*removed)));
    st_CopyTEdgeInEdgeImpl(*removed, kept, reverse);
    Api::DeleteEdgeAndIsoVertex(removed);
  });
}

void Util::CollectEdgeTEdgeOfDirection(Edge* edge, GR_DIR direction, std::vector<TEdge*>* found) {
  kLog.Traced("RvPbrepUtil::CollectEdgeTEdgeOfDirection", [&] {
    st_Verify(found != nullptr, "Verification failed: !pvpzFound != NULL");
    found->clear();
    std::vector<TEdge*> uses;
    Api::GetEdgeAllTEdge(edge, &uses);
    for (TEdge* use : uses) {
      if (Api::GetTEdgeDirection(use) == direction) found->push_back(use);
    }
  });
}

void Util::DeleteDegeneratedEdgesAll(double lengthTolerance, Pbrep* pbrep) {
  kLog.Traced("RvPbrepUtil::DeleteDegeneratedEdgesAll", [&] {
    std::vector<Edge*> edges;
    Api::GetPbrepAllEdge(pbrep, &edges);
    for (Edge* edge : edges) {
      if (const long result = st_DeleteDegeneratedEdge(lengthTolerance, &edge); result != 0)
        kLog.Clear(MH_LOG_WARNING, "RvPbrepUtil::DeleteDegeneratedEdgesAll", result, "st_DeleteDegeneratedEdge");
    }
  });
}

void Util::Connect2Edges(Pbrep* pbrep, Edge** edge0, GR_DIR direction0, Edge** edge1, GR_DIR direction1,
                         Edge** joined) {
  kLog.Traced("RvPbrepUtil::Connect2Edges", [&] {
    st_Verify(edge0 != nullptr && *edge0 != nullptr, "Verification failed: !ppzEdge0 != NULL && *ppzEdge0 != NULL");
    st_Verify(edge1 != nullptr && *edge1 != nullptr, "Verification failed: !ppzEdge1 != NULL && *ppzEdge1 != NULL");
    st_LogEdit(Api::GetDebugLog(pbrep),
               Format("Connect edge[%ld] and edge[%ld].", Api::GetEdgeID(*edge0), Api::GetEdgeID(*edge1)));

    // Each edge oriented the way it is used.
    Edge* const edges[2] = {*edge0, *edge1};
    const GR_DIR directions[2] = {direction0, direction1};
    MhwPolyline polylines[2];
    ZarEdgeSequence zarEdges[2];
    Vertex* starts[2] = {};
    Vertex* ends[2] = {};
    for (int i = 0; i < 2; ++i) {
      polylines[i] = Api::GetEdgeGeometry(edges[i]);
      Api::GetEdgeVertices(edges[i], &starts[i], &ends[i]);
      zarEdges[i] = Api::GetEdgeZarEdges(edges[i]);
      if (directions[i] != YX_DIR_FORWARD) {
        st_Verify(directions[i] == YX_DIR_AGAINST, "Verification failed: !aeDir[i] == YX_DIR_AGAINST");
        polylines[i].Reverse();
        std::swap(starts[i], ends[i]);
        zarEdges[i].Reverse();
      }
    }
    polylines[0].Concatenate(polylines[1]);
    zarEdges[0].PushBack(zarEdges[1]);

    Edge* edge = CopyEdge(edges[0], pbrep, polylines[0], starts[0], ends[1], zarEdges[0]);
    st_CopyTEdgeInEdgeImpl(edges[0], edge, direction0 == YX_DIR_AGAINST);
    Api::DeleteEdgeAndIsoVertex(edge0);
    Api::DeleteEdgeAndIsoVertex(edge1);
    if (joined != nullptr) *joined = edge;
  });
}

long Util::SortEdgeInVertexByUsingPolyline(const double* tolerances, Vertex* vertex, tbx::TbmTriangleSet* mesh) {
  return kLog.Guarded("RvPbrepUtil::SortEdgeInVertexByUsingPolyline", kUnexpectedException, [&] {
    std::vector<TVertex*> ends;
    if (Api::GetVertexAllTVertex(vertex, &ends) < 3) return 0L;

    std::vector<MhwPolyline> polylines;
    std::vector<std::int32_t> arriving;
    for (TVertex* end : ends) {
      polylines.push_back(Api::GetEdgeGeometry(Api::GetTVertexEdge(end)));
      arriving.push_back(Api::IsEndTVertex(end) ? 1 : 0);
      if (polylines.back().size() < 2) {
        kLog.Push("RvPbrepUtil::SortEdgeInVertexByUsingPolyline", 0, "size 1 polyline");
        return 10L;
      }
    }

    std::vector<std::uint64_t> order;
    if (const long result = MhwReverseUtil::SortPolylines(tolerances, mesh, polylines, arriving, order); result != 0) {
      kLog.Push("RvPbrepUtil::SortEdgeInVertexByUsingPolyline", result, "MhwReverseUtil::SortPolylines");
      return 20L;
    }
    if (order.size() != ends.size()) {
      kLog.Push("RvPbrepUtil::SortEdgeInVertexByUsingPolyline", 0, "The number of edges was changed in sorting?");
      return 21L;
    }
    std::vector<TVertex*> sorted;
    for (const std::uint64_t index : order) sorted.push_back(ends.at(static_cast<std::size_t>(index)));
    Api::ReorderVertexTVertex(vertex, sorted);
    return 0L;
  });
}

void Util::SortEdgeInVertexByUsingPolylineAll(const double* tolerances, tbx::TbmTriangleSet* mesh, Pbrep* pbrep) {
  kLog.Traced("RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll", [&] {
    std::vector<Vertex*> vertices;
    Api::GetPbrepAllVertex(pbrep, &vertices);
    for (Vertex* vertex : vertices) {
      if (const long result = SortEdgeInVertexByUsingPolyline(tolerances, vertex, mesh); result != 0)
        kLog.Clear(MH_LOG_WARNING, "RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll", result,
                   "SortEdgeInVertexByUsingPolyline");
    }
  });
}

}  // namespace mhns
