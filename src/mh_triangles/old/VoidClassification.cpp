// Which regions are casting voids, and the merging and trimming that follows from it.

#include <algorithm>
#include <queue>

#include "mh_triangles/old/MhMultiRegion.h"
#include "mh_triangles/old/Support.h"
#include "mh_triangles/old/VoidCriteria.h"

using namespace mhns::legacy;

namespace {

/// Accepts neighbours of one type, the older absorbing the younger. TYUSU_NONE stands for any type.
struct st_SameTyusuType {
  TYUSU_TYPE filter;

  bool operator()(const MhRegionEdge& pair) const {
    const TYUSU_TYPE type = pair.first->GetTyusuType();
    return pair.firstId <= pair.secondId && type == pair.second->GetTyusuType() &&
           (filter == TYUSU_NONE || type == filter);
  }
};

bool st_CanAbsorbIntoBlowhole(const MhRegionEdge& pair) {
  return pair.first->GetTyusuType() == TYUSU_BLOWHOLE && pair.second->GetTyusuType() == TYUSU_NOT_BLOWHOLE &&
         pair.first->size() >= pair.second->size() && !pair.second->HasFreeEdge();
}

bool st_IsVoid(const MhRegion* region) {
  return region && (region->GetTyusuType() == TYUSU_BLOWHOLE || region->GetTyusuType() == TYUSU_SMALL_BLOWHOLE);
}

/// The members on the sides of `triangle` that are not on `fence`.
std::vector<MhTriangle*> st_MembersNextTo(const MhTriangle* triangle, const MhRegion& region, const EdgeSet& fence) {
  std::vector<MhTriangle*> members;
  for (MhEdge* side : triangle->edges()) {
    if (fence.contains(side)) continue;
    std::ranges::copy_if(side->triangles(), std::back_inserter(members),
                         [&](const MhTriangle* other) { return region.contains(other); });
  }
  return members;
}

/// A member on the inner side of `fence`: one on a border edge that the fence shares, or else the first one across
/// the fence as seen from the border.
MhTriangle* st_MemberWithin(const EdgeSet& fence, const MhRegion& region) {
  TriangleSet front;
  for (MhEdge* edge : region.GetAllEdge()) {
    if (fence.contains(edge)) return FirstMemberOn(edge, region);
    front.insert(FirstMemberOn(edge, region));
  }

  TriangleSet reached = front;
  while (!front.empty()) {
    for (const MhTriangle* triangle : std::exchange(front, {})) {
      for (MhEdge* side : triangle->edges()) {
        if (!fence.contains(side)) continue;
        if (MhTriangle* across = FirstMemberOn(side, region, triangle)) return across;
      }
      for (MhTriangle* member : st_MembersNextTo(triangle, region, fence)) {
        if (reached.insert(member).second) front.insert(member);
      }
    }
  }
  return nullptr;
}

}  // namespace

template <class Pred>
void MhMultiRegion::MergeInTurn(Pred pred) {
  std::queue<MhRegionEdge> queue;
  MergeIf(pred, queue);
}

void MhMultiRegion::JudgeTyusuType() {
  constexpr double kMaxFacetArea = 5.0;  // mm²

  for (MhRegion* region : m_regions) {
    region->SetTyusuType(region->GetRegionArea() <= kMaxFacetArea ? TYUSU_BLOWHOLE : TYUSU_NOT_BLOWHOLE);
  }
  MergeInTurn(st_SameTyusuType{TYUSU_BLOWHOLE});
  for (MhRegion* region : m_regions) {
    if (region->GetTyusuType() == TYUSU_BLOWHOLE && !VoidCriteria().AreMetBy(*region)) {
      region->SetTyusuType(TYUSU_NOT_BLOWHOLE);
    }
  }
  MergeInTurn(st_SameTyusuType{TYUSU_NONE});
  MergeInTurn(st_CanAbsorbIntoBlowhole);
}

void MhMultiRegion::MergeTyusu() {
  MergeInTurn(st_SameTyusuType{TYUSU_NOT_BLOWHOLE});
  MergeInTurn(st_SameTyusuType{TYUSU_BLOWHOLE});
  MergeInTurn(st_CanAbsorbIntoBlowhole);
}

void MhMultiRegion::FilterTyusu(double volumeThreshold, bool split) {
  std::vector<std::pair<double, MhRegion*>> voids;
  for (MhRegion* region : m_regions) {
    if (region->GetTyusuType() != TYUSU_BLOWHOLE) continue;
    const double volume = region->GetVolume(split ? this : nullptr);
    if (volume >= 0.0) {
      voids.emplace_back(volume, region);
    } else {
      region->SetTyusuType(TYUSU_NOT_BLOWHOLE);
    }
  }

  std::ranges::stable_sort(voids, {}, &std::pair<double, MhRegion*>::first);
  double total = 0.0;
  for (const auto& [volume, region] : voids) {
    total += volume;
    if (!(total < volumeThreshold)) break;
    region->SetTyusuType(TYUSU_SMALL_BLOWHOLE);
  }
}

void MhMultiRegion::Trim(MhRegion* r, TYUSU_TYPE type) {
  if (!r || r->GetTyusuType() != type) return;
  PeelStrips(r, CreateRegion(TYUSU_NOT_BLOWHOLE));
  FillNotches(r);
}

void MhMultiRegion::PeelStrips(MhRegion* r, MhRegion* receiver) {
  TriangleSet suspects;
  for (const MhEdge* edge : r->GetAllEdge()) suspects.insert(FirstMemberOn(edge, *r));
  while (!suspects.empty()) {
    for (MhTriangle* triangle : std::exchange(suspects, {})) {
      MhTriangle* hinge = SoleNeighbour(r->NeighboursOf(triangle));
      if (!hinge || !HasTriangle(r, triangle)) continue;
      MoveTriangle(triangle, receiver);
      suspects.insert(hinge);
    }
  }
}

void MhMultiRegion::FillNotches(MhRegion* r) {
  EdgeSet border = r->GetAllEdge();
  const auto isNotch = [&](const MhTriangle* triangle) {
    return RegionOf(triangle) != r && !st_IsVoid(RegionOf(triangle)) &&
           std::ranges::count_if(triangle->edges(), [&](MhEdge* side) { return border.contains(side); }) >= 2;
  };

  while (true) {
    TriangleSet notches;
    for (const MhEdge* edge : border) {
      std::ranges::copy_if(edge->triangles(), std::inserter(notches, notches.end()), isNotch);
    }
    if (notches.empty()) return;
    for (MhTriangle* triangle : notches) {
      MoveTriangle(triangle, r);
      for (MhEdge* side : triangle->edges()) {
        if (border.erase(side) == 0) border.insert(side);
      }
    }
  }
}

bool MhRegion::IsGoodTyusu() const {
  constexpr VoidCriteria kCriteria{.spreadMayEqualLimit = false};
  TriangleSet visited;
  for (MhTriangle* triangle : m_triangles) {
    if (visited.contains(triangle)) continue;
    TriangleSet part = ConnectedPart(triangle);
    if (kCriteria.AreMetBy(MhRegion(m_mesh, part))) return true;
    visited.merge(part);
  }
  return false;
}

bool MhMultiRegion::IsGoodLoop(MhRegion* r, const std::vector<std::pair<MhEdge*, bool>>& loop) {
  constexpr std::size_t kMinLoopEdges = 4;
  constexpr VoidCriteria kCriteria{.minTriangles = 5, .spreadMayEqualLimit = false};
  if (loop.size() < kMinLoopEdges || !kLog.Assert(r)) return false;

  EdgeSet fence;
  for (MhEdge* edge : std::views::keys(loop)) fence.insert(edge);
  MhTriangle* start = st_MemberWithin(fence, *r);
  if (!start) return false;
  const TriangleSet part = Flood(start, kNoLimit, [&](const MhTriangle* t) { return st_MembersNextTo(t, *r, fence); });
  return kCriteria.AreMetBy(MhRegion(m_mesh, part));
}

bool MhMultiRegion::IsBridgeRegion(MhRegion* r) const {
  const MhIdSet<MhRegion> neighbours = GetAdjacencyWithoutCache(r);
  if (neighbours.empty()) return false;

  MhIdSet<MhRegion> visited{r, *neighbours.begin()};
  std::vector<MhRegion*> pending{*neighbours.begin()};
  while (!pending.empty()) {
    MhRegion* region = pending.back();
    pending.pop_back();
    for (MhRegion* next : GetAdjacencyWithoutCache(region)) {
      if (visited.insert(next).second) pending.push_back(next);
    }
  }
  return !std::ranges::includes(visited, neighbours, MhPtrIdLess());
}
