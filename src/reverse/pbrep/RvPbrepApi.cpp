#include "reverse/RvPbrepApi.h"

#include <algorithm>
#include <string>

#include "foundation/TbuAutoPtr.h"
#include "mh_util/MhReport.h"

namespace mhns {
namespace {

constexpr LogSource kLog("reverse/RvPbrepApi");

using Api = RvPbrepApi;

/// Throws the failed verification `message` for a null `pointer`.
void st_Need(const void* pointer, const char* message) {
  if (pointer == nullptr) [[unlikely]]
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, message);
}

/// The body of every call but the deletions: a failure is added to the error stack under the call's name and passes on.
template <class Body>
decltype(auto) st_Call(const char* function, Body&& body, int line = __builtin_LINE()) {
  return kLog.Traced(function, std::forward<Body>(body), line);
}

/// The body of a deletion: a failure is reported, followed by a soft assertion, and goes no further.
template <class Body>
void st_Delete(const char* function, Body&& body, int line = __builtin_LINE()) noexcept {
  const bool done = kLog.Guarded(
      function, false,
      [&] {
        body();
        return true;
      },
      line);
  if (!done) kLog.Assert(false, line);
}

/// Collects the elements of one list in order, replacing what `elements` held. @return their count.
template <class List>
std::uint64_t st_GetListAllLink(const typename List::Owner* owner, std::vector<typename List::Element*>* elements) {
  return st_Call("st_GetListAllLink", [&] {
    st_Need(owner, "Verification failed: !pzList != NULL");
    const std::uint64_t count = List::Count(owner);
    if (elements == nullptr) return count;
    elements->clear();
    elements->reserve(static_cast<std::size_t>(count));
    for (auto* element : List::Elements(owner)) elements->push_back(element);
    if (elements->size() != count)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pvpzLink->size() == nLink");
    return count;
  });
}

template <class Element>
const RvDebugLog& st_DebugLogOf(const Element* element) {
  st_Need(element, "Verification failed: !pzOwner != nullptr");
  const RvPbrep* pbrep = element->GetBrep();
  st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
  return pbrep->m_debugLog;
}

}  // namespace

// ---- Topology ----

RvPbrep* Api::CreatePbrep(tbx::TbmTriangleSet* mesh) {
  return st_Call("RvPbrepApi::CreatePbrep", [&] {
    tbx::TbuAutoFreePtr<Pbrep, RvPbrepFinalizer> pbrep(new Pbrep());
    RvPolygonBrepPolicy::BrepBase::Initialize(pbrep.Get(), mesh);
    return pbrep.Detach();
  });
}

void Api::DeletePbrep(Pbrep** pbrep) {
  if (pbrep == nullptr || *pbrep == nullptr) return;
  st_Delete("RvPbrepApi::DeletePbrep", [&] {
    delete *pbrep;
    *pbrep = nullptr;
  });
}

const RvDebugLog& Api::GetDebugLog(const Pbrep* pbrep) {
  return st_Call("RvPbrepApi::GetDebugLog", [&]() -> const RvDebugLog& {
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    return pbrep->m_debugLog;
  });
}

void Api::SetDebugLog(Pbrep* pbrep, const RvDebugLog& debugLog) {
  st_Call("RvPbrepApi::SetDebugLog", [&] {
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    pbrep->m_debugLog = debugLog;
  });
}

long Api::GetPbrepMaxVertexID(const Pbrep* pbrep) {
  return st_Call("RvPbrepApi::GetPbrepMaxVertexID", [&] {
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    return static_cast<long>(pbrep->m_vertexIdCounter);
  });
}

long Api::GetPbrepMaxEdgeID(const Pbrep* pbrep) {
  return st_Call("RvPbrepApi::GetPbrepMaxEdgeID", [&] {
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    return static_cast<long>(pbrep->m_edgeIdCounter);
  });
}

tbx::TbmTriangleSet* Api::GetPbrepTriangleSet(const Pbrep* pbrep) {
  return st_Call("RvPbrepApi::GetPbrepTriangleSet", [&] {
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    return pbrep->m_triangleSet;
  });
}

std::uint64_t Api::GetPbrepAllVertex(const Pbrep* pbrep, std::vector<Vertex*>* vertices) {
  return st_Call("RvPbrepApi::GetPbrepAllVertex", [&] { return st_GetListAllLink<Pbrep::Vertices>(pbrep, vertices); });
}

std::uint64_t Api::GetPbrepAllEdge(const Pbrep* pbrep, std::vector<Edge*>* edges) {
  return st_Call("RvPbrepApi::GetPbrepAllEdge", [&] { return st_GetListAllLink<Pbrep::Edges>(pbrep, edges); });
}

std::uint64_t Api::GetPbrepAllLoop(const Pbrep* pbrep, std::vector<Loop*>* loops) {
  return st_Call("RvPbrepApi::GetPbrepAllLoop", [&] { return st_GetListAllLink<Pbrep::Loops>(pbrep, loops); });
}

RvPbrepVertex* Api::FindVertexByID(const Pbrep* pbrep, long id) {
  return st_Call("RvPbrepApi::FindVertexByID", [&]() -> Vertex* {
    st_Need(pbrep, "Verification failed: !pzOwner != nullptr");
    for (Vertex* vertex : Pbrep::Vertices::Elements(pbrep)) {
      if (vertex->m_id == id) return vertex;
    }
    return nullptr;
  });
}

// ---- Vertices ----

RvPbrepVertex* Api::CreateVertex(Pbrep* pbrep, const MhwPolygonPoint& point) {
  return st_Call("RvPbrepApi::CreateVertex", [&] {
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    Vertex* vertex = Pbrep::CreateVertex(pbrep);
    vertex->m_geometry = point;
    return vertex;
  });
}

void Api::DeleteVertex(Vertex** vertex) {
  if (vertex == nullptr || *vertex == nullptr) return;
  st_Delete("RvPbrepApi::DeleteVertex", [&] {
    delete *vertex;
    *vertex = nullptr;
  });
}

long Api::GetVertexID(const Vertex* vertex) {
  return st_Call("RvPbrepApi::GetVertexID", [&] {
    st_Need(vertex, "Verification failed: !pzVtx != NULL");
    return static_cast<long>(vertex->m_id);
  });
}

MhwPolygonPoint Api::GetVertexGeometry(const Vertex* vertex) {
  return st_Call("RvPbrepApi::GetVertexGeometry", [&] {
    st_Need(vertex, "Verification failed: !pzVtx != NULL");
    return vertex->m_geometry;
  });
}

void Api::SetVertexGeometry(Vertex* vertex, const MhwPolygonPoint& point) {
  st_Call("RvPbrepApi::SetVertexGeometry", [&] {
    st_Need(vertex, "Verification failed: !pzVtx != NULL");
    vertex->m_geometry = point;
  });
}

_YX_VERTEX* Api::GetVertexZarVertex(const Vertex* vertex) {
  return st_Call("RvPbrepApi::GetVertexZarVertex", [&] {
    st_Need(vertex, "Verification failed: !pzVtx != NULL");
    return vertex->m_zarVertex;
  });
}

void Api::SetVertexZarVertex(Vertex* vertex, _YX_VERTEX* zarVertex) {
  st_Call("RvPbrepApi::SetVertexZarVertex", [&] {
    st_Need(vertex, "Verification failed: !pzVtx != NULL");
    vertex->m_zarVertex = zarVertex;
  });
}

std::uint64_t Api::GetVertexAllTVertex(const Vertex* vertex, std::vector<TVertex*>* tvertices) {
  return st_Call("RvPbrepApi::GetVertexAllTVertex", [&] { return st_GetListAllLink<Vertex::Ring>(vertex, tvertices); });
}

const RvDebugLog& Api::GetDebugLog(const Vertex* vertex) {
  return st_Call("RvPbrepApi::GetDebugLog", [&]() -> const RvDebugLog& { return st_DebugLogOf(vertex); });
}

void Api::ReorderVertexTVertex(Vertex* vertex, const std::vector<TVertex*>& order) {
  st_Call("RvPbrepApi::ReorderVertexTVertex", [&] {
    st_Need(vertex, "Verification failed: !pzVtx != NULL");
    for (TVertex* tvertex : order) {
      if (GetTVertexVertex(tvertex) != vertex)
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !GetTVertexVertex(*itTVtx) == pzVtx");
      Vertex::Ring::Move(vertex, nullptr, tvertex);
    }
  });
}

// ---- Edges ----

RvPbrepEdge* Api::CreateEdge(Pbrep* pbrep, const MhwPolyline& polyline, Vertex* start, Vertex* end) {
  return st_Call("RvPbrepApi::CreateEdge", [&] {
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    Edge* edge = Pbrep::CreateEdge(pbrep);
    UpdateEdgeGeometry(edge, polyline);
    edge->m_type = RV_PBREP_EDGE_NORMAL;
    if (start != nullptr) edge->GetTVertex(0)->SetVertex(start);
    if (end != nullptr) edge->GetTVertex(1)->SetVertex(end);
    return edge;
  });
}

void Api::DeleteEdgeTopology(Edge** edge) {
  if (edge == nullptr || *edge == nullptr) return;
  st_Delete("RvPbrepApi::DeleteEdgeTopology", [&] {
    delete *edge;
    *edge = nullptr;
  });
}

void Api::DeleteEdgeAndIsoVertex(Edge** edge) {
  if (edge == nullptr || *edge == nullptr) return;
  st_Call("RvPbrepApi::DeleteEdgeAndIsoVertex", [&] {
    Vertex* ends[2] = {(*edge)->GetVertex(0), (*edge)->GetVertex(1)};
    if (ends[1] == ends[0]) ends[1] = nullptr;
    DeleteEdgeTopology(edge);
    for (Vertex* end : ends) {
      if (end != nullptr && Vertex::Ring::Count(end) == 0) DeleteVertex(&end);
    }
  });
}

void Api::UpdateEdgeGeometry(Edge* edge, const MhwPolyline& polyline) {
  st_Call("RvPbrepApi::UpdateEdgeGeometry", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    edge->m_geometry = polyline;
    std::set<int> triangles;
    if (const long result = polyline.CollectRelatedTriangle(triangles); result != 0)
      kLog.Clear(MH_LOG_WARNING, "RvPbrepApi::UpdateEdgeGeometry", result, "CollectRelatedTriangle");
    edge->m_relatedTriangles = std::move(triangles);
  });
}

void Api::SetEdgeStartVertex(Edge* edge, Vertex* vertex) {
  st_Call("RvPbrepApi::SetEdgeStartVertex", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    edge->GetTVertex(0)->SetVertex(vertex);
  });
}

void Api::SetEdgeEndVertex(Edge* edge, Vertex* vertex) {
  st_Call("RvPbrepApi::SetEdgeEndVertex", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    edge->GetTVertex(1)->SetVertex(vertex);
  });
}

long Api::GetEdgeID(const Edge* edge) {
  return st_Call("RvPbrepApi::GetEdgeID", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    return static_cast<long>(edge->m_id);
  });
}

RvPbrepEdgeType Api::GetEdgeType(const Edge* edge) {
  return st_Call("RvPbrepApi::GetEdgeType", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    return edge->m_type;
  });
}

void Api::SetEdgeType(Edge* edge, RvPbrepEdgeType type) {
  st_Call("RvPbrepApi::SetEdgeType", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    edge->m_type = type;
  });
}

std::uint64_t Api::GetEdgeUserID(const Edge* edge) {
  return st_Call("RvPbrepApi::GetEdgeUserID", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    return edge->m_userId;
  });
}

void Api::SetEdgeUserID(Edge* edge, std::uint64_t userId) {
  st_Call("RvPbrepApi::SetEdgeUserID", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    edge->m_userId = userId;
  });
}

const std::set<int>* Api::GetEdgeRelatedTriangle(const Edge* edge) {
  return st_Call("RvPbrepApi::GetEdgeRelatedTriangle", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    return &edge->m_relatedTriangles;
  });
}

MhwPolyline Api::GetEdgeGeometry(const Edge* edge) {
  return st_Call("RvPbrepApi::GetEdgeGeometry", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    return edge->m_geometry;
  });
}

const MhwPolyline& Api::GetEdgeGeometryRef(const Edge* edge) {
  return st_Call("RvPbrepApi::GetEdgeGeometry", [&]() -> const MhwPolyline& {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    return edge->m_geometry;
  });
}

ZarEdgeSequence Api::GetEdgeZarEdges(const Edge* edge) {
  return st_Call("RvPbrepApi::GetEdgeZarEdges", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    return edge->m_zarEdges;
  });
}

void Api::SetEdgeZarEdges(Edge* edge, const ZarEdgeSequence& zarEdges) {
  st_Call("RvPbrepApi::SetEdgeZarEdges", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    edge->m_zarEdges = zarEdges;
  });
}

void Api::GetEdgeVertices(const Edge* edge, Vertex** start, Vertex** end) {
  st_Call("RvPbrepApi::GetEdgeVertices", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    auto* mutableEdge = const_cast<Edge*>(edge);
    if (start != nullptr) *start = mutableEdge->GetVertex(0);
    if (end != nullptr) *end = mutableEdge->GetVertex(1);
  });
}

void Api::GetEdgeTVertices(const Edge* edge, TVertex** start, TVertex** end) {
  st_Call("RvPbrepApi::GetEdgeTVertices", [&] {
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    auto* mutableEdge = const_cast<Edge*>(edge);
    if (start != nullptr) *start = mutableEdge->GetTVertex(0);
    if (end != nullptr) *end = mutableEdge->GetTVertex(1);
  });
}

std::uint64_t Api::GetEdgeAllTEdge(const Edge* edge, std::vector<TEdge*>* tedges) {
  return st_Call("RvPbrepApi::GetEdgeAllTEdge", [&] { return st_GetListAllLink<Edge::Uses>(edge, tedges); });
}

const RvDebugLog& Api::GetDebugLog(const Edge* edge) {
  return st_Call("RvPbrepApi::GetDebugLog", [&]() -> const RvDebugLog& { return st_DebugLogOf(edge); });
}

void Api::ReplaceEdgeInLoops(Edge* oldEdge, Edge* newEdge, bool reverse) {
  st_Call("RvPbrepApi::ReplaceEdgeInLoops", [&] {
    std::vector<TEdge*> uses;
    GetEdgeAllTEdge(oldEdge, &uses);
    for (TEdge* use : uses) {
      Edge::Uses::EraseFromList(use);
      Edge::Uses::Insert(newEdge, nullptr, use);
      if (reverse) use->m_direction = use->m_direction.Reversed();
    }
    kLog.Assert(Edge::Uses::Count(oldEdge) == 0);
  });
}

// ---- Edge ends ----

RvPbrepEdge* Api::GetTVertexEdge(const TVertex* tvertex) {
  return st_Call("RvPbrepApi::GetTVertexEdge", [&] {
    st_Need(tvertex, "Verification failed: !pzTVtx != NULL");
    return tvertex->edge();
  });
}

RvPbrepVertex* Api::GetTVertexVertex(const TVertex* tvertex) {
  return st_Call("RvPbrepApi::GetTVertexVertex", [&] {
    st_Need(tvertex, "Verification failed: !pzTVtx != NULL");
    return tvertex->vertex();
  });
}

RvPbrepTVertex* Api::GetTVertexNextInVertex(const TVertex* tvertex) {
  return st_Call("RvPbrepApi::GetTVertexNextInVertex", [&] {
    st_Need(tvertex, "Verification failed: !pzTVtx != NULL");
    return Vertex::Ring::Next(tvertex);
  });
}

RvPbrepTVertex* Api::GetTVertexPrevInVertex(const TVertex* tvertex) {
  return st_Call("RvPbrepApi::GetTVertexPrevInVertex", [&] {
    st_Need(tvertex, "Verification failed: !pzTVtx != NULL");
    return Vertex::Ring::Previous(tvertex);
  });
}

bool Api::IsEndTVertex(const TVertex* tvertex) {
  return st_Call("RvPbrepApi::IsEndTVertex", [&] {
    st_Need(tvertex, "Verification failed: !pzTVtx != NULL");
    return tvertex == &tvertex->edge()->m_tvertices[1];
  });
}

// ---- Uses of edges ----

void Api::DeleteTEdge(TEdge** tedge) {
  if (tedge == nullptr || *tedge == nullptr) return;
  st_Delete("RvPbrepApi::DeleteTEdge", [&] {
    delete *tedge;
    *tedge = nullptr;
  });
}

RvPbrepEdge* Api::GetTEdgeEdge(const TEdge* tedge) {
  return st_Call("RvPbrepApi::GetTEdgeEdge", [&] {
    st_Need(tedge, "Verification failed: !pzTEdge != NULL");
    return tedge->edge();
  });
}

RvPbrepLoop* Api::GetTEdgeLoop(const TEdge* tedge) {
  return st_Call("RvPbrepApi::GetTEdgeLoop", [&] {
    st_Need(tedge, "Verification failed: !pzTEdge != NULL");
    return tedge->loop();
  });
}

GR_DIR Api::GetTEdgeDirection(const TEdge* tedge) {
  return st_Call("RvPbrepApi::GetTEdgeDirection", [&] {
    st_Need(tedge, "Verification failed: !pzTEdge != NULL");
    return tedge->m_direction.value();
  });
}

RvPbrepTEdge* Api::GetTEdgeNextInLoop(const TEdge* tedge) {
  return st_Call("RvPbrepApi::GetTEdgeNextInLoop", [&] { return Loop::TEdges::Next(tedge); });
}

RvPbrepTEdge* Api::GetTEdgePrevInLoop(const TEdge* tedge) {
  return st_Call("RvPbrepApi::GetTEdgePrevInLoop", [&] { return Loop::TEdges::Previous(tedge); });
}

void Api::GetTEdgeVertices(const TEdge* tedge, Vertex** start, Vertex** end) {
  st_Call("RvPbrepApi::GetTEdgeVertices", [&] {
    st_Need(tedge, "Verification failed: !pzTEdge != NULL");
    Vertex* ends[2] = {nullptr, nullptr};
    GetEdgeVertices(tedge->edge(), &ends[0], &ends[1]);
    if (tedge->m_direction.value() == YX_DIR_AGAINST) std::swap(ends[0], ends[1]);
    if (start != nullptr) *start = ends[0];
    if (end != nullptr) *end = ends[1];
  });
}

// ---- Loops ----

RvPbrepLoop* Api::CreateLoop(Face* face, Loop* position) {
  return st_Call("RvPbrepApi::CreateLoop", [&] {
    st_Need(face, "Verification failed: !pzFace != NULL");
    Pbrep* pbrep = face->GetBrep();
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    Loop* loop = Pbrep::CreateLoop(pbrep);
    Face::Loops::Insert(face, position, loop);
    return loop;
  });
}

RvPbrepLoop* Api::CreateIsolatedLoop(Pbrep* pbrep, bool open) {
  return st_Call("RvPbrepApi::CreateIsolatedLoop", [&] {
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    Loop* loop = Pbrep::CreateLoop(pbrep);
    loop->m_open = open;
    return loop;
  });
}

void Api::DeleteLoopTopology(Loop** loop) {
  if (loop == nullptr || *loop == nullptr) return;
  st_Delete("RvPbrepApi::DeleteLoopTopology", [&] {
    delete *loop;
    *loop = nullptr;
  });
}

RvPbrepTEdge* Api::InsertLoopEdge(Loop* loop, TEdge* position, Edge* edge, GR_DIR direction) {
  return st_Call("RvPbrepApi::InsertLoopEdge", [&] {
    st_Need(loop, "Verification failed: !pzLoop != NULL");
    st_Need(edge, "Verification failed: !pzEdge != NULL");
    Pbrep* pbrep = loop->GetBrep();
    st_Need(pbrep, "Verification failed: !pzPbrep != 0");
    if (pbrep != edge->GetBrep())
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzPbrep == pzEdge->GetBrep()");
    return Pbrep::InsertLoopEdge(pbrep, loop, position, edge, GfuBiDirection(direction));
  });
}

long Api::GetLoopID(const Loop* loop) {
  return st_Call("RvPbrepApi::GetLoopID", [&] {
    st_Need(loop, "Verification failed: !pzLoop != NULL");
    return static_cast<long>(loop->m_id);
  });
}

std::uint64_t Api::GetLoopUserID(const Loop* loop) {
  return st_Call("RvPbrepApi::GetLoopUserID", [&] {
    st_Need(loop, "Verification failed: !pzLoop != NULL");
    return loop->m_userId;
  });
}

void Api::SetLoopUserID(Loop* loop, std::uint64_t userId) {
  st_Call("RvPbrepApi::SetLoopUserID", [&] {
    st_Need(loop, "Verification failed: !pzLoop != NULL");
    loop->m_userId = userId;
  });
}

bool Api::IsLoopOpen(const Loop* loop) {
  return st_Call("RvPbrepApi::IsLoopOpen", [&] {
    st_Need(loop, "Verification failed: !pzLoop != NULL");
    return loop->m_open;
  });
}

RvPbrepFace* Api::GetLoopFace(const Loop* loop) {
  return st_Call("RvPbrepApi::GetLoopFace", [&] { return Face::Loops::GetLinkList(loop); });
}

RvPbrepTEdge* Api::GetLoopFirstTEdge(const Loop* loop) {
  return st_Call("RvPbrepApi::GetLoopFirstTEdge", [&] { return Loop::TEdges::First(loop); });
}

std::uint64_t Api::GetLoopAllTEdge(const Loop* loop, std::vector<TEdge*>* tedges) {
  return st_Call("RvPbrepApi::GetLoopAllTEdge", [&] { return st_GetListAllLink<Loop::TEdges>(loop, tedges); });
}

const RvDebugLog& Api::GetDebugLog(const Loop* loop) {
  return st_Call("RvPbrepApi::GetDebugLog", [&]() -> const RvDebugLog& { return st_DebugLogOf(loop); });
}

// ---- Faces ----

RvPbrepFace* Api::CreateFace(Pbrep* pbrep) {
  return st_Call("RvPbrepApi::CreateFace", [&] {
    st_Need(pbrep, "Verification failed: !pzPbrep != NULL");
    return Pbrep::CreateFace(pbrep);
  });
}

void Api::DeleteFaceTopology(Face** face) {
  if (face == nullptr || *face == nullptr) return;
  st_Delete("RvPbrepApi::DeleteFaceTopology", [&] {
    delete *face;
    *face = nullptr;
  });
}

void Api::DeleteFaceAndLoopTopology(Face** face) {
  if (face == nullptr || *face == nullptr) return;
  st_Delete("RvPbrepApi::DeleteFaceAndLoopTopology", [&] {
    while (Loop* loop = Face::Loops::First(*face)) {
      DeleteLoopTopology(&loop);
      if (loop != nullptr) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzLoop == NULL");
    }
    delete *face;
    *face = nullptr;
  });
}

long Api::GetFaceIDInProcess(const Face* face) {
  return st_Call("RvPbrepApi::GetFaceIDInProcess", [&] {
    st_Need(face, "Verification failed: !pzFace != NULL");
    return static_cast<long>(face->m_idInProcess);
  });
}

std::uint64_t Api::GetFaceAllLoop(const Face* face, std::vector<Loop*>* loops) {
  return st_Call("RvPbrepApi::GetFaceAllLoop", [&] { return st_GetListAllLink<Face::Loops>(face, loops); });
}

const RvDebugLog& Api::GetDebugLog(const Face* face) {
  return st_Call("RvPbrepApi::GetDebugLog", [&]() -> const RvDebugLog& { return st_DebugLogOf(face); });
}

}  // namespace mhns
