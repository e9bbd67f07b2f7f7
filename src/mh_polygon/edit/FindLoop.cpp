#include <algorithm>
#include <unordered_set>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

bool st_HasTwoFreeEdges(const MhwVertexP& vertex) {
  return std::ranges::count_if(vertex.edges(), &MhwEdgeP::IsFree) == 2;
}

/// A depth-first walk along free edges that keeps its trail free of detours. No edge is taken twice.
class FreeEdgeWalk {
 public:
  FreeEdgeWalk(const MhwEdgeP& firstEdge, const MhwVertexP& position, const std::set<MhwEdgeP>* excluded,
               std::vector<MhwEdgeP>& trail)
      : m_position(position), m_excluded(excluded), m_trail(trail), m_visited{position}, m_used{firstEdge} {
    m_trail.push_back(firstEdge);
  }

  const MhwVertexP& position() const { return m_position; }

  /// @return false at a dead end.
  bool Advance() {
    for (const MhwEdgeP edge : m_position.edges()) {
      if (!edge.IsFree() || (m_excluded && m_excluded->contains(edge)) || !m_used.insert(edge).second) continue;
      m_position = edge.GetAnotherVertex(m_position);
      if (m_visited.insert(m_position).second || !DropDetour()) m_trail.push_back(edge);
      return true;
    }
    return false;
  }

  /// @return false when nothing of the trail is left.
  bool Retreat() {
    m_position = m_trail.back().GetAnotherVertex(m_position);
    m_trail.pop_back();
    return !m_trail.empty();
  }

 private:
  /// Cuts the trail back to where it last left the present vertex. False when that is not on the trail any more.
  bool DropDetour() {
    const auto departure =
        std::find_if(m_trail.rbegin(), m_trail.rend(), [&](const MhwEdgeP& edge) { return edge.Contains(m_position); });
    if (departure == m_trail.rend()) return false;
    m_trail.erase(departure.base() - 1, m_trail.end());
    return true;
  }

  MhwVertexP m_position;
  const std::set<MhwEdgeP>* m_excluded;
  std::vector<MhwEdgeP>& m_trail;
  std::unordered_set<MhwVertexP> m_visited;
  std::unordered_set<MhwEdgeP> m_used;
};

}  // namespace

bool MhwMultiTriangle::FindLoopInternal(MhwEdgeP edge, std::vector<MhwEdgeP>& loop, bool requireTwoFreeEdges,
                                        bool allowRestart, const std::set<MhwEdgeP>* excluded,
                                        unsigned int maxEdges) const {
  loop.clear();
  if (!kLog.Assert(edge.IsValid()) || !edge.IsFree()) return false;

  auto [goal, start] = edge.vertices();
  if (!st_HasTwoFreeEdges(start)) std::swap(goal, start);
  FreeEdgeWalk walk(edge, start, excluded, loop);
  while (walk.position() != goal) {
    if (requireTwoFreeEdges && !st_HasTwoFreeEdges(walk.position())) {
      // Walking back from here succeeds if the loop closes at this very vertex.
      return allowRestart && FindLoopInternal(loop.back(), loop, true, false, excluded, kNoEdgeLimit);
    }
    if (!walk.Advance() && (requireTwoFreeEdges || !walk.Retreat())) return false;
    if (loop.size() > maxEdges) return false;
  }
  return true;
}
