#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/edit/WorkArea.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// How much of the way to its neighbours' centre a vertex goes at one visit.
constexpr double kStepFraction = 0.5;
constexpr double kMinWeightSum = 1e-12;

/// Relaxes one vertex after another, with the same buffers.
class PlanarRelaxation {
 public:
  PlanarRelaxation(double flatCosine, double deviationLimit, MhDeviationStore* deviations)
      : m_flatCosine(flatCosine), m_deviationLimit(deviationLimit), m_deviations(deviations) {}

  /// False on failure; a vertex that has to stay is none.
  bool Relax(const MhwVertexP& vertex) {
    if (!ReadFan(vertex) || IsOnCrease(vertex)) return true;
    if (!kLog.Assert(vertex.GetEdgesInOrder(m_spokes))) return false;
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
  const auto isInArea = [&](const MhwTriangleP& triangle) { return area.Contains(triangle); };
  std::vector<MhwVertexP> movable = area.vertices();
  std::erase_if(movable, [&](const MhwVertexP& vertex) {
    return vertex.OnBoundary() || !std::ranges::all_of(vertex.triangles(), isInArea);
  });

  PlanarRelaxation relaxation(flatCosine, deviationLimit, deviations);
  for (int sweep = 0; sweep < iterations; ++sweep) {
    for (const MhwVertexP& vertex : movable) {
      if (!relaxation.Relax(vertex)) return false;
    }
  }
  return true;
}
