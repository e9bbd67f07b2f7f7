// The last stage of stitching: welding pairs of free edges.

#include <algorithm>
#include <utility>
#include <vector>

#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/edit/Stitching.h"
#include "mh_util/MhVector.h"

using namespace mhns::stitching;

namespace {

/// The weld of two free edges of different triangles. End k of the merged edge goes to end k of the kept one; the two
/// may be the same vertex already.
class Weld {
 public:
  Weld(MhwMultiTriangle& mesh, const MhwEdgeP& kept, const MhwEdgeP& merged, mhns::TriangleLabels* labels)
      : m_mesh(mesh),
        m_labels(labels),
        m_kept(kept),
        m_merged(merged),
        m_to(kept.vertices()),
        m_from(merged.vertices()) {
    if (RunOppositeWays()) std::swap(m_from[0], m_from[1]);
  }

  bool IsAdmissible(bool tolerant) const {
    return std::ranges::none_of(std::array{0, 1}, [&](int end) {
      const MhwEdgeP across = m_to[end].EdgeTo(m_from[end]);
      if (!tolerant) return across.IsValid();
      // A diagonal would become a further copy of the kept edge.
      const MhwEdgeP diagonal = m_to[end].EdgeTo(m_from[1 - end]);
      return (diagonal && diagonal != m_kept && diagonal != m_merged) || (across && !across.IsFree());
    });
  }

  /// Where two ends that merge have a neighbour in common, their edges to it fuse. Two free edges may; any other is
  /// split first, or the fused edge would have more than two triangles.
  bool SplitEdgesThatWouldFuse() {
    for (const int end : {0, 1}) {
      if (m_to[end] == m_from[end]) continue;
      const MhwEdgeP across = m_to[end].EdgeTo(m_from[end]);
      for (const MhwVertexP& neighbour : m_to[end].neighbours().ToVector()) {
        if (!neighbour.EdgeTo(m_from[end])) continue;
        // The triangle between the two edges vanishes, which makes room.
        if (across && across.triangles().front().Contains(neighbour)) continue;
        if (!SplitUnlessFree(neighbour.EdgeTo(m_to[end])) || !SplitUnlessFree(neighbour.EdgeTo(m_from[end]))) {
          return false;
        }
      }
    }
    return true;
  }

  /// Whether the two triangles will run along the welded edge in opposite directions.
  bool KeepsOrientation() const { return RunsFrom(m_kept, m_to[0]) != RunsFrom(m_merged, m_from[0]); }

  /// Adds the replacements beside the old triangles. On failure they are taken out again.
  bool AddReplacements() {
    const MhwTriangleP seamTriangle = m_merged.triangles().front();
    for (const int end : {0, 1}) {
      if (m_to[end] == m_from[end]) continue;
      for (const MhwTriangleP triangle : m_from[end].triangles()) {
        if (triangle != seamTriangle) m_replaced.push_back(triangle);
      }
    }
    m_replaced.push_back(seamTriangle);

    std::vector<MhwTriangleP> added;
    for (const MhwTriangleP& triangle : m_replaced) {
      const auto [a, b, c] = triangle.vertices();
      const std::array corners{After(a), After(b), After(c)};
      const bool vanishes = corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0];
      if (vanishes) continue;
      const MhwTriangleP replacement = m_mesh.AddTriangle(corners);
      if (replacement) added.push_back(replacement);
      if (!replacement || !mhns::CopyLabel(m_labels, triangle, replacement)) {
        kLog.Assert(m_mesh.DeleteTriangles(added));
        return false;
      }
    }
    return true;
  }

  /// The edge that takes the place of another, if any. Ask while the old and the new triangles both exist.
  MhwEdgeP After(const MhwEdgeP& edge) const {
    const auto [first, second] = edge.vertices();
    return After(first) == After(second) ? MhwEdgeP() : After(first).EdgeTo(After(second));
  }

  bool DeleteReplaced() { return m_mesh.DeleteTriangles(m_replaced); }

 private:
  MhwVertexP After(const MhwVertexP& vertex) const {
    return vertex == m_from[0] ? m_to[0] : vertex == m_from[1] ? m_to[1] : vertex;
  }

  bool RunOppositeWays() const {
    if (m_to[0] == m_from[0] || m_to[1] == m_from[1]) return false;
    if (m_to[0] == m_from[1] || m_to[1] == m_from[0]) return true;
    return Dot(mhns::Float3::From(m_kept.vector().data()), mhns::Float3::From(m_merged.vector().data())) < 0;
  }

  /// Whether the triangle of a free edge runs along it away from the given end.
  static bool RunsFrom(const MhwEdgeP& edge, const MhwVertexP& end) {
    const MhwTriangleP triangle = edge.triangles().front();
    return triangle.CornerOf(end) == triangle.SideOf(edge);
  }

  bool SplitUnlessFree(const MhwEdgeP& edge) {
    return edge.IsFree() || m_mesh.SplitEdge(edge, nullptr, nullptr, 0.5, nullptr, m_labels);
  }

  MhwMultiTriangle& m_mesh;
  mhns::TriangleLabels* m_labels;
  MhwEdgeP m_kept, m_merged;
  std::array<MhwVertexP, 2> m_to, m_from;
  std::vector<MhwTriangleP> m_replaced;
};

/// Takes the pairs of the free edges at both ends of an edge out of the map, and lists each edge before its partner.
std::vector<MhwEdgeP> st_TakePairsRound(const MhwEdgeP& edge, EdgePairs& pairs) {
  std::vector<MhwEdgeP> taken;
  for (const MhwVertexP& end : edge.vertices()) {
    for (const MhwEdgeP adjacent : end.edges()) {
      if (!adjacent.IsFree()) continue;
      const auto entry = pairs.extract(adjacent);
      if (!entry) continue;
      taken.insert(taken.end(), {adjacent, entry.mapped()});
      pairs.erase(entry.mapped());
    }
  }
  return taken;
}

/// Two partners that have become one edge need no weld any more.
void st_PutPairsBack(const std::vector<MhwEdgeP>& taken, EdgePairs& pairs) {
  for (std::size_t i = 0; i < taken.size(); i += 2) {
    if (taken[i] != taken[i + 1]) pairs.insert({{taken[i], taken[i + 1]}, {taken[i + 1], taken[i]}});
  }
}

}  // namespace

bool MhPDQ::MergeEdge(const MhwEdgeP& kept, const MhwEdgeP& merged, bool& welded, bool tolerant,
                      std::vector<MhwEdgeP>& nearbyEdges, mhns::TriangleLabels* labels) {
  welded = kept == merged;
  if (!kept.IsFree() || !merged.IsFree() || kept.triangles().front() == merged.triangles().front()) return true;

  Weld weld(m_mesh, kept, merged, labels);
  if (!weld.IsAdmissible(tolerant) || !weld.KeepsOrientation()) return true;
  if (!kLog.Assert(weld.SplitEdgesThatWouldFuse()) || !kLog.Assert(weld.AddReplacements())) return false;

  std::vector<MhwEdgeP> successors = nearbyEdges;
  for (MhwEdgeP& edge : successors) edge = weld.After(edge);
  if (!kLog.Assert(weld.DeleteReplaced())) return false;
  nearbyEdges = std::move(successors);
  welded = true;
  return true;
}

bool MhPDQ::StitchAllEdgePair(EdgePairs& pairs, mhns::TriangleLabels* labels, double* const progressRange) {
  if (pairs.empty()) return true;
  double wholeMeter[2] = {0, 100};
  double* const range = progressRange ? progressRange : wholeMeter;
  if (range[0] > range[1]) std::swap(range[0], range[1]);

  const ProgressRange progress(range);
  const std::size_t total = pairs.size();
  for (std::size_t done = 0; !pairs.empty(); ++done) {
    if (!progress.Continue(done, total)) return false;
    const auto [kept, merged] = *pairs.begin();
    pairs.erase(pairs.begin());
    pairs.erase(merged);

    // The weld gives the edges round it new handles, so their pairs have to travel through it.
    std::vector<MhwEdgeP> nearbyPairs = st_TakePairsRound(merged, pairs);
    bool welded = false;
    kLog.Assert(MergeEdge(kept, merged, welded, true, nearbyPairs, labels));
    st_PutPairsBack(nearbyPairs, pairs);
  }
  return true;
}
