#pragma once

// The steps of cutting intersection lines into a mesh. All decisions within an input triangle are taken on barycentric
// weights in its frame, whose corners are those of the triangle by ascending index.

#include <cstdint>
#include <unordered_map>

#include "mh_polygon/offset/SelfIntersection.h"

namespace mhns::offset {

/// Where a vertex has been put on an input edge.
struct EdgePlace {
  const EdgeSplitNode* root;
  /// Of the end of lower index, then of the other.
  SegmentWeights weights;
};

/// The state of one cutting.
struct Cutting {
  MhwMultiTriangle& mesh;
  const ExactCoordinates& coordinates;
  SplitNodes& splitNodes;
  TriangleHistories& triangleHistories;
  std::map<int, EdgeSplitNode> edgeHistories;
  /// By vertex.
  std::unordered_map<int, EdgePlace> edgePlaces;
  /// What Locate has found, by input triangle and vertex.
  std::unordered_map<std::uint64_t, BarycentricPoint> located;
};

// ---- Locating ----

SegmentWeights st_CalcBarycentricWeightsOnEdgeNode(const Cutting& cutting, const EdgeSplitNode& root,
                                                   const MhwVertexP& vertex);

bool IsCornerOf(const TriangleSplitNode& root, const MhwVertexP& vertex);
/// The history of the side of an input triangle on which a vertex has been put; null for corners and inner vertices.
const EdgeSplitNode* SideHolding(const Cutting& cutting, const TriangleSplitNode& root, const MhwVertexP& vertex);
/// A vertex of an input triangle, in its frame. It is free when it is neither a corner nor on a side.
const BarycentricPoint& Locate(Cutting& cutting, const TriangleSplitNode& root, const MhwVertexP& vertex);

// ---- Editing ----

/// The root of an input triangle's history; it is made if the triangle is still whole.
TriangleSplitNode& HistoryOf(Cutting& cutting, const MhwTriangleP& inputTriangle);

/// Splits the piece of an input edge that holds the vertex, and the two triangles on it.
bool st_SplitEdgeAtVertex(Cutting& cutting, EdgeSplitNode& root, const MhwVertexP& vertex);
/// Splits the piece of an input triangle that holds the vertex into three.
bool st_InsertVertexIntoTriangle(Cutting& cutting, TriangleSplitNode& root, const MhwVertexP& vertex);

/// Pairs of vertex indices, the lower first.
using Segments = std::set<std::pair<int, int>>;

/// Makes each segment an edge among the pieces of an input triangle, which have all of their ends as vertices.
bool st_EnforceIntersectionSegments(Cutting& cutting, const TriangleSplitNode& root, const Segments& segments);

}  // namespace mhns::offset
