#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/edit/WorkArea.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"
#include "mh_util/ParallelFor.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// How much of the way to its neighbours' centre a vertex goes at one visit.
constexpr double kStepFraction = 0.5;
constexpr double kMinWeightSum = 1e-12;

/// The vertices that may move, each with its edges in their order round it. Moving points changes no fan, so these are
/// read once, on all cores, before the sweeps begin.
class MovableFans {
 public:
  MovableFans(const std::vector<MhwVertexP>& candidates, const mhns::WorkArea& area) {
    const auto isInArea = [&](const MhwTriangleP& triangle) { return area.Contains(triangle); };
    std::vector<int> valences(candidates.size());
    mhns::ParallelFor(candidates.size(), [&](std::size_t i) {
      const MhwVertexP& vertex = candidates[i];
      const bool isMovable = !vertex.OnBoundary() && std::ranges::all_of(vertex.triangles(), isInArea);
      valences[i] = isMovable ? static_cast<int>(vertex.edges().size()) : kFixed;
    });

    m_offsets.push_back(0);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (valences[i] == kFixed) continue;
      m_vertices.push_back(candidates[i]);
      m_offsets.push_back(m_offsets.back() + valences[i]);
    }
    m_counts.resize(m_vertices.size());
    m_spokes.resize(m_offsets.back());
    mhns::ParallelFor(m_vertices.size(), [&](std::size_t i) { m_counts[i] = ReadSpokes(i); });
  }

  const std::vector<MhwVertexP>& vertices() const { return m_vertices; }

  /// False when the fan could not be walked.
  bool CopySpokes(std::size_t i, std::vector<MhwEdgeP>& spokes) const {
    spokes.clear();
    if (m_counts[i] == kUnread) return kLog.Assert(m_vertices[i].GetEdgesInOrder(spokes));
    tbx::TbmTriangleSet* container = m_vertices[i].container();
    const auto first = m_spokes.begin() + static_cast<std::ptrdiff_t>(m_offsets[i]);
    for (auto edge = first; edge != first + m_counts[i]; ++edge) spokes.emplace_back(container, *edge);
    return true;
  }

 private:
  static constexpr int kFixed = -1;
  /// The fan is walked in the sweep, so that whatever goes wrong there is reported in its place.
  static constexpr int kUnread = -2;

  int ReadSpokes(std::size_t i) {
    thread_local std::vector<MhwEdgeP> spokes;  // Kept from call to call for its capacity.
    const MhwVertexP& vertex = m_vertices[i];
    if (std::ranges::any_of(vertex.edges(), &MhwEdgeP::IsComplex) || !vertex.GetEdgesInOrder(spokes)) return kUnread;
    std::ranges::transform(spokes, m_spokes.begin() + static_cast<std::ptrdiff_t>(m_offsets[i]), &MhwEdgeP::index);
    return static_cast<int>(spokes.size());
  }

  std::vector<MhwVertexP> m_vertices;
  std::vector<std::size_t> m_offsets;
  std::vector<int> m_counts;  ///< Of spokes, or kUnread.
  std::vector<int> m_spokes;
};

/// Relaxes one vertex after another, with the same buffers.
class PlanarRelaxation {
 public:
  PlanarRelaxation(const MovableFans& fans, double flatCosine, double deviationLimit, MhDeviationStore* deviations)
      : m_fans(fans), m_flatCosine(flatCosine), m_deviationLimit(deviationLimit), m_deviations(deviations) {}

  /// False on failure; a vertex that has to stay is none.
  bool Relax(std::size_t movable) {
    const MhwVertexP& vertex = m_fans.vertices()[movable];
    if (!ReadFan(vertex) || IsOnCrease(vertex)) return true;
    if (!m_fans.CopySpokes(movable, m_spokes)) return false;
    const std::optional<Vec3> shift = TangentialShift(vertex);
    if (!shift || !FitsBudget(*shift)) return true;

    constexpr bool kKeepVertexNormals = true;
    const Vec3 start = vertex.point();
    if (!kLog.Assert(vertex.SetPoint(start + *shift, kKeepVertexNormals))) return false;
    return kLog.Assert(IsFanSpoilt(vertex) ? vertex.SetPoint(start, kKeepVertexNormals) : RecordDeviations());
  }

 private:
  struct Facet {
    MhwTriangleP triangle;
    Vec3 normal;
    float deviationAfterMove = 0;
  };

  /// False when the fan has no mean normal.
  bool ReadFan(const MhwVertexP& vertex) {
    m_facets.clear();
    m_normal = {};
    for (const MhwTriangleP triangle : vertex.triangles()) {
      Vec3 normal;
      if (!mhns::ReadNormal(triangle, true, normal)) continue;
      m_facets.push_back({triangle, normal});
      m_normal += normal;
    }
    return Normalize(m_normal, mhns::kZeroLength);
  }

  bool IsFlat(const MhwEdgeP& edge) const {
    Vec3 first, second;
    return edge.IsInnerNormal() && mhns::ReadNormal(edge.triangles()[0], true, first) &&
           mhns::ReadNormal(edge.triangles()[1], true, second) && Dot(first, second) >= m_flatCosine;
  }

  /// A bent fan is a feature where it continues a flat area, and mere noise where its whole rim is bent too.
  bool IsOnCrease(const MhwVertexP& vertex) const {
    const auto isTilted = [&](const Facet& facet) { return Dot(facet.normal, m_normal) < m_flatCosine; };
    const auto continuesFlat = [&](const Facet& facet) { return IsFlat(facet.triangle.GetOppositeEdge(vertex)); };
    return std::ranges::any_of(m_facets, isTilted) && std::ranges::any_of(m_facets, continuesFlat);
  }

  /// A neighbour weighs as much as the square roots of the areas on both sides of its edge.
  std::optional<Vec3> TangentialShift(const MhwVertexP& vertex) const {
    if (m_spokes.empty()) return std::nullopt;
    const auto sectorWeight = [&](std::size_t spoke) {
      return std::sqrt(Length(Cross(m_spokes[spoke].vector(), m_spokes[(spoke + 1) % m_spokes.size()].vector())));
    };

    Vec3 pull{};
    double weightSum = 0;
    double sectorBefore = sectorWeight(m_spokes.size() - 1);
    for (std::size_t spoke = 0; spoke < m_spokes.size(); ++spoke) {
      const double sectorAfter = sectorWeight(spoke);
      const double weight = sectorBefore + sectorAfter;
      pull += weight * (m_spokes[spoke].GetAnotherVertex(vertex).point() - vertex.point());
      weightSum += weight;
      sectorBefore = sectorAfter;
    }
    if (!(weightSum >= kMinWeightSum)) return std::nullopt;
    return Rejected(kStepFraction / weightSum * pull, m_normal);
  }

  bool FitsBudget(const Vec3& shift) {
    if (!m_deviations) return true;
    for (Facet& facet : m_facets) {
      facet.deviationAfterMove =
          m_deviations->GetTriangleDeviation(facet.triangle) + static_cast<float>(std::abs(Dot(facet.normal, shift)));
      if (facet.deviationAfterMove > m_deviationLimit) return false;
    }
    return true;
  }

  /// Whether the move has turned a triangle over or taken its area.
  bool IsFanSpoilt(const MhwVertexP& vertex) const {
    const auto isFolded = [&](const MhwTriangleP& triangle) { return Dot(triangle.normal(), m_normal) < 0; };
    const auto isCollapsed = [](const Facet& facet) { return facet.triangle.normal() == Vec3{}; };
    return std::ranges::any_of(vertex.triangles(), isFolded) || std::ranges::any_of(m_facets, isCollapsed);
  }

  bool RecordDeviations() const {
    return !m_deviations || std::ranges::all_of(m_facets, [&](const Facet& facet) {
      return m_deviations->SetTriangleDeviation(facet.triangle, facet.deviationAfterMove);
    });
  }

  const MovableFans& m_fans;
  double m_flatCosine;
  double m_deviationLimit;
  MhDeviationStore* m_deviations;

  std::vector<Facet> m_facets;  ///< The triangles of the vertex that have a normal.
  Vec3 m_normal{};
  std::vector<MhwEdgeP> m_spokes;
};

}  // namespace

bool MhwMultiTriangle::DenoiseOnPlane(int iterations, double flatCosine, double deviationLimit,
                                      MhDeviationStore* deviations, const std::set<MhwTriangleP>* region) {
  const mhns::BulkEdit bulkEdit(*this);
  if (!kLog.Assert(AttachTriangleNormalData())) return false;

  const mhns::WorkArea area(*this, region);
  const MovableFans fans(area.vertices(), area);
  PlanarRelaxation relaxation(fans, flatCosine, deviationLimit, deviations);
  for (int sweep = 0; sweep < iterations; ++sweep) {
    for (std::size_t movable = 0; movable < fans.vertices().size(); ++movable) {
      if (!relaxation.Relax(movable)) return false;
    }
  }
  return true;
}
