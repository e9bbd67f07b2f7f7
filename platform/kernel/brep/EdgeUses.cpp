#include "kernel/EdgeUses.h"

#include <cmath>

#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "kernel/brep/Calls.h"
#include "vector/Vec3.h"

using namespace brep;

namespace {

/// The property that marks an edge between faces that continue each other.
constexpr const char* kContinuousFaces = "$GX_Continuous_Faces";

/// Gives a face a surface element of its own if others share the one it has.
void st_SeparateSurface(Face& face) {
  if (face.tsur->faces.size() > 1) SetGeometry(face, face.geometry());
}

}  // namespace

long yx_gtegvx(const _YX_VERTEX* vertex, long* count, _YX_EDGE*** edges) {
  return yx_GetVertexAllEdge(vertex, count, edges);
}

long yx_GetUvcPrevInLoop(const _YX_UVC* use, _YX_UVC** previous) {
  if (const Use* member = As<Use>(use); member && !member->loop) return kBadArgument;
  return Query<Use>(use, previous, [](const Use& u) {
    return u.position == u.loop->uses.begin() ? u.loop->uses.back() : *std::prev(u.position);
  });
}

long yx_GetUvcNextInEdge(const _YX_UVC* use, _YX_UVC** next) {
  return Query<Use>(use, next, [](const Use& u) {
    const std::vector<Use*>& uses = u.edge->uses;
    const auto found = std::ranges::find(uses, &u);
    return found + 1 == uses.end() ? uses.front() : *(found + 1);
  });
}

long yx_GetUvcTSur(const _YX_UVC* use, _YX_TSUR** tsur) {
  return Query<Use>(use, tsur, [](const Use& u) { return u.face() ? u.face()->tsur : nullptr; });
}

long yx_GetUvcSurfaceGeometryPtr(const _YX_UVC* use, _nf_surf** geometry) {
  const Use* member = As<Use>(use);
  if (!member) return kBadHandle;
  if (!member->face()) return kBadArgument;
  return Give(geometry, const_cast<_nf_surf*>(&member->face()->geometry()));
}

long yx_GetCurveGeometryPtr(const _YX_CURVE* curve, _nw_curv** geometry) {
  return Query<Curve>(curve, geometry, [](const Curve& c) { return const_cast<_nw_curv*>(&c.geometry); });
}

long yx_CheckEdgeVtxConnection(const _YX_EDGE* edge, const _YX_VERTEX* vertex, long* bad, long* flag) {
  const Edge* owner = As<Edge>(edge);
  const Vertex* end = As<Vertex>(vertex);
  if (!owner || !end) return kBadHandle;
  const bool atStart = owner->start == end, atEnd = owner->end == end;
  Give(flag, atStart ? 1L : atEnd ? 2L : 0L);
  return Give(bad, atStart == atEnd ? 1L : 0L);
}

long yx_gtfueg(const _YX_EDGE* edge, long* count, _YX_UVC*** uses, _YX_FACE*** faces) {
  ClearList(count, uses);
  ClearList(nullptr, faces);
  const Edge* owner = As<Edge>(edge);
  if (!owner) return kBadHandle;
  std::vector<Use*> inFaces;
  std::vector<Face*> ofUses;
  for (Use* use : owner->uses) {
    if (!use->face()) continue;
    inFaces.push_back(use);
    ofUses.push_back(use->face());
  }
  GiveList(nullptr, faces, ofUses);
  return GiveList(count, uses, inFaces);
}

long yx_CopyUvc2DCurveGeometry(const _YX_UVC* use, long* type, _nw_curv** curve) {
  const Use* member = As<Use>(use);
  if (!member) return kBadHandle;
  if (!type || !curve) return kBadArgument;
  *type = member->uv ? 1 : 0;
  *curve = member->uv ? new _nw_curv(*member->uv) : nullptr;
  return kOk;
}

long yx_GetEdgeOfGXContinuousFaces(const _YX_EDGE* edge, long* marked) {
  return Query<Edge>(edge, marked, [](const Edge& e) {
    const auto found = e.properties.find(kContinuousFaces);
    return found != e.properties.end() && std::get<long>(found->second) > 0 ? 1L : 0L;
  });
}

long yx_chkpar(const double* tolerances, double degrees, const double* first, const double* second, long* parallel) {
  if (!tolerances || !first || !second || !parallel) return kBadArgument;
  const Vec3 a = Vec3::From(first), b = Vec3::From(second);
  const double lengths = Length(a) * Length(b);
  if (!(lengths > tolerances[1])) return kBadGeometry;
  const double cosine = std::min(1.0, std::abs(Dot(a, b)) / lengths);
  *parallel = std::acos(cosine) <= degrees * std::acos(-1.0) / 180.0 ? 1 : 0;
  return kOk;
}

long yx_InsertAfterUvc(_YX_UVC* use, _YX_UVC* after) {
  Use* moved = As<Use>(use);
  Use* place = As<Use>(after);
  if (!moved || !place) return kBadHandle;
  if (!place->loop || moved == place) return kBadArgument;
  InsertAfter(*moved, *place);
  return kOk;
}

long yx_RemoveFromListUvc(_YX_UVC* use) {
  return Edit<Use>(use, [](Use& member) { Unlink(member); });
}

long yx_SetUvcBndFlag(_YX_UVC* use, long flag) {
  return Edit<Use>(use, [&](Use& member) { member.boundaryFlag = std::max<long>(flag, YX_BND_NONE); });
}

long yx_MarkEdgeOfGXContinuousFaces(_YX_EDGE* edge, long marked) {
  return Edit<Edge>(edge, [&](Edge& owner) { owner.properties[kContinuousFaces] = marked; });
}

long yx_CopyCurveSkeleton(const _YX_CURVE* curve, long, const _nw_curv* geometry, _YX_CURVE** copy) {
  const Curve* original = As<Curve>(curve);
  if (!original) return kBadHandle;
  std::optional<_nw_curv> kept = KernelCopy(geometry);
  if (!kept || !copy) return kBadGeometry;
  Curve& made = AddCurve(TheModel().BodyForNewElements(), std::move(*kept));
  made.display = original->display;
  return Give(copy, &made);
}

long yx_MapOneFaceToOneSrfInBody(_YX_BODY* body) {
  Body* owner = As<Body>(body);
  if (!owner) return kBadHandle;
  for (Face* face : owner->all<Face>().Pointers()) st_SeparateSurface(*face);
  return kOk;
}

long yx_MapOneFaceToOneSrfAll() {
  for (Body* body : TheModel().bodies.Pointers()) yx_MapOneFaceToOneSrfInBody(body->handle());
  return kOk;
}

long yx_DoForAllByTable(const void* owner, long kind, long (*visit)(void* element), long flag) {
  return yx_DoForAll(owner, kind, visit, flag);
}
