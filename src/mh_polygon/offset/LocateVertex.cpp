#include <cassert>

#include "mh_polygon/offset/Cutting.h"

namespace mhns::offset {
namespace {

template <std::size_t N>
std::array<MhwVertexP, N> st_InFrameOrder(std::array<MhwVertexP, N> vertices) {
  std::ranges::sort(vertices);
  return vertices;
}

bool st_IsVertexInsideInputTriangle(const Cutting& cutting, const TriangleSplitNode& root, const MhwVertexP& vertex) {
  return !IsCornerOf(root, vertex) && !SideHolding(cutting, root, vertex);
}

TriangleWeights st_CalcBarycentricWeightsInTriangleNode(const Cutting& cutting, const TriangleSplitNode& root,
                                                        const MhwVertexP& vertex) {
  const ExactCoordinates& exact = cutting.coordinates;
  const auto [a, b, c] = st_InFrameOrder(root.vertices);
  return g_CalcBarycentricWeightsOfPointInTriangle(exact.Get(vertex), {exact.Get(a), exact.Get(b), exact.Get(c)},
                                                   kFineWholeWeight);
}

/// Both triangles on an input edge get the same weights for its vertices, and so the same order along it.
TriangleWeights st_CalcBarycentricWeightsOfBoundaryVertex(const Cutting& cutting, const TriangleSplitNode& root,
                                                          const MhwVertexP& vertex) {
  const std::array<MhwVertexP, 3> corners = st_InFrameOrder(root.vertices);
  TriangleWeights weights{};
  const auto weightOf = [&](const MhwVertexP& corner) -> std::int64_t& {
    return weights[std::ranges::find(corners, corner) - corners.begin()];
  };
  if (IsCornerOf(root, vertex)) {
    weightOf(vertex) = kFineWholeWeight;
    return weights;
  }
  const EdgePlace& place = cutting.edgePlaces.at(vertex.index());
  assert(place.root->ContainsSplitVertex(vertex));
  const auto [lower, higher] = st_InFrameOrder(place.root->vertices);
  weightOf(lower) = place.weights[0];
  weightOf(higher) = place.weights[1];
  return weights;
}

}  // namespace

SegmentWeights st_CalcBarycentricWeightsOnEdgeNode(const Cutting& cutting, const EdgeSplitNode& root,
                                                   const MhwVertexP& vertex) {
  const ExactCoordinates& exact = cutting.coordinates;
  const auto [lower, higher] = st_InFrameOrder(root.vertices);
  return g_CalcBarycentricWeightsOfPointOnSegment(exact.Get(vertex), {exact.Get(lower), exact.Get(higher)},
                                                  kFineWholeWeight);
}

bool IsCornerOf(const TriangleSplitNode& root, const MhwVertexP& vertex) {
  return std::ranges::find(root.vertices, vertex) != root.vertices.end();
}

const EdgeSplitNode* SideHolding(const Cutting& cutting, const TriangleSplitNode& root, const MhwVertexP& vertex) {
  const auto place = cutting.edgePlaces.find(vertex.index());
  if (place == cutting.edgePlaces.end()) return nullptr;
  const EdgeSplitNode* edge = place->second.root;
  return IsCornerOf(root, edge->vertices[0]) && IsCornerOf(root, edge->vertices[1]) ? edge : nullptr;
}

const BarycentricPoint& Locate(Cutting& cutting, const TriangleSplitNode& root, const MhwVertexP& vertex) {
  const std::uint64_t key =
      static_cast<std::uint64_t>(root.rootIndex) << 32 | static_cast<std::uint32_t>(vertex.index());
  const auto [entry, isNew] = cutting.located.try_emplace(key);
  if (isNew) {
    const bool isInside = st_IsVertexInsideInputTriangle(cutting, root, vertex);
    entry->second = {isInside ? st_CalcBarycentricWeightsInTriangleNode(cutting, root, vertex)
                              : st_CalcBarycentricWeightsOfBoundaryVertex(cutting, root, vertex),
                     vertex.index(), isInside};
  }
  return entry->second;
}

}  // namespace mhns::offset
