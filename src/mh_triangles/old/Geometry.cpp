// Normals, areas, convexity and volume.

#include <algorithm>

#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

namespace {

/// The cached normal, or else the direction of `compute()`, which is cached. Only that first answer is unrounded.
template <class Compute>
std::optional<Vec3> st_CachedNormal(MhNormalCache& cache, Compute compute) {
  Vec3 normal = cache.value.Get();
  if (!cache.computed) {
    normal = compute();
    cache.valid = IsFinite(normal) && Normalize(normal, kZeroLength);
    cache.value.Set(cache.valid ? normal : Vec3{});
    cache.computed = true;
  }
  return cache.valid ? std::optional(normal) : std::nullopt;
}

bool st_HandOut(const std::optional<Vec3>& normal, double* out) {
  normal.value_or(Vec3{}).CopyTo(out);
  return normal.has_value();
}

/// The normals of the first two triangles on an edge, if there are two and both have one.
std::optional<std::pair<Vec3, Vec3>> st_NormalsAcross(const MhEdge* edge) {
  if (edge->halfEdges().size() < 2) return std::nullopt;
  const std::optional<Vec3> first = MhMultiTriangle::NormalOf(edge->triangles()[0]);
  const std::optional<Vec3> second = MhMultiTriangle::NormalOf(edge->triangles()[1]);
  if (!first || !second) return std::nullopt;
  return std::pair(*first, *second);
}

}  // namespace

std::optional<Vec3> MhMultiTriangle::NormalOf(const MhTriangle* t) {
  // A triangle that awaits deletion has no corners any more.
  return st_CachedNormal(t->m_normal, [&] { return kLog.Assert(t->m_sides[0]) ? AreaVector(t) : Vec3{}; });
}

std::optional<Vec3> MhMultiTriangle::NormalOf(const MhVertex* v) {
  return st_CachedNormal(v->m_normal, [&] {
    Vec3 sum{};
    for (const MhTriangle* triangle : g_TrianglesAround(v)) {
      if (const std::optional<Vec3> normal = NormalOf(triangle)) sum += *normal * AreaOf(triangle);
    }
    return sum;
  });
}

void MhMultiTriangle::InvalidateNormals() {
  for (MhTriangle* triangle : m_triangles) triangle->m_normal.computed = false;
  for (MhVertex* vertex : m_vertices) vertex->m_normal.computed = false;
}

bool MhMultiTriangle::GetTriangleNormal(const MhTriangle* t, double* n) const {
  return kLog.Assert(t && n) && st_HandOut(NormalOf(t), n);
}

bool MhMultiTriangle::GetVertexNormal(const MhVertex* v, double* n) const {
  return kLog.Assert(v && n) && st_HandOut(NormalOf(v), n);
}

double MhMultiTriangle::GetTriangleArea(const MhTriangle* t) const { return kLog.Assert(t) ? AreaOf(t) : 0.0; }

void MhMultiTriangle::GetTriangleCenter(const MhTriangle* t, double* c) const {
  if (kLog.Assert(t && c)) (CornerSum(t) / 3.0).CopyTo(c);
}

bool MhMultiTriangle::CalcInnerProduct(const MhTriangle* a, const MhTriangle* b, double* d) const {
  if (!kLog.Assert(a && b && d)) return false;
  const std::optional<Vec3> first = NormalOf(a);
  const std::optional<Vec3> second = NormalOf(b);
  if (!first || !second) return false;
  *d = Dot(*first, *second);
  return true;
}

bool MhMultiTriangle::CalcInnerProduct(const MhEdge* e, double* d) const {
  if (!kLog.Assert(e)) return false;
  kLog.Assert(e->halfEdges().size() < 3);
  return e->halfEdges().size() >= 2 && CalcInnerProduct(e->triangles()[0], e->triangles()[1], d);
}

bool MhMultiTriangle::IsConvexEdge(const MhEdge* e) const {
  if (!kLog.Assert(e)) return false;
  kLog.Assert(e->halfEdges().size() < 3);
  const auto normals = st_NormalsAcross(e);
  if (!normals) return false;

  const Vec3 along = e->GetEndVertex()->point() - e->GetStartVertex()->point();
  kLog.Assert(Length(along) > kZeroLength);
  return Dot(Cross(normals->first, normals->second), along) >= -kZeroLength;
}

ST_EDGE_CONVEXITY MhMultiTriangle::GetEdgeConvexity(MhEdge* e, double thresholdDeg) const {
  if (!kLog.Assert(e) || !e->IsTwoSided()) return ST_EDGE_UNDETERMINED;
  const auto normals = st_NormalsAcross(e);
  if (!normals) return ST_EDGE_UNDETERMINED;

  const double bend = Angle(normals->first, normals->second);
  const double threshold = thresholdDeg * kDegree;
  if (bend < threshold) return ST_EDGE_FLAT;

  const MhHalfEdge* side = e->GetHalfEdge(0);
  const Vec3 along = side->GetEndVertex()->point() - side->GetStartVertex()->point();
  if (Dot(along, Cross(normals->first, normals->second)) > 0.0) return ST_EDGE_CONVEX;
  return bend > std::numbers::pi - threshold ? ST_EDGE_FOLDED : ST_EDGE_CONCAVE;
}

bool MhMultiTriangle::IsBetweenConvexEdges(MhEdge* e, double thresholdDeg) const {
  if (!kLog.Assert(e)) return false;
  const auto isConvex = [&](MhEdge* edge) { return GetEdgeConvexity(edge, thresholdDeg) == ST_EDGE_CONVEX; };
  // An edge at the vertex is also an edge at its own far end.
  const auto hasConvexEdgeNear = [&](const MhVertex* vertex) {
    return std::ranges::any_of(vertex->edges(), [&](const MhEdge* spoke) {
      return std::ranges::any_of(spoke->OtherEnd(vertex)->edges(), isConvex);
    });
  };
  return hasConvexEdgeNear(e->GetStartVertex()) && hasConvexEdgeNear(e->GetEndVertex());
}

double MhMultiTriangle::GetPseudoVolume() const {
  if (m_triangles.empty()) return 0.0;
  const Vec3 apex = m_vertices.front()->point();
  double volume = 0.0;
  for (const MhTriangle* triangle : m_triangles) volume += g_CalcTetraVolume(triangle, apex.data());
  return volume;
}
