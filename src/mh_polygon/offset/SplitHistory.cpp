// A history can be as deep as its element has points, so nothing here recurses.

#include "mh_polygon/offset/SplitHistory.h"

#include <algorithm>
#include <vector>

namespace mhns::offset {
namespace {

/// Frees the descendants of a node from the leaves upwards, without allocating.
template <class Node>
void st_FreeDescendants(Node& top) {
  const auto firstChildOf = [](Node& node) {
    return std::ranges::find_if(node.children, [](const auto& child) { return child != nullptr; });
  };
  for (Node* node = &top;;) {
    if (const auto child = firstChildOf(*node); child != node->children.end()) {
      node = child->get();
    } else if (node == &top) {
      return;
    } else {
      node = node->parent;
      firstChildOf(*node)->reset();
    }
  }
}

}  // namespace

TriangleSplitNode::~TriangleSplitNode() { st_FreeDescendants(*this); }

EdgeSplitNode::EdgeSplitNode(const MhwEdgeP& piece, EdgeSplitNode* splitFrom)
    : edge(piece), vertices(piece.vertices()), parent(splitFrom) {
  if (parent) {
    const bool runsAlike = vertices[0] == parent->vertices[0] || vertices[1] == parent->vertices[1];
    m_isInIndexOrder = runsAlike == parent->IsInIndexOrder();
  } else {
    m_isInIndexOrder = vertices[0] < vertices[1];
  }
}

EdgeSplitNode::~EdgeSplitNode() { st_FreeDescendants(*this); }

bool EdgeSplitNode::ContainsSplitVertex(const MhwVertexP& vertex) const {
  for (std::vector<const EdgeSplitNode*> pending{this}; !pending.empty();) {
    const EdgeSplitNode* node = pending.back();
    pending.pop_back();
    if (!node->splitVertex) continue;
    if (node->splitVertex == vertex) return true;
    for (const auto& child : node->children) pending.push_back(child.get());
  }
  return false;
}

}  // namespace mhns::offset
