// Hole filling after Liepa, "Filling Holes in Meshes" (2003): the triangulation of least weight, refined to the
// density of its surroundings and relaxed by swaps.

#include <algorithm>

#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

namespace {

/// The worst fold as -cos, then the sum of the squared double areas; smaller is better, in this order.
using Weight = std::pair<double, double>;

constexpr double kNoFold = -1.0;
/// Worse than any real fold. It keeps the patch off the edges that the mesh has already, wherever there is a choice.
constexpr double kRepeatedEdge = 2.0;

/// The place of the pair i < j in a packed upper triangular table over a loop of n vertices.
std::size_t st_PairIndex(std::size_t i, std::size_t j, std::size_t n) { return (n - 1) * i - i * (i + 1) / 2 + j - 1; }

double st_Fold(const Vec3& normal, const Vec3& neighbourNormal) {
  constexpr double kMinLengths = 1e-9f;
  const double lengths = Length(neighbourNormal) * Length(normal);
  return lengths < kMinLengths ? kNoFold : -Dot(neighbourNormal, normal) / lengths;
}

/// Makes the loop run the way its triangles do.
void st_OrientLoop(std::vector<MhVertex*>& loop, std::vector<MhTriangle*>& sides) {
  const std::array<MhVertex*, 3> corners = sides.front()->corners();
  const std::size_t at = std::ranges::find(corners, loop[0]) - corners.begin();
  if (at == corners.size() || corners[(at + 1) % 3] == loop[1]) return;
  std::ranges::reverse(loop);
  // The edge that closes the loop closes it in either direction.
  std::reverse(sides.begin(), sides.end() - 1);
}

/// The spacing for a vertex at the centroid of `triangle`, if there is room for one.
std::optional<double> st_SpacingAtCentroid(const MhTriangle* triangle, std::map<MhVertex*, double>& spacing) {
  constexpr double kDensityFactor = 1.41421356;
  const auto [a, b, c] = triangle->corners();
  const double mean = (spacing[a] + spacing[b] + spacing[c]) / 3.0;
  if (!(mean > 0.0)) return std::nullopt;

  const Vec3 centroid = CornerSum(triangle) / 3.0;
  for (MhVertex* corner : {a, b, c}) {
    const double room = kDensityFactor * Distance(centroid, corner->point());
    if (!(room >= mean && room >= spacing[corner])) return std::nullopt;
  }
  return mean;
}

void st_AddEdgesOf(const TriangleSet& triangles, EdgeSet& edges) {
  for (const MhTriangle* triangle : triangles) {
    for (MhEdge* edge : triangle->edges()) edges.insert(edge);
  }
}

}  // namespace

bool MhMultiTriangle::FillHole(const std::vector<MhEdge*>& edges, TriangleSet* created) {
  if (edges.size() < 3 || !std::ranges::all_of(edges, [&](const MhEdge* edge) { return IsFreeEdge(edge); }))
    return false;

  std::vector<const MhHalfEdge*> rim;
  for (const MhEdge* edge : edges) rim.push_back(edge->GetHalfEdge(0));
  if (rim[0]->GetEndVertex() != rim[1]->GetStartVertex()) std::ranges::reverse(rim);

  std::vector<MhVertex*> loop;
  std::vector<MhTriangle*> sides;
  const MhHalfEdge* previous = rim.back();
  for (const MhHalfEdge* side : rim) {
    if (side->GetStartVertex() != previous->GetEndVertex()) return false;
    loop.push_back(side->GetStartVertex());
    sides.push_back(side->GetTriangle());
    previous = side;
  }
  return FillHole(loop, sides, created);
}

bool MhMultiTriangle::FillHole(std::vector<MhVertex*>& loop, std::vector<MhTriangle*>& sides, TriangleSet* created) {
  if (loop.size() < 3) return false;
  if (!kLog.Assert(sides.size() == loop.size() && std::ranges::count(loop, nullptr) == 0 &&
                   std::ranges::count(sides, nullptr) == 0)) {
    return false;
  }
  st_OrientLoop(loop, sides);
  std::vector<unsigned long> split = TriangulateHole(loop, sides);

  // Measured before the patch adds edges of its own.
  std::map<MhVertex*, double> spacing;
  for (MhVertex* vertex : loop) spacing[vertex] = vertex->GetAverageEdgeLength();

  TriangleSet patch;
  AddTriangleRecursive(0, loop.size() - 1, loop, split, patch);
  while (RefinePatch(patch, spacing)) RelaxPatch(patch);

  if (created) *created = std::move(patch);
  return true;
}

std::pair<double, double> MhMultiTriangle::GetWeight(unsigned long i, unsigned long j, unsigned long k,
                                                     std::vector<MhVertex*>& loop, std::vector<MhTriangle*>& tris,
                                                     std::vector<unsigned long>& split) const {
  const std::size_t n = loop.size();
  kLog.Assert(i < j && j < k && k < n && tris.size() == n);

  const Vec3 middle = loop[j]->point();
  const Vec3 back = loop[i]->point() - middle;
  const Vec3 ahead = loop[k]->point() - middle;
  const Vec3 normal = Cross(back, ahead);
  const auto toApexOf = [&](std::size_t from, std::size_t to) {
    return loop[split[st_PairIndex(from, to, n)]]->point() - middle;
  };

  double fold = std::max(st_Fold(normal, j - i == 1 ? NormalOrZero(tris[i]) : Cross(toApexOf(i, j), back)),
                         st_Fold(normal, k - j == 1 ? NormalOrZero(tris[j]) : Cross(ahead, toApexOf(j, k))));
  if (i == 0 && k == n - 1) fold = std::max(fold, st_Fold(normal, NormalOrZero(tris[k])));
  return {fold, SquaredLength(back) * SquaredLength(ahead) - Dot(back, ahead) * Dot(back, ahead)};
}

/// For each pair i < k of the loop, the apex of the triangle on (i, k) in the best triangulation of the vertices
/// between.
std::vector<unsigned long> MhMultiTriangle::TriangulateHole(std::vector<MhVertex*>& loop,
                                                            std::vector<MhTriangle*>& sides) const {
  const std::size_t n = loop.size();
  std::vector<Weight> weights(n * (n - 1) / 2, {kNoFold, 0.0});
  std::vector<unsigned long> split(weights.size());

  for (std::size_t span = 2; span < n; ++span) {
    for (std::size_t i = 0, k = span; k < n; ++i, ++k) {
      const std::size_t pair = st_PairIndex(i, k, n);
      for (std::size_t apex = i + 1; apex < k; ++apex) {
        const Weight& left = weights[st_PairIndex(i, apex, n)];
        const Weight& right = weights[st_PairIndex(apex, k, n)];
        const Weight own = GetWeight(i, apex, k, loop, sides, split);
        const Weight total{std::max({left.first, right.first, own.first}), left.second + right.second + own.second};
        if (apex == i + 1 || total < weights[pair]) {
          weights[pair] = total;
          split[pair] = apex;
        }
      }
      if (loop[i] == loop[k] || loop[i]->IsJoinedTo(loop[k])) weights[pair].first = kRepeatedEdge;
    }
  }
  return split;
}

void MhMultiTriangle::AddTriangleRecursive(unsigned long i, unsigned long j, std::vector<MhVertex*>& loop,
                                           std::vector<unsigned long>& split, TriangleSet& added) {
  if (!kLog.Assert(i < j)) return;
  while (j - i >= 2) {
    const unsigned long apex = split[st_PairIndex(i, j, loop.size())];
    added.insert(AddTriangle({loop[i], loop[j], loop[apex]}));
    AddTriangleRecursive(i, apex, loop, split, added);
    i = apex;
  }
}

/// Splits the triangles that are large for their `spacing`, and says whether there were any.
bool MhMultiTriangle::RefinePatch(TriangleSet& patch, std::map<MhVertex*, double>& spacing) {
  const std::size_t sizeBefore = patch.size();
  // The triangles passed over stay fine enough, and those created sort last: one walk finds them all.
  for (auto next = patch.begin(); next != patch.end();) {
    MhTriangle* triangle = *next;
    const std::optional<double> centreSpacing = st_SpacingAtCentroid(triangle, spacing);
    if (!centreSpacing) {
      ++next;
      continue;
    }

    const std::array<MhEdge*, 3> sides = triangle->edges();
    const MhTriangle bookmark(triangle->GetId());
    patch.erase(next);
    MhVertex* centre = nullptr;
    Tripartition(triangle, &centre);
    spacing[centre] = *centreSpacing;
    g_CollectTrianglesOfEdges(centre->edges(), &patch);
    for (MhEdge* side : sides) SwapEdge(side, patch);
    next = patch.upper_bound(&bookmark);
  }
  return patch.size() != sizeBefore;
}

/// Swaps inner edges of the patch, always the oldest that gains, until none does.
void MhMultiTriangle::RelaxPatch(TriangleSet& patch) {
  EdgeSet pending;
  st_AddEdgesOf(patch, pending);
  std::vector<MhEdge*> removed, added;
  while (!pending.empty()) {
    MhEdge* edge = pending.extract(pending.begin()).value();
    if (!SwapEdge(edge, removed, added, patch, kAnyDeviation, nullptr, OnTie::kKeep)) continue;
    // Only an edge of a triangle at an end of the old diagonal can be judged differently now.
    st_AddEdgesOf(g_TrianglesAround(edge->GetStartVertex()), pending);
    st_AddEdgesOf(g_TrianglesAround(edge->GetEndVertex()), pending);
  }
}
