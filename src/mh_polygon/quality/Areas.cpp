#include "mh_polygon/quality/Areas.h"

#include <algorithm>
#include <iterator>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

constexpr double kContourTolerance = 1e-10;
constexpr double kWideningFactor = 1.7;

/// The triangles beyond a loop, if all of their centres are within the radius of it.
std::optional<Area> st_CollectAreaInsideLoop(const std::vector<MhwEdgeP>& loop, const Area& excluded, double radius) {
  Area cap;
  std::vector<MhwTriangleP> reached;
  const auto enter = [&](const MhwTriangleP& triangle) {
    const bool isNew = !excluded.contains(triangle.index()) && cap.insert(triangle.index()).second;
    if (isNew) reached.push_back(triangle);
    return isNew;
  };
  const auto isNearLoop = [&](const Vec3& point) {
    return std::ranges::any_of(loop,
                               [&](const MhwEdgeP& edge) { return edge.CalcDistanceFromPoint(point.data()) < radius; });
  };

  for (const MhwEdgeP& edge : loop) std::ranges::for_each(edge.triangles(), enter);
  for (std::size_t i = 0; i < reached.size(); ++i) {
    for (const MhwEdgeP side : reached[i].edges()) {
      for (const MhwTriangleP neighbour : side.triangles()) {
        if (enter(neighbour) && !isNearLoop(neighbour.centre())) return std::nullopt;
      }
    }
  }
  return cap;
}

void st_RefineErrorArea(tbx::TbmTriangleSet* mesh, const AreaBoundary& boundary, Area& area) {
  Area refined = area;
  for (const int pinch : boundary.pinches) {
    for (const int triangle : mesh->TrianglesOfVertex(pinch)) refined.erase(triangle);
  }
  const std::optional<AreaBoundary> after = BoundaryOf(mesh, refined);
  if (!after) {
    kLog.Failed("g_CollectSurroundingEdgeLoops2");
  } else if (after->pinches.empty() && after->loops.size() == boundary.loops.size()) {
    area = std::move(refined);
  }
}

}  // namespace

std::optional<AreaBoundary> BoundaryOf(tbx::TbmTriangleSet* mesh, const Area& area) {
  AreaBoundary boundary;
  if (!g_CollectSurroundingEdgeLoops2(mesh, area, boundary.pinches, boundary.loops)) return std::nullopt;
  return boundary;
}

bool HasPositiveGenus(tbx::TbmTriangleSet* mesh, const Area& area) {
  long euler = 0, loopCount = 0;
  return g_CalcEulerAndFreeLoopNumOfOneRegion(mesh, area, euler, loopCount) == 0 && euler + loopCount != 2;
}

Caps FindCaps(const Area& area, const AreaBoundary& boundary, double radius) {
  Caps caps;
  for (const _MH_EDGE_LOOP& loop : boundary.loops) {
    if (std::optional<Area> cap = st_CollectAreaInsideLoop(loop.edges, area, radius)) {
      caps.triangles.merge(*cap);
    } else {
      ++caps.openLoops;
    }
  }
  return caps;
}

bool AddCaps(tbx::TbmTriangleSet* mesh, const Caps& caps, Area& area) {
  area.insert(caps.triangles.begin(), caps.triangles.end());
  const std::optional<AreaBoundary> boundary = BoundaryOf(mesh, area);
  if (boundary && !boundary->pinches.empty()) st_RefineErrorArea(mesh, *boundary, area);
  return boundary.has_value();
}

bool st_CollectVertexAdjacentTriangles(tbx::TbmTriangleSet* mesh, int triangle, std::vector<int>& adjacent) {
  if (!mesh->IsValidTriangle(triangle)) return false;
  const std::array<int, 3> corners = mesh->Corners(triangle);
  Area around;
  g_CollectTrianglesFromVertex(mesh, {corners.begin(), corners.end()}, around);
  std::ranges::remove_copy(around, std::back_inserter(adjacent), triangle);
  return true;
}

std::optional<std::vector<int>> st_ExpandAreaInsideCandidates(tbx::TbmTriangleSet* mesh, const Area& seeds,
                                                              const Area& barrier, const Area& within) {
  // The barrier counts as reached from the start, so nothing ever spreads from it.
  Area reached = barrier;
  std::vector<int> pending;
  std::ranges::copy_if(seeds, std::back_inserter(pending), [&](int seed) { return reached.insert(seed).second; });
  while (!pending.empty()) {
    std::vector<int> neighbours;
    if (!st_CollectVertexAdjacentTriangles(mesh, pending.back(), neighbours)) return std::nullopt;
    pending.pop_back();
    for (const int neighbour : neighbours) {
      if (!reached.insert(neighbour).second) continue;
      if (!within.contains(neighbour)) return std::nullopt;
      pending.push_back(neighbour);
    }
  }
  return std::vector<int>(reached.begin(), reached.end());
}

std::optional<Contours> Contours::Trace(tbx::TbmTriangleSet* mesh, const Area& area, const AreaBoundary& boundary,
                                        const std::vector<double>& loopValues, const Progress* progress) {
  MhMeshParameterizer field;
  field.SetTarget(mesh, area);
  for (std::size_t i = 0; i < boundary.loops.size(); ++i) {
    for (const MhwEdgeP& edge : boundary.loops[i].edges) {
      for (const MhwVertexP end : edge.vertices()) field.AddConstraint(end.index(), loopValues[i]);
    }
  }
  if (!(progress ? field.Parameterize(*progress) : field.Parameterize())) return std::nullopt;

  Contours contours;
  for (int level = 0; level < kLevels; ++level) {
    std::vector<MhwPolyline>& lines = contours.m_lines[level];
    if (field.GetContourLines(kContourTolerance, (level + 1) / 10.0, lines) != 0) return std::nullopt;
    for (const MhwPolyline& line : lines) {
      bool isClosed = false;
      line.IsClosed(kContourTolerance, isClosed);
      if (!isClosed) return std::nullopt;
      contours.m_longest[level] = std::max(contours.m_longest[level], line.length());
    }
  }
  return contours;
}

int Contours::Narrowest() const { return static_cast<int>(std::ranges::min_element(m_longest) - m_longest.begin()); }

std::optional<int> Contours::WideningFrom(int level, int step) const {
  for (int wider = level; wider >= 0 && wider < kLevels; wider += step) {
    if (IsSingle(wider) && m_longest[wider] > kWideningFactor * m_longest[level]) return wider;
  }
  return std::nullopt;
}

void Contours::CollectTriangles(int level, Area& triangles) const {
  for (const MhwPolyline& line : m_lines[level]) line.CollectPassingTriangle(triangles);
}

}  // namespace mhns::quality
