// Sharpening. Smooth areas are grown from the vertices that have only smooth edges. What remains between them is the
// band in which a crease has been rounded off; the planes of the areas on its sides say where the crease was.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/edit/WorkArea.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// The automatic threshold, in mean dihedral angles.
constexpr double kAutomaticAngleFactor = 2;
/// Planes whose normals have a larger dot product (within about 26 degrees) do not form a crease.
constexpr double kParallelCosine = 0.9;
/// Planes whose normals have a smaller dot product meet in too thin a blade to draw a band vertex to.
constexpr double kOpposedCosine = -0.5;
/// A vertex goes less far than this many times its mean edge length, or not at all.
constexpr double kMaxMoveInEdgeLengths = 3;

struct Plane {
  Vec3 point;
  Vec3 normal;
};

bool st_AreParallel(const Plane& a, const Plane& b) { return std::abs(Dot(a.normal, b.normal)) > kParallelCosine; }

std::optional<Vec3> st_CornerPoint(const Plane& a, const Plane& b, const Plane& c) {
  double rows[9];
  a.normal.CopyTo(rows);
  b.normal.CopyTo(rows + 3);
  c.normal.CopyTo(rows + 6);
  const double heights[3] = {Dot(a.normal, a.point), Dot(b.normal, b.point), Dot(c.normal, c.point)};
  Vec3 corner;
  if (hxLEqGauss(3, 1, rows, heights, corner.data()) != 0) return std::nullopt;
  return corner;
}

std::optional<Vec3> st_NearestOnCrease(const Plane& a, const Plane& b, const Vec3& point) {
  return st_CornerPoint(a, b, {point, Cross(a.normal, b.normal)});
}

void st_MoveIfNear(const MhwVertexP& vertex, const std::optional<Vec3>& target) {
  if (target && Distance(*target, vertex.point()) < kMaxMoveInEdgeLengths * vertex.GetAverageEdgeLength()) {
    vertex.SetPoint(*target);
  }
}

class Sharpener {
 public:
  Sharpener(MhwMultiTriangle& mesh, std::set<MhwTriangleP>* region)
      : m_mesh(mesh),
        m_region(region),
        m_area(mesh, region),
        m_edges(m_area.edges()),
        m_vertices(m_area.vertices()),
        m_smoothEdges(mesh),
        m_smoothTriangles(mesh),
        m_flatVertices(mesh) {}

  /// @param smoothDegrees nothing for the automatic threshold. @return false when no edge can be measured.
  bool MarkSmoothEdges(std::optional<double> smoothDegrees) {
    std::vector<std::pair<MhwEdgeP, double>> cosines;
    double angleSum = 0;
    for (const MhwEdgeP& edge : m_edges) {
      Vec3 first, second;
      if (!edge.IsInnerNormal() || !ReadNormal(edge.triangles()[0], first)) continue;
      if (!ReadNormal(edge.triangles()[1], second)) continue;
      const double cosine = Dot(first, second);
      cosines.emplace_back(edge, cosine);
      if (!smoothDegrees) angleSum += std::acos(std::clamp(cosine, -1.0, 1.0));
    }
    if (cosines.empty()) return false;

    const double meanAngle = angleSum / static_cast<double>(cosines.size());
    const double smoothCosine = std::cos(smoothDegrees ? ToRadians(*smoothDegrees) : kAutomaticAngleFactor * meanAngle);
    for (const auto& [edge, cosine] : cosines) {
      if (cosine > smoothCosine) m_smoothEdges.Set(edge, true);
    }
    return true;
  }

  /// Spreads across smooth edges from every vertex that has no others.
  void GrowSmoothAreas() {
    std::vector<MhwTriangleP> frontier;
    const auto reach = [&](const MhwTriangleP& triangle) {
      if (m_smoothTriangles.Has(triangle)) return;
      m_smoothTriangles.Set(triangle, true);
      frontier.push_back(triangle);
    };
    const auto isSmooth = [&](const MhwEdgeP& edge) { return m_smoothEdges.Has(edge); };

    for (const MhwVertexP& vertex : m_vertices) {
      if (std::ranges::all_of(vertex.edges(), isSmooth)) std::ranges::for_each(vertex.triangles(), reach);
    }
    while (!frontier.empty()) {
      const MhwTriangleP triangle = frontier.back();
      frontier.pop_back();
      for (const MhwVertexP& corner : triangle.vertices()) m_flatVertices.Set(corner, true);
      for (const MhwEdgeP& side : triangle.edges()) {
        if (isSmooth(side)) reach(side.OtherTriangle(triangle));
      }
    }
  }

  /// A bridge runs across a band from one smooth area to another. A triangle of three bridges covers a corner.
  void FindBridgesAndCorners() {
    const auto isBridge = [&](const MhwEdgeP& edge) {
      return HasFlatEnds(edge) &&
             std::ranges::none_of(edge.triangles(), [&](const MhwTriangleP& t) { return m_smoothTriangles.Has(t); });
    };
    std::ranges::copy_if(m_edges, std::back_inserter(m_bridges), isBridge);

    const auto isListed = [&](const MhwEdgeP& edge) {
      return std::binary_search(m_bridges.begin(), m_bridges.end(), edge);
    };
    for (const MhwTriangleP& triangle : m_area.triangles()) {
      if (!m_smoothTriangles.Has(triangle) && std::ranges::all_of(triangle.edges(), isListed)) {
        m_corners.push_back(triangle);
      }
    }
  }

  /// A diagonal that crosses the band again takes its bridge's place, or it would leave a notch in the rebuilt crease.
  void SwapBridges() {
    constexpr MhwMultiTriangle::SwapCriterion kCriterion = &MhwMultiTriangle::ConnectSmoothlyWithAdjacentTriangle;
    for (MhwEdgeP& bridge : m_bridges) {
      if (!bridge.IsInnerNormal()) continue;
      const MhwVertexP left = bridge.triangles()[0].GetOppositeVertex(bridge);
      const MhwVertexP right = bridge.triangles()[1].GetOppositeVertex(bridge);
      const bool swapped = m_region ? m_mesh.SwapEdge(bridge, nullptr, *m_region, 0.0, nullptr, kCriterion, nullptr)
                                    : m_mesh.SwapEdge(bridge, kCriterion);
      if (swapped && HasFlatEnds(left.EdgeTo(right))) bridge = left.EdgeTo(right);
    }
  }

  void MoveBandVertices() {
    for (const MhwVertexP& vertex : m_vertices) {
      if (m_flatVertices.Has(vertex) || vertex.OnBoundary()) continue;
      const std::vector<Plane> planes = DistinctPlanesRound(vertex);
      if (planes.size() == 2) st_MoveIfNear(vertex, st_NearestOnCrease(planes[0], planes[1], vertex.point()));
      if (planes.size() >= 3) st_MoveIfNear(vertex, st_CornerPoint(planes[0], planes[1], planes[2]));
    }
  }

  bool RaiseCorners() {
    for (const MhwTriangleP& triangle : m_corners) {
      if (!triangle) continue;  // A swap has taken it.
      const auto corners = triangle.vertices();
      const std::optional<Plane> a = PlaneAt(corners[0]), b = PlaneAt(corners[1]), c = PlaneAt(corners[2]);
      if (!a || !b || !c || st_AreParallel(*a, *b) || st_AreParallel(*b, *c) || st_AreParallel(*a, *c)) continue;
      const std::optional<Vec3> target = st_CornerPoint(*a, *b, *c);
      if (!target) continue;

      MhwVertexP tip;
      if (!kLog.Assert(m_mesh.Tripartition(triangle, &tip))) return false;
      if (m_region) {
        m_region->erase(triangle);
        m_region->insert(tip.triangles().begin(), tip.triangles().end());
      }
      st_MoveIfNear(tip, target);
    }
    return true;
  }

  void RaiseBridges() {
    for (const MhwEdgeP& bridge : m_bridges) {
      if (!bridge) continue;
      const std::optional<Plane> a = PlaneAt(bridge.vertices()[0]), b = PlaneAt(bridge.vertices()[1]);
      if (!a || !b || st_AreParallel(*a, *b)) continue;
      MhwVertexP middle;
      if (m_mesh.SplitEdge(bridge, &middle, nullptr, 0.5, m_region)) {
        st_MoveIfNear(middle, st_NearestOnCrease(*a, *b, middle.point()));
      }
    }
  }

 private:
  bool HasFlatEnds(const MhwEdgeP& edge) const {
    return m_flatVertices.Has(edge.vertices()[0]) && m_flatVertices.Has(edge.vertices()[1]);
  }

  bool ReadNormal(const MhwTriangleP& triangle, Vec3& normal) const {
    return mhns::ReadNormal(triangle, m_mesh.HasTriangleNormalData(), normal);
  }

  /// The plane of the smooth area at a vertex. It takes the most typical normal rather than the mean, which would lie
  /// in neither area where two of them touch.
  std::optional<Plane> PlaneAt(const MhwVertexP& vertex) const {
    std::vector<Vec3> normals;
    Vec3 sum{};
    for (const MhwTriangleP triangle : vertex.triangles()) {
      Vec3 normal;
      if (!m_smoothTriangles.Has(triangle) || !ReadNormal(triangle, normal)) continue;
      normals.push_back(normal);
      sum += normal;
    }
    if (normals.empty()) return std::nullopt;
    const auto agreement = [&](const Vec3& normal) { return std::max(0.0, Dot(sum, normal)); };
    return Plane{vertex.point(), *std::ranges::max_element(normals, {}, agreement)};
  }

  std::vector<Plane> DistinctPlanesRound(const MhwVertexP& vertex) const {
    std::vector<MhwVertexP> neighbours = vertex.neighbours().ToVector();
    std::sort(neighbours.begin(), neighbours.end());

    std::vector<Plane> planes;
    for (const MhwVertexP& neighbour : neighbours) {
      const std::optional<Plane> plane = PlaneAt(neighbour);
      const auto rulesOut = [&](const Plane& known) {
        const double cosine = Dot(plane->normal, known.normal);
        return cosine > kParallelCosine || cosine < kOpposedCosine;
      };
      if (plane && std::ranges::none_of(planes, rulesOut)) planes.push_back(*plane);
    }
    return planes;
  }

  MhwMultiTriangle& m_mesh;
  std::set<MhwTriangleP>* m_region;
  mhns::WorkArea m_area;
  std::vector<MhwEdgeP> m_edges;
  std::vector<MhwVertexP> m_vertices;

  mhns::EdgeWorkDataManager<bool> m_smoothEdges;
  mhns::TriangleWorkDataManager<bool> m_smoothTriangles;
  mhns::VertexWorkDataManager<bool> m_flatVertices;  ///< The corners of the smooth triangles.
  std::vector<MhwEdgeP> m_bridges;                   ///< Ascending until the swaps.
  std::vector<MhwTriangleP> m_corners;
};

}  // namespace

bool MhwMultiTriangle::SharpenEdge(bool automaticAngle, double smoothDegrees, bool reconstruct,
                                   std::set<MhwTriangleP>* region) {
  const mhns::BulkEdit bulkEdit(*this);
  if (!kLog.Assert(mhns::WorkArea(*this, region).Prepare())) return false;

  Sharpener sharpener(*this, region);
  if (!sharpener.MarkSmoothEdges(automaticAngle ? std::nullopt : std::optional(smoothDegrees))) return false;
  sharpener.GrowSmoothAreas();
  sharpener.FindBridgesAndCorners();
  sharpener.SwapBridges();
  if (!reconstruct) return true;

  sharpener.MoveBandVertices();
  if (!sharpener.RaiseCorners()) return false;
  sharpener.RaiseBridges();
  return true;
}

bool MhwMultiTriangle::Sharpen(int iterations, std::set<MhwTriangleP>* region, NORMAL_FILTERING filter,
                               bool automaticAngle, double smoothDegrees) {
  return SharpenEdge(automaticAngle, smoothDegrees, false, region) &&
         DenoiseByNormalFiltering(iterations, region, filter);
}
