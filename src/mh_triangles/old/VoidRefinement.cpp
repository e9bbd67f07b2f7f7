// The passes that take a void from the small regions at its bottom out to its rim.

#include <algorithm>
#include <cmath>

#include "mh_triangles/old/MhPartition.h"
#include "mh_triangles/old/Support.h"
#include "mh_triangles/old/VoidCriteria.h"

using namespace mhns::legacy;

namespace {

/// Regions copied into a mesh of their own, which can be denoised and cut without harm to the scan.
struct st_WorkCopy {
  explicit st_WorkCopy(const std::vector<MhRegion*>& regions) {
    for (const MhRegion* region : regions) region->AddRegionMultiTriangle(mesh, sources);
  }

  MhMultiTriangle mesh;
  SourceMap sources;
};

/// The only border loop of `region`; empty when it has none or several, or one that does not close.
std::vector<MhHalfEdge*> st_SoleRim(const MhMultiTriangle& mesh, MhRegion* region) {
  std::vector<std::vector<MhHalfEdge*>> loops;
  try {
    mesh.GetOuterLoopOfRegion(region, loops);
  } catch (...) {
    return {};
  }
  return loops.size() == 1 ? loops.front() : std::vector<MhHalfEdge*>();
}

/// Whether the region is wide open and fades into its surroundings without a ridge.
bool st_HasDoubtfulRim(const MhMultiTriangle& mesh, const MhRegion& region, const std::vector<MhHalfEdge*>& rim) {
  constexpr double kRidgeDegrees = 11.1;
  constexpr double kMaxRidgeShare = 0.6;
  constexpr double kMinRimEdgesPerTriangle = 0.2;
  const auto ridges = std::ranges::count_if(rim, [&](const MhHalfEdge* side) {
    return mesh.GetEdgeConvexity(side->GetEdge(), kRidgeDegrees) == ST_EDGE_CONVEX;
  });
  return ridges <= kMaxRidgeShare * rim.size() && kMinRimEdgesPerTriangle * region.size() <= rim.size();
}

bool st_HasDeepSections(const MhMultiTriangle& mesh, MhRegion* region, std::vector<MhHalfEdge*>& rim) {
  constexpr double kMinDeepShare = 0.03;
  std::size_t deep = 0;
  for (std::size_t i = 0; i < rim.size(); ++i) {
    bool isDeep = false;
    try {
      isDeep = mesh.CheckSectionShape(region, rim, i);
    } catch (...) {
      // A section that cannot be traced does not count.
    }
    if (isDeep && ++deep > kMinDeepShare * rim.size()) return true;
  }
  return false;
}

}  // namespace

unsigned long MhPartition::PurifyTyusu(double volumeThreshold) {
  constexpr int kRounds = 3;
  constexpr int kMaxBayEdges = 11;
  constexpr int kOvershootRings = 6;

  unsigned long result = 0;
  for (int round = 0; round < kRounds; ++round) {
    result = Redetect(kVoidDenoiseIterations, kVoidDenoiseDamping);
    if (result != 0) break;
    for (int step = 0; step < 2; ++step) {
      ExpandTyusu(1);
      PatchTyusu(kMaxBayEdges);
      ShrinkTyusu();
    }
    // Grown well past its rim, a void is then clipped back to it from outside.
    ExpandTyusu(kOvershootRings);
    m_regions.MergeTyusu();
    RecheckBlowholeType();
    if (round == 0) {
      TrimTyusu(TYUSU_BLOWHOLE);
      FilterTyusu(volumeThreshold, /*split=*/true);
    }
  }
  TrimTyusu(TYUSU_BLOWHOLE);
  return result;
}

unsigned long MhPartition::Redetect(int iterations, double parameter) {
  constexpr unsigned long kRounds = 5;
  constexpr double kNormalDegrees = 25.0;
  constexpr unsigned long kPartitionFailed = 256;
  constexpr unsigned long kGroupingFailed = 512;

  const std::vector<MhRegion*> suspects = RegionsOfType(TYUSU_BLOWHOLE);
  st_WorkCopy copy(suspects);
  if (const unsigned long failure = DenoiseVoid(copy.mesh, iterations, parameter)) return failure;
  MhPartition second(copy.mesh);
  if (!second.CalcRegion(kRounds, 2.0 * std::sin(0.5 * kNormalDegrees * kDegree))) return kPartitionFailed;
  if (!second.GroupRegion()) return kGroupingFailed;

  for (MhRegion* suspect : suspects) suspect->SetTyusuType(TYUSU_NOT_BLOWHOLE);
  for (const MhRegion* found : second.RegionsOfType(TYUSU_BLOWHOLE)) {
    MhRegion* confirmed = m_regions.CreateRegion(TYUSU_BLOWHOLE);
    for (MhTriangle* triangle : *found) m_regions.MoveTriangle(copy.sources.at(triangle), confirmed);
  }
  return 0;
}

void MhPartition::RemoveInnerTyusu() {
  for (MhRegion* region : RegionsOfType(TYUSU_BLOWHOLE)) {
    if (region->GetAllEdge().empty()) region->SetTyusuType(TYUSU_NOT_BLOWHOLE);
  }
}

void MhPartition::FilterTyusu(double volumeThreshold, bool split) {
  m_regions.FilterTyusu(volumeThreshold, split);
  DecomposeTyusu(TYUSU_BLOWHOLE);
  DecomposeTyusu(TYUSU_SMALL_BLOWHOLE);
  TrimTyusu(TYUSU_SMALL_BLOWHOLE);
}

std::vector<MhRegion*> MhPartition::RegionsOfType(TYUSU_TYPE type) const {
  std::vector<MhRegion*> found;
  std::ranges::copy_if(m_regions, std::back_inserter(found), [&](MhRegion* r) { return r->GetTyusuType() == type; });
  return found;
}

void MhPartition::DecomposeTyusu(TYUSU_TYPE type) {
  constexpr VoidCriteria kCriteria{.creaseDegrees = 20.0};
  const auto judge = [&](MhRegion* part) { part->SetTyusuType(kCriteria.AreMetBy(*part) ? type : TYUSU_NOT_BLOWHOLE); };

  for (MhRegion* region : RegionsOfType(type)) {
    while (!region->empty()) {
      const TriangleSet connected = region->ConnectedPart(*region->begin());
      if (connected.size() == region->size()) break;
      MhRegion* part = m_regions.CreateRegion();
      for (MhTriangle* triangle : connected) {
        m_regions.MoveTriangle(triangle, part);
        region->erase(triangle);  // In case the set does not know it as a member.
      }
      judge(part);
    }
    judge(region);
  }
}

void MhPartition::ExpandTyusu(int rings) {
  for (MhRegion* region : RegionsOfType(TYUSU_BLOWHOLE)) {
    std::vector<MhTriangle*> front(region->begin(), region->end());
    for (int ring = 0; ring < rings; ++ring) {
      for (const MhTriangle* triangle : std::exchange(front, {})) {
        for (MhTriangle* neighbour : triangle->neighbours()) {
          if (!neighbour || m_regions.HasTriangle(region, neighbour)) continue;
          m_regions.MoveTriangle(neighbour, region);
          front.push_back(neighbour);
        }
      }
    }
  }
}

void MhPartition::ShrinkTyusu() {
  TriangleSet dropped;
  for (MhRegion* region : RegionsOfType(TYUSU_BLOWHOLE)) {
    st_WorkCopy copy({region});
    TriangleSet peeled;
    copy.mesh.Shrink(peeled);
    for (MhTriangle* triangle : peeled) dropped.insert(copy.sources.at(triangle));
  }
  for (MhTriangle* triangle : dropped) {
    m_regions.EraseRegionTriangle(triangle);
    m_regions.InsertRegionTriangleSeed(m_regions.CreateRegion(TYUSU_NOT_BLOWHOLE), triangle);
  }
  DecomposeTyusu(TYUSU_BLOWHOLE);
}

void MhPartition::TrimTyusu(TYUSU_TYPE type) {
  for (MhRegion* region : RegionsOfType(type)) m_regions.Trim(region, type);
  DecomposeTyusu(type);
}

bool MhPartition::ClipTyusu(MhRegion* r, MhRegion* receiver) {
  constexpr double kRidgeDegrees = 22.2;
  if (!kLog.Assert(receiver)) return false;
  receiver->SetTyusuType(TYUSU_NOT_BLOWHOLE);
  if (!r || r->GetTyusuType() != TYUSU_BLOWHOLE) return false;

  st_WorkCopy copy({r});
  if (DenoiseVoid(copy.mesh) != 0) return false;

  std::vector<const MhTriangle*> pending;
  const auto clipAlong = [&](const MhEdge* edge) {
    for (MhTriangle* triangle : edge->triangles()) {
      MhTriangle* source = copy.sources.at(triangle);
      if (!m_regions.HasTriangle(r, source)) continue;
      m_regions.MoveTriangle(source, receiver);
      pending.push_back(triangle);
    }
  };

  for (const MhEdge* edge : copy.mesh.edges()) {
    if (edge->IsFree()) clipAlong(edge);
  }
  while (!pending.empty()) {
    const MhTriangle* triangle = pending.back();
    pending.pop_back();
    for (MhEdge* side : triangle->edges()) {
      // A convex edge counts as lying between convex edges.
      if (!side->IsFree() && !copy.mesh.IsBetweenConvexEdges(side, kRidgeDegrees)) clipAlong(side);
    }
  }
  return !receiver->empty();
}

void MhPartition::RecheckBlowholeType() {
  MhRegion* receiver = m_regions.CreateRegion(TYUSU_NOT_BLOWHOLE);
  for (MhRegion* region : RegionsOfType(TYUSU_BLOWHOLE)) ClipTyusu(region, receiver);
  DecomposeTyusu(TYUSU_BLOWHOLE);
  ShrinkTyusu();

  for (MhRegion* region : RegionsOfType(TYUSU_BLOWHOLE)) {
    std::vector<MhHalfEdge*> rim = st_SoleRim(*m_mesh, region);
    if (!rim.empty() && st_HasDoubtfulRim(*m_mesh, *region, rim) && !st_HasDeepSections(*m_mesh, region, rim)) {
      region->SetTyusuType(TYUSU_NOT_BLOWHOLE);
    }
  }
}
