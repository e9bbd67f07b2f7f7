// Handles: small holes round which the surface is no plain ring, such as one that a bridge of triangles spans.

#include <algorithm>
#include <map>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/quality/Areas.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhEigenvalue.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

constexpr double kLargeExtentInEdges = 5;

/// All free edges that hang together with `start`, which is marked as visited like them.
std::set<MhwEdgeP> st_WalkHole(const MhwEdgeP& start, std::vector<bool>& visited) {
  std::vector<MhwEdgeP> hole{start};
  visited[start.index()] = true;
  for (std::size_t i = 0; i < hole.size(); ++i) {
    for (const MhwVertexP end : hole[i].vertices()) {
      for (const MhwEdgeP next : end.edges()) {
        if (!next.IsFree() || visited[next.index()]) continue;
        visited[next.index()] = true;
        hole.push_back(next);
      }
    }
  }
  return {hole.begin(), hole.end()};
}

/// The extents of the points along their principal axes.
std::optional<std::array<double, 3>> st_CalcPrincipalAxesAndExtents(const std::vector<Vec3>& points) {
  const auto count = static_cast<double>(points.size());
  Vec3 mean{};
  for (const Vec3& point : points) mean += point / count;
  double covariance[3][3] = {};
  for (const Vec3& point : points) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) covariance[i][j] += (point - mean)[i] * (point - mean)[j] / count;
    }
  }

  double axes[3][3], variances[3];
  if (!mhns::g_MhGetEigenvectorAndEigenvalue(covariance, axes, variances)) return std::nullopt;
  const Vec3 u = Normalized(Vec3::From(axes[0])), v = Normalized(Vec3::From(axes[1])),
             w = Normalized(Vec3::From(axes[2]));
  Box3 box;
  for (const Vec3& point : points) box.Add({Dot(point, u), Dot(point, v), Dot(point, w)});
  return std::array{box.extent().x, box.extent().y, box.extent().z};
}

/// Whether the hole is large in at most one direction.
bool st_IsNarrow(const std::set<MhwEdgeP>& hole, double largeExtent) {
  std::set<MhwVertexP> rim;
  for (const MhwEdgeP& edge : hole) rim.insert({edge.vertices()[0], edge.vertices()[1]});
  std::vector<Vec3> points;
  for (const MhwVertexP& vertex : rim) points.push_back(vertex.point());
  const auto extents = st_CalcPrincipalAxesAndExtents(points);
  return extents && std::ranges::count_if(*extents, [&](double extent) { return extent > largeExtent; }) < 2;
}

/// Spreads from the edges for as long as a triangle has a corner within the radius of the edge it was reached from.
Area st_CollectTrianglesNearEdges(const std::set<MhwEdgeP>& edges, double radius) {
  struct Source {
    MhwEdgeP edge;
    double distance;
  };
  std::map<MhwTriangleP, Source> sourceOf;
  std::vector<MhwTriangleP> queue;
  const auto offer = [&](const MhwTriangleP& triangle, const Source& source) {
    const auto [entry, isNew] = sourceOf.try_emplace(triangle, source);
    if (isNew) queue.push_back(triangle);
    if (source.distance < entry->second.distance) entry->second = source;
  };
  for (const MhwEdgeP& edge : edges) {
    for (const MhwTriangleP triangle : edge.triangles()) offer(triangle, {edge, 0});
  }

  Area band;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const MhwTriangleP triangle = queue[i];
    band.insert(triangle.index());
    const MhwEdgeP source = sourceOf.at(triangle).edge;
    const auto distanceTo = [&](const Vec3& point) { return source.CalcDistanceFromPoint(point.data()); };
    for (const MhwEdgeP side : triangle.edges()) {
      for (const MhwTriangleP neighbour : side.triangles()) {
        if (band.contains(neighbour.index())) continue;
        const auto [a, b, c] = neighbour.points();
        const double distance = std::min({distanceTo(a), distanceTo(b), distanceTo(c)});
        if (distance <= radius) offer(neighbour, {source, distance});
      }
    }
  }
  return band;
}

/// The surface round a hole, if it is no plain ring.
std::optional<Area> st_FindTangledBand(tbx::TbmTriangleSet* mesh, const std::set<MhwEdgeP>& hole, double radius) {
  Area band = st_CollectTrianglesNearEdges(hole, radius);
  const std::optional<AreaBoundary> boundary = BoundaryOf(mesh, band);
  if (!boundary) return std::nullopt;
  if (boundary->loops.size() >= 2 && !AddCaps(mesh, FindCaps(band, *boundary, radius), band)) return std::nullopt;
  if (!HasPositiveGenus(mesh, band)) return std::nullopt;
  return band;
}

/// 0 for each loop round a hole and 1 for the loop within the surface; nothing for any other kind of boundary.
std::optional<std::vector<double>> st_LoopValues(const AreaBoundary& boundary) {
  std::vector<double> values;
  for (const mhns::_MH_EDGE_LOOP& loop : boundary.loops) {
    const bool isHole = std::ranges::all_of(loop.edges, &MhwEdgeP::IsFree);
    const bool isInner = std::ranges::none_of(loop.edges, &MhwEdgeP::IsFree);
    if (isHole == isInner) return std::nullopt;
    values.push_back(isHole ? 0 : 1);
  }
  if (std::ranges::count(values, 1.0) > 1) return std::nullopt;
  return values;
}

}  // namespace

int MhPDQ::DetectHandle(const mhns::Progress* progress) {
  const auto all = m_mesh.container()->Triangles();
  return CheckHandle({all.begin(), all.end()}, m_errors.handleErrors, progress);
}

int MhPDQ::CheckHandle(const std::vector<int>& triangles, std::list<MhErrorHandle*>& found) const {
  return CheckHandle(triangles, found, nullptr);
}

int MhPDQ::CheckHandle(const std::vector<int>& triangles, std::list<MhErrorHandle*>& found,
                       const mhns::Progress* progress) const {
  const auto goOn = [progress] { return !progress || progress->Continue(); };
  tbx::TbmTriangleSet* container = m_mesh.container();
  std::vector<int> vertices, freeEdges;
  mhns::g_CollectVertexAndEdge(container, triangles, vertices, freeEdges);
  std::erase_if(freeEdges, [&](int edge) { return !container->IsEdgeFree(edge); });
  if (freeEdges.empty()) return 0;

  const double meanLength = m_mesh.CalcAverageEdgeLength();
  std::vector<bool> visited(m_mesh.EdgeIndexLimit());
  Area tangled;
  for (const int edge : freeEdges) {
    if (visited[edge]) continue;
    if (!goOn()) return kCheckCancelled;
    const std::set<MhwEdgeP> hole = st_WalkHole(m_mesh.edge(edge), visited);
    if (!st_IsNarrow(hole, kLargeExtentInEdges * meanLength)) continue;
    if (auto band = st_FindTangledBand(container, hole, kSearchRadiusInEdges * meanLength)) tangled.merge(*band);
  }

  std::vector<std::vector<int>> patches;
  mhns::g_GroupingPolygon(container, {tangled.begin(), tangled.end()}, patches);
  for (const std::vector<int>& patch : patches) {
    std::vector<int> core;
    const bool refined = RefineHandleArea(container, patch, core, progress);
    // A field that was stopped has refined nothing.
    if (!goOn()) return kCheckCancelled;
    if (!refined || core.empty()) core = patch;
    AppendError(found, MhErrorHandle(container, std::move(core)));
  }
  return 0;
}

bool MhPDQ::RefineHandleArea(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles, std::vector<int>& core,
                             const mhns::Progress* progress) const {
  return kLog.Guarded("RefineHandleArea", false, [&] {
    const Area patch(triangles.begin(), triangles.end());
    const std::optional<AreaBoundary> boundary = BoundaryOf(mesh, patch);
    if (!boundary || !boundary->pinches.empty()) return false;
    const std::optional<std::vector<double>> loopValues = st_LoopValues(*boundary);
    if (!loopValues) return false;
    const std::optional<Contours> contours = Contours::Trace(mesh, patch, *boundary, *loopValues, progress);
    const std::optional<int> cut = contours ? contours->WideningFrom(0, 1) : std::nullopt;
    if (!cut) return false;

    Area seeds, barrier;
    contours->CollectTriangles(*cut, barrier);
    for (const int triangle : patch) {
      if (std::ranges::any_of(MhwTriangleP(mesh, triangle).edges(), &MhwEdgeP::IsFree)) seeds.insert(triangle);
    }
    const std::optional<std::vector<int>> inside = st_ExpandAreaInsideCandidates(mesh, seeds, barrier, patch);
    if (inside) core.insert(core.end(), inside->begin(), inside->end());
    return inside.has_value();
  });
}
