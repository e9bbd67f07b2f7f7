// Candidate rims of a vertex: fundamental cycles of a spanning tree of its link graph, and their simple sums.
#include "mh_polygon/generated/UmbrellaLoops.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

using mhns::generated::EdgeLoop;

/// A vertex of the link graph in a spanning tree rooted at one of them. A node owns its children.
class VertexTreeNode {
 public:
  VertexTreeNode(VertexTreeNode* parent, const MhwVertexP& vertex)
      : m_depth(parent ? parent->m_depth + 1 : 0), m_parent(parent), m_vertex(vertex) {}
  VertexTreeNode(const VertexTreeNode&) = delete;
  VertexTreeNode& operator=(const VertexTreeNode&) = delete;

  VertexTreeNode* AddChild(const MhwVertexP& vertex) {
    m_children.push_back(std::make_unique<VertexTreeNode>(this, vertex));
    return m_children.back().get();
  }

  std::uint32_t depth() const { return m_depth; }
  VertexTreeNode* parent() const { return m_parent; }
  const MhwVertexP& vertex() const { return m_vertex; }

 private:
  std::uint32_t m_depth;
  VertexTreeNode* m_parent;
  std::vector<std::unique_ptr<VertexTreeNode>> m_children;
  MhwVertexP m_vertex;
};

using NodeMap = std::map<MhwVertexP, VertexTreeNode*>;

/// Grows the tree over the link edges of the group, crossing from triangle to triangle over the edges at `centre`.
/// The link edges that close a cycle go to `chords`, by index.
std::unique_ptr<VertexTreeNode> st_BuildVertexTree(const MhwVertexP& centre, NodeMap& nodes,
                                                   const std::set<MhwTriangleP>& group, std::vector<MhwEdgeP>& chords) {
  if (!kLog.Assert(!group.empty())) return nullptr;
  const MhwTriangleP first = *group.begin();
  MhwEdgeP spoke = first.GetEdgeP(0);
  if (!spoke.Contains(centre)) spoke = first.GetEdgeP(1);
  const MhwVertexP rootVertex = spoke.GetAnotherVertex(centre);
  if (!kLog.Assert(rootVertex.IsValid())) return nullptr;

  auto root = std::make_unique<VertexTreeNode>(nullptr, rootVertex);
  nodes[rootVertex] = root.get();
  std::vector<MhwTriangleP> stack = spoke.triangles().ToVector();
  std::set<MhwEdgeP> closing;
  while (!stack.empty()) {
    const MhwTriangleP triangle = stack.back();
    stack.pop_back();
    MhwVertexP added;
    for (const MhwEdgeP& side : triangle.edges()) {
      if (side.Contains(centre)) continue;
      const auto [a, b] = side.vertices();
      if (!kLog.Assert(a.IsValid() && b.IsValid())) return nullptr;
      const auto nodeA = nodes.find(a), nodeB = nodes.find(b);
      const bool hasA = nodeA != nodes.end(), hasB = nodeB != nodes.end();
      if (!hasA && !hasB) {
        kLog.Assert(false);
        continue;
      }
      if (hasA != hasB) {
        const MhwVertexP& fresh = hasA ? b : a;
        nodes[fresh] = (hasA ? nodeA : nodeB)->second->AddChild(fresh);
        added = fresh;
        continue;
      }
      if (nodeA->second->parent() != nodeB->second && nodeB->second->parent() != nodeA->second) closing.insert(side);
      break;
    }
    if (!added) continue;
    for (const MhwTriangleP next : centre.EdgeTo(added).triangles()) {
      if (next != triangle) stack.push_back(next);
    }
  }
  chords.assign(closing.begin(), closing.end());
  return root;
}

/// The nodes from each of two nodes of one tree up to their common ancestor, which ends both paths.
bool st_CollectPathsToCommonAncestor(VertexTreeNode* a, VertexTreeNode* b, std::vector<VertexTreeNode*>& pathA,
                                     std::vector<VertexTreeNode*>& pathB) {
  for (; a && b && a->depth() > b->depth(); a = a->parent()) pathA.push_back(a);
  for (; a && b && b->depth() > a->depth(); b = b->parent()) pathB.push_back(b);
  for (; a && b && a != b; a = a->parent(), b = b->parent()) {
    pathA.push_back(a);
    pathB.push_back(b);
  }
  if (!a || a != b) return false;
  pathA.push_back(a);
  pathB.push_back(b);
  return true;
}

/// The chord, then the tree path from its first end up to the common ancestor and down to its second end.
bool st_FundamentalLoop(const MhwEdgeP& chord, const NodeMap& nodes, EdgeLoop& loop) {
  const auto [u, w] = chord.vertices();
  const auto nodeU = nodes.find(u), nodeW = nodes.find(w);
  if (!kLog.Assert(nodeU != nodes.end() && nodeW != nodes.end())) return false;
  std::vector<VertexTreeNode*> pathU, pathW;
  if (!kLog.Assert(st_CollectPathsToCommonAncestor(nodeU->second, nodeW->second, pathU, pathW))) return false;

  loop = {chord};
  const auto join = [&](const VertexTreeNode* from, const VertexTreeNode* to) {
    const MhwEdgeP edge = from->vertex().EdgeTo(to->vertex());
    loop.push_back(edge);
    return kLog.Assert(edge.IsValid());
  };
  for (std::size_t j = 0; j + 1 < pathU.size(); ++j) {
    if (!join(pathU[j], pathU[j + 1])) return false;
  }
  for (std::size_t j = pathW.size() - 1; j >= 1; --j) {
    if (!join(pathW[j], pathW[j - 1])) return false;
  }
  return true;
}

/// The loops of one group, by subset of its chords. A subset is combined once, from the first pair that reaches it:
/// its edges, and so whether it is one loop, do not depend on the route.
bool st_CollectGroupLoops(const std::vector<EdgeLoop>& fundamental, std::vector<EdgeLoop>& loops) {
  const std::uint32_t subsets = std::uint32_t{1} << fundamental.size();
  std::map<std::uint32_t, EdgeLoop> found;
  std::vector<std::uint32_t> work;
  for (std::size_t i = 0; i < fundamental.size(); ++i) {
    found.emplace(std::uint32_t{1} << i, fundamental[i]);
    work.push_back(std::uint32_t{1} << i);
  }
  std::unordered_set<std::uint32_t> tried(work.begin(), work.end());
  while (!work.empty()) {
    std::vector<std::uint32_t> next;
    for (std::uint32_t bit = 2; bit < subsets; bit <<= 1) {
      for (const std::uint32_t subset : work) {
        if (subset % bit == 0 || (subset & bit) != 0 || !tried.insert(subset + bit).second) continue;
        EdgeLoop combined;
        if (!kLog.Assert(mhns::generated::CombineEdgeLoops(found.at(bit), found.at(subset), combined))) return false;
        if (combined.empty()) continue;
        found.emplace(subset + bit, std::move(combined));
        next.push_back(subset + bit);
      }
    }
    work = std::move(next);
  }
  for (auto& [subset, loop] : found) loops.push_back(std::move(loop));
  return true;
}

/// The rim of a vertex whose triangles make one closed fan, each spoke between two of them, as the spanning tree would
/// find it: the link graph is then one cycle. Nothing when the fan is other than that.
std::optional<EdgeLoop> st_RimOfClosedFan(const MhwVertexP& vertex) {
  const std::size_t count = vertex.triangles().size();
  if (count < 3 || vertex.edges().size() != count) return std::nullopt;
  for (const MhwEdgeP spoke : vertex.edges()) {
    if (spoke.triangles().size() != 2) return std::nullopt;
  }
  std::vector<MhwTriangleP> fan;
  if (!vertex.GetTrianglesInOrder(fan) || fan.size() != count) return std::nullopt;
  EdgeLoop rim;
  for (const MhwTriangleP& triangle : fan) rim.push_back(triangle.GetOppositeEdge(vertex));
  return rim;
}

}  // namespace

namespace mhns::generated {

bool CombineEdgeLoops(const EdgeLoop& first, const EdgeLoop& second, EdgeLoop& combined) {
  combined.clear();
  if (!kLog.Assert(first.size() >= 3 && second.size() >= 3)) return false;
  std::set<MhwEdgeP> remaining(first.begin(), first.end());
  for (const MhwEdgeP& edge : second) {
    if (!remaining.insert(edge).second) remaining.erase(edge);
  }
  const auto start = std::ranges::find_if(first, [&](const MhwEdgeP& edge) { return remaining.contains(edge); });
  if (!kLog.Assert(start != first.end())) return false;
  const auto [p, q] = start->vertices();
  if (!kLog.Assert(p.IsValid() && q.IsValid())) return false;
  const auto countRemaining = [&](const MhwVertexP& vertex) {
    return std::ranges::count_if(vertex.edges(), [&](const MhwEdgeP& edge) { return remaining.contains(edge); });
  };
  if (countRemaining(p) > 2) return true;

  MhwEdgeP edge = *start;
  MhwVertexP vertex = q;
  for (;;) {
    combined.push_back(edge);
    remaining.erase(edge);
    MhwEdgeP following;
    int count = 0;
    for (const MhwEdgeP candidate : vertex.edges()) {
      if (remaining.contains(candidate) && ++count == 1) following = candidate;
    }
    if (count >= 2 || (count == 0 && !remaining.empty())) {
      combined.clear();
      return true;
    }
    if (count == 0) return true;
    edge = following;
    vertex = edge.GetAnotherVertex(vertex);
    if (!kLog.Assert(vertex.IsValid())) return false;
  }
}

bool CollectUmbrellaLoops(const MhwVertexP& vertex, std::vector<EdgeLoop>& loops) {
  loops.clear();
  if (std::optional<EdgeLoop> rim = st_RimOfClosedFan(vertex)) {
    loops.push_back(std::move(*rim));
    return true;
  }
  std::vector<std::set<MhwTriangleP>> groups;
  if (!kLog.Assert(vertex.GetConnectedComponents(groups))) return false;
  for (const std::set<MhwTriangleP>& group : groups) {
    if (group.size() < 3) continue;
    NodeMap nodes;
    std::vector<MhwEdgeP> chords;
    const std::unique_ptr<VertexTreeNode> root = st_BuildVertexTree(vertex, nodes, group, chords);
    if (!kLog.Assert(root != nullptr)) return false;
    if (chords.empty() || chords.size() > kMaxIndependentCycles) continue;

    std::vector<EdgeLoop> fundamental(chords.size());
    for (std::size_t i = 0; i < chords.size(); ++i) {
      if (!st_FundamentalLoop(chords[i], nodes, fundamental[i])) return false;
    }
    if (!st_CollectGroupLoops(fundamental, loops)) return false;
  }
  return true;
}

}  // namespace mhns::generated
