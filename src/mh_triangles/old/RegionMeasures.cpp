// The volume of a region and the spread of its normals.

#include <algorithm>
#include <cmath>

#include "mh_triangles/old/MhMultiRegion.h"
#include "mh_triangles/old/MhTrianglesSeparater.h"
#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

namespace {

constexpr double kFullTurn = 2.0 * std::numbers::pi;

// ---- Volume

double st_ConeVolume(const TriangleSet& triangles, const Vec3& apex) {
  double volume = 0.0;
  for (const MhTriangle* triangle : triangles) volume += g_CalcTetraVolume(triangle, apex.data());
  return volume;
}

Vec3 st_Centroid(const std::vector<MhEdge*>& chain) {
  Vec3 sum{};
  for (const MhEdge* edge : chain) sum += edge->GetStartVertex()->point();
  return sum / chain.size();
}

/// All triangles of the mesh that are connected to those of `members` on the chain.
TriangleSet st_ConnectedTo(const std::vector<MhEdge*>& chain, const TriangleSet& members) {
  TriangleSet reached;
  for (const MhEdge* edge : chain) {
    for (MhTriangle* triangle : edge->triangles()) {
      if (members.contains(triangle) && !reached.contains(triangle)) {
        reached.merge(Flood(triangle, kNoLimit, &MhTriangle::neighbours));
      }
    }
  }
  return reached;
}

double st_BoxVolume(const TriangleSet& triangles) {
  Box3 box;
  for (const MhTriangle* triangle : triangles) {
    for (const Vec3& point : triangle->points()) box.Add(point);
  }
  return box.extent().x * box.extent().y * box.extent().z;
}

/// Caps face into the void. The triangles behind them are those that hang on a cap, directly or through each other,
/// and have no corner in front of the cap that is nearest to them.
TriangleSet st_BehindCaps(const std::vector<MhTriangle*>& caps) {
  std::vector<Vec3> centroids;
  for (const MhTriangle* cap : caps) centroids.push_back(CornerSum(cap) / 3.0);

  const auto isBehind = [&](const MhTriangle* triangle) {
    const Vec3 centroid = CornerSum(triangle) / 3.0;
    const auto nearest =
        std::ranges::min_element(centroids, {}, [&](const Vec3& c) { return SquaredDistance(c, centroid); });
    const Vec3 normal = AreaVector(caps[nearest - centroids.begin()]);
    return std::ranges::none_of(triangle->points(), [&](const Vec3& p) { return Dot(p - *nearest, normal) > 0.0; });
  };

  TriangleSet behind;
  TriangleSet seen(caps.begin(), caps.end());
  std::vector<MhTriangle*> pending = caps;
  while (!pending.empty()) {
    const MhTriangle* triangle = pending.back();
    pending.pop_back();
    for (MhTriangle* neighbour : triangle->neighbours()) {
      if (!neighbour || !seen.insert(neighbour).second || !isBehind(neighbour)) continue;
      behind.insert(neighbour);
      pending.push_back(neighbour);
    }
  }
  return behind;
}

// ---- Spread

/// The directions of the vectors as seen along the unit `axis`; those that show none are left out.
std::vector<Vec3> st_DirectionsAbout(const Vec3& axis, const std::vector<Vec3>& vectors) {
  std::vector<Vec3> directions;
  for (const Vec3& vector : vectors) {
    Vec3 direction = Cross(Cross(axis, vector), axis);
    if (Normalize(direction, kZeroLength)) directions.push_back(direction);
  }
  return directions;
}

/// The unit mean of `vectors`, or else the first of `fallbacks` that has a direction.
std::optional<Vec3> st_MeanDirection(const std::vector<Vec3>& vectors, std::initializer_list<Vec3> fallbacks) {
  Vec3 mean{};
  for (const Vec3& vector : vectors) mean += vector;
  if (!vectors.empty()) mean /= vectors.size();
  if (Normalize(mean, kZeroLength)) return mean;
  for (Vec3 fallback : fallbacks) {
    if (Normalize(fallback, kZeroLength)) return fallback;
  }
  return std::nullopt;
}

/// The smallest arc about `axis` that holds all the normals. The three directions are square to each other.
double st_AngularExtent(const std::vector<Vec3>& normals, const Vec3& axis, const Vec3& from, const Vec3& towards) {
  std::vector<double> angles;
  for (const Vec3& direction : st_DirectionsAbout(axis, normals)) {
    angles.push_back(std::atan2(Dot(direction, towards), Dot(direction, from)));
  }
  std::ranges::sort(angles);
  if (angles.empty() || angles.back() - angles.front() < kZeroLength) return 0.0;

  double widestGap = angles.front() + kFullTurn - angles.back();
  for (std::size_t i = 1; i < angles.size(); ++i) widestGap = std::max(widestGap, angles[i] - angles[i - 1]);
  return kFullTurn - widestGap;
}

}  // namespace

double MhRegion::GetPseudoVolume(bool firstLoopOnly) const {
  EdgeSet border = GetAllEdge();
  TriangleSet unclaimed = m_triangles;
  Vec3 apex{};
  double volume = 0.0;
  std::vector<MhEdge*> chain;
  while (!border.empty()) {
    g_ExtractEdgeChain(border, chain);
    apex = st_Centroid(chain);
    if (firstLoopOnly) break;

    const TriangleSet claimed = st_ConnectedTo(chain, unclaimed);
    volume += st_ConeVolume(claimed, apex);
    for (MhTriangle* triangle : claimed) unclaimed.erase(triangle);
  }
  return volume + st_ConeVolume(unclaimed, apex);
}

double MhRegion::GetVolume(MhMultiRegion* regions) {
  while (!GetAllEdge().empty()) {
    try {
      if (const std::optional<double> volume = MeasureCapped(regions)) return *volume;
    } catch (const MhException&) {
      return st_BoxVolume(m_triangles);
    }
  }
  return std::abs(GetPseudoVolume(true));
}

std::optional<double> MhRegion::MeasureCapped(MhMultiRegion* regions) {
  constexpr std::size_t kMinTrianglesToSplitOff = 10;

  MhMultiTriangle copy;
  SourceMap sources;
  AddRegionMultiTriangle(copy, sources);
  MhTrianglesSeparater separater(&copy, {copy.t_begin(), copy.t_end()});
  separater.FillVoidBoundaries(/*fallbackToFan=*/true);

  std::vector<MhTriangle*> caps;
  separater.GetCapTrianglesOfVoid(caps);
  const TriangleSet behind = regions ? st_BehindCaps(caps) : TriangleSet();
  // The wall of a void faces inwards.
  if (behind.size() < kMinTrianglesToSplitOff) return -copy.GetPseudoVolume();

  MhRegion* product = regions->CreateRegion(TYUSU_NOT_BLOWHOLE);
  for (MhTriangle* triangle : behind) {
    regions->MoveTriangle(sources.at(triangle), product);
    erase(sources.at(triangle));  // In case the set does not know it as ours.
  }
  return std::nullopt;
}

double MhRegion::GetNormalSpread() const {
  constexpr double kNoFrame = -1.0;
  if (empty()) return 0.0;

  std::vector<Vec3> normals;
  for (const MhVertex* vertex : CornersOf(m_triangles)) normals.push_back(NormalOrZero(vertex));
  for (const MhTriangle* triangle : m_triangles) normals.push_back(NormalOrZero(triangle));

  const Vec3 mean = st_MeanDirection(normals, {}).value_or(Vec3{0, 0, 1});
  const std::optional<Vec3> first =
      st_MeanDirection(st_DirectionsAbout(mean, normals), {{mean.z, 0, -mean.x}, {0, mean.z, -mean.y}});
  if (!first) return kNoFrame;
  Vec3 second = Cross(mean, *first);
  if (!Normalize(second, kZeroLength)) return kNoFrame;

  return st_AngularExtent(normals, *first, mean, second) * st_AngularExtent(normals, second, mean, *first) /
         (kFullTurn * kFullTurn);
}
