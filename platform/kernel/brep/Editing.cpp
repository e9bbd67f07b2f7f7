#include "kernel/Editing.h"

#include <cmath>
#include <optional>
#include <vector>

#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"

using namespace brep;

namespace {

/// Whether the surface moves by less than `width` over one of the knot spans of a direction, all along that span.
bool st_HasNarrowPatch(const _nf_surf& surface, nurbs::Direction direction, double width) {
  const std::vector<double> breaks = surface.basis(direction).Breaks();
  const std::vector<double> stations = surface.basis(nurbs::Other(direction)).Samples(2);
  const auto pointAt = [&](double t, double station) {
    return surface.PointAt(direction == nurbs::kU ? Vec2{t, station} : Vec2{station, t});
  };
  const auto narrow = [&](double from, double to) {
    return std::ranges::all_of(stations, [&](double s) { return Distance(pointAt(from, s), pointAt(to, s)) < width; });
  };
  return std::ranges::adjacent_find(breaks, narrow) != breaks.end();
}

/// An inner knot that bounds the first span of the curve whose arc is shorter than `length`: the later of its two knots
/// unless that is the end of the range.
std::optional<double> st_KnotOfShortSpan(const _nw_curv& curve, double length) {
  const std::vector<double> breaks = curve.basis().Breaks();
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    if (nurbs::ArcLength(curve, {breaks[i], breaks[i + 1]}) >= length) continue;
    if (i + 2 < breaks.size()) return breaks[i + 1];
    if (i > 0) return breaks[i];
  }
  return std::nullopt;
}

}  // namespace

long yx_ReplaceVertexGeometry(_YX_VERTEX* vertex, Vec3In point) {
  if (!IsFinite(point)) return kBadGeometry;
  return Edit<Vertex>(vertex, [&](Vertex& moved) { moved.point = point; });
}

long yx_MoveBody(_YX_BODY* body, Vec3In offset) {
  if (!IsFinite(offset)) return kBadGeometry;
  Body* moved = As<Body>(body);
  if (!moved) return kBadHandle;
  const nurbs::Matrix4 move = {{{1, 0, 0, offset.x}, {0, 1, 0, offset.y}, {0, 0, 1, offset.z}, {0, 0, 0, 1}}};
  return Attempt([&] {
    // Everything is moved into copies before any of it is stored, so that an offset that carries a point beyond the
    // finite numbers leaves the body as it was.
    std::vector<Vec3> points;
    for (const Vertex& vertex : moved->all<Vertex>()) {
      points.push_back(vertex.point + offset);
      if (!IsFinite(points.back())) return kBadGeometry;
    }
    std::vector<_nw_curv> curves;
    for (const Curve& curve : moved->all<Curve>()) curves.push_back(nurbs::Transformed(curve.geometry, move));
    std::vector<std::optional<_nf_surf>> surfaces;
    for (const Surface& surface : moved->all<Surface>()) {
      surfaces.push_back(surface.geometry ? std::optional(nurbs::Transformed(*surface.geometry, move)) : std::nullopt);
    }

    auto point = points.begin();
    for (Vertex& vertex : moved->all<Vertex>()) vertex.point = *point++;
    auto curve = curves.begin();
    for (Curve& owner : moved->all<Curve>()) owner.geometry = std::move(*curve++);
    auto surface = surfaces.begin();
    for (Surface& owner : moved->all<Surface>()) {
      if (owner.geometry) *owner.geometry = std::move(**surface);
      ++surface;
    }
    // A face's mesh is not made again when its surface changes.
    for (Face& face : moved->all<Face>()) face.mesh.reset();
    return kOk;
  });
}

long yx_ReplaceEdgeGeometry(_YX_EDGE* edge, const _nw_curv* geometry) {
  const Edge* owner = As<Edge>(edge);
  return owner ? yx_ReplaceCurveGeometry(owner->curve->handle(), geometry) : kBadHandle;
}

long yx_ReplaceCurveGeometry(_YX_CURVE* curve, const _nw_curv* geometry) {
  std::optional<_nw_curv> copy = KernelCopy(geometry);
  return copy ? Edit<Curve>(curve, [&](Curve& owner) { SetGeometry(owner, std::move(*copy)); }) : kBadGeometry;
}

long yx_ReplaceFaceBaseSurface(_YX_FACE* face, const _nf_surf* geometry) {
  std::optional<_nf_surf> copy = KernelCopy(geometry);
  return copy ? Edit<Face>(face, [&](Face& owner) { SetGeometry(owner, std::move(*copy)); }) : kBadGeometry;
}

long yx_UpdateTSurGeometry(_YX_TSUR* tsur, const _nf_surf* geometry) {
  std::optional<_nf_surf> copy = KernelCopy(geometry);
  return copy ? Edit<TSur>(tsur, [&](TSur& owner) { SetGeometry(owner, std::move(*copy)); }) : kBadGeometry;
}

long yx_UpdateSurfGeometry(_YX_SURFACE* surface, const _nf_surf* geometry) {
  const Surface* owner = As<Surface>(surface);
  if (!owner || !owner->tsur) return kBadHandle;
  return yx_UpdateTSurGeometry(owner->tsur->handle(), geometry);
}

long yx_TransposeSurface(_YX_TSUR* tsur) {
  return Edit<TSur>(tsur, [&](TSur& owner) { SetGeometry(owner, nurbs::Transposed(*owner.surface->geometry)); });
}

long yx_RemoveSmallSegment(const double* tol, _YX_EDGE* edge) {
  const Edge* owner = As<Edge>(edge);
  if (!owner) return kBadHandle;
  if (!tol || !(tol[YX_TOL_APPROXIMATION] >= 0) || !std::isfinite(tol[YX_TOL_APPROXIMATION])) return kBadArgument;
  return Attempt([&] {
    _nw_curv curve = owner->curve->geometry;
    bool changed = false;
    // One short span at a time, since each removal changes the arcs of its neighbours.
    for (std::optional<double> knot = st_KnotOfShortSpan(curve, tol[YX_TOL_APPROXIMATION]); knot;
         knot = st_KnotOfShortSpan(curve, tol[YX_TOL_APPROXIMATION])) {
      curve = nurbs::WithoutKnot(curve, *knot);
      changed = true;
    }
    if (changed) SetGeometry(*owner->curve, std::move(curve));
    return kOk;
  });
}

long yx_RemoveSmallPatch2(const double* tol, _YX_TSUR* tsur, long, long* changed) {
  const TSur* owner = As<TSur>(tsur);
  if (!owner) return kBadHandle;
  if (!tol || !(tol[YX_TOL_POINT] >= 0 && tol[YX_TOL_APPROXIMATION] >= 0) ||
      !std::isfinite(tol[YX_TOL_POINT] + tol[YX_TOL_APPROXIMATION])) {
    return kBadArgument;
  }
  return Attempt([&] {
    _nf_surf& surface = *owner->surface->geometry;
    _nf_surf simpler = surface;
    for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
      if (!st_HasNarrowPatch(simpler, direction, tol[YX_TOL_APPROXIMATION])) continue;
      simpler = nurbs::WithFewerKnots(simpler, direction, tol[YX_TOL_POINT]);
    }
    // The surface keeps its parameters, and so the uv curves on it hold.
    const bool reduced = simpler.controlPoints().size() < surface.controlPoints().size();
    if (reduced) surface = std::move(simpler);
    return Give(changed, reduced);
  });
}

namespace {

/// Whether the curve is shorter than `length`, as its whole arc length tells. The whole length adds up the lengths of
/// the spans, none negative, from the first on, so a whole is no shorter than its first span, measured as the whole
/// measures it: a half of a long edge with many spans needs no more than that.
bool st_ShorterThan(const _nw_curv& curve, double length) {
  const nurbs::Interval range = curve.range();
  const double firstSpanEnd = curve.basis().knots()[curve.basis().FindSpan(range.first) + 1];
  if (firstSpanEnd < range.last && nurbs::ArcLength(curve, {range.first, firstSpanEnd}) >= length) return false;
  return nurbs::ArcLength(curve) < length;
}

}  // namespace

long yx_Break1EdgeTo2_2(_YX_EDGE* edge, double parameter, double tolerance, _YX_EDGE** first, _YX_EDGE** second) {
  constexpr long kTooNearAnEnd = -1;
  Edge* whole = As<Edge>(edge);
  if (!whole) return kBadHandle;
  if (std::isnan(parameter) || std::isnan(tolerance)) return kBadArgument;
  if (std::min(parameter, 1 - parameter) <= nurbs::kKnotResolution || whole->degenerate()) return kTooNearAnEnd;

  return Attempt([&] {
    auto [head, tail] = nurbs::Split(whole->geometry(), parameter);
    const double shortest = std::max(tolerance, kKernelTolerances[YX_TOL_POINT]);
    if (st_ShorterThan(head, shortest) || st_ShorterThan(tail, shortest)) return kTooNearAnEnd;

    Body& body = *whole->body;
    Vertex& middle = AddVertex(body, head.end());
    Edge& firstHalf = AddEdgeLike(*whole, body, std::move(head));
    Edge& secondHalf = AddEdgeLike(*whole, body, std::move(tail));
    SetEnds(firstHalf, whole->start, &middle);
    SetEnds(secondHalf, &middle, whole->end);
    ReplaceByHalves(*whole, firstHalf, secondHalf);
    Give(first, &firstHalf);
    return Give(second, &secondHalf);
  });
}

long yx_mrgvtx(_YX_VERTEX* kept, _YX_VERTEX** other) {
  Vertex* survivor = As<Vertex>(kept);
  Vertex* merged = other ? As<Vertex>(*other) : nullptr;
  if (!survivor || !merged) return kBadHandle;
  if (survivor == merged) return kOk;
  Merge(*survivor, *merged);
  *other = nullptr;
  return kOk;
}

long yx_ReverseLoop(_YX_LOOP* loop) { return Edit<Loop>(loop, Reverse); }

long yx_SetLoopType(_YX_LOOP* loop, long kind) {
  if (kind < YX_LOOP_UNKNOWN || kind > YX_LOOP_INNER) return kBadArgument;
  return Edit<Loop>(loop, [&](Loop& marked) { marked.kind = kind; });
}

long yx_SetFaceFirstLoop(_YX_FACE* face, _YX_LOOP* loop) {
  Face* owner = As<Face>(face);
  const Loop* first = As<Loop>(loop);
  if (!owner || !first) return kBadHandle;
  if (first->face != owner) return kBadArgument;
  const auto position = std::ranges::find(owner->loops, first);
  std::rotate(owner->loops.begin(), position, position + 1);
  return kOk;
}

long yx_SetTFaceDirection(_YX_TFACE* faceUse, long direction) {
  if (direction != YX_DIR_FORWARD && direction != YX_DIR_AGAINST) return kBadArgument;
  return Edit<FaceUse>(faceUse, [&](FaceUse& use) { use.direction = direction; });
}

long yx_delvtx(_YX_VERTEX** vertex) { return DeleteAndClear<Vertex>(vertex); }

long yx_deledg(_YX_EDGE** edge) { return DeleteAndClear<Edge>(edge); }

long yx_dlegal(_YX_EDGE* edge) {
  return Edit<Edge>(edge, [](Edge& gone) { gone.degenerate() ? Delete(gone) : DeleteWithLoneVertices(gone); });
}

long yx_dlega2(long, long, _YX_EDGE* edge) { return yx_dlegal(edge); }

long yx_dellop(long, _YX_LOOP* loop) { return DeleteAndClear<Loop>(&loop); }

long yx_delfac(long, _YX_FACE* face) { return DeleteAndClear<Face>(&face); }

long yx_dlfcal(long, _YX_FACE* face) { return Edit<Face>(face, DeleteWithUnusedEdges); }
