#include <deque>
#include <optional>

#include "kernel/brep/Topology.h"

namespace brep {
namespace {

/// The edges that no chain has taken yet, by the vertices that they touch.
class st_EdgePool {
 public:
  explicit st_EdgePool(std::span<const DirectedEdge> edges) : m_edges(edges), m_taken(edges.size()) {
    for (std::size_t i = 0; i < edges.size(); ++i) {
      for (const Vertex* vertex : {edges[i].from(), edges[i].to()}) {
        if (vertex) m_atVertex[vertex].push_back(i);
      }
    }
  }

  bool taken(std::size_t i) const { return m_taken[i]; }

  DirectedEdge Take(std::size_t i) {
    m_taken[i] = true;
    return m_edges[i];
  }

  /// Takes an edge at the vertex, turned so that it leaves it.
  std::optional<DirectedEdge> TakeLeaving(const Vertex* vertex, std::size_t& lastTaken) {
    if (!vertex) return std::nullopt;
    std::optional<std::size_t> best;
    for (const std::size_t i : m_atVertex[vertex]) {
      if (!m_taken[i] && (!best || Rank(i, lastTaken) < Rank(*best, lastTaken))) best = i;
    }
    if (!best) return std::nullopt;
    DirectedEdge edge = Take(lastTaken = *best);
    if (edge.from() != vertex) edge.reversed = !edge.reversed;
    return edge;
  }

 private:
  /// The order of the input comes first. Then closed edges do, for a chain cannot come back for them.
  int Rank(std::size_t i, std::size_t lastTaken) const {
    return i == lastTaken + 1 ? 0 : m_edges[i].from() == m_edges[i].to() ? 1 : 2;
  }

  std::span<const DirectedEdge> m_edges;
  std::vector<bool> m_taken;
  std::unordered_map<const Vertex*, std::vector<std::size_t>> m_atVertex;
};

}  // namespace

std::vector<Use*> UsesOf(const Face& face) {
  std::vector<Use*> uses;
  for (const Loop* loop : face.loops) uses.insert(uses.end(), loop->uses.begin(), loop->uses.end());
  return uses;
}

std::vector<Use*> ProperUses(const Loop& loop) {
  std::vector<Use*> proper(loop.uses.begin(), loop.uses.end());
  std::erase_if(proper, [](const Use* use) { return use->edge->degenerate(); });
  return proper;
}

std::vector<Edge*> EdgesOf(const Face& face) {
  OrderedSet<Edge> edges;
  for (const Use* use : UsesOf(face)) edges.Add(use->edge);
  return edges.list();
}

std::vector<Face*> FacesOf(const Edge& edge) {
  std::vector<Face*> faces;
  for (const Use* use : edge.uses) {
    if (use->face()) faces.push_back(use->face());
  }
  return faces;
}

std::vector<Face*> NeighboursOf(const Face& face) {
  OrderedSet<Face> neighbours;
  for (const Use* use : UsesOf(face)) {
    for (const Use* other : use->edge->uses) {
      if (other->face() != &face) neighbours.Add(other->face());
    }
  }
  return neighbours.list();
}

std::vector<Edge*> IsolatedEdgesOf(Body& body) {
  std::vector<Edge*> edges = body.all<Edge>().Pointers();
  std::erase_if(edges, [](const Edge* edge) { return !edge->isolated(); });
  return edges;
}

std::vector<std::vector<Face*>> ConnectedGroups(std::span<Face* const> faces) {
  constexpr int kNoGroup = -1;
  OrderedSet<Face> distinct;
  distinct.AddAll(faces);
  std::unordered_map<const Face*, int> groupOf;
  for (const Face* face : faces) groupOf[face] = kNoGroup;

  std::vector<std::vector<Face*>> groups;
  for (Face* seed : distinct.list()) {
    if (groupOf[seed] == kNoGroup) {
      const int group = groupOf[seed] = static_cast<int>(groups.size());
      groups.emplace_back();
      for (std::vector<const Face*> front = {seed}; !front.empty();) {
        const Face* face = front.back();
        front.pop_back();
        for (const Face* neighbour : NeighboursOf(*face)) {
          if (!distinct.Contains(neighbour) || groupOf[neighbour] != kNoGroup) continue;
          groupOf[neighbour] = group;
          front.push_back(neighbour);
        }
      }
    }
    groups[groupOf[seed]].push_back(seed);
  }
  return groups;
}

bool IsClosed(const Chain& chain) {
  return !chain.empty() && chain.front().from() && chain.front().from() == chain.back().to();
}

std::vector<Chain> Chains(std::span<const DirectedEdge> edges, AtClosure atClosure) {
  std::vector<Chain> chains;
  st_EdgePool pool(edges);
  for (std::size_t seed = 0; seed < edges.size(); ++seed) {
    if (pool.taken(seed)) continue;
    std::deque<DirectedEdge> chain = {pool.Take(seed)};
    const auto finished = [&] { return atClosure == AtClosure::Stop && chain.front().from() == chain.back().to(); };

    for (std::size_t last = seed; !finished();) {
      const auto next = pool.TakeLeaving(chain.back().to(), last);
      if (!next) break;
      chain.push_back(*next);
    }
    for (std::size_t last = seed; !finished();) {
      const auto previous = pool.TakeLeaving(chain.front().from(), last);
      if (!previous) break;
      chain.push_front({previous->edge, !previous->reversed});
    }
    chains.emplace_back(chain.begin(), chain.end());
  }
  return chains;
}

std::vector<DirectedEdge> BorderOf(std::span<Face* const> faces) {
  OrderedSet<Face> distinct;
  distinct.AddAll(faces);
  std::vector<DirectedEdge> border;
  for (const Face* face : distinct.list()) {
    for (const Use* use : UsesOf(*face)) {
      const auto inside = [&](const Use* other) { return distinct.Contains(other->face()); };
      if (!use->edge->degenerate() && std::ranges::count_if(use->edge->uses, inside) == 1) {
        border.push_back({use->edge, use->reversed()});
      }
    }
  }
  return border;
}

}  // namespace brep
