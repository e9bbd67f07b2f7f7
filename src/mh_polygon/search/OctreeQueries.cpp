// Finding nodes, walking over them and retyping them in bulk.
#include "mh_polygon/search/OctreeGeometry.h"
#include "vector/hx.h"

using namespace mhns::octree;

namespace {

bool st_IsSide(long axis, long direction) { return axis >= 0 && axis < 3 && (direction == -1 || direction == 1); }

MhOctree::DistanceRange st_DistanceRange(const Vec3& betweenCentres, double halfWidths) {
  MhOctree::DistanceRange range{0, 0};
  for (int axis = 0; axis < 3; ++axis) {
    const double least = std::max(0.0, std::abs(betweenCentres[axis]) - halfWidths);
    const double greatest = std::abs(betweenCentres[axis]) + halfWidths;
    range.first += least * least;
    range.second += greatest * greatest;
  }
  return range;
}

/// Descends level by level, and drops what lies beyond the farthest point of some other full node.
void st_CollectNearestCandidates(NodeBase* root, const auto* query, std::vector<NodeBase*>& leaves) {
  struct Candidate {
    NodeBase* node;
    MhOctree::DistanceRange distance;
  };
  leaves.clear();
  if (!query || !root) return;

  std::vector<Candidate> found, frontier;
  if (!root->IsLeaf()) {
    frontier.push_back({root, {}});
  } else if (root->GetNodeType() == MH_OCTREE_NODE_FULL) {
    found.push_back({root, {}});
  }
  while (!frontier.empty()) {
    std::vector<Candidate> next;
    for (const Candidate& parent : frontier) {
      for (int i = 0; i < kChildCount; ++i) {
        NodeBase& child = parent.node->child(i);
        if (child.GetNodeType() != MH_OCTREE_NODE_FULL) continue;
        (child.IsLeaf() ? found : next).push_back({&child, child.CalcMinMaxDistSq(query)});
      }
    }
    double bound = HUGE_VAL;
    for (const std::vector<Candidate>* candidates : {&found, &next}) {
      for (const Candidate& candidate : *candidates) bound = std::min(bound, candidate.distance.second);
    }
    const auto isTooFar = [&](const Candidate& candidate) { return candidate.distance.first > bound; };
    std::erase_if(found, isTooFar);
    std::erase_if(next, isTooFar);
    frontier = std::move(next);
  }
  for (const Candidate& candidate : found) leaves.push_back(candidate.node);
}

}  // namespace

// ---- On a node ----

MhOctree::NodeBase* MhOctree::NodeBase::GetNodeFromCoord(const double* point, long depth) {
  if (!kLog.Assert(point != nullptr)) return nullptr;
  const Vec3 p = Vec3::From(point);
  if (depth != 0 && !box().Inflated(SlackOf(*this)).Contains(p)) return nullptr;
  NodeBase* node = this;
  for (; depth != 0 && !node->IsLeaf(); --depth) {
    const Vec3& centre = node->m_centre;
    node = node->GetChild(p.x >= centre.x, p.y >= centre.y, p.z >= centre.z);
  }
  return node;
}

void MhOctree::NodeBase::GetOneSideLeafNodes(long axis, long direction, std::vector<NodeBase*>* leaves) {
  if (!kLog.Assert(st_IsSide(axis, direction) && leaves)) return;
  ForEachLeafOnSide(*this, static_cast<int>(axis), direction > 0, [&](NodeBase& leaf) { leaves->push_back(&leaf); });
}

void MhOctree::NodeBase::GetOneSideLeafNodes(long axis, long direction, std::deque<NodeBase*>* leaves,
                                             MH_OCTREE_NODE_TYPE type) {
  if (!kLog.Assert(st_IsSide(axis, direction) && leaves)) return;
  ForEachLeafOnSide(*this, static_cast<int>(axis), direction > 0, [&](NodeBase& leaf) {
    if (leaf.m_type == type) leaves->push_back(&leaf);
  });
}

void MhOctree::NodeBase::GetRelativeDirection(const NodeBase& other, long* axis, bool* positive) const {
  if (!kLog.Assert(axis && positive)) return;
  const Vec3 towards = other.m_centre - m_centre;
  *axis = LargestAxis(towards);
  *positive = towards[*axis] >= 0;
}

bool MhOctree::NodeBase::IsBoxOutsideApprox(const double (*axes)[3], const double* center,
                                            const double* halfExtents) const {
  if (IsOutside()) return true;
  if (!kLog.Assert(center && halfExtents)) return false;
  double squaredDistance = 0;
  for (int k = 0; axes && k < 3; ++k) {
    const double beyond = std::abs(Dot(m_centre - Vec3::From(center), Vec3::From(axes[k]))) - halfExtents[k];
    if (beyond > 0) squaredDistance += beyond * beyond;
  }
  const double radius = kSphereRadius * m_halfWidth;
  if (squaredDistance > radius * radius) return true;

  if (IsLeaf()) return false;
  for (int i = 0; i < kChildCount; ++i) {
    if (!child(i).IsBoxOutsideApprox(axes, center, halfExtents)) return false;
  }
  return true;
}

bool MhOctree::NodeBase::IsIntersectingSegment(const _fw_vec& from, const _fw_vec& to) const {
  const auto [low, high] = box();
  const double bounds[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
  return hxBoxLinChk(0, bounds, from, to) != 0;
}

void MhOctree::NodeBase::CollectSegmentIntersectingLeafNodes(const _fw_vec& from, const _fw_vec& to,
                                                             std::vector<const NodeBase*>& leaves) const {
  if (!IsIntersectingSegment(from, to)) return;
  if (IsLeaf()) return leaves.push_back(this);
  for (int i = 0; i < kChildCount; ++i) child(i).CollectSegmentIntersectingLeafNodes(from, to, leaves);
}

MhOctree::DistanceRange MhOctree::NodeBase::CalcMinMaxDistSq(const double* point) const {
  return st_DistanceRange(m_centre - Vec3::From(point), m_halfWidth);
}

MhOctree::DistanceRange MhOctree::NodeBase::CalcMinMaxDistSq(const NodeBase* other) const {
  return st_DistanceRange(m_centre - other->m_centre, m_halfWidth + other->m_halfWidth);
}

double MhOctree::Node::Evaluate(const double* point, const std::array<double, 8>& values) const {
  const Vec3 at = (Vec3::From(point) - box().min) / (2 * m_halfWidth);
  const auto alongZ = [&](int first) { return std::lerp(values[first], values[first + 1], at.z); };
  const auto alongY = [&](int first) { return std::lerp(alongZ(first), alongZ(first + 2), at.y); };
  return std::lerp(alongY(0), alongY(4), at.x);
}

// ---- On the tree ----

long MhOctree::GetNodeDepth(const NodeBase& node) const {
  if (!kLog.Assert(m_root != nullptr)) return 0;
  const double ratio = m_root->halfWidth() / node.halfWidth() + 0.5;
  if (!kLog.Assert(ratio >= 1 && ratio < 0x1p63)) return 0;
  const auto rounded = static_cast<std::uint64_t>(ratio);
  kLog.Assert(std::has_single_bit(rounded));
  return 1 + std::countr_zero(rounded);
}

double MhOctree::GetMinNodeWidth() const {
  if (!kLog.Assert(m_root != nullptr)) return 0;
  return std::scalbln(2 * m_root->halfWidth(), 1 - std::max(m_depth, 1L));
}

MhOctree::NodeBase* MhOctree::GetNodeFromCoord(const double* point, long depth) const {
  return kLog.Assert(m_root != nullptr) ? m_root->GetNodeFromCoord(point, depth - 1) : nullptr;
}

MhOctree::NodeBase* MhOctree::GetNodeNeighborNode(const NodeBase& node, long axis, long direction) const {
  if (!kLog.Assert(m_root && st_IsSide(axis, direction)) || &node == m_root.get()) return nullptr;
  Vec3 probe = node.centre();
  probe[axis] += static_cast<double>(2 * direction) * node.halfWidth();
  return GetNodeFromCoord(probe.data(), GetNodeDepth(node));
}

void MhOctree::GetNodeNeighborLeafNodes(const NodeBase& node, long axis, long direction, std::deque<NodeBase*>* leaves,
                                        MH_OCTREE_NODE_TYPE type) const {
  if (NodeBase* neighbour = GetNodeNeighborNode(node, axis, direction)) {
    neighbour->GetOneSideLeafNodes(axis, -direction, leaves, type);
  }
}

bool MhOctree::IsBoxOutsideApprox(const double (*axes)[3], const double* center, const double* halfExtents) const {
  return kLog.Assert(m_root != nullptr) && m_root->IsBoxOutsideApprox(axes, center, halfExtents);
}

void MhOctree::CollectSegmentIntersectingLeafNodes(const _fw_vec& from, const _fw_vec& to,
                                                   std::vector<const NodeBase*>& leaves) const {
  if (m_root) m_root->CollectSegmentIntersectingLeafNodes(from, to, leaves);
}

void MhOctree::CollectNearestCandNode(const double* point, std::vector<NodeBase*>& leaves) const {
  st_CollectNearestCandidates(m_root.get(), point, leaves);
}

void MhOctree::CollectNearestCandNode(const NodeBase* query, std::vector<NodeBase*>& leaves) const {
  st_CollectNearestCandidates(m_root.get(), query, leaves);
}

void MhOctree::for_each_node(NodeVisitor visitor, bool leavesOnly, void* data) const {
  if (!kLog.Assert(m_root && visitor)) return;
  ForEachNode(*m_root, [&](NodeBase& node) {
    if (!leavesOnly || node.IsLeaf()) visitor(*this, node, data);
  });
}

void MhOctree::for_each_face(FaceVisitor visitor, void* data) const {
  if (!kLog.Assert(m_root && visitor)) return;
  ForEachFace(*m_root, [&](NodeBase& negative, NodeBase& positive, int) { visitor(&negative, &positive, data); });
}

void MhOctree::for_each_edge(EdgeVisitor visitor, void* data) const {
  if (!kLog.Assert(m_root && visitor)) return;
  ForEachEdge(*m_root, [&](const Ring& ring, int) { visitor(ring[0], ring[1], ring[2], ring[3], data); });
}

void MhOctree::ChangeAllNodeType(MH_OCTREE_NODE_TYPE from, MH_OCTREE_NODE_TYPE to, bool leavesOnly) const {
  if (!kLog.Assert(m_root != nullptr)) return;
  ForEachNode(*m_root, [&](NodeBase& node) {
    if (node.GetNodeType() == from && (!leavesOnly || node.IsLeaf())) node.SetNodeType(to);
  });
}

void MhOctree::ChangeAllOuterNodeType(MH_OCTREE_NODE_TYPE from, MH_OCTREE_NODE_TYPE to) const {
  if (!kLog.Assert(m_root != nullptr) || from == to) return;
  std::vector<NodeBase*> front;
  const auto flood = [&](NodeBase& leaf) {
    if (leaf.GetNodeType() != from) return;
    leaf.SetNodeType(to);
    front.push_back(&leaf);
  };

  for (int axis = 0; axis < 3; ++axis) {
    for (const bool positive : {false, true}) ForEachLeafOnSide(*m_root, axis, positive, flood);
  }
  while (!front.empty()) {
    const NodeBase& leaf = *front.back();
    front.pop_back();
    for (int axis = 0; axis < 3; ++axis) {
      for (const long direction : {-1, 1}) {
        NodeBase* neighbour = GetNodeNeighborNode(leaf, axis, direction);
        if (neighbour) ForEachLeafOnSide(*neighbour, axis, direction < 0, flood);
      }
    }
  }
}
