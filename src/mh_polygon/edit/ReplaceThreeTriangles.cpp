#include <algorithm>
#include <optional>
#include <set>

#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/edit/TrackedSets.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// Three triangles that close round a vertex. The last one lies on the edge under examination, which faces both the
/// apex and, once the fan is replaced, the far corner.
struct ThreeFan {
  std::array<MhwTriangleP, 3> triangles;
  MhwVertexP apex;
  MhwVertexP farCorner;
};

/// The corner that a side of a triangle faces.
int st_CornerFacing(const tbx::TbmTriangleSet& set, tbx::TbmTrianglePlace side) {
  return set.Corners(side.triangle)[(side.k + 2) % 3];
}

/// Looks beyond the other two sides of a triangle for neighbours that share their third corner.
std::optional<ThreeFan> st_FindThreeFan(const MhwMultiTriangle& mesh, tbx::TbmTrianglePlace base) {
  const tbx::TbmTriangleSet& set = *mesh.container();
  const std::array<int, 3> corners = set.Corners(base.triangle);
  const std::array<int, 3> sides = set.SideEdges(base.triangle);
  for (const tbx::TbmTrianglePlace second : set.SidesOfEdge(sides[base.k == 2 ? 1 : 2])) {
    const int farCorner = st_CornerFacing(set, second);
    if (std::ranges::find(corners, farCorner) != corners.end()) continue;
    for (const tbx::TbmTrianglePlace first : set.SidesOfEdge(sides[base.k == 0 ? 1 : 0])) {
      if (st_CornerFacing(set, first) != farCorner) continue;
      return ThreeFan{{mesh.triangle(second.triangle), mesh.triangle(first.triangle), mesh.triangle(base.triangle)},
                      mesh.vertex(st_CornerFacing(set, base)),
                      mesh.vertex(farCorner)};
    }
  }
  return std::nullopt;
}

/// What the scan over the triangles of an edge has found: a fan to replace, a refusal, or neither.
struct Finding {
  std::optional<ThreeFan> fan;
  bool refused = false;
};

/// The corner that faces the edge and the other two sides: whether a triangle of the edge closes a fan depends on these
/// alone.
std::array<int, 3> st_FanKey(const tbx::TbmTriangleSet& set, tbx::TbmTrianglePlace base) {
  const std::array<int, 3> sides = set.SideEdges(base.triangle);
  return {st_CornerFacing(set, base), sides[base.k == 2 ? 1 : 2], sides[base.k == 0 ? 1 : 0]};
}

Finding st_ScanEdge(const MhwMultiTriangle& mesh, const MhwEdgeP& edge, const std::set<MhwVertexP>* keep,
                    const mhns::TriangleLabels* labels) {
  const auto isKept = [keep](const MhwVertexP& vertex) { return keep && keep->contains(vertex); };
  const tbx::TbmTriangleSet& set = *mesh.container();
  // Copies of a triangle on an edge of many share their other sides, and one look at those tells for all of them.
  const bool isComplex = set.SidesOfEdge(edge.index()).size() > 2;
  std::set<std::array<int, 3>> fruitless;
  for (const tbx::TbmTrianglePlace side : set.SidesOfEdge(edge.index())) {
    if (isComplex && fruitless.contains(st_FanKey(set, side))) continue;
    const std::optional<ThreeFan> fan = st_FindThreeFan(mesh, side);
    if (!fan) {
      if (isComplex) fruitless.insert(st_FanKey(set, side));
      continue;
    }
    const bool wouldDuplicate = std::ranges::any_of(
        edge.triangles(), [&](const MhwTriangleP& triangle) { return triangle.Contains(fan->farCorner); });
    if (wouldDuplicate || isKept(fan->farCorner)) return {.refused = true};
    if (!mhns::HaveMixedLabels(labels, fan->triangles)) return {fan, isKept(fan->apex)};
  }
  return {};
}

float st_DeviationOfReplacement(const ThreeFan& fan, const MhwTriangleP& replacement,
                                const MhDeviationStore& deviations) {
  float inherited = 0.0f;
  for (const MhwTriangleP& triangle : fan.triangles) {
    inherited = std::max(inherited, deviations.GetTriangleDeviation(triangle));
  }
  const Vec3 toApex = fan.apex.point() - replacement.centre();
  const Vec3 normal = replacement.normal();
  return inherited + static_cast<float>(normal == Vec3{} ? Length(toApex) : std::abs(Dot(toApex, normal)));
}

/// False, with nothing changed, when the replacement strays too far.
bool st_HandOnDeviations(const ThreeFan& fan, const MhwTriangleP& replacement, double limit,
                         MhDeviationStore& deviations) {
  const float deviation = st_DeviationOfReplacement(fan, replacement, deviations);
  if (deviation > limit) return false;
  if (deviation > 0.0f && !kLog.Assert(deviations.SetTriangleDeviation(replacement, deviation))) return false;
  for (const MhwTriangleP& triangle : fan.triangles) deviations.ClearTriangleDeviation(triangle);
  for (const MhwEdgeP spoke : fan.apex.edges()) deviations.ClearEdgeDeviation(spoke);
  return true;
}

}  // namespace

bool MhwMultiTriangle::Replace3Triangles(const MhwEdgeP& edge, bool* replaced, double maxTriangleDeviation,
                                         MhDeviationStore* deviations, std::set<MhwTriangleP>* triangles,
                                         std::set<MhwEdgeP>* edges, const std::set<MhwVertexP>* keep, void* labels) {
  if (replaced) *replaced = false;
  if (!kLog.Assert(edge.IsValid() && edge.container() == m_container)) return false;
  mhns::TriangleLabels* regions = mhns::AsLabels(labels);

  while (true) {
    const auto [fan, refused] = st_ScanEdge(*this, edge, keep, regions);
    if (refused || !fan) return !refused;

    const MhwTriangleP& base = fan->triangles.back();
    const MhwTriangleP replacement = AddTriangle(base.VerticesWith(fan->apex, fan->farCorner));
    if (!kLog.Assert(replacement.IsValid())) return false;
    if (!kLog.Assert(mhns::CopyLabel(regions, base, replacement)) ||
        (deviations && !st_HandOnDeviations(*fan, replacement, maxTriangleDeviation, *deviations))) {
      DeleteTriangle(replacement);
      return false;
    }

    mhns::EraseEdgesOf(fan->apex, edges);
    for (const MhwTriangleP& triangle : fan->triangles) {
      if (triangles) triangles->erase(triangle);
      DeleteTriangle(triangle);
    }
    if (triangles) triangles->insert(replacement);
    if (replaced) *replaced = true;
  }
}
