#include "mh_triangles/old/MhMultiRegion.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "mh_triangles/old/Support.h"
#include "mh_util/MhScopeExit.h"

using namespace mhns::legacy;

MhRegionEdge::MhRegionEdge(MhRegion* a, MhRegion* b) : first(a), second(b) {
  if (!mhns::LogSource("mh_triangles/old/MhRegionEdge").Assert(a && b)) return;
  similarity = Dot(a->proxyNormal(), b->proxyNormal());
  firstId = a->GetId();
  secondId = b->GetId();
}

bool MhRegionEdge::operator<(const MhRegionEdge& o) const {
  constexpr double kSimilarityTolerance = 1e-9;
  if (firstId == o.firstId && secondId == o.secondId) return false;
  if (std::abs(similarity - o.similarity) > kSimilarityTolerance) return similarity < o.similarity;

  const auto rank = [](const MhRegionEdge& pair) {
    return std::tuple(std::min(pair.firstId, pair.secondId), std::max(pair.firstId, pair.secondId), pair.firstId);
  };
  return rank(*this) < rank(o);
}

MhMultiRegion::MhMultiRegion(const MhMultiTriangle* mesh) : m_mesh(mesh) {
  MH_VERIFY(mesh != nullptr);
  m_regionOfTriangle.resize(mesh->GetMinUnusedTriangleId());
}

MhMultiRegion::~MhMultiRegion() { Clear(); }

void MhMultiRegion::Clear() {
  for (MhRegion* region : m_regions) delete region;
  m_regions.clear();
  m_regionOfTriangle.clear();
  m_adjacencyValid = false;
  m_nextRegionId = 0;
}

// ---- Regions

MhRegion* MhMultiRegion::CreateRegion(TYUSU_TYPE type) {
  MhRegion* region = new MhRegion(m_mesh, m_nextRegionId++);
  mhns::ScopeExit discard([&] { delete region; });
  m_regions.insert(m_regions.end(), region);
  discard.Dismiss();
  region->SetTyusuType(type);
  return region;
}

MhMultiRegion::iterator MhMultiRegion::erase(iterator it) {
  if (!kLog.Assert(it != end())) return it;
  MhRegion* region = *it;
  ClearRegion(region);
  const iterator next = m_regions.erase(it);
  delete region;
  return next;
}

std::size_t MhMultiRegion::erase(MhRegion* r) {
  const iterator it = m_regions.find(r);
  if (!kLog.Assert(r) || it == end() || *it != r) return 0;
  erase(it);
  return 1;
}

void MhMultiRegion::ClearRegion(MhRegion* r) {
  if (!kLog.Assert(r)) return;
  for (MhTriangle* triangle : *r) {
    if (HasTriangle(r, triangle)) m_regionOfTriangle[triangle->GetId()] = nullptr;
  }
  r->Clear();
  m_adjacencyValid = false;
}

void MhMultiRegion::ShrinkToSeed(MhRegion* r) {
  MhTriangle* seed = r->GetTriangleSeed();
  const MhRegion::Proxy proxy = r->m_proxy;
  ClearRegion(r);
  InsertRegionTriangleSeed(r, seed);
  r->m_proxy = proxy;
}

void MhMultiRegion::PartitionMultiTriangleByTopologicalConnectivity() {
  for (MhTriangle* seed : m_mesh->triangles()) {
    if (RegionOf(seed)) continue;
    MhRegion* region = CreateRegion();
    InsertRegionTriangleSeed(region, seed);
    for (MhTriangle* triangle : Flood(seed, kNoLimit, &MhTriangle::neighbours)) {
      if (!RegionOf(triangle)) InsertRegionTriangle(region, triangle);
    }
  }
}

// ---- Membership

MhRegion* MhMultiRegion::RegionOf(const MhTriangle* t) const {
  return kLog.Assert(t) && t->GetId() < m_regionOfTriangle.size() ? m_regionOfTriangle[t->GetId()] : nullptr;
}

void MhMultiRegion::InsertRegionTriangle(MhRegion* r, MhTriangle* t) {
  if (!kLog.Assert(r && t)) return;
  r->insert(t);
  m_adjacencyValid = false;
  if (t->GetId() >= m_regionOfTriangle.size()) m_regionOfTriangle.resize(m_mesh->GetMinUnusedTriangleId());
  if (kLog.Assert(t->GetId() < m_regionOfTriangle.size())) m_regionOfTriangle[t->GetId()] = r;
}

void MhMultiRegion::InsertRegionTriangleSeed(MhRegion* r, MhTriangle* t) {
  InsertRegionTriangle(r, t);
  if (r) r->SetTriangleSeed(t);
}

void MhMultiRegion::EraseRegionTriangle(MhTriangle* t) {
  MhRegion* holder = RegionOf(t);
  if (!holder) return;
  holder->erase(t);
  m_regionOfTriangle[t->GetId()] = nullptr;
  m_adjacencyValid = false;
}

void MhMultiRegion::MoveTriangle(MhTriangle* t, MhRegion* to) {
  EraseRegionTriangle(t);
  InsertRegionTriangle(to, t);
}

// ---- Adjacency

void MhMultiRegion::FindNeighbours(MhRegion* r) const {
  r->m_adjacent.clear();
  for (const MhEdge* edge : r->GetAllEdge()) {
    for (const MhTriangle* triangle : edge->triangles()) {
      if (MhRegion* other = RegionOf(triangle); other && other != r) r->m_adjacent.insert(other);
    }
  }
}

const MhIdSet<MhRegion>& MhMultiRegion::GetAdjacencyWithoutCache(MhRegion* r) const {
  static const MhIdSet<MhRegion> kNone;
  if (!kLog.Assert(r)) return kNone;
  FindNeighbours(r);
  m_adjacencyValid = false;  // The sets may no longer be mutual.
  return r->m_adjacent;
}

void MhMultiRegion::CalcAdjacencyCache() const {
  if (m_adjacencyValid) return;
  for (MhRegion* region : m_regions) FindNeighbours(region);
  // A non-manifold edge can be a border for one region and inside another. Merge finds the sets that name a region
  // through that region's own, so they have to be mutual.
  for (MhRegion* region : m_regions) {
    for (MhRegion* neighbour : region->m_adjacent) neighbour->m_adjacent.insert(region);
  }
  m_adjacencyValid = true;
}

const MhIdSet<MhRegion>& MhMultiRegion::GetAdjacencyWithCache(MhRegion* r) const {
  CalcAdjacencyCache();
  return r->m_adjacent;
}

void MhMultiRegion::Merge(MhRegion* a, MhRegion* b) {
  if (!kLog.Assert(a && b && a != b)) return;

  MhRegion::Proxy& proxy = a->m_proxy;
  if (const double area = a->m_area + b->m_area; area > 0.0) {
    proxy.point = (proxy.point * a->m_area + b->m_proxy.point * b->m_area) / area;
  }
  proxy.areaNormal += b->m_proxy.areaNormal;
  proxy.normal = proxy.areaNormal;
  if (!Normalize(proxy.normal, kZeroLength)) proxy.normal = {0, 0, 1};

  for (MhRegion* neighbour : GetAdjacencyWithCache(b)) {
    neighbour->m_adjacent.erase(b);
    if (neighbour == a) continue;
    neighbour->m_adjacent.insert(a);
    a->m_adjacent.insert(neighbour);
  }
  for (MhTriangle* triangle : *b) InsertRegionTriangle(a, triangle);
  erase(b);
  m_adjacencyValid = true;
}
