// Which copies of a cut edge fit together.

#include <algorithm>
#include <optional>

#include "mh_polygon/quality/Records.h"
#include "mh_polygon/quality/Restitching.h"
#include "mh_util/MhReport.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

/// Whether the copy's triangle runs from the first vertex of the key to the second.
std::optional<bool> st_RunsForwards(const CutShell& shell, const CutKey& key, const MhwEdgeP& copy) {
  const auto [from, to] = EndsByKey(shell, key, copy);
  if (!kLog.Assert(copy.IsFree() && shell.KeyOf(from, to) == key)) return std::nullopt;
  return RunsFromTo(copy.triangles().front(), from, to);
}

bool st_SortAgainst(const CutShell& shell, const CutKey& key, const MhwEdgeP& reference,
                    const std::set<MhwEdgeP>& copies, Directions& directions) {
  const std::optional<bool> referenceRun = st_RunsForwards(shell, key, reference);
  for (const MhwEdgeP& copy : copies) {
    const std::optional<bool> run = st_RunsForwards(shell, key, copy);
    if (!referenceRun || !run) return false;
    (*run == *referenceRun ? directions.alike : directions.opposite).push_back(copy);
  }
  return true;
}

/// The vertex with all its neighbours, sorted.
std::vector<MhwVertexP> st_ClosedRing(const MhwVertexP& vertex) {
  std::vector<MhwVertexP> ring = vertex.neighbours().ToVector();
  ring.push_back(vertex);
  std::ranges::sort(ring);
  return ring;
}

bool st_MakesDuplicates(const Merge& merge, const std::vector<Merge>& merges) {
  const auto cornersAfterwards = [&](const MhwTriangleP& triangle) {
    std::array<MhwVertexP, 3> corners = triangle.vertices();
    for (const Merge& each : merges) std::ranges::replace(corners, each.from, each.into);
    std::ranges::sort(corners);
    return corners;
  };
  std::set<std::array<MhwVertexP, 3>> seen;
  for (const MhwTriangleP triangle : merge.from.triangles()) seen.insert(cornersAfterwards(triangle));
  return std::ranges::any_of(merge.into.triangles(), [&](const MhwTriangleP& triangle) {
    return !seen.insert(cornersAfterwards(triangle)).second;
  });
}

/// The triangles that might cover the given one.
std::set<MhwTriangleP> st_ParallelTrianglesNear(const MhwTriangleP& triangle, const Vec3& normal,
                                                const MhwMultiTriangle& mesh, float radius, double minCosine) {
  std::set<MhwTriangleP> parallel;
  std::vector<MhwTriangleP> found;
  for (const Vec3& corner : triangle.points()) {
    float point[3];
    corner.CopyTo(point);
    if (!kLog.Assert(mesh.GetNeighborTriangle(point, radius, found))) return {};
    for (const MhwTriangleP& other : found) {
      if (Vec3 its{}; other.GetNormal(its.data(), false) && Dot(its, normal) >= minCosine) parallel.insert(other);
    }
  }
  for (const MhwEdgeP& side : triangle.edges()) {
    for (const MhwTriangleP onSide : side.triangles()) parallel.erase(onSide);
  }
  return parallel;
}

/// A lattice over the triangle, drawn in a little from its sides, and fine enough to tell a share of `uncovered`.
std::vector<Vec3> st_SamplePoints(const MhwTriangleP& triangle, double uncovered) {
  const double spacing = std::clamp(uncovered, 0.01, 0.1) / 2;
  const int steps = static_cast<int>(1 / spacing);
  const auto weight = [&](int step, int last, double inset) {
    return (step == 0 ? inset : step == last ? step - inset : step) * spacing;
  };
  const auto [p0, p1, p2] = triangle.points();
  std::vector<Vec3> samples;
  for (int i = 0; i <= steps; ++i) {
    for (int j = 0; j <= steps - i; ++j) {
      const double alpha = weight(i, steps, 0.1), beta = weight(j, steps - i, 0.05);
      samples.push_back(alpha * p0 + beta * p1 + (1 - alpha - beta) * p2);
    }
  }
  return samples;
}

}  // namespace

std::array<MhwVertexP, 2> EndsByKey(const CutShell& shell, const CutKey& key, const MhwEdgeP& copy) {
  std::array<MhwVertexP, 2> ends = copy.vertices();
  if (shell.ParentOf(ends[0]) != key.first) std::swap(ends[0], ends[1]);
  return ends;
}

bool st_SplitEdgesByOrientation(const CutShell& shell, const CutKey& key, const std::set<MhwEdgeP>& copies,
                                Directions& directions) {
  return !copies.empty() && st_SortAgainst(shell, key, *copies.begin(), copies, directions);
}

bool st_ClassifyEdgesAtSharedVertex(const CutShell& shell, const CutKey& key, const std::set<MhwEdgeP>& first,
                                    const std::set<MhwEdgeP>& second, Directions& ofFirst, Directions& ofSecond) {
  return st_SplitEdgesByOrientation(shell, key, first, ofFirst) &&
         st_SortAgainst(shell, key, *first.begin(), second, ofSecond);
}

MhwEdgeP st_SelectStitchPartnerEdge(const MhwEdgeP& edge, const std::set<MhwEdgeP>& candidates) {
  if (candidates.size() < 2) return candidates.empty() ? MhwEdgeP() : *candidates.begin();
  Vec3 normal{};
  if (!kLog.Assert(edge.IsFree()) || !edge.triangles().front().GetNormal(normal.data(), false)) return {};

  MhwEdgeP best;
  std::pair<bool, double> bestRank{false, -DBL_MAX};
  for (const MhwEdgeP& candidate : candidates) {
    if (!kLog.Assert(candidate.IsFree())) return {};
    const MhwTriangleP triangle = candidate.triangles().front();
    Vec3 its{};
    if (!triangle.GetNormal(its.data(), false)) continue;
    const bool isBehind = Dot(normal, triangle.GetOppositeVertex(candidate).point() - edge.points()[0]) < 0;
    const std::pair rank{isBehind, isBehind ? -Dot(normal, its) : Dot(normal, its)};
    if (rank > bestRank) std::tie(best, bestRank) = std::pair(candidate, rank);
  }
  return best;
}

MhwEdgeP st_SelectStitchPartnerEdgeOrFirst(const MhwEdgeP& edge, const std::set<MhwEdgeP>& candidates) {
  const MhwEdgeP partner = st_SelectStitchPartnerEdge(edge, candidates);
  return partner || candidates.empty() ? partner : *candidates.begin();
}

bool st_CanMergeVertexPairs(const std::vector<Merge>& merges, bool refuseDuplicates) {
  std::set<MhwVertexP> common;
  for (const auto& [from, into] : merges) {
    if (!kLog.Assert(from && into)) return false;
    std::ranges::set_intersection(st_ClosedRing(from), st_ClosedRing(into), std::inserter(common, common.end()));
  }
  // The two edges to a common neighbour become one, which has room for one triangle of each.
  const auto hasInnerEdgeToCommon = [&](const MhwVertexP& vertex) {
    return std::ranges::any_of(vertex.edges(), [&](const MhwEdgeP& edge) {
      return !edge.IsFree() && common.contains(edge.GetAnotherVertex(vertex));
    });
  };
  return std::ranges::none_of(merges, [&](const Merge& merge) {
    return hasInnerEdgeToCommon(merge.from) || hasInnerEdgeToCommon(merge.into) ||
           (refuseDuplicates && st_MakesDuplicates(merge, merges));
  });
}

bool st_IsTriangleOverlapped(const MhwTriangleP& triangle, const MhwMultiTriangle& mesh, double ratio, float radius,
                             double minCosine) {
  if (ratio < 0 || ratio > 1) return false;
  Vec3 normal{};
  if (!triangle.GetNormal(normal.data(), false)) return true;
  const std::set<MhwTriangleP> parallel = st_ParallelTrianglesNear(triangle, normal, mesh, radius, minCosine);
  if (parallel.empty()) return false;

  const auto isCovered = [&](const Vec3& sample) {
    double line[6], crossing[3];
    normal.CopyTo(line);
    Cross(sample, normal).CopyTo(line + 3);
    return std::ranges::any_of(parallel, [&](const MhwTriangleP& other) {
      const auto meeting = other.IsPenetrated(line, crossing);
      return meeting == MhwTriangleP::PENETRATE_ON_EDGE || meeting == MhwTriangleP::PENETRATE_THROUGH;
    });
  };
  const std::vector<Vec3> samples = st_SamplePoints(triangle, 1 - ratio);
  return static_cast<double>(std::ranges::count_if(samples, isCovered)) >= static_cast<double>(samples.size()) * ratio;
}

}  // namespace mhns::quality
