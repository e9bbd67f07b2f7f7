// Building the octree, level by level.
#include <atomic>
#include <new>

#include "foundation/TbuParallelFor.h"
#include "kernel/PlainGeometry.h"
#include "mh_polygon/search/OctreeGeometry.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhScopeExit.h"
#include "system/System.h"

using namespace mhns::octree;

namespace {

using Nodes = std::vector<NodeBase*>;

constexpr long kMaxDepth = 11111;

double st_HalfExtent(const Box3& box) { return MaxNorm(box.max - box.centre()); }

bool st_Meets(const NodeBase& node, const std::array<Vec3, 3>& corners) {
  const double slack = SlackOf(node);
  const Box3 box = node.box().Inflated(slack);
  if (box.Contains(corners[0]) || box.Contains(corners[1]) || box.Contains(corners[2])) return true;
  const double bounds[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
  int meets = 0;
  return gm_CheckBoxTriangleIntersect(slack, bounds, corners.data(), &meets) == 0 && meets != 0;
}

/// Bit i says whether child i meets a triangle that meets the parent. Most triangles are settled by their box.
unsigned st_ChildrenMeeting(const NodeBase& parent, double slack, const std::array<Vec3, 3>& corners) {
  const Box3 box{Min(Min(corners[0], corners[1]), corners[2]), Max(Max(corners[0], corners[1]), corners[2])};
  unsigned children = ChildrenMeeting(parent.centre(), box.Inflated(2 * slack));
  if (std::has_single_bit(children)) return children;
  for (unsigned rest = children; rest != 0; rest &= rest - 1) {
    const int i = std::countr_zero(rest);
    if (!st_Meets(parent.child(i), corners)) children ^= 1u << i;
  }
  return children;
}

bool st_HasTriangles(const Node& node) { return !node.GetAllPolygon()->empty(); }

/// Runs over the nodes of one level, of which the first few are each a long job.
void st_ForEachInParallel(const Nodes& nodes, const auto& body) {
  constexpr std::size_t kChunkCount = 512;
  tbx::ParallelFor(
      nodes.size(), [&](std::size_t i) { body(i, *nodes[i]->AsNode()); }, 1 + nodes.size() / kChunkCount);
}

/// A node that is flat in itself is judged against its neighbours as the nodes before it have left them, so those
/// verdicts come one by one. Every other node is split whatever its neighbours do: that is done ahead on all cores, on
/// a stand-in whose children the node takes over when its turn comes.
/// False when cancelled: a level of a large tree can take long, so the nodes poll.
bool st_SplitWhereNotFlat(const NodeBase& root, const Nodes& nodes, double tolerance) {
  constexpr std::size_t kNodesPerPoll = 64;
  std::vector<std::unique_ptr<Node>> splitAhead(nodes.size());
  const mhns::ScopeExit freeUnused([&] {
    for (const auto& standIn : splitAhead) {
      if (standIn) standIn->RemoveDescendants();
    }
  });
  std::atomic<bool> cancelled = false;
  st_ForEachInParallel(nodes, [&](std::size_t i, const Node& node) {
    if (cancelled || ((i + 1) % kNodesPerPoll == 0 && mhns::Cancelled())) {
      cancelled = true;
      return;
    }
    if (!node.HasNonCoplanarTriangles(&node, tolerance)) return;
    splitAhead[i] = std::make_unique<Node>(node);
    splitAhead[i]->CreateChildNodesWithInheritingPolygon();
  });
  if (cancelled) return false;

  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if ((i + 1) % kNodesPerPoll == 0 && mhns::Cancelled()) return false;
    Node& node = *nodes[i]->AsNode();
    if (splitAhead[i]) {
      node.TakeOverChildNodes(*splitAhead[i]);
      splitAhead[i].reset();
      continue;
    }
    const auto isOffPlane = [&](const NodeBase& leaf) {
      return &leaf != &node && node.HasNonCoplanarTriangles(leaf.AsNode(), tolerance);
    };
    if (st_HasTriangles(node) && AnyLeafIn(root, node.box().Inflated(2.5 * tolerance), isOffPlane)) {
      node.CreateChildNodesWithInheritingPolygon();
    }
  }
  return true;
}

bool st_IsToBeSplit(const Node& node, MH_OCTREE_BUILD_WAY way, bool isLastPass) {
  switch (way) {
    case MH_OCTREE_BUILD_UNIFORM: return true;
    case MH_OCTREE_BUILD_COARSE_OUTSIDE:
      return !node.IsOutside() && !(isLastPass && node.GetNodeType() == MH_OCTREE_NODE_INSIDE);
    default: return st_HasTriangles(node);
  }
}

Nodes st_ChildrenOf(const Nodes& parents) {
  Nodes children;
  children.reserve(kChildCount * parents.size());
  for (const NodeBase* parent : parents) parent->GetChildNodes(&children);
  return children;
}

bool st_AnyFaceNeighbour(const MhOctree& tree, const NodeBase& node, const auto& test) {
  for (long axis = 0; axis < 3; ++axis) {
    for (const long direction : {-1, 1}) {
      NodeBase* neighbour = tree.GetNodeNeighborNode(node, axis, direction);
      if (neighbour && test(*neighbour)) return true;
    }
  }
  return false;
}

/// The new leaves that are inside because they were so, or lay next to the inside, on the level before.
Nodes st_SeedsOfInside(const MhOctree& tree, const Nodes& justSplit, bool isLastPass) {
  const auto isInside = [](const NodeBase& node) { return node.GetNodeType() == MH_OCTREE_NODE_INSIDE; };
  Nodes seeds;
  if (isLastPass) {
    ForEachLeaf(*tree.root(), [&](NodeBase& leaf) {
      if (leaf.GetNodeType() == MH_OCTREE_NODE_EMPTY && st_AnyFaceNeighbour(tree, leaf, isInside) &&
          !st_AnyFaceNeighbour(tree, leaf, [](const NodeBase& node) { return node.IsOutside(); })) {
        seeds.push_back(&leaf);
      }
    });
    return seeds;
  }
  for (const NodeBase* parent : justSplit) {
    if (isInside(*parent)) parent->GetChildNodes(&seeds);
  }
  for (NodeBase* seed : seeds) seed->SetNodeType(MH_OCTREE_NODE_INSIDE);
  return seeds;
}

/// Spreads the inside up to the leaves next to coarser outside ones, so that a hole which opens on a finer level does
/// not let the outside in. Then it floods anew.
void st_PropagateInside(const MhOctree& tree, Nodes stack) {
  const double seedHalfWidth = stack.empty() ? 0 : stack.back()->halfWidth();
  const auto claim = [&](NodeBase& node) {
    const auto isCoarserOutside = [&](const NodeBase& other) {
      return other.IsOutside() && other.halfWidth() > 1.1 * node.halfWidth();
    };
    if (node.GetNodeType() == MH_OCTREE_NODE_EMPTY && seedHalfWidth > 0.9 * node.halfWidth() &&
        !st_AnyFaceNeighbour(tree, node, isCoarserOutside)) {
      node.SetNodeType(MH_OCTREE_NODE_INSIDE);
      stack.push_back(&node);
    }
    return false;
  };
  while (!stack.empty()) {
    const NodeBase* node = stack.back();
    stack.pop_back();
    st_AnyFaceNeighbour(tree, *node, claim);
  }

  tree.ChangeAllNodeType(MH_OCTREE_NODE_OUTSIDE, MH_OCTREE_NODE_EMPTY, true);
  tree.ChangeAllOuterNodeType(MH_OCTREE_NODE_EMPTY, MH_OCTREE_NODE_OUTSIDE);
  tree.ChangeAllNodeType(MH_OCTREE_NODE_EMPTY, MH_OCTREE_NODE_INSIDE, true);
}

/// How many triangles the children of the nodes list, counting each triangle once for each child that it meets.
double st_ReferencesOfChildren(const Nodes& nodes) {
  double references = 0;
  for (const NodeBase* node : nodes) {
    for (int i = 0; i < kChildCount; ++i) {
      if (const Node* child = node->child(i).AsNode())
        references += static_cast<double>(child->GetAllPolygon()->size());
    }
  }
  return references;
}

/// Gives up in good time, since a system that overcommits kills the process instead of refusing it memory. The next
/// pass is taken to grow as the last did, and each further one to double, as it does along a mere crease. The lists of
/// triangles in the nodes are taken to grow on every pass as on the last: they take little while the triangles are
/// smaller than the cells, but triangles that lie on top of each other crowd every node on the way down.
void st_ThrowUnlessMemorySuffices(MH_OCTREE_BUILD_WAY way, double splits, double splitsBefore, double references,
                                  double referencesBefore, long passesLeft) {
  // An adaptive tree is built for its skin, which takes several times as much as the nodes.
  const double bytesPerSplit = way == MH_OCTREE_BUILD_ADAPTIVE ? 4096 : kChildCount * sizeof(Node);
  const double bytesPerReference = sizeof(int);
  // The tree and its skin leave the rest to the repairs that follow, and to whatever else runs on the machine.
  constexpr double kShareOfMemory = 0.5;
  const double growth = way == MH_OCTREE_BUILD_UNIFORM ? 8 : 2;
  const double nextSplits = splits * std::clamp(splits / splitsBefore, growth, std::max(growth, 4.0));
  const double lastSplits = nextSplits * std::pow(growth, static_cast<double>(passesLeft - 1));
  const double referenceGrowth = std::clamp(references / std::max(1.0, referencesBefore), 1.0, 4.0);
  const double lastReferences = references * std::pow(referenceGrowth, static_cast<double>(passesLeft));
  const double bytes = lastSplits * bytesPerSplit + lastReferences * bytesPerReference;
  if (bytes > kShareOfMemory * static_cast<double>(sys::GetMemoryLimit())) throw std::bad_alloc();
}

}  // namespace

bool MhOctree::NodeBase::IsIntersectingPolygon(const MhwTriangleP& triangle) const {
  return kLog.Assert(triangle.IsValid()) && st_Meets(*this, triangle.points());
}

void MhOctree::Node::InsertPolygonIntoLeafNodes(int triangle, bool testIntersection) {
  if (testIntersection && !IsIntersectingPolygon({m_container, triangle})) return;
  if (IsLeaf()) {
    m_triangles.push_back(triangle);
    SetNodeType(MH_OCTREE_NODE_FULL);
    return;
  }
  for (int i = 0; i < kChildCount; ++i) {
    if (Node* node = child(i).AsNode()) node->InsertPolygonIntoLeafNodes(triangle, true);
  }
}

void MhOctree::InsertPolygonIntoLeafNodes(int triangle, bool testIntersection) {
  if (Node* node = m_root ? m_root->AsNode() : nullptr) node->InsertPolygonIntoLeafNodes(triangle, testIntersection);
}

void MhOctree::Node::CreateChildNodesWithInheritingPolygon() {
  CreateChildNodes(1);

  // Counting first gives each child a list of just its size.
  const double slack = SlackOf(*this);
  std::vector<std::uint8_t> childrenOf;
  childrenOf.reserve(m_triangles.size());
  std::array<std::size_t, kChildCount> counts{};
  for (const MhwTriangleP triangle : triangles()) {
    const unsigned children = st_ChildrenMeeting(*this, slack, triangle.points());
    childrenOf.push_back(static_cast<std::uint8_t>(children));
    for (unsigned rest = children; rest != 0; rest &= rest - 1) ++counts[std::countr_zero(rest)];
  }

  for (int i = 0; i < kChildCount; ++i) {
    if (Node* node = child(i).AsNode()) node->m_triangles.reserve(counts[i]);
  }
  for (std::size_t k = 0; k < m_triangles.size(); ++k) {
    for (unsigned rest = childrenOf[k]; rest != 0; rest &= rest - 1) {
      if (Node* node = child(std::countr_zero(rest)).AsNode()) node->InsertPolygonIntoLeafNodes(m_triangles[k], false);
    }
  }
  m_triangles = std::vector<int>();

  for (int i = 0; i < kChildCount; ++i) {
    if (child(i).GetNodeType() != MH_OCTREE_NODE_FULL) child(i).SetNodeType(MH_OCTREE_NODE_EMPTY);
  }
}

void MhOctree::Node::TakeOverChildNodes(Node& splitCopy) {
  m_children = std::exchange(splitCopy.m_children, nullptr);
  m_triangles = std::vector<int>();
}

bool MhOctree::AutoSetDepth() {
  const Box3 bounds = m_mesh.bounds();
  if (!kLog.Assert(!bounds.empty())) return false;
  const double rootHalfWidth = st_HalfExtent(bounds) + DefaultMargin();
  long depth = 1;
  // Written so that a NaN runs into the limit.
  for (double halfWidth = m_leafHalfWidth; !(rootHalfWidth <= halfWidth); halfWidth *= 2) {
    if (++depth > kMaxDepth) return false;
  }
  m_depth = depth;
  return true;
}

bool MhOctree::BuildOctree(MH_OCTREE_BUILD_WAY way, const double* margin) {
  if (!kLog.Assert(!m_root) || !(m_tolerance > mhns::kZeroLengthAsFloat)) return false;
  const Box3 bounds = m_mesh.bounds();
  const double rootHalfWidth = st_HalfExtent(bounds) + (margin ? *margin : DefaultMargin());
  if (!kLog.Assert(!bounds.empty() && std::isfinite(rootHalfWidth))) return false;
  m_root = std::make_unique<Node>(m_mesh.container(), bounds.centre().data(), rootHalfWidth);
  for (const MhwTriangleP triangle : m_mesh.triangles()) InsertPolygonIntoLeafNodes(triangle.index(), false);

  Nodes parents;
  double referencesBefore = static_cast<double>(m_mesh.GetTriangleNum());
  for (long level = 1; level < m_depth; ++level) {
    if (mhns::CancelRequested()) return false;
    const bool isLastPass = level + 1 == m_depth;
    const auto nodesOfLevel = [&] { return level == 1 ? Nodes{m_root.get()} : st_ChildrenOf(parents); };

    Nodes nodes = nodesOfLevel();
    if (way == MH_OCTREE_BUILD_ADAPTIVE) {
      if (!st_SplitWhereNotFlat(*m_root, nodes, m_tolerance)) return false;
    } else {
      st_ForEachInParallel(nodes, [&](std::size_t, Node& node) {
        if (st_IsToBeSplit(node, way, isLastPass)) node.CreateChildNodesWithInheritingPolygon();
      });
    }

    if (way == MH_OCTREE_BUILD_SIMPLE) {
      if (level == 1) m_root.reset(m_root->AsNode()->CreateSimpleCopy());
      for (NodeBase* parent : parents) parent->SimplifyChildNodes();
      nodes = nodesOfLevel();
      if (isLastPass) std::ranges::for_each(nodes, &NodeBase::SimplifyChildNodes);
    }

    std::erase_if(nodes, [](const NodeBase* node) { return node->IsLeaf(); });
    if (way == MH_OCTREE_BUILD_COARSE_OUTSIDE) st_PropagateInside(*this, st_SeedsOfInside(*this, nodes, isLastPass));
    if (!isLastPass && !nodes.empty()) {
      const double references = st_ReferencesOfChildren(nodes);
      st_ThrowUnlessMemorySuffices(way, static_cast<double>(nodes.size()),
                                   std::max(1.0, static_cast<double>(parents.size())), references, referencesBefore,
                                   m_depth - level - 1);
      referencesBefore = references;
    }
    parents = std::move(nodes);
  }
  return true;
}
