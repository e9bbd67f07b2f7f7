#include "mh_triangles/old/MhRegion.h"

#include <algorithm>
#include <cmath>

#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

MhRegion::MhRegion(const MhMultiTriangle* mesh, const MhIdSet<MhTriangle>& members) : MhRegion(mesh, 0) {
  for (MhTriangle* triangle : members) insert(triangle);
}

void MhRegion::Init(const MhRegion& other) {
  m_mesh = other.m_mesh;
  m_seed = other.m_seed;
  m_triangles = other.m_triangles;
  m_proxy = other.m_proxy;
  m_border = other.m_border;
  m_borderValid = other.m_borderValid;
  m_type = other.m_type;
  m_area = other.m_area;
  m_adjacent = other.m_adjacent;
}

void MhRegion::Clear() { Init(MhRegion(m_mesh, m_id)); }

// ---- Members

void MhRegion::insert(MhTriangle* t) {
  if (!kLog.Assert(t) || !m_triangles.insert(t).second) return;
  m_borderValid = false;
  m_area += AreaOf(t);
}

void MhRegion::erase(iterator it) {
  if (*it == m_seed) m_seed = nullptr;
  m_borderValid = false;
  m_area -= AreaOf(*it);
  m_triangles.erase(it);
}

void MhRegion::erase(MhTriangle* t) {
  if (const iterator it = find(t); kLog.Assert(t) && it != end()) erase(it);
}

bool MhRegion::ResetSeedFromProxy() {
  m_seed = GetNearestToProxy();
  return true;
}

// ---- Proxy

void MhRegion::GetProxy(double* point, double* normal) const {
  if (!kLog.Assert(point && normal)) return;
  m_proxy.point.CopyTo(point);
  m_proxy.normal.CopyTo(normal);
}

void MhRegion::GetProxyUnnormalized(double* point, double* normal) const {
  if (!kLog.Assert(point && normal)) return;
  m_proxy.point.CopyTo(point);
  m_proxy.areaNormal.CopyTo(normal);
}

void MhRegion::SetProxy(const double* point, const double* normal) {
  if (!kLog.Assert(point && normal)) return;
  m_proxy.point = Vec3::From(point);
  m_proxy.normal = Vec3::From(normal);
}

void MhRegion::SetProxyUnnormalized(const double* point, const double* normal) {
  if (!kLog.Assert(point && normal)) return;
  m_proxy.point = Vec3::From(point);
  m_proxy.areaNormal = Vec3::From(normal);
}

bool MhRegion::CalcProxy() {
  m_proxy = {};
  std::optional<Vec3> firstNormal;
  for (const MhTriangle* triangle : m_triangles) {
    const std::optional<Vec3> normal = MhMultiTriangle::NormalOf(triangle);
    if (!normal) continue;
    m_proxy.areaNormal += AreaOf(triangle) * *normal;
    if (!firstNormal) firstNormal = normal;
  }
  m_proxy.normal = m_proxy.areaNormal;
  if (!Normalize(m_proxy.normal, kZeroLength)) m_proxy.normal = firstNormal.value_or(Vec3{0, 0, 1});
  return true;
}

double MhRegion::GetErrorFromProxy(const MhTriangle* t) const {
  const std::optional<Vec3> normal = kLog.Assert(t) ? MhMultiTriangle::NormalOf(t) : std::nullopt;
  if (!normal) return 0.0;
  const double squaredChord = SquaredDistance(*normal, m_proxy.normal);
  return squaredChord * squaredChord;
}

MhTriangle* MhRegion::GetNearestToProxy() const {
  if (empty()) return nullptr;
  return *std::ranges::min_element(m_triangles, {}, [&](const MhTriangle* t) { return GetErrorFromProxy(t); });
}

MhTriangle* MhRegion::GetFarthestFromProxy() const {
  if (empty()) return nullptr;
  return *std::ranges::max_element(m_triangles, {}, [&](const MhTriangle* t) { return GetErrorFromProxy(t); });
}

double MhRegion::GetErrorTotal() const {
  double total = 0.0;
  for (const MhTriangle* triangle : m_triangles) total += GetErrorFromProxy(triangle);
  return total;
}

// ---- Topology

std::array<MhTriangle*, 3> MhRegion::NeighboursOf(const MhTriangle* t) const {
  std::array<MhTriangle*, 3> across{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (MhTriangle* other : t->edges()[k]->triangles()) {
      if (other != t && contains(other)) across[k] = other;
    }
  }
  return across;
}

void MhRegion::GetAdjacentTriangle(const MhTriangle* t, MhTriangle** adj, std::size_t* count) const {
  if (!kLog.Assert(t && adj && count)) return;
  m_mesh->GetAdjacentTriangle(t, adj, count);
  std::ranges::copy(NeighboursOf(t), adj);
}

MhIdSet<MhTriangle> MhRegion::ConnectedPart(const MhTriangle* t, std::size_t limit) const {
  const iterator start = m_triangles.find(t);
  if (!kLog.Assert(t) || start == end()) return {};
  return Flood(*start, limit, [&](const MhTriangle* triangle) { return NeighboursOf(triangle); });
}

void MhRegion::GetAllConnectedTriangle(const MhTriangle* t, std::vector<const MhTriangle*>& out,
                                       std::size_t limit) const {
  const TriangleSet part = ConnectedPart(t, limit);
  out.assign(part.begin(), part.end());
}

void MhRegion::GetAllVertex(std::set<MhVertex*>& out) const {
  const MhIdSet<MhVertex> corners = CornersOf(m_triangles);
  out = {corners.begin(), corners.end()};
}

void MhRegion::PrepareRegionEdge() const {
  m_border = g_BorderEdges(m_triangles);
  m_borderValid = true;
}

const MhIdSet<MhEdge>& MhRegion::GetAllEdge() const {
  if (!m_borderValid) PrepareRegionEdge();
  return m_border;
}

bool MhRegion::SplitBoundary(std::vector<MhEdge*>& chain, std::vector<MhEdge*>& corners) const {
  m_borderValid = false;
  return TakeChainWithCorners(m_border, chain, corners);
}

void MhRegion::GetHalfEdgeRelated2Region(MhEdge* e, std::vector<MhHalfEdge*>& out) const {
  out.clear();
  if (!kLog.Assert(e)) return;
  std::ranges::copy_if(e->halfEdges(), std::back_inserter(out),
                       [&](const MhHalfEdge* side) { return contains(side->GetTriangle()); });
}

void MhRegion::GetRegionTriangleVertex(const MhTriangle* t, MhVertex** out) const { m_mesh->GetTriangleVertex(t, out); }

void MhRegion::GetRegionPoint(const MhVertex* v, double* out) const {
  if (kLog.Assert(v && out)) v->GetCoord(out);
}

void MhRegion::ExpandConcaveEdge() {
  // Inserting only marks the border as out of date, so it can be walked meanwhile.
  for (const MhEdge* edge : GetAllEdge()) {
    if (m_mesh->IsConvexEdge(edge)) continue;
    for (MhTriangle* triangle : edge->triangles()) insert(triangle);
  }
}

void MhRegion::AddRegionMultiTriangle(MhMultiTriangle& dst, std::map<MhTriangle*, MhTriangle*>& newToOld) const {
  newToOld.merge(CopyInto(dst, CornersOf(m_triangles), m_triangles));
}

// ---- Tests

bool MhRegion::HasSharpEdge(double angle) const {
  const double minCosine = std::cos(120.0 * kDegree);
  const double maxCosine = std::cos(angle * kDegree);
  for (const MhTriangle* triangle : m_triangles) {
    for (const MhTriangle* neighbour : triangle->neighbours()) {
      double cosine = 0.0;
      if (!neighbour || !m_mesh->CalcInnerProduct(triangle, neighbour, &cosine)) continue;
      if (minCosine <= cosine && cosine <= maxCosine) return true;
    }
  }
  return false;
}

bool MhRegion::HasFreeEdge() const { return std::ranges::any_of(GetAllEdge(), &MhEdge::IsFree); }

bool MhRegion::HasInnerTriangle() const {
  MhIdSet<MhVertex> onBorder;
  for (const MhEdge* edge : GetAllEdge()) onBorder.insert({edge->GetStartVertex(), edge->GetEndVertex()});
  return std::ranges::any_of(m_triangles, [&](const MhTriangle* triangle) {
    return std::ranges::none_of(triangle->corners(), [&](MhVertex* corner) { return onBorder.contains(corner); });
  });
}

bool MhRegion::HasInnerTriangle2() const {
  const EdgeSet& border = GetAllEdge();
  return std::ranges::any_of(m_triangles, [&](const MhTriangle* triangle) {
    return std::ranges::none_of(triangle->edges(), [&](MhEdge* side) { return border.contains(side); });
  });
}
