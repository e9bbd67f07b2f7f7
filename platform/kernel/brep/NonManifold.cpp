// Repairs of a body whose faces meet in more than pairs: an edge used by more than two faces is given copies, so
// that each edge bounds at most one face on either side, and a vertex where faces touch only at their corners is
// split into one vertex per fan of faces round it.

#include <numeric>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/brep/Calls.h"

using namespace brep;

namespace {

/// Moves a use of one edge onto another that runs between the same vertices along the same curve.
void st_MoveUse(Use& use, Edge& onto) {
  std::erase(use.edge->uses, &use);
  use.edge = &onto;
  onto.uses.push_back(&use);
}

/// Splits the uses of the edge into pairs that run against each other, in order of use; a use left without a partner
/// makes a group of its own. The first group stays on the edge, each other one gets a copy of the edge.
/// @return whether the edge was split.
bool st_Unstitch(Edge& edge) {
  std::vector<Use*> faced;
  for (Use* use : edge.uses)
    if (use->face()) faced.push_back(use);
  if (faced.size() <= 2) return false;

  std::vector<std::vector<Use*>> groups;
  std::vector<bool> taken(faced.size(), false);
  for (std::size_t i = 0; i < faced.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    groups.push_back({faced[i]});
    for (std::size_t j = i + 1; j < faced.size(); ++j) {
      if (!taken[j] && faced[j]->direction != faced[i]->direction) {
        taken[j] = true;
        groups.back().push_back(faced[j]);
        break;
      }
    }
  }
  for (std::size_t g = 1; g < groups.size(); ++g) {
    Edge& copy = AddEdgeLike(edge, *edge.body, edge.geometry());
    copy.curve->degenerate = edge.degenerate();
    SetEnds(copy, edge.start, edge.end);
    for (Use* use : groups[g]) st_MoveUse(*use, copy);
  }
  return true;
}

std::size_t st_Root(std::vector<std::size_t>& parent, std::size_t k) {
  while (parent[k] != k) k = parent[k] = parent[parent[k]];
  return k;
}

/// Splits the vertex where its edges fall into groups that no loop passes between: each group after the first gets
/// a vertex of its own at the same point. An edge without uses stays with the first group.
/// @return whether the vertex was split.
bool st_SplitByLoops(Vertex& vertex) {
  const std::vector<Edge*> edges = vertex.edges;
  if (edges.size() < 2) return false;
  std::vector<std::size_t> parent(edges.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto indexOf = [&](const Edge* edge) {
    return static_cast<std::size_t>(std::ranges::find(edges, edge) - edges.begin());
  };
  bool anyUse = false;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    for (const Use* use : edges[k]->uses) {
      if (!use->loop || use->to() != &vertex) continue;
      anyUse = true;
      // The use that follows in the loop leaves the vertex: the loop passes from one edge to the other here.
      auto next = std::next(use->position);
      if (next == use->loop->uses.end()) next = use->loop->uses.begin();
      const std::size_t other = indexOf((*next)->edge);
      if (other < edges.size()) parent[st_Root(parent, k)] = st_Root(parent, other);
    }
  }
  if (!anyUse) return false;

  // The group of the first edge that has a use keeps the vertex, and so do the edges without uses.
  std::size_t keptRoot = edges.size();
  for (std::size_t k = 0; k < edges.size() && keptRoot == edges.size(); ++k)
    if (!edges[k]->uses.empty()) keptRoot = st_Root(parent, k);
  std::vector<std::pair<std::size_t, Vertex*>> made;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    if (edges[k]->uses.empty()) continue;
    const std::size_t root = st_Root(parent, k);
    if (root == keptRoot) continue;
    Vertex* copy = nullptr;
    for (const auto& [known, split] : made)
      if (known == root) copy = split;
    if (!copy) {
      copy = &AddVertex(*vertex.body, vertex.point);
      copy->properties = vertex.properties;
      copy->display = vertex.display;
      made.emplace_back(root, copy);
    }
    Edge& edge = *edges[k];
    SetEnds(edge, edge.start == &vertex ? copy : edge.start, edge.end == &vertex ? copy : edge.end);
  }
  return !made.empty();
}

}  // namespace

long yx_UnstitchNonManifoldEdgesAllInBody(_YX_BODY* handle) {
  Body* body = As<Body>(handle);
  if (!body) return kBadHandle;
  for (Edge* edge : body->all<Edge>().Pointers()) st_Unstitch(*edge);
  return kOk;
}

long yx_SplitVertexByLoopsInBody(_YX_BODY* handle) {
  Body* body = As<Body>(handle);
  if (!body) return kBadHandle;
  for (Vertex* vertex : body->all<Vertex>().Pointers()) st_SplitByLoops(*vertex);
  return kOk;
}
