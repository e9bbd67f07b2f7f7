// Bringing the number of edges at each vertex towards that of a regular mesh.

#include "mh_polygon/remesh/Valences.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <span>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhDistance.h"
#include "mh_util/MhReport.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

constexpr int kIdealInnerValence = 6;
constexpr int kIdealBoundaryValence = 4;

/// A quadrilateral with a shorter side or diagonal has no shape to judge.
constexpr double kLeastSide = 1e-6;
/// A corner counts as convex up to about 3 degrees short of straight, so that no swap makes a triangle without area.
constexpr double kLeastCornerSine = 0.05;

/// How many edges the vertex has too many; negative when it has too few.
int st_ExcessValence(const MhwVertexP& vertex) {
  return vertex.valence() - (vertex.OnBoundary() ? kIdealBoundaryValence : kIdealInnerValence);
}

/// Whether the triangle is flat with none of its neighbours, one of which does not count.
bool st_StandsOut(const MhwTriangleP& triangle, const MhwTriangleP& ignored, double flatCosine) {
  const Vec3 normal = triangle.normal();
  for (const MhwEdgeP& side : triangle.edges()) {
    for (const MhwTriangleP other : side.triangles()) {
      if (other != triangle && other != ignored && Dot(normal, other.normal()) > flatCosine) return false;
    }
  }
  return true;
}

bool st_IsSpike(const MhwTriangleP& first, const MhwTriangleP& second, double flatCosine) {
  return st_StandsOut(first, second, flatCosine) && st_StandsOut(second, first, flatCosine);
}

/// A triangle that is yet to be added.
struct Successor {
  std::array<MhwVertexP, 3> corners;
  std::optional<long> label;
  float deviation = 0;
};

/// Puts new triangles in the place of old ones, in the mesh and in all that is kept about them.
bool st_Replace(std::span<const MhwTriangleP> old, std::span<const Successor> successors, MhwMultiTriangle& mesh,
                MhPDQ& quality, Region* region, TriangleLabels* labels) {
  for (const Successor& successor : successors) {
    const MhwTriangleP added = mesh.AddTriangle(successor.corners);
    if (!kLog.Assert(added && SetLabel(labels, added, successor.label) &&
                     quality.SetTriangleDeviation(added, successor.deviation))) {
      return false;
    }
    if (region) region->insert(region->end(), added);
  }
  for (const MhwTriangleP& triangle : old) {
    quality.ClearTriangleDeviation(triangle);
    if (region) region->erase(triangle);
    if (!kLog.Assert(mesh.DeleteTriangle(triangle))) return false;
  }
  return true;
}

// ---- Swaps ----

/// Whether the quadrilateral on a diagonal is convex at `corner`, seen along the mean normal of its two triangles.
bool st_IsConvexAt(const Vec3& corner, const Vec3& diagonalEnd, const Vec3& left, const Vec3& right) {
  Vec3 along = diagonalEnd - corner, toLeft = left - corner, toRight = right - corner;
  if (!Normalize(along, kLeastSide) || !Normalize(toLeft, kLeastSide) || !Normalize(toRight, kLeastSide)) return false;
  const Vec3 up = Normalized(Normalized(Cross(toRight, along)) + Normalized(Cross(along, toLeft)));
  return Dot(Cross(toRight, toLeft), up) > kLeastCornerSine;
}

class ValenceEqualizer {
 public:
  ValenceEqualizer(MhPDQ& quality, double flatCosine, TriangleLabels* labels, Region* region)
      : m_quality(quality),
        m_mesh(quality.mesh()),
        m_flatCosine(flatCosine),
        m_maxDeviation(static_cast<float>(std::min<double>(quality.settings().repairValue1, FLT_MAX))),
        m_labels(labels),
        m_region(region),
        m_excess(m_mesh.VertexIndexLimit(), kNotCounted) {
    // A swap counts the excess of its vertices before it changes them, so counting all of them first, on all cores,
    // gives the same counts.
    if (!m_region) {
      tbx::ParallelFor(m_excess.size(), [&](std::size_t index) {
        const MhwVertexP vertex = m_mesh.vertex(static_cast<int>(index));
        if (vertex.IsValid()) m_excess[index] = st_ExcessValence(vertex);
      });
    }
  }

  /// Every swap lessens the sum of the squared excesses, so the passes end.
  bool Run() {
    for (std::vector<int> queue = FirstEdges(); !queue.empty(); queue = TakeEdgesToRevisit()) {
      for (const int edge : queue) {
        if (!SwapIfBetter(m_mesh.edge(edge))) return false;
      }
    }
    return true;
  }

 private:
  static constexpr int kNotCounted = INT_MIN;

  std::vector<int> FirstEdges() {
    if (m_region) {
      for (const MhwTriangleP& triangle : *m_region) RevisitSidesOf(triangle);
      return TakeEdgesToRevisit();
    }
    std::vector<int> edges;
    edges.reserve(m_mesh.GetEdgeNum());
    for (const MhwEdgeP edge : m_mesh.edges()) edges.push_back(edge.index());
    return edges;
  }

  void RevisitSidesOf(const MhwTriangleP& triangle) {
    for (const MhwEdgeP& side : triangle.edges()) m_toRevisit.push_back(side.index());
  }

  std::vector<int> TakeEdgesToRevisit() {
    std::vector<int> edges = std::exchange(m_toRevisit, {});
    std::ranges::sort(edges);
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    if (m_region) {
      std::erase_if(edges, [&](int edge) { return !st_IsEdgeInsideTriangleSet(m_mesh.edge(edge), *m_region); });
    }
    return edges;
  }

  /// Counted once: a swap takes no vertex to or from the boundary.
  int& ExcessOf(const MhwVertexP& vertex) {
    int& excess = m_excess[vertex.index()];
    if (excess == kNotCounted) excess = st_ExcessValence(vertex);
    return excess;
  }

  bool IsCrease(const MhwTriangleP& first, const MhwTriangleP& second) const {
    const Vec3 normal = first.normal(), other = second.normal();
    return normal != Vec3{} && other != Vec3{} && Dot(normal, other) < m_flatCosine &&
           !st_IsSpike(first, second, m_flatCosine);
  }

  /// False only when the mesh refuses an edit.
  bool SwapIfBetter(const MhwEdgeP& edge) {
    if (!edge.IsInnerNormal()) return true;
    const auto [from, to] = edge.vertices();
    const std::array<MhwTriangleP, 2> pair{edge.triangles()[0], edge.triangles()[1]};
    const MhwVertexP a = pair[0].GetOppositeVertex(edge), b = pair[1].GetOppositeVertex(edge);
    // The sum of the four squares changes by 4 - 2 * imbalance.
    const int imbalance = ExcessOf(from) + ExcessOf(to) - ExcessOf(a) - ExcessOf(b);
    if (imbalance <= 2 || a == b || a.EdgeTo(b) || !HaveSameLabel(m_labels, pair[0], pair[1]) ||
        m_quality.GetEdgeDeviation(edge) != 0 || IsCrease(pair[0], pair[1])) {
      return true;
    }

    const std::array<Vec3, 2> ends = edge.points(), tips{a.point(), b.point()};
    if (!st_IsConvexAt(ends[0], ends[1], tips[0], tips[1]) || !st_IsConvexAt(ends[1], ends[0], tips[0], tips[1])) {
      return true;
    }
    Vec3 nearest[2];
    const auto gap = static_cast<float>(g_MhCalcDistanceBetweenTwoSegments(ends.data(), tips.data(), nearest, nullptr));
    const std::optional<long> label = LabelOf(m_labels, pair[0]);
    const Successor swapped[] = {{pair[0].VerticesWith(from, b), label, m_quality.GetTriangleDeviation(pair[0]) + gap},
                                 {pair[1].VerticesWith(to, a), label, m_quality.GetTriangleDeviation(pair[1]) + gap}};
    if (!(swapped[0].deviation < m_maxDeviation && swapped[1].deviation < m_maxDeviation)) return true;

    for (const MhwTriangleP& triangle : pair) RevisitSidesOf(triangle);
    for (const MhwVertexP& end : {from, to}) --ExcessOf(end);
    for (const MhwVertexP& tip : {a, b}) ++ExcessOf(tip);
    return st_Replace(pair, swapped, m_mesh, m_quality, m_region, m_labels);
  }

  MhPDQ& m_quality;
  MhwMultiTriangle& m_mesh;
  const double m_flatCosine;
  const float m_maxDeviation;
  TriangleLabels* const m_labels;
  Region* const m_region;
  std::vector<int> m_excess;  ///< By vertex index.
  std::vector<int> m_toRevisit;
};

// ---- Removals ----

/// The one triangle that covers several round a vertex, once that is gone. Nothing when it would stray too far.
/// @param corners those of the new triangle; each old one has all of them but one.
template <class Triangles>
std::optional<Successor> st_Merge(const Triangles& triangles, const MhwVertexP& vertex,
                                  const std::array<MhwVertexP, 3>& corners, double maxDeviation, const MhPDQ& quality,
                                  const TriangleLabels* labels) {
  Successor merged{corners, LabelOf(labels, triangles.front())};
  for (const MhwTriangleP triangle : triangles) {
    const auto lacking = std::ranges::find_if(corners, [&](const MhwVertexP& v) { return !triangle.Contains(v); });
    const double height = std::abs(Dot(lacking->point() - vertex.point(), triangle.normal()));
    const float deviation = quality.GetTriangleDeviation(triangle) + static_cast<float>(height);
    if (deviation > maxDeviation) return std::nullopt;
    merged.deviation = std::max(merged.deviation, deviation);
  }
  return merged;
}

/// Whether the three triangles round a vertex are flat with one another, or each stands out from the one beyond it.
bool st_IsFlatOrSpike(const MhwVertexP& vertex, const std::vector<MhwTriangleP>& fan, double flatCosine) {
  const Vec3 normals[3] = {fan[0].normal(), fan[1].normal(), fan[2].normal()};
  bool isFlat = true, isSpike = true;
  for (int k = 0; k < 3; ++k) {
    const MhwTriangleP beyond = fan[k].GetOppositeEdge(vertex).OtherTriangle(fan[k]);
    isFlat &= Dot(normals[k], normals[(k + 1) % 3]) >= flatCosine;
    isSpike &= !beyond || Dot(normals[k], beyond.normal()) <= flatCosine;
  }
  return isFlat || isSpike;
}

/// The four edges round a vertex. Merging the triangles on spokes k and k + 2 leaves the diagonal between the ends of
/// the other two.
class Wheel {
 public:
  Wheel(const MhwVertexP& hub, const std::vector<MhwEdgeP>& spokes) : m_hub(hub), m_spokes(spokes) {}

  const MhwEdgeP& spoke(int k) const { return m_spokes[k % 4]; }
  MhwVertexP end(int k) const { return spoke(k).GetAnotherVertex(m_hub); }

  /// How much the ends of spokes k and k + 2 need to lose an edge; 0 when the spokes cannot go.
  int GainOfMerging(int k, double flatCosine, const TriangleLabels* labels) const {
    int gain = 0;
    for (const int merged : {k, k + 2}) {
      const int excess = st_ExcessValence(end(merged));
      const Vec3 tip = end(merged).point();
      const bool isAcute = Dot(end(merged + 1).point() - tip, end(merged + 3).point() - tip) > 0;
      if (excess < 1 || !isAcute || !st_IsSmoothOrIsolatedEdge(spoke(merged), flatCosine) ||
          IsLabelBorder(labels, spoke(merged))) {
        return 0;
      }
      gain += excess * excess;
    }
    return end(k + 1).EdgeTo(end(k + 3)) ? 0 : gain;
  }

  std::array<MhwVertexP, 3> MergedCorners(int k) const {
    const MhwTriangleP last = spoke(k).triangles().back();
    return last.VerticesWith(m_hub, last.Contains(end(k + 1)) ? end(k + 3) : end(k + 1));
  }

 private:
  const MhwVertexP m_hub;
  const std::vector<MhwEdgeP>& m_spokes;
};

}  // namespace

bool SwapTowardsIdealValences(MhPDQ& quality, double flatCosine, TriangleLabels* labels, Region* region) {
  return ValenceEqualizer(quality, flatCosine, labels, region).Run();
}

bool st_IsSmoothOrIsolatedEdge(const MhwEdgeP& edge, double flatCosine) {
  if (!kLog.Assert(edge.IsInnerNormal())) return false;
  const MhwTriangleP first = edge.triangles()[0], second = edge.triangles()[1];
  return Dot(first.normal(), second.normal()) > flatCosine || st_IsSpike(first, second, flatCosine);
}

bool st_RemoveValence3Vertex(MhwMultiTriangle& mesh, const MhwVertexP& vertex, const std::vector<MhwTriangleP>& fan,
                             double flatCosine, double maxDeviation, MhPDQ* quality, Region* region,
                             TriangleLabels* labels) {
  if (!kLog.Assert(fan.size() == 3 && vertex.valence() == 3) || HaveMixedLabels(labels, fan)) return false;
  MhwVertexP farCorner;
  for (const MhwVertexP neighbour : vertex.neighbours()) {
    if (st_ExcessValence(neighbour) < 1) return false;
    if (!fan[0].Contains(neighbour)) farCorner = neighbour;
  }
  const std::optional<Successor> merged =
      st_Merge(fan, vertex, fan[0].VerticesWith(vertex, farCorner), maxDeviation, *quality, labels);
  return merged && st_IsFlatOrSpike(vertex, fan, flatCosine) &&
         st_Replace(fan, {&*merged, 1}, mesh, *quality, region, labels);
}

bool st_RemoveValence4Vertex(MhwMultiTriangle& mesh, const MhwVertexP& vertex, const std::vector<MhwTriangleP>& fan,
                             double flatCosine, double maxDeviation, MhPDQ* quality, Region* region,
                             TriangleLabels* labels) {
  std::vector<MhwEdgeP> spokes;
  if (!kLog.Assert(vertex.GetEdgesInOrder(spokes) && spokes.size() == 4)) return false;
  const Wheel wheel(vertex, spokes);
  const int evenGain = wheel.GainOfMerging(0, flatCosine, labels), oddGain = wheel.GainOfMerging(1, flatCosine, labels);
  if (evenGain == 0 && oddGain == 0) return false;

  Successor halves[2];
  for (int half = 0; half < 2; ++half) {
    const int k = (oddGain >= evenGain ? 1 : 0) + 2 * half;
    const std::optional<Successor> merged =
        st_Merge(wheel.spoke(k).triangles(), vertex, wheel.MergedCorners(k), maxDeviation, *quality, labels);
    if (!merged) return false;
    halves[half] = *merged;
  }
  return st_Replace(fan, halves, mesh, *quality, region, labels);
}

}  // namespace mhns::quality

bool MhPDQ::EqualizeValences(double flatCosine, mhns::TriangleLabels* labels, void* region) {
  return mhns::quality::SwapTowardsIdealValences(*this, flatCosine, labels, mhns::quality::AsRegion(region));
}
