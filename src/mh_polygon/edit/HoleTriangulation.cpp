// The first patch of a hole: the loop is cut into simple ones, and each is closed one triangle at a time.

#include <algorithm>
#include <optional>
#include <tuple>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/edit/HoleFilling.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhVector.h"

namespace {

using mhns::SubHole;

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// On a shorter loop, waking the threads costs more than the candidates do.
constexpr std::size_t kMinParallelLoopSize = 256;

/// Orders by point. Vertices at one place count as the same, unless they have a common neighbour and welding them would
/// squash a triangle. That is no strict weak order, so it is only for looking vertices up, never for sorting.
struct st_VertexPositionLess {
  bool operator()(const MhwVertexP& a, const MhwVertexP& b) const {
    if (a.index() == b.index()) return false;
    if (!a || !b) return kLog.Assert(b.IsValid());
    const Vec3 p = a.point(), q = b.point();
    if (p != q) return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
    return a.index() < b.index() &&
           std::ranges::any_of(a.neighbours(), [&](const MhwVertexP& other) { return other.EdgeTo(b).IsValid(); });
  }
};

/// Cuts a loop wherever it comes back to a place, and welds the vertices that meet there.
class LoopSplitter {
 public:
  LoopSplitter(MhwMultiTriangle& mesh, std::vector<MhwVertexP>& loop, std::vector<MhwTriangleP>& rimTriangles,
               std::set<MhwEdgeP>& rimEdges, std::map<MhwVertexP, int>* vertexIndices)
      : m_mesh(mesh),
        m_loop(loop),
        m_rimTriangles(rimTriangles),
        m_rimEdges(rimEdges),
        m_vertexIndices(vertexIndices) {}

  std::vector<SubHole> Split() && {
    for (std::size_t position = 0; position < m_loop.size(); ++position) {
      const auto [visit, isFirst] = m_visits.emplace(m_loop[position], position);
      m_visitAt.push_back(isFirst ? visit : m_visits.end());
      if (isFirst) continue;
      if (visit->first != m_loop[position]) Weld(m_loop[position], visit->first);
      CutOut(visit->second, position);
    }
    CutOut(0, m_loop.size());
    return std::move(m_simpleLoops);
  }

 private:
  using Visits = std::map<MhwVertexP, std::size_t, st_VertexPositionLess>;

  void Weld(const MhwVertexP absorbed, const MhwVertexP survivor) {
    const std::vector<MhwTriangleP> fan = absorbed.triangles().ToVector();
    for (const MhwTriangleP& original : fan) {
      const MhwTriangleP rebuilt = m_mesh.AddTriangle(original.VerticesWith(absorbed, survivor));
      std::ranges::replace(m_rimTriangles, original, rebuilt);
      for (SubHole& hole : m_simpleLoops) std::ranges::replace(hole.triangles, original, rebuilt);
    }
    for (const MhwEdgeP edge : absorbed.edges()) {
      if (m_rimEdges.erase(edge) > 0) m_rimEdges.insert(survivor.EdgeTo(edge.GetAnotherVertex(absorbed)));
    }
    // The loop may pass the absorbed vertex more than once.
    std::ranges::replace(m_loop, absorbed, survivor);
    for (SubHole& hole : m_simpleLoops) std::ranges::replace(hole.vertices, absorbed, survivor);
    if (m_vertexIndices) {
      for (auto& [vertex, index] : *m_vertexIndices) {
        if (index == absorbed.index()) index = survivor.index();
      }
    }
    m_mesh.DeleteTriangles(fan);
  }

  /// Makes a loop of what is left between two positions. Only its first vertex stays in the main loop.
  void CutOut(std::size_t begin, std::size_t end) {
    SubHole hole;
    for (std::size_t position = begin; position < end; ++position) {
      if (m_visitAt[position] == m_visits.end()) {
        // The vertex before an earlier cut goes on along the edge after that cut.
        hole.triangles.back() = m_rimTriangles[position];
        continue;
      }
      hole.vertices.push_back(m_loop[position]);
      hole.triangles.push_back(m_rimTriangles[position]);
      if (position != begin) m_visits.erase(std::exchange(m_visitAt[position], m_visits.end()));
    }
    if (hole.vertices.size() > 2) m_simpleLoops.push_back(std::move(hole));
  }

  MhwMultiTriangle& m_mesh;
  std::vector<MhwVertexP>& m_loop;
  std::vector<MhwTriangleP>& m_rimTriangles;
  std::set<MhwEdgeP>& m_rimEdges;
  std::map<MhwVertexP, int>* m_vertexIndices;
  Visits m_visits;                          ///< The places on the main loop so far, with their positions.
  std::vector<Visits::iterator> m_visitAt;  ///< By position; the end for one that has left the main loop.
  std::vector<SubHole> m_simpleLoops;
};

/// A triangle on the loop edge that ends at `start`.
struct st_FillCandidate {
  std::size_t start = 0;
  std::size_t apex = 0;
  bool bad = true;
  double score = -DBL_MAX;

  bool Beats(const st_FillCandidate& best) const { return bad != best.bad ? !bad : score > best.score; }
};

/// Lets edges from all round the loop compete. The apex is the loop's size when none of them has one.
st_FillCandidate st_ChooseAmongEdges(const SubHole& hole, bool runsWithTriangles, double reach, int threads) {
  const std::size_t size = hole.vertices.size();
  const st_FillCandidate none{.apex = size};
  std::vector<st_FillCandidate> candidates(std::min(static_cast<std::size_t>(threads), size - 1), none);
  const auto select = [&](std::size_t i) {
    st_FillCandidate& candidate = candidates[i];
    candidate.start = size * i / candidates.size();
    try {
      candidate.apex = st_SelectFillVertexFromStart(hole.vertices, hole.triangles, candidate.start, runsWithTriangles,
                                                    reach, &candidate.bad, &candidate.score);
    } catch (...) {
      // Without an apex it does not compete.
    }
  };
  if (size >= kMinParallelLoopSize) {
    tbx::ParallelFor(candidates.size(), select, 1);
  } else {
    for (std::size_t i = 0; i < candidates.size(); ++i) select(i);
  }

  st_FillCandidate best = none;
  for (const st_FillCandidate& candidate : candidates) {
    if (candidate.apex < size && candidate.Beats(best)) best = candidate;
  }
  return best;
}

/// Queues the part of a loop from one vertex on to another, which a new triangle closes, unless it is just an edge.
void st_PushRemainder(const SubHole& hole, std::size_t from, std::size_t to, const MhwTriangleP& closing,
                      std::vector<SubHole>& pending) {
  SubHole remainder;
  for (std::size_t index = from; index != to; index = (index + 1) % hole.vertices.size()) {
    remainder.vertices.push_back(hole.vertices[index]);
    remainder.triangles.push_back(hole.triangles[index]);
  }
  remainder.vertices.push_back(hole.vertices[to]);
  remainder.triangles.push_back(closing);
  if (remainder.vertices.size() > 2) pending.push_back(std::move(remainder));
}

double st_MeanEdgeLength(const std::vector<MhwVertexP>& loop) {
  double total = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    float from[3], to[3];
    loop[i].point().CopyTo(from);
    loop[(i + 1) % loop.size()].point().CopyTo(to);
    total += std::sqrt(mhns::g_MhVecDstSq(from, to));
  }
  return total / static_cast<double>(loop.size());
}

}  // namespace

bool st_TriangulateHole(MhwMultiTriangle& mesh, std::vector<MhwVertexP>& loop, std::vector<MhwTriangleP>& rimTriangles,
                        bool runsWithTriangles, bool split, int threads, bool allOrNothing,
                        std::set<MhwTriangleP>* patch, std::set<MhwEdgeP>* rimEdges,
                        std::map<MhwVertexP, int>* vertexIndices) {
  if (!kLog.Assert(loop.size() >= 3 && loop.size() == rimTriangles.size())) return false;
  const double reach = st_MeanEdgeLength(loop);
  std::vector<SubHole> pending = split ? LoopSplitter(mesh, loop, rimTriangles, *rimEdges, vertexIndices).Split()
                                       : std::vector<SubHole>{{loop, rimTriangles}};
  bool closedAll = true;
  while (!pending.empty()) {
    const SubHole hole = std::move(pending.back());
    pending.pop_back();
    const std::size_t size = hole.vertices.size();
    const st_FillCandidate chosen = threads < 1 ? st_FillCandidate{.apex = st_SelectFillVertex(hole)}
                                                : st_ChooseAmongEdges(hole, runsWithTriangles, reach, threads);
    if (chosen.apex >= size) {
      if (allOrNothing) return false;
      closedAll = false;
      continue;
    }

    const std::size_t beforeStart = (chosen.start + size - 1) % size;
    std::array corners{hole.vertices[beforeStart], hole.vertices[chosen.start], hole.vertices[chosen.apex]};
    if (runsWithTriangles) std::swap(corners[0], corners[1]);
    const MhwTriangleP added = mesh.AddTriangle(corners);
    if (!kLog.Assert(added.IsValid())) return false;
    patch->insert(patch->end(), added);
    st_PushRemainder(hole, chosen.apex, beforeStart, added, pending);
    st_PushRemainder(hole, chosen.start, chosen.apex, added, pending);
  }
  return closedAll;
}
