#pragma once

// How the edges and triangles of a mesh have been split while intersection lines were cut into it. A tree for each
// input element leads a new point to the piece that holds it, and a piece back to where it came from.

#include <array>
#include <map>
#include <memory>

#include "mh_polygon/MhSimplex.h"
#include "mh_polygon/MhwUtil.h"

namespace mhns::offset {

struct TriangleSplitNode {
  TriangleSplitNode(const MhwTriangleP& piece, int inputTriangle, TriangleSplitNode* splitFrom)
      : triangle(piece), rootIndex(inputTriangle), vertices(piece.vertices()), parent(splitFrom) {}
  ~TriangleSplitNode();

  /// Empty once it is split.
  MhwTriangleP triangle;
  /// The index that the input triangle had.
  int rootIndex;
  std::array<MhwVertexP, 3> vertices;
  /// Where it is split: inside, or on the side that faces the one missing child.
  MhwVertexP splitVertex;
  TriangleSplitNode* parent;
  /// Child k has the split vertex in place of corner k.
  std::array<std::unique_ptr<TriangleSplitNode>, 3> children;
};

struct EdgeSplitNode {
  EdgeSplitNode(const MhwEdgeP& piece, EdgeSplitNode* splitFrom);
  ~EdgeSplitNode();

  /// Whether this piece, or any piece of it, has been split at the vertex.
  bool ContainsSplitVertex(const MhwVertexP& vertex) const;
  /// Whether it runs the way from the input edge's end of lower index to that of higher index.
  bool IsInIndexOrder() const { return m_isInIndexOrder; }

  /// Empty once it is split.
  MhwEdgeP edge;
  std::array<MhwVertexP, 2> vertices;
  MhwVertexP splitVertex;
  EdgeSplitNode* parent;
  /// Child k has the split vertex in place of end k.
  std::array<std::unique_ptr<EdgeSplitNode>, 2> children;

 private:
  bool m_isInIndexOrder;
};

/// The roots, by the index of the input triangle.
using TriangleHistories = std::map<int, TriangleSplitNode>;

/// Each piece of a split triangle has a node of that triangle's history, though not always the one made for it. Whole
/// triangles have none.
using SplitNodes = TriangleWorkDataManager<TriangleSplitNode*>;

/// The index that the triangle, or what it is a piece of, had before the cutting.
inline int SourceIndexOf(const SplitNodes& nodes, const MhwTriangleP& triangle) {
  const TriangleSplitNode* node = nodes.Get(triangle);
  return node ? node->rootIndex : triangle.index();
}

}  // namespace mhns::offset
