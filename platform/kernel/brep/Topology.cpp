#include "kernel/brep/Topology.h"

#include <vector>

#include "kernel/Tolerance.h"

namespace brep {
namespace {

template <class T>
void st_Erase(T& element) {
  element.body->template all<T>().Erase(element);
}

template <class T, class Remove>
void st_Drain(Body& body, Remove remove) {
  Table<T>& table = body.all<T>();
  while (!table.empty()) remove(table.back());
}

void st_DropUvCurve(Use& use) {
  use.uv.reset();
  use.boundaryFlag = YX_BND_NONE;
}

void st_Unlink(Use& use) {
  if (!use.loop) return;
  DropUvCurves(*use.loop);
  use.loop->uses.erase(use.position);
  use.loop = nullptr;
}

void st_Link(Loop& loop, std::list<Use*>::iterator before, Use& use) {
  use.loop = &loop;
  use.position = loop.uses.insert(before, &use);
}

void st_Delete(FaceUse& faceUse) {
  faceUse.shell->faceUses.erase(faceUse.position);
  std::erase(faceUse.face->shellUses, &faceUse);
  st_Erase(faceUse);
}

void st_Delete(Shell& shell) {
  while (!shell.faceUses.empty()) st_Delete(*shell.faceUses.back());
  std::erase(shell.volume->shells, &shell);
  st_Erase(shell);
}

void st_DeleteUnused(TSur& tsur) {
  st_Erase(*tsur.surface);
  st_Erase(tsur);
}

void st_Delete(TSur& tsur) {
  if (tsur.faces.empty()) return st_DeleteUnused(tsur);
  // The last face takes the surface along.
  for (Face* face : std::vector(tsur.faces)) Delete(*face);
}

auto st_FindMembership(const Element& element, const Attribute& attribute) {
  return std::ranges::find(element.memberships, &attribute, &Membership::attribute);
}

void st_Insert(Element& element, Attribute& attribute, std::list<Element*>::iterator before) {
  element.memberships.push_back({&attribute, attribute.members.insert(before, &element)});
}

}  // namespace

Vertex& AddVertex(Body& body, const Vec3& point, long index) {
  Vertex& vertex = body.Add<Vertex>(index);
  vertex.point = point;
  return vertex;
}

Curve& AddCurve(Body& body, _nw_curv geometry) {
  Curve& curve = body.Add<Curve>();
  SetGeometry(curve, std::move(geometry));
  return curve;
}

Edge& AddEdge(Curve& curve, long index) {
  Edge& edge = curve.body->Add<Edge>(index);
  edge.curve = &curve;
  curve.edge = &edge;
  return edge;
}

Edge& AddEdgeLike(const Edge& original, Body& body, _nw_curv geometry) {
  Edge& edge = AddEdge(AddCurve(body, std::move(geometry)));
  edge.properties = original.properties;
  edge.curve->display = original.curve->display;
  return edge;
}

Use& AddUse(Edge& edge, long direction) {
  Use& use = edge.body->Add<Use>();
  use.edge = &edge;
  use.direction = direction;
  edge.uses.push_back(&use);
  return use;
}

Loop& AddLoop(Face& face, long index) {
  Loop& loop = face.body->Add<Loop>(index);
  loop.face = &face;
  face.loops.push_back(&loop);
  return loop;
}

void MoveLoop(Loop& loop, Face& to) {
  Loop& moved = AddLoop(to);
  moved.kind = loop.kind;
  for (Use* use : std::vector<Use*>(loop.uses.begin(), loop.uses.end())) Append(moved, *use);
  Delete(loop);
}

Surface& AddSurface(Body& body, _nf_surf geometry) {
  Surface& surface = body.Add<Surface>();
  surface.geometry = std::move(geometry);
  return surface;
}

TSur& AddTSur(Surface& surface, long index) {
  TSur& tsur = surface.body->Add<TSur>(index);
  tsur.surface = &surface;
  surface.tsur = &tsur;
  return tsur;
}

Face& AddFace(Body& body, TSur& tsur, long index) {
  Face& face = body.Add<Face>(index);
  face.tsur = &tsur;
  tsur.faces.push_back(&face);
  return face;
}

FaceUse& AddToShell(Face& face, Shell& shell, long direction) {
  const auto known = std::ranges::find(face.shellUses, &shell, &FaceUse::shell);
  if (known != face.shellUses.end()) return **known;

  FaceUse& faceUse = shell.body->Add<FaceUse>();
  faceUse.face = &face;
  faceUse.shell = &shell;
  faceUse.direction = direction < 0 ? YX_DIR_AGAINST : YX_DIR_FORWARD;
  faceUse.position = shell.faceUses.insert(shell.faceUses.end(), &faceUse);
  face.shellUses.push_back(&faceUse);
  return faceUse;
}

Attribute& AddAttribute(Body& body, long type, long index) {
  Attribute& attribute = body.Add<Attribute>(index);
  attribute.attributeType = type;
  return attribute;
}

void SetEnds(Edge& edge, Vertex* start, Vertex* end) {
  for (Vertex* old : {edge.start, edge.end}) {
    if (old && old != start && old != end) std::erase(old->edges, &edge);
  }
  edge.start = start;
  edge.end = end;
  for (Vertex* vertex : {start, end}) {
    if (vertex && std::ranges::count(vertex->edges, &edge) == 0) vertex->edges.push_back(&edge);
  }
}

void Append(Loop& loop, Use& use) {
  st_Unlink(use);
  DropUvCurves(loop);
  st_Link(loop, loop.uses.end(), use);
}

void InsertAfter(Use& use, Use& after) {
  if (&use == &after || !after.loop) return;
  st_Unlink(use);
  DropUvCurves(*after.loop);
  st_Link(*after.loop, std::next(after.position), use);
}

void Unlink(Use& use) { st_Unlink(use); }

void Reverse(Loop& loop) {
  // The uv curves stay: they follow the edges, and the loop still bounds the same part of the domain.
  loop.uses.reverse();
  for (Use* use : loop.uses) use->direction = -use->direction;
}

void SetGeometry(Curve& curve, _nw_curv geometry) {
  curve.degenerate = nurbs::BoxOf(geometry.controlPoints()).diagonal() <= kKernelTolerances[YX_TOL_POINT];
  curve.geometry = std::move(geometry);
  if (!curve.edge) return;
  for (Use* use : curve.edge->uses) {
    if (use->loop) DropUvCurves(*use->loop);
    st_DropUvCurve(*use);
  }
}

void SetGeometry(Face& face, _nf_surf geometry) {
  if (face.tsur->faces.size() == 1) {
    face.tsur->surface->geometry = std::move(geometry);
  } else {
    std::erase(face.tsur->faces, &face);
    face.tsur = &AddTSur(AddSurface(*face.body, std::move(geometry)));
    face.tsur->faces.push_back(&face);
  }
  for (Use* use : UsesOf(face)) st_DropUvCurve(*use);
  for (Loop* loop : face.loops) loop->tracedWithin.reset();
}

void SetGeometry(TSur& tsur, _nf_surf geometry) {
  tsur.surface->geometry = std::move(geometry);
  for (Face* face : tsur.faces) {
    for (Use* use : UsesOf(*face)) st_DropUvCurve(*use);
    for (Loop* loop : face->loops) loop->tracedWithin.reset();
  }
}

void DropUvCurves(Loop& loop) {
  if (!std::exchange(loop.tracedWithin, std::nullopt)) return;
  for (Use* use : loop.uses) st_DropUvCurve(*use);
}

void Merge(Vertex& kept, Vertex& other) {
  if (&kept == &other) return;
  const auto merged = [&](Vertex* vertex) { return vertex == &other ? &kept : vertex; };
  for (Edge* edge : std::vector(other.edges)) SetEnds(*edge, merged(edge->start), merged(edge->end));
  JoinAttributesOf(other, kept);
  kept.properties.merge(other.properties);
  Delete(other);
}

void ReplaceByHalves(Edge& edge, Edge& first, Edge& second) {
  for (Use* use : edge.uses) {
    if (!use->loop) continue;
    for (Edge* half : use->reversed() ? std::array{&second, &first} : std::array{&first, &second}) {
      st_Link(*use->loop, use->position, AddUse(*half, use->direction));
    }
  }
  JoinAttributesOf(edge, first);
  JoinAttributesOf(edge, second);
  Delete(edge);
}

void ReplaceInLoops(Edge& edge, Edge& by, bool sameDirection) {
  for (Use* use : std::vector(edge.uses)) {
    if (!use->loop) continue;
    Loop& loop = *use->loop;
    DropUvCurves(loop);
    st_Link(loop, use->position, AddUse(by, sameDirection ? use->direction : -use->direction));
  }
  JoinAttributesOf(edge, by);
}

bool IsMember(const Element& element, const Attribute& attribute) {
  return st_FindMembership(element, attribute) != element.memberships.end();
}

bool Attach(Element& element, Attribute& attribute) {
  if (IsMember(element, attribute)) return false;
  st_Insert(element, attribute, attribute.members.end());
  return true;
}

bool Detach(Element& element, Attribute& attribute) {
  const auto membership = st_FindMembership(element, attribute);
  if (membership == element.memberships.end()) return false;
  attribute.members.erase(membership->position);
  element.memberships.erase(membership);
  return true;
}

void JoinAttributesOf(const Element& element, Element& heir) {
  for (const auto& [attribute, position] : element.memberships) {
    if (!IsMember(heir, *attribute)) st_Insert(heir, *attribute, position);
  }
}

Attribute* FindAttribute(const Element& element, long type) {
  for (const Membership& membership : element.memberships) {
    if (membership.attribute->attributeType == type) return membership.attribute;
  }
  return nullptr;
}

std::vector<Attribute*> AttributesOf(Body& body, long type) {
  std::vector<Attribute*> attributes = body.all<Attribute>().Pointers();
  std::erase_if(attributes, [&](const Attribute* attribute) { return attribute->attributeType != type; });
  return attributes;
}

void Delete(Vertex& vertex) {
  for (Edge* edge : vertex.edges) {
    if (edge->start == &vertex) edge->start = nullptr;
    if (edge->end == &vertex) edge->end = nullptr;
  }
  st_Erase(vertex);
}

void Delete(Edge& edge) {
  while (!edge.uses.empty()) Delete(*edge.uses.back());
  SetEnds(edge, nullptr, nullptr);
  st_Erase(*edge.curve);
  st_Erase(edge);
}

void Delete(Use& use) {
  st_Unlink(use);
  std::erase(use.edge->uses, &use);
  st_Erase(use);
}

void Delete(Loop& loop) {
  while (!loop.uses.empty()) Delete(*loop.uses.back());
  if (loop.face) std::erase(loop.face->loops, &loop);
  st_Erase(loop);
}

void Delete(Face& face) {
  while (!face.loops.empty()) Delete(*face.loops.back());
  while (!face.shellUses.empty()) st_Delete(*face.shellUses.back());
  std::erase(face.tsur->faces, &face);
  if (face.tsur->faces.empty()) st_DeleteUnused(*face.tsur);
  st_Erase(face);
}

void Delete(Attribute& attribute) { st_Erase(attribute); }

void Delete(Body& body) {
  Clear(body);
  std::erase(TheModel().recentBodies, &body);
  TheModel().bodies.Erase(body);
}

void DeleteWithLoneVertices(Edge& edge) {
  OrderedSet<Vertex> ends;
  ends.AddAll(std::array{edge.start, edge.end});
  Delete(edge);
  for (Vertex* vertex : ends.list()) {
    if (vertex->edges.empty()) Delete(*vertex);
  }
}

void DeleteWithUnusedEdges(Face& face) {
  const std::vector<Edge*> edges = EdgesOf(face);
  Delete(face);
  for (Edge* edge : edges) {
    if (edge->isolated()) DeleteWithLoneVertices(*edge);
  }
}

void Clear(Body& body) {
  // One by one and from the top down, for elements of other bodies may be linked to these.
  const auto remove = [](auto& element) { Delete(element); };
  const auto removeOwned = [](auto& element) { st_Delete(element); };
  const auto erase = [](auto& element) { st_Erase(element); };
  st_Drain<Attribute>(body, remove);
  st_Drain<Shell>(body, removeOwned);
  st_Drain<Volume>(body, erase);
  st_Drain<Face>(body, remove);
  st_Drain<TSur>(body, removeOwned);
  st_Drain<Surface>(body, erase);
  st_Drain<Loop>(body, remove);
  st_Drain<Edge>(body, remove);
  st_Drain<Curve>(body, erase);
  st_Drain<Vertex>(body, remove);
}

}  // namespace brep
