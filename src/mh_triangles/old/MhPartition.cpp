// Region growing around proxy normals, in the manner of variational shape approximation.

#include "mh_triangles/old/MhPartition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <queue>

#include "mh_triangles/old/MhPartitionGrowingLogic.h"
#include "mh_triangles/old/Support.h"
#include "mh_util/MhText.h"

using namespace mhns::legacy;

namespace {

/// The proxy error that `chord` stands for, or the angle in the environment variable if that is set.
double st_ErrorThreshold(double chord, const char* variable) {
  if (const char* setting = std::getenv(variable)) {
    std::string_view text = setting;
    std::string_view word = mhns::NextWord(text);
    // Whatever follows the number is ignored, and no number at all reads as 0.
    double degrees = 0.0;
    while (!word.empty() && !mhns::ParseNumber(word, degrees)) word.remove_suffix(1);
    chord = 2.0 * std::sin(degrees * kDegree * 0.5);
  }
  return chord * chord * chord * chord;
}

/// Lets a region absorb a smaller one of like normal. The fewer triangles that has, the more alike they must be.
struct st_CanGroupRegion {
  double threshold;

  bool operator()(const MhRegionEdge& pair) const {
    constexpr double kFullSize = 10.0;
    if (std::pair(pair.first->size(), pair.firstId) < std::pair(pair.second->size(), pair.secondId)) return false;
    const double size = pair.second->size();
    const double bar = size > kFullSize ? threshold : 1.0 - (1.0 - threshold) * (size - 1.0) / (kFullSize - 1.0);
    // Rounding must not lift equal normals over the bar of a single triangle, which is 1.
    return std::min(pair.similarity, 1.0) > bar;
  }
};

MhRegion* st_SeedRegion(MhMultiRegion& regions, MhTriangle* seed) {
  MhRegion* region = regions.CreateRegion();
  regions.InsertRegionTriangleSeed(region, seed);
  region->CalcProxy();
  return region;
}

}  // namespace

bool MhPartition::CalcRegion(unsigned long iterations, double chord) {
  m_initialThreshold = st_ErrorThreshold(chord, "CRV_MH_INITIAL_NORMAL_ANGLE");
  m_distortionThreshold = st_ErrorThreshold(chord, "CRV_MH_DISTORTION_NORMAL_ANGLE");

  for (PrepareIteration(iterations); !IsSufficientPartition(); ++m_iterationsDone) {
    if (m_iterationsDone == 0) {
      InitializeSeed();
    } else {
      DeleteSmallSmoothRegion();
      AddNewRegionToDistorted();
      for (MhRegion* region : m_regions) m_regions.ShrinkToSeed(region);
    }
    GrowRegion();
    for (MhRegion* region : m_regions) {
      region->CalcProxy();
      region->ResetSeedFromProxy();
    }
  }
  return true;
}

bool MhPartition::GroupRegion() {
  constexpr double kMinSimilarity = 0.95;
  std::priority_queue<MhRegionEdge> mostAlikeFirst;
  m_regions.MergeIf(st_CanGroupRegion{kMinSimilarity}, mostAlikeFirst);
  m_regions.JudgeTyusuType();
  return true;
}

bool MhPartition::PrepareIteration(unsigned long n) {
  m_iterationsRequested = static_cast<std::uint32_t>(n);
  m_iterationsDone = 0;
  return true;
}

/// As signed numbers, so that a negative count from the host asks for nothing.
bool MhPartition::IsSufficientPartition() const {
  return static_cast<std::int32_t>(m_iterationsRequested) <= static_cast<std::int32_t>(m_iterationsDone);
}

/// Each seed keeps further seeds off the patch of like normals around it, but holds only itself.
void MhPartition::InitializeSeed() {
  m_regions.Clear();
  MhPartitionAssignmentTable<MhTriangle*> table(m_mesh->t_begin(), m_mesh->t_end(), m_mesh->GetMinUnusedTriangleId());
  while (!table.FullAssigned()) {
    MhTriangle* seed = table.GetNextUnassigned();
    const MhRegion* region = st_SeedRegion(m_regions, seed);
    table.Assign(seed);

    std::vector<MhTriangle*> patch{seed};
    for (std::size_t i = 0; i < patch.size(); ++i) {
      for (MhTriangle* neighbour : patch[i]->neighbours()) {
        if (!neighbour || table.IsAssigned(neighbour)) continue;
        if (region->GetErrorFromProxy(neighbour) > m_initialThreshold) continue;
        table.Assign(neighbour);
        patch.push_back(neighbour);
      }
    }
  }
}

void MhPartition::GrowRegion() {
  constexpr double kBeforeAnyError = -1.0;
  MhPartitionGrowingLogic<MhTriangle*, MhRegion*> growth(m_mesh->t_begin(), m_mesh->t_end(),
                                                         m_mesh->GetMinUnusedTriangleId());
  for (MhRegion* region : m_regions) growth.Push(region->GetTriangleSeed(), region, kBeforeAnyError);

  MhTriangle* triangle = nullptr;
  MhRegion* region = nullptr;
  while (growth.PopLeastUnassigned(&triangle, &region)) {
    m_regions.InsertRegionTriangle(region, triangle);
    for (MhTriangle* neighbour : triangle->neighbours()) {
      if (neighbour) growth.Push(neighbour, region, region->GetErrorFromProxy(neighbour));
    }
  }
}

/// Gives up tiny regions that only repeat a neighbour.
void MhPartition::DeleteSmallSmoothRegion() {
  constexpr std::size_t kMinTriangles = 5;
  constexpr double kSameNormal = 0.98;

  MhIdSet<MhRegion> redundant;
  for (MhRegion* region : m_regions) {
    if (region->size() >= kMinTriangles) continue;
    const auto canTakeOver = [&](MhRegion* neighbour) {
      return neighbour->size() >= region->size() && !redundant.contains(neighbour) &&
             MhRegionEdge(region, neighbour).similarity > kSameNormal;
    };
    if (std::ranges::any_of(m_regions.GetAdjacencyWithoutCache(region), canTakeOver)) redundant.insert(region);
  }
  for (MhRegion* region : redundant) m_regions.erase(region);
}

/// Seeds a new region at the worst triangle of each region that fits badly.
void MhPartition::AddNewRegionToDistorted() {
  for (const MhRegion* region : m_regions) {
    if (region->size() < 2) continue;
    MhTriangle* worst = region->GetFarthestFromProxy();
    if (worst != region->GetTriangleSeed() && region->GetErrorFromProxy(worst) > m_distortionThreshold) {
      m_regions.EraseRegionTriangle(worst);
      st_SeedRegion(m_regions, worst);
    }
  }
}
