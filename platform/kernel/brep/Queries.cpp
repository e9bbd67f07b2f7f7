#include "kernel/Queries.h"

#include "kernel/brep/Calls.h"

using namespace brep;

namespace {

template <class Range>
auto st_FirstOrNull(const Range& elements) {
  return elements.empty() ? nullptr : elements.front();
}

template <class Range, class Predicate>
auto st_FindOrNull(const Range& elements, Predicate predicate) {
  const auto found = std::ranges::find_if(elements, predicate);
  return found == elements.end() ? nullptr : *found;
}

std::vector<Face*> st_DistinctFacesOf(const std::vector<Edge*>& edges) {
  OrderedSet<Face> faces;
  for (const Edge* edge : edges) faces.AddAll(FacesOf(*edge));
  return faces.list();
}

/// Answers a query that sorts the faces, or their edges, into several lists.
template <class Handle, class Split>
long st_QueryLists(long faceCount, _YX_FACE* const* faces, long* count, long** sizes, Handle**** lists, Split split) {
  ClearList(count, sizes);
  ClearList(count, lists);
  const auto members = AllAs<Face>(faceCount, faces);
  if (!members) return kBadHandle;

  std::vector<long> lengths;
  std::vector<Handle**> arrays;
  for (const auto& list : split(*members)) {
    lengths.push_back(std::ssize(list));
    if (lists) arrays.push_back(NewArray<Handle*>(list));
  }
  GiveList(nullptr, lists, arrays);
  return GiveList(count, sizes, lengths);
}

std::vector<std::vector<Edge*>> st_BorderLoops(const std::vector<Face*>& faces) {
  std::vector<std::vector<Edge*>> loops;
  for (const Chain& chain : Chains(BorderOf(faces), AtClosure::Stop)) {
    std::vector<Edge*>& loop = loops.emplace_back();
    for (const DirectedEdge& directed : chain) loop.push_back(directed.edge);
  }
  return loops;
}

}  // namespace

long yx_GetAllFaceInBody(const _YX_BODY* body, long* count, _YX_FACE*** faces) {
  return QueryList<Body>(body, count, faces, [](Body& owner) { return owner.all<Face>().Pointers(); });
}

long yx_GetAllEdgeInBody(const _YX_BODY* body, long* count, _YX_EDGE*** edges) {
  return QueryList<Body>(body, count, edges, [](Body& owner) { return owner.all<Edge>().Pointers(); });
}

long yx_CollectIsolateEdgeInBody(const _YX_BODY* body, long* count, _YX_EDGE*** edges) {
  return QueryList<Body>(body, count, edges, IsolatedEdgesOf);
}

long yx_GetVertexGeometry(const _YX_VERTEX* vertex, Vec3Out point) {
  return point.IsNull() ? kBadArgument : Edit<Vertex>(vertex, [&](const Vertex& v) { point.Set(v.point); });
}

long yx_GetVertexAllEdge(const _YX_VERTEX* vertex, long* count, _YX_EDGE*** edges) {
  return QueryList<Vertex>(vertex, count, edges, &Vertex::edges);
}

long yx_GetVertexFirstVtxEdg(const _YX_VERTEX* vertex, _YX_EDGE** edge) {
  return Query<Vertex>(vertex, edge, [](const Vertex& v) { return st_FirstOrNull(v.edges); });
}

long yx_GetVertexAllFace(const _YX_VERTEX* vertex, long* count, _YX_FACE*** faces) {
  return QueryList<Vertex>(vertex, count, faces, [](const Vertex& v) { return st_DistinctFacesOf(v.edges); });
}

long yx_GetEdgeStartVertex(const _YX_EDGE* edge, _YX_VERTEX** vertex) {
  return Query<Edge>(edge, vertex, &Edge::start);
}

long yx_GetEdgeEndVertex(const _YX_EDGE* edge, _YX_VERTEX** vertex) { return Query<Edge>(edge, vertex, &Edge::end); }

long yx_GetEdgeVertices(const _YX_EDGE* edge, _YX_VERTEX** start, _YX_VERTEX** end) {
  const Edge* bounded = As<Edge>(edge);
  if (!bounded) return kBadHandle;
  Give(start, bounded->start);
  return Give(end, bounded->end);
}

long yx_GetEdgeCurve(const _YX_EDGE* edge, _YX_CURVE** curve) { return Query<Edge>(edge, curve, &Edge::curve); }

long yx_GetEdgeGeometryPtr(const _YX_EDGE* edge, _nw_curv** geometry) {
  return Query<Edge>(edge, geometry, [](const Edge& e) { return &e.curve->geometry; });
}

long yx_CopyEdgeGeometry(const _YX_EDGE* edge, _nw_curv** geometry) {
  return Query<Edge>(edge, geometry, [](const Edge& e) { return new _nw_curv(e.geometry()); });
}

long yx_GetEdgeAllUvc(const _YX_EDGE* edge, long* count, _YX_UVC*** uses) {
  return QueryList<Edge>(edge, count, uses, &Edge::uses);
}

long yx_GetEdgeFirstUvc(const _YX_EDGE* edge, _YX_UVC** use) {
  return Query<Edge>(edge, use, [](const Edge& e) {
    Use* byFace = st_FindOrNull(e.uses, &Use::face);
    return byFace ? byFace : st_FirstOrNull(e.uses);
  });
}

long yx_GetEdgeAllFace(const _YX_EDGE* edge, long* count, _YX_FACE*** faces) {
  return QueryList<Edge>(edge, count, faces, FacesOf);
}

long yx_GetEdgeUvcCorresponding2Face(const _YX_EDGE* edge, const _YX_FACE* face, _YX_UVC** use) {
  const Face* owner = As<Face>(face);
  if (!owner) return kBadHandle;
  return Query<Edge>(edge, use, [&](const Edge& e) {
    return st_FindOrNull(e.uses, [&](const Use* u) { return u->face() == owner; });
  });
}

long yx_GetCurveDegenFlag(const _YX_CURVE* curve, long* flag) { return Query<Curve>(curve, flag, &Curve::degenerate); }

long yx_clcvln(const _YX_CURVE* curve, double* length) {
  return Query<Curve>(curve, length, [](const Curve& c) { return nurbs::ArcLength(c.geometry); });
}

long yx_GetUvcEdge(const _YX_UVC* use, _YX_EDGE** edge) { return Query<Use>(use, edge, &Use::edge); }

long yx_GetUvcFace(const _YX_UVC* use, _YX_FACE** face) { return Query<Use>(use, face, &Use::face); }

long yx_GetUvcDirectionFlag(const _YX_UVC* use, long* direction) { return Query<Use>(use, direction, &Use::direction); }

long yx_GetUvcNextInLoop(const _YX_UVC* use, _YX_UVC** next) {
  if (const Use* member = As<Use>(use); member && !member->loop) return kBadArgument;
  return Query<Use>(use, next, [](const Use& u) {
    const auto following = std::next(u.position);
    return following == u.loop->uses.end() ? u.loop->uses.front() : *following;
  });
}

long yx_GetUvc3DCurveGeometryPtr(const _YX_UVC* use, _nw_curv** geometry) {
  return Query<Use>(use, geometry, [](const Use& u) { return &u.edge->curve->geometry; });
}

long yx_GetLoopType(const _YX_LOOP* loop, long* kind) { return Query<Loop>(loop, kind, &Loop::kind); }

long yx_GetLoopAllUVc(const _YX_LOOP* loop, long* count, _YX_UVC*** uses) {
  return QueryList<Loop>(loop, count, uses, &Loop::uses);
}

long yx_GetLoopFirstUvc(const _YX_LOOP* loop, _YX_UVC** use) {
  return Query<Loop>(loop, use, [](const Loop& l) { return l.uses.empty() ? nullptr : l.uses.front(); });
}

long yx_GetAllNonDegenUvcInLoop(const _YX_LOOP* loop, long* count, _YX_UVC*** uses) {
  return QueryList<Loop>(loop, count, uses, ProperUses);
}

long yx_GetLoopAllEdge(const _YX_LOOP* loop, long* count, _YX_EDGE*** edges) {
  return QueryList<Loop>(loop, count, edges, [](const Loop& owner) {
    std::vector<Edge*> used;
    for (const Use* use : owner.uses) used.push_back(use->edge);
    return used;
  });
}

long yx_GetFaceTSur(const _YX_FACE* face, _YX_TSUR** tsur) { return Query<Face>(face, tsur, &Face::tsur); }

long yx_GetTSurSurface(const _YX_TSUR* tsur, _YX_SURFACE** surface) {
  return Query<TSur>(tsur, surface, &TSur::surface);
}

long yx_GetFaceSurfGeometryPtr(const _YX_FACE* face, _nf_surf** geometry) {
  return Query<Face>(face, geometry, [](const Face& f) { return &*f.tsur->surface->geometry; });
}

long yx_GetFaceAllLoop(const _YX_FACE* face, long* count, _YX_LOOP*** loops) {
  return QueryList<Face>(face, count, loops, &Face::loops);
}

long yx_GetFaceFirstLoop(const _YX_FACE* face, _YX_LOOP** loop) {
  return Query<Face>(face, loop, [](const Face& f) { return st_FirstOrNull(f.loops); });
}

long yx_GetFaceFirstOuterLoop(const _YX_FACE* face, _YX_LOOP** loop) {
  return Query<Face>(face, loop, [](const Face& f) {
    Loop* marked = st_FindOrNull(f.loops, [](const Loop* l) { return l->kind == YX_LOOP_OUTER; });
    return marked ? marked : st_FindOrNull(f.loops, [](const Loop* l) { return l->kind != YX_LOOP_INNER; });
  });
}

long yx_CollectAllEdgeInFace(const _YX_FACE* face, long* count, _YX_EDGE*** edges) {
  return QueryList<Face>(face, count, edges, EdgesOf);
}

long yx_GetFaceFirstTFace(const _YX_FACE* face, _YX_TFACE** faceUse) {
  return Query<Face>(face, faceUse, [](const Face& f) { return st_FirstOrNull(f.shellUses); });
}

long yx_GetFaceRelatedShell(const _YX_FACE* face, long* count, _YX_SHELL*** shells) {
  return QueryList<Face>(face, count, shells, [](const Face& f) {
    std::vector<Shell*> related;
    for (const FaceUse* faceUse : f.shellUses) related.push_back(faceUse->shell);
    return related;
  });
}

long yx_GetEdgesAllConnectedFaces(long edgeCount, _YX_EDGE* const* edges, long, long* count, _YX_FACE*** faces) {
  ClearList(count, faces);
  const auto members = AllAs<Edge>(edgeCount, edges);
  return members ? GiveList(count, faces, st_DistinctFacesOf(*members)) : kBadHandle;
}

long yx_CollectAllFreeEdgeInFaces2(long faceCount, _YX_FACE* const* faces, long, long, long* count, _YX_EDGE*** edges) {
  ClearList(count, edges);
  const auto members = AllAs<Face>(faceCount, faces);
  if (!members) return kBadHandle;
  OrderedSet<Edge> free;
  for (const Face* face : *members) {
    for (Edge* edge : EdgesOf(*face)) {
      if (!edge->degenerate() && FacesOf(*edge).size() == 1) free.Add(edge);
    }
  }
  return GiveList(count, edges, free.list());
}

long yx_GetFacesAllConnectedFaces(long faceCount, _YX_FACE* const* faces, long, long* count, _YX_FACE*** neighbours) {
  ClearList(count, neighbours);
  const auto members = AllAs<Face>(faceCount, faces);
  if (!members) return kBadHandle;
  OrderedSet<Face> reached;
  reached.AddAll(*members);
  const std::size_t given = reached.list().size();
  for (const Face* face : *members) reached.AddAll(NeighboursOf(*face));
  return GiveList(count, neighbours, std::span(reached.list()).subspan(given));
}

long yx_ClassifyFacesIntoConnectedFaces(long faceCount, _YX_FACE* const* faces, long* groupCount, long** sizes,
                                        _YX_FACE**** groups) {
  return st_QueryLists(faceCount, faces, groupCount, sizes, groups, ConnectedGroups);
}

long yx_GetBoundayLoopsOfConnectedFaces(long faceCount, _YX_FACE* const* faces, long* loopCount, long** sizes,
                                        _YX_EDGE**** loops) {
  return st_QueryLists(faceCount, faces, loopCount, sizes, loops, st_BorderLoops);
}
