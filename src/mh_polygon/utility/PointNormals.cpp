#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhPoissonSurface.h"
#include "mh_util/MhNearPointFinder.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhUnionFind.h"
#include "vector/vm.h"

namespace mhns {
namespace {

constexpr long kFitFailed = 11;
constexpr long kCancelled = -1;
constexpr double kPlaneTolerance = 1e-12;
constexpr long kFewestPlanePoints = 3;

/// Two neighbouring points, and how far their fitted normals are from parallel. Twelve bytes, since a large cloud has
/// some hundred million.
struct st_NormalPair {
  int first;   ///< The smaller index.
  int second;  ///< The larger.
  float weight;
};

static_assert(sizeof(st_NormalPair) == 12);

float st_Cosine(const float* normals, int a, int b) {
  const float* u = normals + 3 * static_cast<std::size_t>(a);
  const float* v = normals + 3 * static_cast<std::size_t>(b);
  return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

/// The k + 1 nearest points of each point, nearest first; the point itself is normally the first.
class st_NeighbourTable {
 public:
  st_NeighbourTable(std::size_t pointCount, int perPoint)
      : m_perPoint(static_cast<std::size_t>(perPoint)), m_entries(pointCount * m_perPoint) {}

  std::size_t perPoint() const { return m_perPoint; }
  int* row(std::size_t point) { return m_entries.data() + point * m_perPoint; }
  const int* row(std::size_t point) const { return m_entries.data() + point * m_perPoint; }
  bool RowHolds(std::size_t point, int other) const {
    const int* begin = row(point);
    return std::find(begin, begin + m_perPoint, other) != begin + m_perPoint;
  }

 private:
  std::size_t m_perPoint;
  std::vector<int> m_entries;
};

Vec3 st_Point(const float* xyz, std::size_t index) { return Vec3::From(xyz + 3 * index); }

/// Fits a plane to the neighbours of one point, dropping the farthest while the fit fails.
bool st_FitNormal(const MhNearPointFinder& finder, const float* xyz, std::size_t point, int* row, std::size_t perPoint,
                  float* normal) {
  std::vector<std::size_t> found(perPoint);
  if (!finder.FindNearVertices(xyz + 3 * point, static_cast<long>(perPoint), found.data(), nullptr)) return false;
  std::vector<Vec3> neighbours(perPoint);
  for (std::size_t i = 0; i < perPoint; ++i) {
    row[i] = static_cast<int>(found[i]);
    neighbours[i] = st_Point(xyz, found[i]);
  }

  for (long count = static_cast<long>(perPoint); count >= kFewestPlanePoints; --count) {
    Vec3 origin{}, uAxis{}, vAxis{}, planeNormal{};
    if (vmInfinitePlaneFromPoints(kPlaneTolerance, count, neighbours.data(), origin, uAxis, vAxis, planeNormal) == 0) {
      for (int k = 0; k < 3; ++k) normal[k] = static_cast<float>(planeNormal[k]);
      return true;
    }
  }
  return false;
}

/// One pair for each two points of which one is among the neighbours of the other.
std::vector<st_NormalPair> st_CollectNeighbourPairs(const st_NeighbourTable& table, std::size_t pointCount,
                                                    const float* normals) {
  std::vector<st_NormalPair> pairs;
  pairs.reserve(pointCount * (table.perPoint() - 1));
  for (std::size_t i = 0; i < pointCount; ++i) {
    const int point = static_cast<int>(i);
    for (const int other : std::span(table.row(i), table.perPoint())) {
      if (other == point || (other < point && table.RowHolds(static_cast<std::size_t>(other), point))) continue;
      pairs.push_back(
          {std::min(point, other), std::max(point, other), 1.0f - std::abs(st_Cosine(normals, point, other))});
    }
  }
  return pairs;
}

/// The edges of a spanning forest, as lists of neighbours with the flip between them.
struct st_Forest {
  std::vector<std::size_t> begin;  ///< Point i's entries are [begin[i], begin[i + 1]).
  std::vector<int> neighbour;
  std::vector<char> isFlipped;  ///< The normals at the two ends point to opposite sides.
};

/// Joins the points along the pairs whose normals agree best, and gives each point the root of its tree.
st_Forest st_SpanningForest(std::vector<st_NormalPair>& pairs, std::size_t pointCount, const float* normals,
                            std::vector<int>& roots) {
  // Ties are common (on a plane every weight is 0), so the order among them is fixed by the indices.
  std::sort(pairs.begin(), pairs.end(), [](const st_NormalPair& a, const st_NormalPair& b) {
    if (a.weight != b.weight) return a.weight < b.weight;
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });

  MhArrayUnionFind sets(pointCount);
  std::vector<const st_NormalPair*> kept;
  for (const st_NormalPair& pair : pairs) {
    if (sets.Unite(pair.first, pair.second)) kept.push_back(&pair);
  }

  st_Forest forest;
  forest.begin.assign(pointCount + 1, 0);
  for (const st_NormalPair* pair : kept) {
    ++forest.begin[static_cast<std::size_t>(pair->first) + 1];
    ++forest.begin[static_cast<std::size_t>(pair->second) + 1];
  }
  for (std::size_t i = 0; i < pointCount; ++i) forest.begin[i + 1] += forest.begin[i];
  forest.neighbour.resize(forest.begin.back());
  forest.isFlipped.resize(forest.begin.back());
  std::vector<std::size_t> next(forest.begin.begin(), forest.begin.end() - 1);
  for (const st_NormalPair* pair : kept) {
    for (const auto& [from, to] : {std::pair(pair->first, pair->second), std::pair(pair->second, pair->first)}) {
      const std::size_t slot = next[static_cast<std::size_t>(from)]++;
      forest.neighbour[slot] = to;
      forest.isFlipped[slot] = st_Cosine(normals, pair->first, pair->second) < 0;
    }
  }

  roots.resize(pointCount);
  for (std::size_t i = 0; i < pointCount; ++i) roots[i] = sets.Find(static_cast<int>(i));
  return forest;
}

/// Orients each tree from its highest point, whose normal is turned upwards, and turns the others to agree.
void st_OrientTrees(const st_Forest& forest, const std::vector<int>& roots, const float* xyz, float* normals) {
  const std::size_t pointCount = roots.size();
  constexpr int kNoSeed = -1;
  std::vector<int> seedOfRoot(pointCount, kNoSeed);
  for (std::size_t i = 0; i < pointCount; ++i) {
    int& seed = seedOfRoot[static_cast<std::size_t>(roots[i])];
    if (seed == kNoSeed || double(xyz[3 * i + 2]) > double(xyz[3 * static_cast<std::size_t>(seed) + 2])) {
      seed = static_cast<int>(i);
    }
  }

  std::vector<int> signs(pointCount, 0);
  std::vector<int> queue;
  queue.reserve(pointCount);
  for (const int seed : seedOfRoot) {
    if (seed == kNoSeed) continue;
    const std::size_t first = queue.size();
    signs[static_cast<std::size_t>(seed)] = normals[3 * static_cast<std::size_t>(seed) + 2] < 0 ? -1 : 1;
    queue.push_back(seed);
    for (std::size_t head = first; head < queue.size(); ++head) {
      const auto point = static_cast<std::size_t>(queue[head]);
      for (std::size_t entry = forest.begin[point]; entry < forest.begin[point + 1]; ++entry) {
        const auto other = static_cast<std::size_t>(forest.neighbour[entry]);
        if (signs[other] != 0) continue;
        signs[other] = forest.isFlipped[entry] ? -signs[point] : signs[point];
        queue.push_back(static_cast<int>(other));
      }
    }
  }

  for (std::size_t i = 0; i < pointCount; ++i) {
    if (signs[i] >= 0) continue;
    for (int k = 0; k < 3; ++k) normals[3 * i + k] = -normals[3 * i + k];
  }
}

}  // namespace

long g_CalculateNormalForPoints(long pointCount, const float* xyz, int neighbourCount, float* normals,
                                const Progress* progress) {
  if (pointCount < 0 || neighbourCount < 0) return kFitFailed;
  if (pointCount == 0) return 0;
  if (!xyz || !normals) return kFitFailed;
  // Points are numbered by int in the neighbour table and the forest.
  if (pointCount > std::numeric_limits<int>::max()) return kFitFailed;
  // Every search would fail. Counted in long, since the point itself is added to an int.
  if (pointCount <= neighbourCount) return kFitFailed;
  const auto count = static_cast<std::size_t>(pointCount);
  const int perPoint = neighbourCount + 1;

  const MhNearPointFinder finder(count, xyz);
  st_NeighbourTable table(count, perPoint);
  // The fitting of a scan of 160,000 points took 0.6 s on a loaded machine, and each stage after it some tenths.
  const auto stopped = [progress] { return progress && !progress->Continue(); };
  constexpr std::size_t kPointsPerPoll = 8192;
  std::atomic<long> failures = 0;
  for (std::size_t first = 0; first < count; first += kPointsPerPoll) {
    if (first > 0 && stopped()) return kCancelled;
    tbx::ParallelFor(std::min(kPointsPerPoll, count - first), [&](std::size_t i) {
      const std::size_t point = first + i;
      if (!st_FitNormal(finder, xyz, point, table.row(point), table.perPoint(), normals + 3 * point)) ++failures;
    });
  }
  if (failures > 0) return kFitFailed;
  if (stopped()) return kCancelled;

  std::vector<st_NormalPair> pairs = st_CollectNeighbourPairs(table, count, normals);
  if (stopped()) return kCancelled;
  std::vector<int> roots;
  const st_Forest forest = st_SpanningForest(pairs, count, normals, roots);
  if (stopped()) return kCancelled;
  st_OrientTrees(forest, roots, xyz, normals);
  return 0;
}

}  // namespace mhns
