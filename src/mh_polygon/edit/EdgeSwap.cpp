#include <algorithm>
#include <optional>

#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/edit/TrackedSets.h"
#include "mh_util/MhDistance.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// The two triangles of an inner edge, and the corner with which each faces it.
struct Quadrilateral {
  explicit Quadrilateral(const MhwEdgeP& innerEdge)
      : edge(innerEdge),
        first(edge.triangles()[0]),
        second(edge.triangles()[1]),
        firstApex(first.GetOppositeVertex(edge)),
        secondApex(second.GetOppositeVertex(edge)) {}

  bool HasBothDiagonals() const { return firstApex == secondApex || firstApex.EdgeTo(secondApex); }

  MhwEdgeP edge;
  MhwTriangleP first, second;
  MhwVertexP firstApex, secondApex;
};

/// Whether the new triangles would face away from each other, and no less so than the present ones do.
bool st_WouldFold(const Quadrilateral& quad, bool useStoredNormals) {
  const double presentCosine = useStoredNormals ? Dot(quad.first.normal(), quad.second.normal())
                                                : Dot(quad.first.ComputedNormal(), quad.second.ComputedNormal());
  const auto [a, b] = quad.edge.points();
  const Vec3 origin = quad.firstApex.point();
  const Vec3 diagonal = quad.secondApex.point() - origin;
  const Vec3 normalAtA = Cross(a - origin, diagonal);
  const Vec3 normalAtB = Cross(diagonal, b - origin);
  const double bound = presentCosine > 0.0 ? 0.0 : Length(normalAtA) * presentCosine * Length(normalAtB);
  return !(Dot(normalAtA, normalAtB) > bound);
}

bool st_IsImprovement(const Quadrilateral& quad, MhwMultiTriangle::SwapCriterion criterion, bool useStoredNormals) {
  if (!criterion(quad.edge, useStoredNormals) || st_WouldFold(quad, useStoredNormals)) return false;
  // Better angles alone say nothing about the shape of the surface.
  return criterion != &MhwMultiTriangle::IncreaseMinAng ||
         MhwMultiTriangle::ConnectNotSharply(quad.edge, useStoredNormals);
}

/// The surface moves by at most the gap between the two diagonals.
float st_DeviationAfterSwap(const Quadrilateral& quad, const MhDeviationStore& deviations) {
  const Vec3 diagonal[2] = {quad.firstApex.point(), quad.secondApex.point()};
  Vec3 nearest[2];
  const double gap = mhns::g_MhCalcDistanceBetweenTwoSegments(quad.edge.points().data(), diagonal, nearest, nullptr);
  return static_cast<float>(gap) +
         std::max(deviations.GetTriangleDeviation(quad.first), deviations.GetTriangleDeviation(quad.second));
}

}  // namespace

bool MhwMultiTriangle::SwapEdge(const MhwEdgeP& edge, SwapCriterion criterion) {
  return SwapEdge(edge, nullptr, criterion);
}

bool MhwMultiTriangle::SwapEdge(const MhwEdgeP& edge, MhwEdgeP* diagonal, SwapCriterion criterion) {
  return SwapEdge(edge, diagonal, DBL_MAX, nullptr, criterion, nullptr);
}

bool MhwMultiTriangle::SwapEdge(const MhwEdgeP& edge, MhwEdgeP* diagonal, double deviationLimit,
                                MhDeviationStore* deviations, SwapCriterion criterion, void* labels) {
  if (!kLog.Assert(m_container != nullptr) || edge.container() != m_container || !edge.IsInnerNormal()) return false;
  const Quadrilateral quad(edge);
  mhns::TriangleLabels* regions = mhns::AsLabels(labels);
  const std::optional<long> label = mhns::LabelOf(regions, quad.first);
  if (label != mhns::LabelOf(regions, quad.second) || quad.HasBothDiagonals()) return false;
  if (!st_IsImprovement(quad, criterion ? criterion : &IncreaseMinAng, HasTriangleNormalData())) return false;

  float deviation = 0.0f;
  if (deviations) {
    if (deviations->GetEdgeDeviation(edge) != 0.0f) return false;
    deviation = st_DeviationAfterSwap(quad, *deviations);
    if (!(deviation < deviationLimit)) return false;
    deviations->ClearTriangleDeviation(quad.first);
    deviations->ClearTriangleDeviation(quad.second);
  }

  MhwEdgeP swapped;
  if (!kLog.Assert(SwapEdgeSimple(edge, &swapped))) return false;
  bool recorded = true;
  for (const MhwTriangleP added : swapped.triangles()) {
    recorded &= mhns::SetLabel(regions, added, label);
    if (deviations) recorded &= deviations->SetTriangleDeviation(added, deviation);
  }
  if (diagonal) *diagonal = swapped;
  return kLog.Assert(recorded);
}

bool MhwMultiTriangle::SwapEdge(const MhwEdgeP& edge, std::vector<MhwEdgeP>* newEdges, std::set<MhwTriangleP>& region,
                                double deviationLimit, MhDeviationStore* deviations, SwapCriterion criterion,
                                void* labels) {
  if (!edge.IsInnerNormal()) return false;
  const std::array replaced{region.find(edge.triangles()[0]), region.find(edge.triangles()[1])};
  if (replaced[0] == region.end() || replaced[1] == region.end()) return false;

  MhwEdgeP diagonal;
  const bool swapped = SwapEdge(edge, &diagonal, deviationLimit, deviations, criterion, labels);
  if (!diagonal) return false;
  for (int i = 0; i < 2; ++i) mhns::ReplaceInSet(region, replaced[i], diagonal.triangles()[i]);
  if (newEdges) newEdges->push_back(diagonal);
  return swapped;
}
