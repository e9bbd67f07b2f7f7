// The passes of stitching, and the two small stages of a pass: removing short free edges and pairing edges.

#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>

#include "mh_polygon/MhOctreeForFreeEdge.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/edit/Stitching.h"

using namespace mhns::stitching;

namespace {

constexpr double kDefaultInitialTolerance = 0.01;
/// An octree cube with this many free edges is split.
constexpr int kGroupLimit = 50;

/// The fractions of a pass's progress at which its stages end.
constexpr double kShortEdgesDone = 0.2;
constexpr double kGroupsDone = 0.25;
constexpr double kVertexPairsDone = 0.65;
constexpr double kEdgePairsDone = 0.75;

bool st_GroupFreeEdges(MhwMultiTriangle& mesh, double tolerance, std::vector<std::set<MhwEdgeP>>& groups) {
  MhOctreeForFreeEdge octree(mesh, tolerance);
  const double cellSize = std::max(tolerance, mesh.CalcAverageEdgeLength());
  if (mesh.GetEdgeNum() == 0 || !octree.BuildAdaptiveOctree(cellSize, kGroupLimit)) return false;

  std::vector<std::vector<MhwEdgeP>> leaves;
  octree.GetFreeEdgeInAllNode(leaves);
  for (const std::vector<MhwEdgeP>& leaf : leaves) groups.emplace_back(leaf.begin(), leaf.end());
  return true;
}

void st_ReportError(const char* function, const char* message, int line = __builtin_LINE()) {
  kLog.Clear(mhns::MH_LOG_ERROR, function, 0, message, line);
}

using BorderNeighbours = std::array<MhwVertexP, 2>;

/// The far ends of the vertex's free edges. False, with nothing written, unless there are exactly two.
bool st_GetAdjacentVertexOnFreeEdge(const MhwVertexP& vertex, BorderNeighbours& neighbours) {
  BorderNeighbours found;
  std::size_t count = 0;
  for (const MhwEdgeP edge : vertex.edges()) {
    if (!edge.IsFree()) continue;
    if (count < found.size()) found[count] = edge.GetAnotherVertex(vertex);
    ++count;
  }
  if (count != found.size()) {
    st_ReportError("st_GetAdjacentVertexOnFreeEdge", "vpTmpVtx.size() != 2");
    return false;
  }
  neighbours = found;
  return true;
}

/// A vertex that a border passes once.
struct BorderVertex {
  MhwVertexP vertex;
  BorderNeighbours neighbours;
};

std::optional<BorderVertex> st_AsBorderVertex(const MhwVertexP& vertex) {
  BorderVertex border{vertex, {}};
  if (st_GetAdjacentVertexOnFreeEdge(vertex, border.neighbours)) return border;
  st_ReportError("st_GetEdgePairFromVtxPair", "st_GetAdjacentVertexOnFreeEdge");
  return std::nullopt;
}

/// Free edges that could be welded, each pair both ways.
using Candidates = std::vector<std::pair<MhwEdgeP, MhwEdgeP>>;

void st_Propose(Candidates& candidates, const MhwEdgeP& a, const MhwEdgeP& b) {
  candidates.emplace_back(a, b);
  candidates.emplace_back(b, a);
}

/// At the tip of a crack two partners have a neighbour in common. Their edges to it match if they enclose an acute
/// angle. @return whether there is such a neighbour, whatever the angle.
bool st_ProposeAtCrackTip(const BorderVertex& a, const BorderVertex& b, Candidates& candidates) {
  bool isAtTip = false;
  for (const MhwVertexP& tip : a.neighbours) {
    if (tip != b.neighbours[0] && tip != b.neighbours[1]) continue;
    const MhwEdgeP fromA = a.vertex.EdgeTo(tip), fromB = b.vertex.EdgeTo(tip);
    if (fromA.triangles().front() == fromB.triangles().front()) continue;
    isAtTip = true;
    if (Dot(a.vertex.point() - tip.point(), b.vertex.point() - tip.point()) > 0) st_Propose(candidates, fromA, fromB);
  }
  return isAtTip;
}

/// Along a crack, the edges of two partners match if their far ends are partners too.
void st_ProposeAlongCrack(const BorderVertex& a, const BorderVertex& b, const VertexPairs& vertexPairs,
                          Candidates& candidates) {
  for (const MhwVertexP& nextToA : a.neighbours) {
    const auto entry = vertexPairs.find(nextToA);
    if (nextToA == b.vertex || entry == vertexPairs.end()) continue;
    for (const MhwVertexP& nextToB : b.neighbours) {
      if (nextToB == a.vertex || !entry->second.contains(nextToB)) continue;
      st_Propose(candidates, a.vertex.EdgeTo(nextToA), b.vertex.EdgeTo(nextToB));
    }
  }
}

/// In ascending order, each edge takes the unpaired candidate whose centre is nearest to its own.
EdgePairs st_ChoosePartners(Candidates candidates) {
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  EdgePairs pairs;
  for (auto next = candidates.begin(); next != candidates.end();) {
    const MhwEdgeP edge = next->first;
    const bool isPaired = pairs.contains(edge);
    MhwEdgeP nearest;
    double nearestDistance = FLT_MAX;
    for (; next != candidates.end() && next->first == edge; ++next) {
      const MhwEdgeP& candidate = next->second;
      if (isPaired || candidate == edge || pairs.contains(candidate)) continue;
      const double distance = Distance(edge.centre(), candidate.centre());
      if (distance < nearestDistance) std::tie(nearest, nearestDistance) = std::pair(candidate, distance);
    }
    if (nearest) pairs.insert({{edge, nearest}, {nearest, edge}});
  }
  return pairs;
}

/// Pairs the free edges whose ends are partners, one to one.
EdgePairs st_GetEdgePairFromVtxPair(const VertexPairs& vertexPairs) {
  Candidates candidates;
  for (const auto& [vertex, partners] : vertexPairs) {
    const std::optional<BorderVertex> a = st_AsBorderVertex(vertex);
    if (!a) continue;
    // The rules are symmetric, so each pair is looked at from its lower vertex only.
    for (auto partner = partners.lower_bound(vertex); partner != partners.end(); ++partner) {
      const std::optional<BorderVertex> b = st_AsBorderVertex(*partner);
      if (b && !st_ProposeAtCrackTip(*a, *b, candidates)) st_ProposeAlongCrack(*a, *b, vertexPairs, candidates);
    }
  }
  return st_ChoosePartners(std::move(candidates));
}

}  // namespace

bool MhPDQ::Stitch(double gapTolerance, double snapLength, mhns::TriangleLabels* labels) {
  return Stitch(gapTolerance, snapLength, kDefaultInitialTolerance, labels);
}

bool MhPDQ::Stitch(double gapTolerance, double snapLength, double initialTolerance, mhns::TriangleLabels* labels) {
  // Tight matches go first, so that a wide tolerance cannot give their edges to others.
  const std::array tolerances{std::min(gapTolerance, initialTolerance), 0.5 * gapTolerance, gapTolerance};
  constexpr double kPercentPerPass = 100.0 / 3;
  double passesDone = 0;
  for (const double tolerance : tolerances) {
    double range[2] = {passesDone * kPercentPerPass, (passesDone + 1) * kPercentPerPass};
    if (!kLog.Assert(StichAllOnce(tolerance, snapLength, labels, range))) return false;
    ++passesDone;
  }
  return true;
}

bool MhPDQ::StichAllOnce(double tolerance, double snapLength, mhns::TriangleLabels* labels,
                         double* const progressRange) {
  const mhns::BulkEdit bulkEdit(m_mesh);
  const ProgressRange progress(progressRange);

  if (!kLog.Assert(RemoveShortFreeEdgeForStitch(tolerance, labels, progress.Stage(0, kShortEdgesDone).data()))) {
    return false;
  }
  progress.Report(kShortEdgesDone);

  std::vector<std::set<MhwEdgeP>> groups;
  if (!kLog.Assert(st_GroupFreeEdges(m_mesh, tolerance, groups)) || !progress.Continue(kGroupsDone)) return false;

  VertexPairs vertexPairs;
  const bool paired =
      GetPairVerticesFromFreeEdgeGroup(std::exchange(groups, {}), tolerance, snapLength,
                                       progress.Stage(kGroupsDone, kVertexPairsDone).data(), vertexPairs, labels);
  if (!kLog.Assert(paired) || !progress.Continue(kVertexPairsDone)) return false;

  EdgePairs edgePairs = st_GetEdgePairFromVtxPair(std::exchange(vertexPairs, {}));
  if (!progress.Continue(kEdgePairsDone)) return false;

  if (!kLog.Assert(StitchAllEdgePair(edgePairs, labels, progress.Stage(kEdgePairsDone, 1).data()))) return false;
  progress.Report(1);
  return true;
}

bool MhPDQ::RemoveShortFreeEdgeForStitch(double lengthLimit, mhns::TriangleLabels* labels,
                                         double* const progressRange) {
  std::set<MhwEdgeP> pending;
  const auto addShortFreeEdges = [&](const auto& edges) {
    for (const MhwEdgeP edge : edges) {
      if (edge.IsFree() && edge.length() < lengthLimit) pending.insert(edge);
    }
  };
  addShortFreeEdges(m_mesh.edges());

  const ProgressRange progress(progressRange);
  const std::size_t total = pending.size();
  for (std::size_t done = 0; !pending.empty(); ++done) {
    if (!progress.Continue(done, total)) return false;
    const MhwEdgeP edge = pending.extract(pending.begin()).value();
    if (!kLog.Assert(edge.IsValid())) continue;

    // A collapse rebuilds or stretches the edges at both ends, so they are set aside and judged anew.
    const auto [first, second] = edge.vertices();
    std::set<MhwEdgeP> setAside;
    for (const MhwVertexP& end : {first, second}) {
      for (const MhwEdgeP adjacent : end.edges()) setAside.insert(pending.extract(adjacent));
    }
    if (!m_mesh.CollapseEdge(edge, DBL_MAX, 0, 0, nullptr, nullptr, nullptr, nullptr, labels)) {
      pending.merge(setAside);
    } else if (kLog.Assert(first || second)) {
      addShortFreeEdges((first ? first : second).edges());
    }
  }
  return true;
}
