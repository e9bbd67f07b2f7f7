#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhPoissonSurface.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhRandom.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr int kDefaultDepth = 8;
constexpr int kShallowestDepth = 6;
constexpr int kDeepestDepth = 12;
constexpr double kDefaultSpacing = 1.0;
constexpr double kNoRatio = -1.0;
constexpr int kHighestLevel = 5;
/// A cloud larger than this is to be thinned to about this size.
constexpr double kPointsWorthKeeping = 500'000;
constexpr double kShortestExtent = 1e-12;
/// How many triangles or vertices are measured, at most.
constexpr int kSampleCount = 100;
/// The spacing is so many cells.
constexpr double kCellsPerSpacing = 4.0;

struct st_LevelFactors {
  double spacing;
  double ratio;
};
constexpr st_LevelFactors kLevelFactors[kHighestLevel + 1] = {{0.0, 0.0}, {1.0, 1.0}, {2.0, 0.8},
                                                              {3.0, 0.6}, {4.0, 0.4}, {5.0, 0.3}};

bool st_IsRatio(double value) { return value > 0 && value < 1; }

/// The largest side of the points' box; 0 when there is none.
double st_Extent(const std::vector<_fw_vec>& points) {
  Box3 box;
  for (const _fw_vec& point : points) box.Add(point);
  const Vec3 size = box.extent();
  const double extent = std::max({size.x, size.y, size.z});
  return extent > 0 ? extent : 0;
}

/// Distinct positions in [0, count - 1], ascending.
std::set<unsigned> st_DrawPositions(std::size_t count) {
  std::set<unsigned> positions;
  if (count == 0) return positions;
  const int wanted = static_cast<int>(std::min<std::size_t>(count, kSampleCount));
  g_GenerateUniqueRandomNumbers(wanted, 0, static_cast<unsigned>(count - 1), positions, nullptr);
  return positions;
}

/// The mean of the shortest sides of some triangles drawn at random; -1 when one of them is not sound.
double st_EstimateShortEdge(tbx::TbmTriangleSet* mesh) {
  if (!mesh) return -1;
  std::vector<int> triangles;
  for (const MhwTriangleP triangle : TrianglesOf(mesh)) triangles.push_back(triangle.index());
  const std::set<unsigned> drawn = st_DrawPositions(triangles.size());
  if (drawn.empty()) return -1;

  double sum = 0;
  for (const unsigned position : drawn) {
    const MhwTriangleP triangle(mesh, triangles[position]);
    if (!triangle.IsValid()) return -1;
    const auto [a, b, c] = triangle.points();
    sum += std::min({Length(b - a), Length(c - b), Length(a - c)});
  }
  return sum / static_cast<double>(drawn.size());
}

/// The vertices to sample: all, or those of the listed triangles that are alive, ascending.
std::vector<int> st_CandidateVertices(tbx::TbmTriangleSet* mesh, const std::vector<long>* triangles) {
  std::vector<int> vertices;
  if (!triangles) {
    for (const MhwVertexP vertex : VerticesOf(mesh)) vertices.push_back(vertex.index());
    return vertices;
  }
  std::set<int> corners;
  for (const long index : *triangles) {
    // An index beyond int would otherwise wrap onto some other triangle.
    if (!std::in_range<int>(index)) continue;
    const MhwTriangleP triangle(mesh, static_cast<int>(index));
    if (!triangle.IsValid()) continue;
    for (const MhwVertexP& corner : triangle.vertices()) {
      if (corner.IsValid()) corners.insert(corner.index());
    }
  }
  return {corners.begin(), corners.end()};
}

/// The area-weighted normal of the reference where its nearest point lies.
bool st_ReferenceNormal(const MhwNearestPointFinder& finder, tbx::TbmTriangleSet* reference, const double* tolerances,
                        const Vec3& point, Vec3& normal) {
  MhwPolygonPoint nearest;
  finder.FindNearestPoint(tolerances[0], point, nearest, nullptr);
  std::set<int> related;
  nearest.CollectRelatedTriangle(related);
  Vec3 sum{};
  for (const int index : related) {
    const MhwTriangleP triangle(reference, index);
    sum += triangle.normal() * triangle.area();
  }
  return hxVecUnt(tolerances[1], sum, normal) == 0;
}

}  // namespace

long g_PreparePoissonParamsFromPolygon(tbx::TbmTriangleSet* mesh, std::vector<_fw_vec> points, int requestedDepth,
                                       double requestedRatio, int level, int* depth, double* spacing, double* ratio) {
  if (!depth || !spacing || !ratio) return 1;
  *depth = kDefaultDepth;
  *spacing = kDefaultSpacing;
  *ratio = kNoRatio;
  if (level < 0 || level > kHighestLevel) return 2;

  const double pointCount = static_cast<double>(points.size());
  double keptShare = kNoRatio;
  if (st_IsRatio(requestedRatio)) {
    keptShare = requestedRatio;
  } else if (level > 0 && pointCount > kPointsWorthKeeping) {
    keptShare = kPointsWorthKeeping / pointCount;
  }

  const double extent = st_Extent(points);
  if (extent < kShortestExtent) return 5;

  if (requestedDepth >= kShallowestDepth && requestedDepth <= kDeepestDepth) {
    *depth = requestedDepth;
  } else {
    const double shortEdge = st_EstimateShortEdge(mesh);
    if (shortEdge < kShortestExtent) return 11;
    // The cell is then about twice the short edge; a thinner cloud can only carry a coarser one.
    double estimate = std::log2(extent / shortEdge) - 1;
    if (st_IsRatio(keptShare)) estimate += std::log(keptShare) / std::log(8.0);
    *depth = static_cast<int>(std::clamp<double>(estimate, kShallowestDepth, kDeepestDepth) + 0.5);
  }

  if (level > 0) {
    const double cell = extent / std::ldexp(1.0, *depth);
    const st_LevelFactors& factors = kLevelFactors[level];
    *spacing = cell * kCellsPerSpacing * factors.spacing;
    if (st_IsRatio(keptShare)) {
      *ratio = factors.ratio * keptShare;
    } else if (level > 1) {
      *ratio = factors.ratio;
    }
  }
  return 0;
}

long g_CheckNewPolygonShouldBeReversed(const double* tolerances, tbx::TbmTriangleSet* newMesh,
                                       const std::vector<long>* triangles, tbx::TbmTriangleSet* reference,
                                       bool* isReversed) {
  constexpr long kNotAlive = 11;
  constexpr long kNothingCompared = 21;
  if (isReversed) *isReversed = false;
  if (!tolerances || !newMesh || !reference || !isReversed) return kNotAlive;

  const std::vector<int> candidates = st_CandidateVertices(newMesh, triangles);
  const std::set<unsigned> drawn = st_DrawPositions(candidates.size());
  MhwNearestPointFinder finder;
  finder.SetTarget(reference);

  int compared = 0;
  int reversed = 0;
  for (const unsigned position : drawn) {
    const MhwVertexP vertex(newMesh, candidates[position]);
    if (!vertex.IsValid()) return kNotAlive;
    Vec3 normal{};
    if (!vertex.CalcNormal(normal.data(), false) || hxVecUnt(tolerances[1], normal, normal) != 0) continue;
    Vec3 referenceNormal{};
    if (!st_ReferenceNormal(finder, reference, tolerances, vertex.point(), referenceNormal)) continue;
    ++compared;
    if (Dot(normal, referenceNormal) < 0) ++reversed;
  }
  if (compared == 0) return kNothingCompared;
  *isReversed = reversed > compared / 2;
  return 0;
}

}  // namespace mhns
