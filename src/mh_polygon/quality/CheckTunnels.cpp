// Tunnels: narrow passages. The search starts at sharp edges, looks at the topology of the surface round each, and
// trims what it finds to the stretch between two clearly wider places.

#include <algorithm>
#include <optional>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/quality/Areas.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

constexpr double kSeedBendDegrees = 60;

/// The inner triangles at sharply bent edges, sharpest first.
std::set<std::pair<double, int>> st_FindSeeds(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles) {
  std::vector<int> vertices, edges;
  mhns::g_CollectVertexAndEdge(mesh, triangles, vertices, edges);

  // The bends are measured on all cores; 0 stands for an edge that is not bent enough.
  std::vector<double> bends(edges.size());
  tbx::ParallelFor(edges.size(), [&](std::size_t i) {
    const MhwEdgeP edge(mesh, edges[i]);
    double bend = 0;
    if (edge.IsInnerNormal() && edge.CalcAngle(&bend, false) && bend > kSeedBendDegrees) bends[i] = bend;
  });
  std::set<std::pair<double, int>> seeds;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (bends[i] == 0) continue;
    for (const MhwTriangleP triangle : MhwEdgeP(mesh, edges[i]).triangles()) {
      if (std::ranges::none_of(triangle.edges(), &MhwEdgeP::IsFree)) seeds.emplace(180 - bends[i], triangle.index());
    }
  }
  return seeds;
}

Area st_TrianglesOutside(const tbx::TbmTriangleSet& mesh, std::vector<int> triangles) {
  if (!std::ranges::is_sorted(triangles)) std::ranges::sort(triangles);
  // Both run up, so one pass through each will do.
  Area outside;
  auto inside = triangles.begin();
  for (const int triangle : mesh.Triangles()) {
    while (inside != triangles.end() && *inside < triangle) ++inside;
    if (inside == triangles.end() || *inside != triangle) outside.insert(outside.end(), triangle);
  }
  return outside;
}

/// The surface round a seed, if it holds a passage. Whatever is looked at is claimed, and starts no other search.
std::optional<Area> st_FindPassage(const MhwTriangleP& seed, double radius, Area& claimed) {
  tbx::TbmTriangleSet* mesh = seed.container();
  Area region;
  mhns::g_CollectSurroundingTriangles(mesh, seed.index(), seed.centre(), radius, region, claimed, true);
  claimed.insert(region.begin(), region.end());

  const std::optional<AreaBoundary> boundary = BoundaryOf(mesh, region);
  if (!boundary) {
    kLog.Failed("g_CollectSurroundingEdgeLoops2");
    return std::nullopt;
  }
  if (boundary->loops.size() >= 2) {
    const Caps caps = FindCaps(region, *boundary, radius);
    claimed.insert(caps.triangles.begin(), caps.triangles.end());
    if (!AddCaps(mesh, caps, region)) return std::nullopt;
    if (caps.openLoops >= 2) return region;
  }
  if (!HasPositiveGenus(mesh, region)) return std::nullopt;
  return region;
}

void st_CollectTrianglesAroundEdgeVertices(const std::vector<MhwEdgeP>& edges, const Area& within, Area& triangles) {
  for (const MhwEdgeP& edge : edges) {
    for (const MhwVertexP end : edge.vertices()) {
      for (const MhwTriangleP triangle : end.triangles()) {
        if (within.contains(triangle.index())) triangles.insert(triangle.index());
      }
    }
  }
}

}  // namespace

int MhPDQ::DetectTunnel(const mhns::Progress* progress) {
  const auto all = m_mesh.container()->Triangles();
  return CheckTunnel({all.begin(), all.end()}, m_errors.tunnelErrors, progress);
}

int MhPDQ::CheckTunnel(const std::vector<int>& triangles, std::list<MhErrorTunnel*>& found) const {
  return CheckTunnel(triangles, found, nullptr);
}

int MhPDQ::CheckTunnel(const std::vector<int>& triangles, std::list<MhErrorTunnel*>& found,
                       const mhns::Progress* progress) const {
  const auto goOn = [progress] { return !progress || progress->Continue(); };
  return kLog.Guarded("DetectTunnel", static_cast<int>(mhns::kUnexpectedException), [&] {
    if (m_mesh.GetEdgeNum() == 0) return 0;
    tbx::TbmTriangleSet* container = m_mesh.container();
    // The mean edge length is only wanted once a search starts, which on most meshes none does.
    std::optional<double> radius;

    Area claimed = st_TrianglesOutside(*container, triangles);
    for (const auto& [enclosedAngle, seed] : st_FindSeeds(container, triangles)) {
      if (claimed.contains(seed)) continue;
      if (!goOn()) return kCheckCancelled;
      if (!radius) radius = kSearchRadiusInEdges * m_mesh.CalcAverageEdgeLength();
      const std::optional<Area> passage = st_FindPassage(m_mesh.triangle(seed), *radius, claimed);
      if (!passage) continue;

      bool isTunnel = true;
      std::vector<int> neck;
      const bool refined = RefineTunnelArea(container, *passage, &isTunnel, neck, progress);
      // A field that was stopped has refined nothing.
      if (!goOn()) return kCheckCancelled;
      if (!refined || neck.empty()) neck.assign(passage->begin(), passage->end());
      if (isTunnel) AppendError(found, MhErrorTunnel(container, std::move(neck)));
    }
    return 0;
  });
}

bool MhPDQ::RefineTunnelArea(tbx::TbmTriangleSet* mesh, const std::set<int>& region, bool* isTunnel,
                             std::vector<int>& neck, const mhns::Progress* progress) const {
  return kLog.Guarded("RefineTunnelArea", false, [&] {
    *isTunnel = true;
    const std::optional<AreaBoundary> boundary = BoundaryOf(mesh, region);
    if (!boundary || !boundary->pinches.empty() || boundary->loops.size() != 2) return false;
    const std::optional<Contours> contours = Contours::Trace(mesh, region, *boundary, {0, 1}, progress);
    if (!contours) return false;

    const int waist = contours->Narrowest();
    Area barrier;
    for (const int side : {0, 1}) {
      if (const std::optional<int> cut = contours->WideningFrom(waist, side == 0 ? -1 : 1)) {
        contours->CollectTriangles(*cut, barrier);
      } else if (contours->IsSingle(side == 0 ? 0 : Contours::kLevels - 1)) {
        *isTunnel = false;  // A plain tube.
        return true;
      } else {
        st_CollectTrianglesAroundEdgeVertices(boundary->loops[side].edges, region, barrier);
      }
    }

    Area seeds;
    contours->CollectTriangles(waist, seeds);
    const std::optional<std::vector<int>> between = st_ExpandAreaInsideCandidates(mesh, seeds, barrier, region);
    if (between) neck.insert(neck.end(), between->begin(), between->end());
    return between.has_value();
  });
}
