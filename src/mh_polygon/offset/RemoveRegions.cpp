#include <cmath>
#include <optional>

#include "mh_polygon/offset/SelfIntersection.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

constexpr int kNoRegion = -1;

struct Regions {
  /// By triangle index.
  std::vector<int> labels;
  std::vector<double> measures;

  int Largest() const { return static_cast<int>(std::ranges::max_element(measures) - measures.begin()); }
  int Smallest() const { return static_cast<int>(std::ranges::min_element(measures) - measures.begin()); }
};

double st_Area(const MhwTriangleP& triangle) { return triangle.area(); }

double st_SignedVolume(const MhwTriangleP& triangle) { return g_CalcSignedTetrahedronVolume(triangle, Vec3{}.data()); }

/// @param cross called as `cross(triangle, edge, reach)`: passes to `reach` what belongs to the triangle's region
///        beyond the edge, and answers false when that cannot be told.
std::optional<Regions> st_GrowRegions(const MhwMultiTriangle& mesh, double (*measure)(const MhwTriangleP&),
                                      const auto& cross) {
  Regions regions{std::vector<int>(mesh.TriangleIndexLimit(), kNoRegion)};
  std::vector<MhwTriangleP> pending;
  const auto reach = [&](const MhwTriangleP& triangle) {
    int& label = regions.labels[triangle.index()];
    if (label != kNoRegion) return;
    label = static_cast<int>(regions.measures.size()) - 1;
    regions.measures.back() += measure(triangle);
    pending.push_back(triangle);
  };
  for (const MhwTriangleP seed : mesh.triangles()) {
    if (regions.labels[seed.index()] != kNoRegion) continue;
    regions.measures.push_back(0);
    for (reach(seed); !pending.empty();) {
      const MhwTriangleP triangle = pending.back();
      pending.pop_back();
      for (const MhwEdgeP& edge : triangle.edges()) {
        if (!cross(triangle, edge, reach)) return std::nullopt;
      }
    }
  }
  return regions;
}

bool st_RunsAlong(const MhwTriangleP& triangle, const MhwEdgeP& edge) {
  return triangle.vertices()[triangle.SideOf(edge)] == edge.vertices()[0];
}

/// At a cut, a surface turns into the other sheet, and there into the piece that is wound like it. So no two regions
/// cross, and each of them bounds the space that the input wraps a certain number of times.
std::optional<Regions> st_UncrossedSurfaces(const MhwMultiTriangle& mesh, const SplitNodes& splitNodes,
                                            double (*measure)(const MhwTriangleP&)) {
  return st_GrowRegions(mesh, measure, [&](const MhwTriangleP& triangle, const MhwEdgeP& edge, const auto& reach) {
    if (edge.IsInnerNormal()) {
      reach(edge.OtherTriangle(triangle));
      return true;
    }
    const TriangleSplitNode* node = splitNodes.Get(triangle);
    if (!kLog.Assert(node != nullptr)) return false;
    for (const MhwTriangleP other : edge.triangles()) {
      const TriangleSplitNode* otherNode = splitNodes.Get(other);
      if (!kLog.Assert(otherNode != nullptr)) return false;
      if (otherNode->rootIndex == node->rootIndex || st_RunsAlong(other, edge) == st_RunsAlong(triangle, edge))
        continue;
      reach(other);
      break;
    }
    return true;
  });
}

int st_ChooseByVolume(const Regions& regions, double orientationHint) {
  const int largest = regions.Largest();
  const int smallest = regions.Smallest();
  if (orientationHint != 0) return orientationHint > 0 ? largest : smallest;
  return std::abs(regions.measures[largest]) > std::abs(regions.measures[smallest]) ? largest : smallest;
}

bool st_DeleteTrianglesUnless(MhwMultiTriangle& mesh, const auto& isKept) {
  for (const MhwTriangleP triangle : mesh.triangles()) {
    if (!isKept(triangle) && !kLog.Assert(mesh.DeleteTriangle(triangle))) return false;
  }
  return true;
}

bool st_KeepLargestPiece(MhwMultiTriangle& mesh) {
  const Regions pieces =
      *st_GrowRegions(mesh, st_Area, [](const MhwTriangleP&, const MhwEdgeP& edge, const auto& reach) {
        std::ranges::for_each(edge.triangles(), reach);
        return true;
      });
  const int kept = pieces.Largest();
  return st_DeleteTrianglesUnless(
      mesh, [&](const MhwTriangleP& triangle) { return pieces.labels[triangle.index()] == kept; });
}

}  // namespace

bool st_RemoveInnerRegions(MhwMultiTriangle& mesh, const SplitNodes& splitNodes, double orientationHint,
                           const std::set<int>* keptSources) {
  const std::optional<Regions> regions =
      st_UncrossedSurfaces(mesh, splitNodes, keptSources ? st_Area : st_SignedVolume);
  if (!regions || !kLog.Assert(!regions->measures.empty())) return false;

  const int kept = keptSources ? regions->Largest() : st_ChooseByVolume(*regions, orientationHint);
  const auto isKept = [&](const MhwTriangleP& triangle) {
    return regions->labels[triangle.index()] == kept &&
           (!keptSources || keptSources->contains(SourceIndexOf(splitNodes, triangle)));
  };
  return st_DeleteTrianglesUnless(mesh, isKept) && (!keptSources || st_KeepLargestPiece(mesh));
}

}  // namespace mhns::offset
