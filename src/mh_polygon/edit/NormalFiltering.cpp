// Denoising in two stages: the triangle normals are filtered, then the vertices are fitted to them.

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/edit/WorkArea.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

constexpr long kFilterRings = 2;
/// A spread of angles, a sum of weights or a mean normal below this counts as zero.
constexpr double kNegligible = 1e-11f;
constexpr double kCreaseDegrees = 30;
/// The part of an iteration's progress that goes to the filter.
constexpr double kFilterShare = 0.7;

using Filter = MhwMultiTriangle::NORMAL_FILTERING;

/// Filters normals of a mesh that does not move meanwhile. The zero vector stands for no normal.
class NormalFilter {
 public:
  NormalFilter(MhwMultiTriangle& mesh, Filter filter) : m_mesh(mesh), m_filter(filter), m_freshNormals(mesh) {}

  /// Nothing when the filter is needed but unknown.
  std::optional<Vec3> Apply(const MhwTriangleP& triangle) {
    const Vec3 own = FreshNormal(triangle);
    if (own == Vec3{} || !GatherNeighbours(triangle, own)) return own;
    switch (m_filter) {
      case MhwMultiTriangle::NF_GAUSSIAN: return GaussianMean(own);
      case MhwMultiTriangle::NF_MEAN: return PlainMean(own);
      case MhwMultiTriangle::NF_MEDIAN: return NormalOfRank(m_neighbours.size() / 2);
      case MhwMultiTriangle::NF_MIN_ANGLE: return NormalOfRank(0);
      case MhwMultiTriangle::NF_MAX_ANGLE: return NormalOfRank(m_neighbours.size() - 1);
    }
    return std::nullopt;
  }

 private:
  struct Neighbour {
    MhwTriangleP triangle;
    Vec3 difference;  ///< Its normal minus the one being filtered.
    double angle;
  };

  /// Some forty triangles ask for each normal, so it is computed once.
  Vec3 FreshNormal(const MhwTriangleP& triangle) {
    if (const std::optional<Vec3> known = m_freshNormals.Find(triangle)) return *known;
    Vec3 normal;
    const bool found =
        m_mesh.HasTriangleNormalData() ? triangle.GetNormal(normal.data(), true) : triangle.CalcNormal(normal.data());
    if (!found) normal = {};
    m_freshNormals.Set(triangle, normal);
    return normal;
  }

  /// False when no neighbour has a normal.
  bool GatherNeighbours(const MhwTriangleP& triangle, const Vec3& own) {
    const bool needsAngles = m_filter != MhwMultiTriangle::NF_MEAN;
    m_neighbours.clear();
    if (!kLog.Assert(m_mesh.container()->GetNeighborTriangleN(triangle.index(), m_ring, kFilterRings))) return false;
    for (const auto index : m_ring) {
      const MhwTriangleP neighbour = m_mesh.triangle(index);
      const Vec3 normal = FreshNormal(neighbour);
      if (normal != Vec3{}) m_neighbours.push_back({neighbour, normal - own, needsAngles ? Angle(normal, own) : 0.0});
    }
    return !m_neighbours.empty();
  }

  template <class Term>
  auto Mean(Term term) const {
    decltype(term(m_neighbours.front())) sum{};
    for (const Neighbour& neighbour : m_neighbours) sum += term(neighbour);
    return sum / static_cast<double>(m_neighbours.size());
  }

  Vec3 PlainMean(const Vec3& own) const {
    return Normalized(own + Mean([](const Neighbour& neighbour) { return neighbour.difference; }), kNegligible);
  }

  /// The width of the bell is the mean absolute deviation of the angles.
  Vec3 GaussianMean(const Vec3& own) const {
    const double meanAngle = Mean([](const Neighbour& neighbour) { return neighbour.angle; });
    const double spread = Mean([&](const Neighbour& neighbour) { return std::abs(meanAngle - neighbour.angle); });
    if (spread < kNegligible) return own;

    Vec3 correction{};
    double weightSum = 0;
    for (const Neighbour& neighbour : m_neighbours) {
      const double weight = std::exp(-neighbour.angle * neighbour.angle / (spread * spread));
      correction += weight * neighbour.difference;
      weightSum += weight;
    }
    return weightSum < kNegligible ? own : Normalized(own + correction / weightSum, kNegligible);
  }

  Vec3 NormalOfRank(std::size_t rank) {
    const auto chosen = m_neighbours.begin() + static_cast<std::ptrdiff_t>(rank);
    std::ranges::nth_element(m_neighbours, chosen, [](const Neighbour& a, const Neighbour& b) {
      return std::tie(a.angle, a.triangle) < std::tie(b.angle, b.triangle);
    });
    return chosen->triangle.normal();
  }

  MhwMultiTriangle& m_mesh;
  Filter m_filter;
  mhns::TriangleWorkDataManager<Vec3> m_freshNormals;
  std::vector<tbx::TbmIndex> m_ring;
  std::vector<Neighbour> m_neighbours;
};

/// Finds all targets before the first move, so that the order does not matter. The normals round every vertex are
/// dropped, whether it has moved or not.
template <class TargetOf>
bool st_MoveTogether(const std::vector<MhwVertexP>& vertices, TargetOf targetOf) {
  std::vector<Vec3> targets(vertices.size());
  std::ranges::transform(vertices, targets.begin(), targetOf);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (!kLog.Assert(vertices[i].SetPoint(targets[i]))) return false;
  }
  return true;
}

/// The mean of the vertex's feet on the planes that have the filtered normals and pass through the triangles' centres.
/// @param filtered null when the filtered normals are the stored ones.
Vec3 st_FitToPlanes(const MhwVertexP& vertex, const std::map<MhwTriangleP, Vec3>* filtered) {
  const auto normalOf = [&](const MhwTriangleP& triangle) {
    if (!filtered) return triangle.normal();
    const auto entry = filtered->find(triangle);
    return entry != filtered->end() ? entry->second : triangle.ComputedNormal();
  };

  const Vec3 point = vertex.point();
  const mhns::TriangleRange fan = vertex.triangles();
  Vec3 offsetSum{};
  for (const MhwTriangleP triangle : fan) {
    const Vec3 normal = normalOf(triangle);
    if (normal != Vec3{}) offsetSum += normal * Dot(normal, triangle.centre() - point);
  }
  return fan.empty() ? point : point + offsetSum / static_cast<double>(fan.size());
}

Vec3 st_StraightenOnCrease(const MhwVertexP& vertex, double sharpDegrees, bool useStoredNormals) {
  Vec3 sum = vertex.point();
  int sharpEdges = 0;
  for (const MhwEdgeP edge : vertex.edges()) {
    double degrees = 0;
    if (!edge.IsInnerNormal() || !edge.CalcAngle(&degrees, useStoredNormals) || !(degrees > sharpDegrees)) continue;
    sum += edge.GetAnotherVertex(vertex).point();
    ++sharpEdges;
  }
  return sharpEdges == 2 ? sum / 3.0 : vertex.point();
}

}  // namespace

bool MhwMultiTriangle::SmoothNormal(const std::set<MhwTriangleP>* region, std::map<MhwTriangleP, _fw_vec>* filtered,
                                    NORMAL_FILTERING filter) {
  if (GetPointNum() == 0) return false;
  const mhns::BulkEdit bulkEdit(*this);
  const mhns::WorkArea area(*this, region);
  if (!kLog.Assert(area.Prepare() && (!region || filtered))) return false;

  const std::vector<MhwTriangleP> triangles = area.triangles();
  std::vector<Vec3> normals;
  normals.reserve(triangles.size());
  NormalFilter normalFilter(*this, filter);
  for (const MhwTriangleP& triangle : triangles) {
    const std::optional<Vec3> normal = normalFilter.Apply(triangle);
    if (!normal) return false;
    normals.push_back(*normal);
  }

  for (std::size_t i = 0; i < triangles.size(); ++i) {
    if (normals[i] == Vec3{}) continue;
    if (region) {
      filtered->insert_or_assign(filtered->end(), triangles[i], normals[i]);
    } else if (!kLog.Assert(triangles[i].SetNormal(normals[i]))) {
      return false;
    }
  }
  if (HasVertexNormalData()) {
    for (const MhwVertexP& vertex : area.vertices()) m_container->InvalidateVertexNormal(vertex.index());
  }
  return true;
}

bool MhwMultiTriangle::DenoiseByNormalFiltering(int iterations, const std::set<MhwTriangleP>* region,
                                                NORMAL_FILTERING filter) {
  const mhns::BulkEdit bulkEdit(*this);
  const mhns::WorkArea area(*this, region);
  if (!kLog.Assert(area.Prepare())) return false;
  std::vector<MhwVertexP> movable = area.vertices();
  std::erase_if(movable, [](const MhwVertexP& vertex) { return vertex.OnBoundary(); });

  // Filtered normals must not pass for the true ones afterwards, not even after a cancel.
  const mhns::ScopeExit dropFilteredNormals([&] {
    if (region) return;
    for (const MhwTriangleP triangle : triangles()) m_container->InvalidateTriangleNormal(triangle.index());
  });
  const auto isCancelledAt = [&](double iterationsDone) {
    if (region) return false;
    mhns::Progress(true).Report(iterationsDone / iterations);
    return mhns::CancelRequested();
  };

  for (int iteration = 0; iteration < iterations; ++iteration) {
    std::map<MhwTriangleP, Vec3> filtered;
    if (isCancelledAt(iteration) || !kLog.Assert(SmoothNormal(region, &filtered, filter))) return false;
    const auto fit = [&](const MhwVertexP& vertex) { return st_FitToPlanes(vertex, region ? &filtered : nullptr); };
    if (isCancelledAt(iteration + kFilterShare) || !st_MoveTogether(movable, fit)) return false;
  }
  return kLog.Assert(SmoothEdge(kCreaseDegrees, region));
}

bool MhwMultiTriangle::SmoothEdge(double sharpDegrees, const std::set<MhwTriangleP>* region) {
  const mhns::BulkEdit bulkEdit(*this);
  const mhns::WorkArea area(*this, region);
  return kLog.Assert(area.Prepare()) && st_MoveTogether(area.vertices(), [&](const MhwVertexP& vertex) {
           return st_StraightenOnCrease(vertex, sharpDegrees, region == nullptr);
         });
}
