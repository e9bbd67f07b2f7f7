#pragma once

// The walks over an octree, as templates so that visitors are inlined.

#include <array>
#include <bit>

#include "mh_polygon/MhOctree.h"

namespace mhns::octree {

using NodeBase = MhOctree::NodeBase;
using Node = MhOctree::Node;

inline constexpr int kChildCount = 8;

constexpr int NextAxis(int axis) { return axis == 2 ? 0 : axis + 1; }
constexpr int PreviousAxis(int axis) { return axis == 0 ? 2 : axis - 1; }

/// Children first. The visitor may split the node or remove what is below it.
template <class Visit>
void ForEachNode(NodeBase& node, const Visit& visit) {
  if (!node.IsLeaf()) {
    for (int i = 0; i < kChildCount; ++i) ForEachNode(node.child(i), visit);
  }
  visit(node);
}

template <class Visit>
void ForEachLeaf(NodeBase& root, const Visit& visit) {
  ForEachNode(root, [&](NodeBase& node) {
    if (node.IsLeaf()) visit(node);
  });
}

/// The leaves along one face of the node.
template <class Visit>
void ForEachLeafOnSide(NodeBase& node, int axis, bool positive, const Visit& visit) {
  if (node.IsLeaf()) return visit(node);
  for (int i = 0; i < kChildCount; ++i) {
    if ((i >> axis & 1) == positive) ForEachLeafOnSide(node.child(i), axis, positive, visit);
  }
}

/// Bit i says whether child i meets a closed box, given that its parent does.
inline unsigned ChildrenMeeting(const Vec3& parentCentre, const Box3& box) {
  const auto halves = [](double low, double high, double centre, unsigned lowerHalf) {
    return (low <= centre ? lowerHalf : 0) | (high >= centre ? lowerHalf ^ 0xFF : 0);
  };
  return halves(box.min.x, box.max.x, parentCentre.x, 0x55) & halves(box.min.y, box.max.y, parentCentre.y, 0x33) &
         halves(box.min.z, box.max.z, parentCentre.z, 0x0F);
}

/// Whether a leaf that meets the box passes the test. The node itself must meet the box.
template <class Test>
bool AnyLeafIn(const NodeBase& node, const Box3& box, const Test& test) {
  if (node.IsLeaf()) return test(node);
  for (unsigned children = ChildrenMeeting(node.centre(), box); children != 0; children &= children - 1) {
    if (AnyLeafIn(node.child(std::countr_zero(children)), box, test)) return true;
  }
  return false;
}

/// Whether the box meets an outside leaf or leaves the root.
inline bool ReachesOutside(const NodeBase& root, const Box3& box) {
  const Box3 whole = root.box();
  return !whole.Contains(box.min) || !whole.Contains(box.max) ||
         AnyLeafIn(root, box, [](const NodeBase& leaf) { return leaf.IsOutside(); });
}

/// The nodes in turn round an edge.
using Ring = std::array<NodeBase*, 4>;

namespace detail {

/// A leaf stands in for all its children.
inline NodeBase& ChildOrSelf(NodeBase& node, int index) { return node.IsLeaf() ? node : node.child(index); }

/// The bits, on the other two axes, of the four quarters of a face.
constexpr std::array<int, 4> QuartersAcross(int axis) {
  const int first = 1 << NextAxis(axis), second = 1 << PreviousAxis(axis);
  return {0, second, first, first | second};
}

template <class Visit>
void WalkFace(NodeBase& negative, NodeBase& positive, int axis, const Visit& visit) {
  if (negative.IsLeaf() && positive.IsLeaf()) return visit(negative, positive, axis);
  for (const int quarter : QuartersAcross(axis)) {
    WalkFace(ChildOrSelf(negative, quarter | 1 << axis), ChildOrSelf(positive, quarter), axis, visit);
  }
}

/// @param towardsEdge for each node, the bits of its children that touch the edge.
template <class Visit>
void WalkEdge(const Ring& ring, const std::array<int, 4>& towardsEdge, int axis, const Visit& visit) {
  if (ring[0]->IsLeaf() && ring[1]->IsLeaf() && ring[2]->IsLeaf() && ring[3]->IsLeaf()) return visit(ring, axis);
  for (const int half : {0, 1 << axis}) {
    Ring finer;
    for (int i = 0; i < 4; ++i) finer[i] = &ChildOrSelf(*ring[i], towardsEdge[i] | half);
    WalkEdge(finer, towardsEdge, axis, visit);
  }
}

/// The edges that lie inside the face between two nodes.
template <class Visit>
void WalkEdgesOfFace(NodeBase& negative, NodeBase& positive, int axis, const Visit& visit) {
  if (negative.IsLeaf() && positive.IsLeaf()) return;
  const int normal = 1 << axis;
  const auto below = [&](int quarter) { return &ChildOrSelf(negative, quarter | normal); };
  const auto above = [&](int quarter) { return &ChildOrSelf(positive, quarter); };
  const auto walkBetween = [&](int quarter, int acrossAxis) {
    const int across = 1 << acrossAxis;
    WalkEdge({below(quarter), above(quarter), above(quarter | across), below(quarter | across)},
             {normal | across, across, 0, normal}, 3 - axis - acrossAxis, visit);
  };

  for (const int quarter : QuartersAcross(axis)) WalkEdgesOfFace(*below(quarter), *above(quarter), axis, visit);
  const int first = NextAxis(axis), second = PreviousAxis(axis);
  walkBetween(0, second);
  walkBetween(0, first);
  walkBetween(1 << first, second);
  walkBetween(1 << second, first);
}

}  // namespace detail

/// Calls `visit(negative, positive, axis)` for the leaves on both sides of each face.
template <class Visit>
void ForEachFace(NodeBase& node, const Visit& visit) {
  if (node.IsLeaf()) return;
  for (int i = 0; i < kChildCount; ++i) ForEachFace(node.child(i), visit);
  for (int axis = 0; axis < 3; ++axis) {
    for (const int quarter : detail::QuartersAcross(axis)) {
      detail::WalkFace(node.child(quarter), node.child(quarter | 1 << axis), axis, visit);
    }
  }
}

/// Calls `visit(ring, axis)` for the leaves round each edge.
template <class Visit>
void ForEachEdge(NodeBase& node, const Visit& visit) {
  if (node.IsLeaf()) return;
  for (int i = 0; i < kChildCount; ++i) ForEachEdge(node.child(i), visit);
  for (int axis = 0; axis < 3; ++axis) {
    for (const int quarter : detail::QuartersAcross(axis)) {
      detail::WalkEdgesOfFace(node.child(quarter), node.child(quarter | 1 << axis), axis, visit);
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    const auto [none, second, first, both] = detail::QuartersAcross(axis);
    for (const int half : {0, 1 << axis}) {
      detail::WalkEdge(
          {&node.child(half), &node.child(half | second), &node.child(half | both), &node.child(half | first)},
          {both, first, none, second}, axis, visit);
    }
  }
}

}  // namespace mhns::octree
