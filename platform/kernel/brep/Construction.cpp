#include "kernel/Construction.h"

#include "kernel/brep/Calls.h"

using namespace brep;

struct _tag_mapping_array::Pairs {
  /// By handle, so that an entry whose copy was deleted is recognised.
  std::unordered_map<const void*, const void*> copyOf;
};

namespace {

/// Whether the body that takes new elements, if there is one yet, has room for this index.
template <class T>
bool st_CurrentBodyAccepts(long index) {
  return !FindInCurrentBody<T>(index) || index < 1;
}

std::optional<_nw_curv> st_CurveFromArrays(long order, long count, const double* points, const double* knots) {
  std::optional<_nw_curv> curve;
  if (!points || !knots || order < 2 || order > nurbs::kMaxOrder || count < order) return curve;
  Attempt([&] {
    std::vector<nurbs::Weighted> weighted;
    for (const double* p = points; p != points + 4 * count; p += 4) weighted.push_back({p[0], p[1], p[2], p[3]});
    curve = nurbs::Rescaled({nurbs::Basis(static_cast<int>(order), {knots, knots + count + order}), weighted});
    return kOk;
  });
  return curve;
}

/// Where the first edge leads into the second only backwards, turns it round.
void st_OrientFirstEdge(std::vector<DirectedEdge>& edges) {
  if (edges.size() < 2) return;
  const auto leadsOn = [&](const Vertex* vertex) { return vertex == edges[1].from() || vertex == edges[1].to(); };
  edges[0].reversed = !leadsOn(edges[0].to()) && leadsOn(edges[0].from());
}

class st_FaceCopier {
 public:
  st_FaceCopier(Body& body, _tag_mapping_array::Pairs& pairs) : m_body(body), m_pairs(pairs) {}

  Face& Copy(const Face& original) {
    Face& face = AddFace(m_body, Copy(*original.tsur));
    face.properties = original.properties;
    face.display = original.display;
    for (const Loop* originalLoop : original.loops) {
      Loop& loop = AddLoop(face);
      loop.kind = originalLoop->kind;
      for (const Use* use : originalLoop->uses) Append(loop, AddUse(Copy(*use->edge), use->direction));
    }
    return face;
  }

 private:
  template <class T, class Make>
  T& Once(const T& original, Make make) {
    if (T* known = As<T>(m_pairs.copyOf[original.header])) return *known;
    T& copy = make();
    copy.properties = original.properties;
    m_pairs.copyOf[original.header] = copy.header;
    return copy;
  }

  TSur& Copy(const TSur& original) {
    return Once(original, [&]() -> TSur& { return AddTSur(AddSurface(m_body, *original.surface->geometry)); });
  }

  Edge& Copy(const Edge& original) {
    return Once(original, [&]() -> Edge& {
      Edge& edge = AddEdgeLike(original, m_body, original.geometry());
      edge.curve->degenerate = original.degenerate();
      Vertex* start = Copy(original.start);
      SetEnds(edge, start, Copy(original.end));
      return edge;
    });
  }

  Vertex* Copy(const Vertex* original) {
    return original ? &Once(*original, [&]() -> Vertex& { return AddVertex(m_body, original->point); }) : nullptr;
  }

  Body& m_body;
  _tag_mapping_array::Pairs& m_pairs;
};

}  // namespace

long yx_AddVertex(long id, long layer, long visible, long selectable, long color, long marker, Vec3In point,
                  _YX_VERTEX** vertex) {
  if (!IsFinite(point)) return kBadGeometry;
  Vertex& created = AddVertex(TheModel().BodyForNewElements(), point, st_CurrentBodyAccepts<Vertex>(id) ? id : -1);
  created.display = {layer, visible, selectable, marker, color, -1};
  return Give(vertex, &created);
}

long yx_crecrv(long layer, long visible, long selectable, long color, long style, long width, long degenerate,
               const _nw_curv* geometry, _YX_CURVE** curve) {
  std::optional<_nw_curv> copy = KernelCopy(geometry);
  if (!copy) return kBadGeometry;
  Curve& created = AddCurve(TheModel().BodyForNewElements(), std::move(*copy));
  created.degenerate |= degenerate == YX_CURVE_DEGEN;
  created.display = {layer, visible, selectable, style, width, color};
  return Give(curve, &created);
}

long yx_creedg(long id, _YX_CURVE* curve, _YX_EDGE** edge) {
  Curve* carrier = As<Curve>(curve);
  if (!carrier) return kBadHandle;
  if (!carrier->body->all<Edge>().Accepts(id)) return kIndexInUse;
  if (carrier->edge) {
    Curve& copy = AddCurve(*carrier->body, carrier->geometry);
    copy.degenerate = carrier->degenerate;
    copy.display = carrier->display;
    carrier = &copy;
  }
  return Give(edge, &AddEdge(*carrier, id));
}

long yx_CreateEdge2(long id, long layer, long visible, long selectable, long color, long style, long width, long,
                    long degenerate, long, long, long, long, long, long, const void*, const void*,
                    const _nw_curv* geometry, _YX_EDGE** edge) {
  if (!st_CurrentBodyAccepts<Edge>(id)) return kIndexInUse;
  _YX_CURVE* curve = nullptr;
  const long result = yx_crecrv(layer, visible, selectable, color, style, width, degenerate, geometry, &curve);
  return result != kOk ? result : yx_creedg(id, curve, edge);
}

long yx_AddEdge(long id, long layer, long visible, long selectable, long color, long style, long width, long, long,
                long, long, long, long, long, const void*, const void*, const _nw_curv* geometry, _YX_EDGE** edge) {
  return yx_CreateEdge2(id, layer, visible, selectable, color, style, width, 0, YX_CURVE_NOT_DEGEN, -1, -1, -1, -1, -1,
                        -1, nullptr, nullptr, geometry, edge);
}

long yx_CreateVertexForEdge(const double* tol, _YX_EDGE* edge) {
  if (!tol) return kBadArgument;
  return Edit<Edge>(edge, [&](Edge& bounded) {
    const Vec3 from = bounded.geometry().start(), to = bounded.geometry().end();
    const bool closed = Distance(from, to) <= tol[0];
    Vertex* start = bounded.start ? bounded.start : &AddVertex(*bounded.body, from, -1);
    Vertex* end = bounded.end ? bounded.end : closed ? start : &AddVertex(*bounded.body, to, -1);
    SetEnds(bounded, start, end);
  });
}

long yx_AttachVertexToEdge(_YX_EDGE* edge, _YX_VERTEX* start, _YX_VERTEX* end) {
  if ((start && !As<Vertex>(start)) || (end && !As<Vertex>(end))) return kBadHandle;
  return Edit<Edge>(edge, [&](Edge& bounded) {
    SetEnds(bounded, start ? As<Vertex>(start) : bounded.start, end ? As<Vertex>(end) : bounded.end);
  });
}

long yx_cresrf(long layer, long visible, long selectable, long color, long style, const _nf_surf* geometry,
               _YX_SURFACE** surface) {
  std::optional<_nf_surf> copy = KernelCopy(geometry);
  if (!copy) return kBadGeometry;
  Surface& created = AddSurface(TheModel().BodyForNewElements(), std::move(*copy));
  created.display = {layer, visible, selectable, style, color, -1};
  return Give(surface, &created);
}

long yx_cretsr(long id, _YX_SURFACE* surface, _YX_TSUR** tsur) {
  Surface* carrier = As<Surface>(surface);
  if (!carrier) return kBadHandle;
  if (!carrier->body->all<TSur>().Accepts(id)) return kIndexInUse;
  if (carrier->tsur) carrier = &AddSurface(*carrier->body, *carrier->geometry);
  return Give(tsur, &AddTSur(*carrier, id));
}

long yx_CreateSrf(long id, long layer, long visible, long selectable, long color, long style, long, long, long, long,
                  long, long, long, long, long, long, long, long, long, const void*, const void*, const void*,
                  const _nf_surf* geometry, _YX_TSUR** tsur) {
  if (!st_CurrentBodyAccepts<TSur>(id)) return kIndexInUse;
  _YX_SURFACE* surface = nullptr;
  const long result = yx_cresrf(layer, visible, selectable, color, style, geometry, &surface);
  return result != kOk ? result : yx_cretsr(id, surface, tsur);
}

long yx_addfac2(_YX_SHELL* shell, _YX_TSUR* tsur, long id, long direction, long layer, long visible, long selectable,
                long style, long color, _YX_FACE** face) {
  TSur* carrier = As<TSur>(tsur);
  Shell* owner = As<Shell>(shell);
  if (!carrier || (shell && !owner)) return kBadHandle;
  if (!carrier->body->all<Face>().Accepts(id)) return kIndexInUse;
  Face& created = AddFace(*carrier->body, *carrier, id);
  created.display = {layer, visible, selectable, style, color, -1};
  if (owner) AddToShell(created, *owner, direction);
  return Give(face, &created);
}

long yx_addfac(long shellId, long tsurId, long id, long direction, long layer, long visible, long selectable,
               long style, long color, _YX_FACE** face) {
  Shell* shell = FindInCurrentBody<Shell>(shellId);
  if (shellId >= 1 && !shell) return kBadHandle;
  return yx_addfac2(Exposed(shell), Exposed(FindInCurrentBody<TSur>(tsurId)), id, direction, layer, visible, selectable,
                    style, color, face);
}

long yx_addlop2(_YX_FACE* face, long id, _YX_LOOP** loop) {
  if (!face) {
    return st_CurrentBodyAccepts<Loop>(id) ? Give(loop, &TheModel().BodyForNewElements().Add<Loop>(id)) : kIndexInUse;
  }
  Face* owner = As<Face>(face);
  if (!owner) return kBadHandle;
  return owner->body->all<Loop>().Accepts(id) ? Give(loop, &AddLoop(*owner, id)) : kIndexInUse;
}

long yx_addlop(long faceId, long id, _YX_LOOP** loop) {
  Face* face = FindInCurrentBody<Face>(faceId);
  return faceId >= 1 && !face ? kBadHandle : yx_addlop2(Exposed(face), id, loop);
}

long yx_adduv2(_YX_TSUR* tsur, _YX_EDGE* edge, long, long direction, long boundaryFlag, long, long order,
               long controlCount, const double* knots, const double* controlPoints, _YX_UVC** use) {
  // The surface of a use is that of the face whose loop it joins, so `tsur` is only checked.
  Edge* used = As<Edge>(edge);
  if (!used || (tsur && !As<TSur>(tsur))) return kBadHandle;
  if (direction < YX_DIR_AGAINST || direction > YX_DIR_FORWARD) return kBadArgument;
  std::optional<_nw_curv> uv;
  if (knots || controlPoints) {
    uv = st_CurveFromArrays(order, controlCount, controlPoints, knots);
    if (!uv) return kBadGeometry;
  }
  Use& created = AddUse(*used, direction);
  created.uv = std::move(uv);
  created.boundaryFlag = std::max<long>(boundaryFlag, YX_BND_NONE);
  return Give(use, &created);
}

long yx_atlpuv2(_YX_LOOP* loop, _YX_UVC* use) {
  Use* appended = As<Use>(use);
  return appended ? Edit<Loop>(loop, [&](Loop& owner) { Append(owner, *appended); }) : kBadHandle;
}

long yx_CreateTemporaryLoop(long count, _YX_EDGE* const* edges, _YX_LOOP** loop, long* closed) {
  const auto members = AllAs<Edge>(count, edges);
  if (!members) return kBadHandle;
  if (members->empty() || !loop) return kBadArgument;

  std::vector<DirectedEdge> unordered;
  std::unordered_set<const Edge*> seen;
  // An edge that comes twice is a seam; a closed one cannot tell from its vertices that it has to run back.
  for (Edge* edge : *members) unordered.push_back({edge, !seen.insert(edge).second});
  st_OrientFirstEdge(unordered);
  const std::vector<Chain> chains = Chains(unordered, AtClosure::Continue);

  Loop& created = members->front()->body->Add<Loop>();
  for (const Chain& chain : chains) {
    for (const auto& [edge, reversed] : chain)
      Append(created, AddUse(*edge, reversed ? YX_DIR_AGAINST : YX_DIR_FORWARD));
  }
  Give(closed, chains.size() == 1 && IsClosed(chains.front()));
  return Give(loop, &created);
}

long yx_addvol2(_YX_BODY* body, long id, long layer, long visible, long selectable, long color, double, double,
                const char* name, _YX_VOLUME** volume) {
  Body* owner = As<Body>(body);
  if (!owner) return kBadHandle;
  if (!owner->all<Volume>().Accepts(id)) return kIndexInUse;
  Volume& created = owner->Add<Volume>(id);
  created.name = name ? name : "";
  created.display = {layer, visible, selectable, 0, color, -1};
  return Give(volume, &created);
}

long yx_addvol(long bodyId, long id, long layer, long visible, long selectable, long color, double first, double second,
               const char* name, _YX_VOLUME** volume) {
  return yx_addvol2(Exposed(TheModel().bodies.Find(bodyId)), id, layer, visible, selectable, color, first, second, name,
                    volume);
}

long yx_addshl2(_YX_VOLUME* volume, long id, long, _YX_SHELL** shell) {
  Volume* owner = As<Volume>(volume);
  if (!owner) return kBadHandle;
  if (!owner->body->all<Shell>().Accepts(id)) return kIndexInUse;
  Shell& created = owner->body->Add<Shell>(id);
  created.volume = owner;
  owner->shells.push_back(&created);
  return Give(shell, &created);
}

long yx_addtfc(_YX_FACE* face, _YX_SHELL* shell, long direction, _YX_TFACE** faceUse) {
  Face* member = As<Face>(face);
  Shell* owner = As<Shell>(shell);
  return member && owner ? Give(faceUse, &AddToShell(*member, *owner, direction)) : kBadHandle;
}

long yx_InitMappingArray(_tag_mapping_array* mapping) {
  return mapping ? Give(&mapping->pairs, new _tag_mapping_array::Pairs) : kBadArgument;
}

long yx_FreeMappingArray(_tag_mapping_array* mapping) {
  if (!mapping) return kBadArgument;
  delete std::exchange(mapping->pairs, nullptr);
  return kOk;
}

long yx_CopyFace(const _YX_FACE* face, _YX_SHELL* shell, long, long, _tag_mapping_array* mapping, _YX_FACE** copy) {
  const Face* original = As<Face>(face);
  Shell* owner = As<Shell>(shell);
  if (!original || (shell && !owner)) return kBadHandle;
  if (mapping && !mapping->pairs) return kBadArgument;

  _tag_mapping_array::Pairs ownPairs;
  Body& body = owner ? *owner->body : TheModel().BodyForNewElements();
  Face& created = st_FaceCopier(body, mapping ? *mapping->pairs : ownPairs).Copy(*original);
  if (owner) AddToShell(created, *owner, YX_DIR_FORWARD);
  return Give(copy, &created);
}
