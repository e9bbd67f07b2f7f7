#include "mh_polygon/offset/Cutting.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

/// For a split at an inner vertex, which faces no corner in particular.
constexpr int kNoCorner = -1;

/// Gives a leaf the child that has `vertex` in place of one corner.
bool st_AddChild(Cutting& cutting, TriangleSplitNode& leaf, int corner, const MhwVertexP& vertex) {
  std::array<MhwVertexP, 3> corners = leaf.vertices;
  corners[corner] = vertex;
  const MhwTriangleP piece = cutting.mesh.AddTriangle(corners);
  if (!kLog.Assert(piece.IsValid())) return false;
  leaf.children[corner] = std::make_unique<TriangleSplitNode>(piece, leaf.rootIndex, &leaf);
  return cutting.splitNodes.Set(piece, leaf.children[corner].get());
}

bool st_RetireLeaf(Cutting& cutting, TriangleSplitNode& leaf, const MhwVertexP& splitVertex) {
  leaf.splitVertex = splitVertex;
  return kLog.Assert(cutting.mesh.DeleteTriangle(std::exchange(leaf.triangle, {})));
}

EdgeSplitNode& st_LeafHolding(const Cutting& cutting, EdgeSplitNode& root, const MhwVertexP& vertex,
                              const SegmentWeights& weights) {
  EdgeSplitNode* node = &root;
  while (node->splitVertex) {
    const std::int64_t splitWeight = cutting.edgePlaces.at(node->splitVertex.index()).weights[1];
    const bool isTowardsHigherEnd = weights[1] != splitWeight ? weights[1] > splitWeight : vertex < node->splitVertex;
    node = node->children[isTowardsHigherEnd == node->IsInIndexOrder() ? 0 : 1].get();
  }
  return *node;
}

TriangleSplitNode& st_LeafHolding(Cutting& cutting, TriangleSplitNode& root, const MhwVertexP& vertex) {
  if (!root.splitVertex) return root;
  const auto& [a, b, c] = root.vertices;
  const bool isFrameMirrored = (a < b) + (b < c) + (c < a) == 1;
  const BarycentricPoint& point = Locate(cutting, root, vertex);
  std::array corners{&Locate(cutting, root, a), &Locate(cutting, root, b), &Locate(cutting, root, c)};

  TriangleSplitNode* node = &root;
  while (node->splitVertex) {
    const BarycentricPoint& split = Locate(cutting, root, node->splitVertex);
    const auto isLeftOfRayTo = [&](int corner) {
      const Int128 orientation = g_CalcOrientationOfBarycentricPoints(*corners[corner], split, point);
      return isFrameMirrored ? orientation < 0 : orientation > 0;
    };
    int facing = kNoCorner;
    for (int corner = 0; corner < 3; ++corner) {
      if (!node->children[corner]) facing = corner;
    }

    int child = 0;
    if (facing != kNoCorner) {
      child = (facing + (isLeftOfRayTo(facing) ? 2 : 1)) % 3;
    } else if (isLeftOfRayTo(2)) {
      child = isLeftOfRayTo(0) ? 2 : 1;
    } else {
      child = isLeftOfRayTo(1) ? 0 : 2;
    }
    corners[child] = &split;
    node = node->children[child].get();
  }
  return *node;
}

}  // namespace

TriangleSplitNode& HistoryOf(Cutting& cutting, const MhwTriangleP& inputTriangle) {
  const int index = inputTriangle.index();
  return cutting.triangleHistories.try_emplace(index, inputTriangle, index, nullptr).first->second;
}

bool st_SplitEdgeAtVertex(Cutting& cutting, EdgeSplitNode& root, const MhwVertexP& vertex) {
  const SegmentWeights weights = st_CalcBarycentricWeightsOnEdgeNode(cutting, root, vertex);
  EdgeSplitNode& leaf = st_LeafHolding(cutting, root, vertex, weights);
  if (!kLog.Assert(leaf.edge.IsInnerNormal())) return false;

  for (const MhwTriangleP& triangle : leaf.edge.triangles().ToVector()) {
    TriangleSplitNode* node = cutting.splitNodes.Get(triangle);
    if (!node) node = &HistoryOf(cutting, triangle);
    for (const MhwVertexP& end : leaf.vertices) {
      if (!st_AddChild(cutting, *node, triangle.CornerOf(end), vertex)) return false;
    }
    if (!st_RetireLeaf(cutting, *node, vertex)) return false;
  }

  for (const int end : {0, 1}) {
    leaf.children[end] = std::make_unique<EdgeSplitNode>(vertex.EdgeTo(leaf.vertices[1 - end]), &leaf);
  }
  leaf.edge = {};
  leaf.splitVertex = vertex;
  cutting.edgePlaces[vertex.index()] = {&root, weights};
  return true;
}

bool st_InsertVertexIntoTriangle(Cutting& cutting, TriangleSplitNode& root, const MhwVertexP& vertex) {
  TriangleSplitNode& leaf = st_LeafHolding(cutting, root, vertex);
  for (int corner = 0; corner < 3; ++corner) {
    if (!st_AddChild(cutting, leaf, corner, vertex)) return false;
  }
  return st_RetireLeaf(cutting, leaf, vertex);
}

}  // namespace mhns::offset
