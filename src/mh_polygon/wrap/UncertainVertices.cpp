// Where the octree could only guess at a vertex, the surface is cut out and filled in again from its surroundings.
#include <algorithm>
#include <map>
#include <optional>

#include "kernel/ProcessMeter.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

using Region = std::set<MhwTriangleP>;
using Vertices = std::vector<MhwVertexP>;
using Corners = std::array<MhwVertexP, 3>;

/// Edge i ends at vertex i.
struct Loop {
  std::vector<MhwEdgeP> edges;
  Vertices vertices;
};

/// None unless the border is one loop that does not touch itself.
std::optional<Loop> st_BorderOf(const Region& region) {
  const std::set<MhwEdgeP> border = mhns::BorderOf(region);
  if (border.empty()) return std::nullopt;

  Loop loop;
  MhwEdgeP edge = *border.begin();
  MhwVertexP vertex = edge.vertices()[1];
  do {
    vertex = edge.GetAnotherVertex(vertex);
    loop.edges.push_back(edge);
    loop.vertices.push_back(vertex);
    const auto goesOn = [&](const MhwEdgeP& other) { return other != edge && border.contains(other); };
    if (std::ranges::count_if(vertex.edges(), goesOn) != 1) return std::nullopt;
    edge = *std::ranges::find_if(vertex.edges(), goesOn);
  } while (edge != loop.edges.front());
  if (loop.edges.size() != border.size()) return std::nullopt;
  return loop;
}

struct Replacement {
  Region removed;
  std::vector<Corners> added;
};

/// Whether the vertex would be left without triangles, or with one closed fan of at least three.
bool st_StaysManifold(const MhwVertexP& vertex, const Replacement& replacement) {
  std::map<MhwVertexP, MhwVertexP> nextRound;
  std::size_t count = 0;
  const auto note = [&](const Corners& corners) {
    const auto at = std::ranges::find(corners, vertex) - corners.begin();
    if (at == 3) return;
    nextRound[corners[(at + 1) % 3]] = corners[(at + 2) % 3];
    ++count;
  };
  std::ranges::for_each(replacement.added, note);
  for (const MhwTriangleP triangle : vertex.triangles()) {
    if (!replacement.removed.contains(triangle)) note(triangle.vertices());
  }
  if (count == 0) return true;

  const MhwVertexP start = nextRound.begin()->first;
  MhwVertexP reached = start;
  std::size_t steps = 0;
  for (; auto step = nextRound.extract(reached); ++steps) reached = step.mapped();
  return reached == start && steps == count && count >= 3;
}

/// A hole is filled on a copy of its rim, so that a fill which does not suit leaves no trace.
class TrialFill {
 public:
  /// False when the region reaches a free edge.
  bool CopyRim(const Loop& loop, const Region& region) {
    for (const MhwVertexP& vertex : loop.vertices) CopyOf(vertex);
    for (const MhwEdgeP& edge : loop.edges) {
      const mhns::TriangleRange triangles = edge.triangles();
      const auto outer = std::ranges::find_if(triangles, [&](const MhwTriangleP& t) { return !region.contains(t); });
      if (!kLog.Assert(outer != triangles.end())) return false;
      const auto [a, b, c] = (*outer).vertices();
      const std::array corners = {CopyOf(a), CopyOf(b), CopyOf(c)};
      if (!m_work.GetTriangleP(corners.data()) && !kLog.Assert(m_work.AddTriangle(corners).IsValid())) return false;
      const auto [first, second] = edge.vertices();
      m_hole.push_back(CopyOf(first).EdgeTo(CopyOf(second)));
    }
    return true;
  }

  bool Fill() {
    constexpr int kCompetingEdges = 4;
    return m_work.FillHole(m_hole, false, kCompetingEdges, true, &m_fill, false, 0, 0, nullptr, -DBL_MAX, false, 1,
                           nullptr, &m_copies);
  }

  /// Whether the fill joins two vertices that the mesh joins already.
  bool RepeatsAnEdge() const {
    std::set<MhwEdgeP> innerEdges;
    for (const MhwTriangleP& triangle : m_fill) {
      for (const MhwEdgeP& side : triangle.edges()) innerEdges.insert(side);
    }
    for (const MhwEdgeP& edge : m_hole) innerEdges.erase(edge);

    for (const auto& [vertex, copy] : m_copies) {
      for (const MhwVertexP neighbour : vertex.neighbours()) {
        const auto other = m_copies.find(neighbour);
        if (other != m_copies.end() && innerEdges.contains(m_work.vertex(copy).EdgeTo(m_work.vertex(other->second)))) {
          return true;
        }
      }
    }
    return false;
  }

  /// The fill on the mesh's own vertices, with the triangles that have to be rebuilt because it has welded vertices at
  /// one place. The first of those stands for all.
  Replacement InPlaceOf(const Region& region) const {
    std::map<int, MhwVertexP> originals;
    Replacement replacement{.removed = region, .added = {}};
    for (const auto& [vertex, copy] : m_copies) {
      if (originals.emplace(copy, vertex).second) continue;
      for (const MhwTriangleP triangle : vertex.triangles()) replacement.removed.insert(triangle);
    }

    for (const MhwTriangleP& triangle : replacement.removed) {
      if (region.contains(triangle)) continue;
      Corners corners = triangle.vertices();
      for (MhwVertexP& corner : corners) {
        if (const auto copy = m_copies.find(corner); copy != m_copies.end()) corner = originals.at(copy->second);
      }
      const auto [a, b, c] = corners;
      if (a != b && b != c && c != a) replacement.added.push_back(corners);
    }
    // An unrefined fill has no vertices of its own.
    for (const MhwTriangleP& triangle : m_fill) {
      const auto [a, b, c] = triangle.vertices();
      replacement.added.push_back({originals.at(a.index()), originals.at(b.index()), originals.at(c.index())});
    }
    return replacement;
  }

 private:
  MhwVertexP CopyOf(const MhwVertexP& vertex) {
    const auto [copy, isNew] = m_copies.try_emplace(vertex);
    if (isNew) copy->second = m_work.AddPoint(vertex.point()).index();
    return m_work.vertex(copy->second);
  }

  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_work{m_container};
  std::map<MhwVertexP, int> m_copies;
  std::vector<MhwEdgeP> m_hole;
  Region m_fill;
};

/// False when the mesh is left as it was.
bool st_ReplaceRegionByHoleFill(MhwMultiTriangle& mesh, const Region& region) {
  const std::optional<Loop> loop = st_BorderOf(region);
  if (!loop) return false;
  TrialFill trial;
  if (!trial.CopyRim(*loop, region) || !trial.Fill() || trial.RepeatsAnEdge()) return false;

  // Welds can pinch the surface or double a triangle, and no later repair of the wrap would see to that.
  const Replacement replacement = trial.InPlaceOf(region);
  std::set<MhwVertexP> touched(loop->vertices.begin(), loop->vertices.end());
  for (const Corners& corners : replacement.added) touched.insert(corners.begin(), corners.end());
  if (!std::ranges::all_of(touched, [&](const MhwVertexP& vertex) { return st_StaysManifold(vertex, replacement); })) {
    return false;
  }

  for (const Corners& corners : replacement.added) mesh.AddTriangle(corners);
  return mesh.DeleteTriangles({replacement.removed.begin(), replacement.removed.end()});
}

Region st_TrianglesAt(const Vertices& vertices) {
  Region region;
  for (const MhwVertexP& vertex : vertices) region.insert(vertex.triangles().begin(), vertex.triangles().end());
  return region;
}

/// The flagged vertices as they hang together along edges. Their flags are cleared.
std::vector<Vertices> st_TakeGroups(const MhwMultiTriangle& mesh, mhns::VertexWorkDataManager<bool>& isUncertain) {
  std::vector<Vertices> groups;
  Vertices open;
  const auto take = [&](const MhwVertexP& vertex) {
    if (!isUncertain.Get(vertex)) return;
    isUncertain.Set(vertex, false);
    groups.back().push_back(vertex);
    open.push_back(vertex);
  };
  for (const MhwVertexP seed : mesh.vertices()) {
    if (!isUncertain.Get(seed)) continue;
    groups.emplace_back();
    take(seed);
    while (!open.empty()) {
      Vertices neighbours = open.back().neighbours().ToVector();
      open.pop_back();
      std::ranges::sort(neighbours);
      std::ranges::for_each(neighbours, take);
    }
  }
  return groups;
}

}  // namespace

bool MhPDQ::PositionUncertainVertices(unsigned long uncertainSlot) {
  constexpr int kSmoothingRounds = 9;
  if (!kLog.Assert(uncertainSlot != mhns::kNoSlot)) return false;
  const mhns::BulkEdit bulkEdit(m_mesh);
  mhns::VertexWorkDataManager<bool> isUncertain(m_mesh, uncertainSlot, mhns::kBorrow);

  // A fill that sees a cancel gives up as if refused. The groups after it then stay as they are, rather than being
  // smoothed in place of a fill, and the caller reports the cancel at its next poll.
  const auto cancelSeen = [] { return yx_GetCancelStatus() == YX_CANCEL_ACKNOWLEDGED; };
  for (const Vertices& group : st_TakeGroups(m_mesh, isUncertain)) {
    if (st_ReplaceRegionByHoleFill(m_mesh, st_TrianglesAt(group))) continue;
    if (cancelSeen()) break;
    for (const MhwVertexP& vertex : group) st_ReplaceRegionByHoleFill(m_mesh, st_TrianglesAt({vertex}));
    if (cancelSeen()) break;
    const Region rest = st_TrianglesAt(group);
    if (!rest.empty() && !kLog.Assert(m_mesh.Denoise(kSmoothingRounds, 1, false, false, &rest, nullptr))) return false;
  }
  return true;
}
