#include <algorithm>
#include <iterator>

#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/edit/TrackedSets.h"
#include "mh_util/MhDistance.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// A moved triangle is spoilt when its normal turns by a right angle, or its moved corner falls below about 0.8
/// degrees.
constexpr double kFlipCosine = 0.0;
constexpr double kNeedleCosine = 0.9999;

/// One end of the collapsing edge.
struct End {
  MhwVertexP vertex;
  Vec3 point{};
  std::vector<MhwTriangleP> ring;  ///< Its triangles that outlive the collapse, ascending.
  std::vector<MhwEdgeP> edges;     ///< Room for the placement to list them.
  /// The whole ring is folded back on the edge's triangles, so its planes say nothing about where the end may go.
  bool isFolded = false;

  bool WouldTurnOver(const Vec3& target) const {
    return std::ranges::any_of(ring, [&](const MhwTriangleP& triangle) {
      return triangle.TurnOver(vertex, target.data(), kFlipCosine, kNeedleCosine);
    });
  }

  bool HasNeighbourBeyond(const Vec3& centre, double radius) const {
    return std::ranges::any_of(vertex.neighbours(), [&](const MhwVertexP& neighbour) {
      return SquaredDistance(neighbour.point(), centre) > radius * radius;
    });
  }
};

/// The lists of one collapse. A thread keeps them from call to call, so a collapse allocates nothing.
struct Workspace {
  End removed, kept;
  std::vector<MhwTriangleP> vanishing;    ///< The triangles on the edge.
  std::vector<std::array<int, 2>> wings;  ///< The other two edges of each, which become one.
  std::vector<MhwTriangleP> mergedRing;   ///< Both rings, ascending.
  std::vector<char> reached;              ///< For each of those, whether the walk round the fan has come to it.
  std::vector<int> pending;
  std::vector<std::pair<MhwTriangleP, float>> triangleDeviations;
  std::vector<std::pair<MhwEdgeP, float>> edgeDeviations;
};

/// The steps of one collapse, in the order in which they are to be called. Those that return false refuse it.
class Collapse {
 public:
  Collapse(MhwMultiTriangle& mesh, const MhwEdgeP& edge, mhns::TriangleLabels* labels, Workspace& work)
      : m_mesh(mesh),
        m_edge(edge),
        m_labels(labels),
        m_isFeature(mhns::IsFeatureEdge(labels, edge)),
        m_work(work),
        m_removed(work.removed),
        m_kept(work.kept) {}

  /// An end that holds a feature in place stays where it is, and so cannot be the one to go.
  bool ChooseEnds(MhwVertexP toRemove, MhwVertexP toKeep, bool mayExchange) {
    if (m_isFeature && WouldSwallowIsland()) return false;
    m_isPinned = HoldsFeature(toKeep);
    if (HoldsFeature(toRemove)) {
      if (m_isPinned || !mayExchange) return false;
      std::swap(toRemove, toKeep);
      m_isPinned = true;
    }
    m_edge.triangles().CopyTo(m_work.vanishing);
    Describe(m_removed, toRemove);
    Describe(m_kept, toKeep);
    return true;
  }

  bool ChooseTarget(double maxEdgeLength) {
    m_target = m_kept.point;
    if (!m_isPinned && !kLog.Assert(FitTarget())) return false;
    if (maxEdgeLength < DBL_MAX &&
        (m_removed.HasNeighbourBeyond(m_target, maxEdgeLength) || m_kept.HasNeighbourBeyond(m_target, maxEdgeLength))) {
      return false;
    }
    return AvoidTurningOver();
  }

  bool KeepsSurfaceManifold() {
    m_work.wings.clear();
    for (const auto [triangle, side] : set().SidesOfEdge(m_edge.index())) {
      const std::array<int, 3> sides = set().SideEdges(triangle);
      m_work.wings.push_back({sides[(side + 1) % 3], sides[(side + 2) % 3]});
    }
    return SharesOnlyWingTips() && LeavesOneFan();
  }

  /// Stores the new deviations only when all of them are within the limits.
  bool ChargeDeviations(MhDeviationStore& deviations, double maxTriangleDeviation, double maxBorderDeviation) {
    m_work.triangleDeviations.clear();
    m_work.edgeDeviations.clear();
    for (const End* end : {&m_removed, &m_kept}) {
      if (!MeasureTriangles(*end, deviations, maxTriangleDeviation)) return false;
      if (m_isFeature && !MeasureFeatureEdges(*end, deviations, maxBorderDeviation)) return false;
    }
    bool stored = true;
    for (const auto& [triangle, value] : m_work.triangleDeviations) {
      stored &= deviations.SetTriangleDeviation(triangle, value);
    }
    for (const auto& [edge, value] : m_work.edgeDeviations) stored &= deviations.SetEdgeDeviation(edge, value);
    return kLog.Assert(stored);
  }

  /// Leaves a whole mesh also when a label or a deviation cannot be stored, which is then reported.
  bool Apply(MhDeviationStore* deviations, std::set<MhwTriangleP>* triangles, std::set<MhwEdgeP>* edges) {
    mhns::EraseEdgesOf(m_removed.vertex, edges);
    bool recorded = true;
    for (const MhwTriangleP& original : m_removed.ring) recorded &= Rebuild(original, deviations, triangles);
    if (deviations) HandOnEdgeDeviations(*deviations);

    for (const MhwTriangleP& original : m_removed.ring) m_mesh.DeleteTriangle(original);
    for (const MhwTriangleP& triangle : m_work.vanishing) {
      if (deviations) deviations->ClearTriangleDeviation(triangle);
      if (triangles) triangles->erase(triangle);
      m_mesh.DeleteTriangle(triangle);
    }
    // Last, so that the neighbours which the vertex has just gained lose their stored normals too.
    m_kept.vertex.SetPoint(m_target);
    return kLog.Assert(recorded);
  }

 private:
  const tbx::TbmTriangleSet& set() const { return *m_mesh.container(); }

  /// Whether a triangle on the edge has no neighbour with its label, and so is a region of its own.
  bool WouldSwallowIsland() const {
    return std::ranges::any_of(m_edge.triangles(), [&](const MhwTriangleP& triangle) {
      for (const MhwEdgeP& side : triangle.edges()) {
        for (const MhwTriangleP other : side.triangles()) {
          if (other != triangle && mhns::HaveSameLabel(m_labels, triangle, other)) return false;
        }
      }
      return true;
    });
  }

  /// An end may slide along a feature, but not leave it or drag a corner of the regions along.
  bool HoldsFeature(const MhwVertexP& end) const {
    if (!m_labels) return !m_isFeature && std::ranges::any_of(end.edges(), &MhwEdgeP::IsFree);
    return 2 <= std::ranges::count_if(end.edges(), [&](const MhwEdgeP& edge) {
             return edge != m_edge && ((!m_isFeature && edge.IsFree()) || mhns::IsLabelBorder(m_labels, edge));
           });
  }

  void Describe(End& end, const MhwVertexP& vertex) const {
    end.vertex = vertex;
    end.point = vertex.point();
    end.ring.clear();
    std::ranges::set_difference(vertex.triangles(), m_work.vanishing, std::back_inserter(end.ring));
    end.isFolded = std::ranges::all_of(end.ring, [&](const MhwTriangleP& triangle) {
      const Vec3 normal = triangle.normal();
      return normal == Vec3{} || std::ranges::any_of(m_work.vanishing, [&](const MhwTriangleP& onEdge) {
               return Dot(normal, onEdge.normal()) < 0.0;
             });
    });
  }

  /// The edge with which a wing merges; any other edge stays itself.
  int PartnerOf(int edge) const {
    for (const auto [one, other] : m_work.wings) {
      if (edge == one || edge == other) return edge == one ? other : one;
    }
    return edge;
  }

  /// The link condition: any other common neighbour of the ends would be left with an edge of four triangles.
  bool SharesOnlyWingTips() const {
    return std::ranges::none_of(m_removed.vertex.neighbours(), [&](const MhwVertexP& neighbour) {
      const int edge = neighbour == m_kept.vertex ? -1 : set().FindEdge(neighbour.index(), m_kept.vertex.index());
      return edge >= 0 && PartnerOf(edge) == edge;
    });
  }

  /// Walks round the merged vertex as if the collapse had happened, and tells whether that reaches every triangle.
  bool LeavesOneFan() {
    std::vector<MhwTriangleP>& ring = m_work.mergedRing;
    ring.clear();
    std::ranges::merge(m_removed.ring, m_kept.ring, std::back_inserter(ring));
    if (ring.empty()) return false;

    std::size_t reachedCount = 0;
    m_work.reached.assign(ring.size(), false);
    m_work.pending.clear();
    const auto reach = [&](int triangle) {
      const auto found = std::ranges::lower_bound(ring, triangle, {}, &MhwTriangleP::index);
      if (found == ring.end() || found->index() != triangle) return;
      if (std::exchange(m_work.reached[found - ring.begin()], true)) return;
      ++reachedCount;
      m_work.pending.push_back(triangle);
    };

    reach(ring.front().index());
    while (!m_work.pending.empty() && reachedCount < ring.size()) {
      const int triangle = m_work.pending.back();
      m_work.pending.pop_back();
      for (const int side : set().SideEdges(triangle)) {
        if (!MeetsAnEnd(side)) continue;
        for (const int beyond : set().TrianglesOfEdge(PartnerOf(side))) {
          if (beyond != triangle) reach(beyond);
        }
      }
    }
    return reachedCount == ring.size();
  }

  bool MeetsAnEnd(int edge) const {
    return std::ranges::any_of(set().Ends(edge), [&](int vertex) {
      return vertex == m_removed.vertex.index() || vertex == m_kept.vertex.index();
    });
  }

  bool FitTarget() {
    return m_mesh.CalcNewPointAfterEdgeCollapse(m_edge, m_removed.vertex, m_kept.vertex, m_removed.point.data(),
                                                m_kept.point.data(), m_removed.isFolded, m_kept.isFolded,
                                                m_removed.edges, m_kept.edges, m_removed.ring, m_kept.ring,
                                                m_work.vanishing, m_target.data(), m_labels);
  }

  /// When only one ring objects to the target, its end stays in place and the other end comes all the way.
  bool AvoidTurningOver() {
    const bool removedObjects = m_removed.WouldTurnOver(m_target);
    if (m_isPinned) return !removedObjects;
    const bool keptObjects = m_kept.WouldTurnOver(m_target);
    if (removedObjects == keptObjects) return !removedObjects;
    m_target = (removedObjects ? m_removed : m_kept).point;
    return !(removedObjects ? m_kept : m_removed).WouldTurnOver(m_target);
  }

  bool MeasureTriangles(const End& end, const MhDeviationStore& deviations, double limit) {
    const Vec3 shift = m_target - end.point;
    for (const MhwTriangleP& triangle : end.ring) {
      const Vec3 normal = triangle.normal();
      if (!end.isFolded && normal == Vec3{}) continue;
      const double distance = end.isFolded ? Length(shift) : std::abs(Dot(normal, shift));
      const float deviation = deviations.GetTriangleDeviation(triangle) + static_cast<float>(distance);
      if (deviation > limit) return false;
      if (deviation > 0.0f) m_work.triangleDeviations.emplace_back(triangle, deviation);
    }
    return true;
  }

  bool MeasureFeatureEdges(const End& end, const MhDeviationStore& deviations, double limit) {
    for (const MhwEdgeP edge : end.vertex.edges()) {
      if (edge == m_edge || !mhns::IsFeatureEdge(m_labels, edge)) continue;
      const Vec3 along = edge.GetAnotherVertex(end.vertex).point() - m_target;
      Vec3 foot{};
      const double distance = mhns::g_MhCalcDistanceBetweenPointAndSegment(end.point, m_target, along, foot);
      const float deviation = deviations.GetEdgeDeviation(edge) + static_cast<float>(distance);
      if (deviation > limit) return false;
      if (deviation > 0.0f) m_work.edgeDeviations.emplace_back(edge, deviation);
    }
    return true;
  }

  /// Adds the triangle's successor at the kept vertex.
  bool Rebuild(const MhwTriangleP& original, MhDeviationStore* deviations, std::set<MhwTriangleP>* triangles) {
    const MhwTriangleP rebuilt = m_mesh.AddTriangle(original.VerticesWith(m_removed.vertex, m_kept.vertex));
    if (triangles) {
      const auto entry = triangles->find(original);
      if (entry != triangles->end()) mhns::ReplaceInSet(*triangles, entry, rebuilt);
    }
    const float deviation = deviations ? deviations->ClearTriangleDeviation(original) : 0.0f;
    return rebuilt && mhns::CopyLabel(m_labels, original, rebuilt) &&
           (!(deviation > 0.0f) || deviations->SetTriangleDeviation(rebuilt, deviation));
  }

  void HandOnEdgeDeviations(MhDeviationStore& deviations) const {
    for (const MhwEdgeP edge : m_removed.vertex.edges()) {
      const float deviation = deviations.ClearEdgeDeviation(edge);
      if (edge == m_edge || !(deviation > 0.0f)) continue;
      deviations.SetEdgeDeviation(m_kept.vertex.EdgeTo(edge.GetAnotherVertex(m_removed.vertex)), deviation);
    }
  }

  MhwMultiTriangle& m_mesh;
  const MhwEdgeP m_edge;
  mhns::TriangleLabels* const m_labels;
  const bool m_isFeature;
  Workspace& m_work;
  End& m_removed;
  End& m_kept;
  bool m_isPinned = false;  ///< The kept end does not move.
  Vec3 m_target{};
};

}  // namespace

bool MhwMultiTriangle::CollapseEdge(const MhwEdgeP& edge, double maxEdgeLength, double maxTriangleDeviation,
                                    double maxBorderDeviation, MhDeviationStore* deviations,
                                    std::set<MhwTriangleP>* triangles, std::set<MhwEdgeP>* edges,
                                    const std::set<MhwVertexP>* keep, void* labels) {
  if (!kLog.Assert(edge.IsValid() && edge.container() == m_container && AttachTriangleNormalData())) return false;

  auto [toRemove, toKeep] = edge.vertices();
  const auto isKept = [keep](const MhwVertexP& vertex) { return keep && keep->contains(vertex); };
  if (isKept(toRemove)) std::swap(toRemove, toKeep);
  if (isKept(toRemove)) return false;

  // A corner of three triangles beside the edge would be left with two triangles back to back.
  if (!Replace3Triangles(edge, nullptr, maxTriangleDeviation, deviations, triangles, edges, keep, labels)) return false;

  thread_local Workspace workspace;
  Collapse collapse(*this, edge, mhns::AsLabels(labels), workspace);
  return collapse.ChooseEnds(toRemove, toKeep, !isKept(toKeep)) && collapse.ChooseTarget(maxEdgeLength) &&
         collapse.KeepsSurfaceManifold() &&
         (!deviations || collapse.ChargeDeviations(*deviations, maxTriangleDeviation, maxBorderDeviation)) &&
         collapse.Apply(deviations, triangles, edges);
}
