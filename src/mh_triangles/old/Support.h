#pragma once

// What the sources of the legacy mesh share among themselves.

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

#include "mh_triangles/old/MhRegion.h"

namespace mhns::legacy {

using TriangleSet = MhMultiTriangle::TriangleSet;
using EdgeSet = MhMultiTriangle::EdgeSet;

inline constexpr double kDegree = std::numbers::pi / 180.0;
/// A vector no longer than this has no direction.
inline constexpr double kZeroLength = 1e-12;
inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
/// A deviation budget that refuses nothing.
inline constexpr double kAnyDeviation = std::numeric_limits<double>::max();

/// The denoising that precedes every look at the shape of a void.
inline constexpr int kVoidDenoiseIterations = 3;
inline constexpr double kVoidDenoiseDamping = 0.6;
/// @return The code of MhMultiTriangle::Denoise.
unsigned long DenoiseVoid(MhMultiTriangle& mesh, int iterations = kVoidDenoiseIterations,
                          double damping = kVoidDenoiseDamping);

template <class Element>
Vec3 NormalOrZero(const Element* element) {
  return MhMultiTriangle::NormalOf(element).value_or(Vec3{});
}

inline Vec3 CornerSum(const MhTriangle* triangle) {
  const auto [a, b, c] = triangle->points();
  return a + b + c;
}

/// Square to the triangle, and twice as long as its area is large.
inline Vec3 AreaVector(const MhTriangle* triangle) {
  const auto [a, b, c] = triangle->points();
  return Cross(b - a, c - a);
}

double AreaOf(const MhTriangle* triangle);

MhIdSet<MhVertex> CornersOf(const TriangleSet& triangles);

inline MhTriangle* FirstMemberOn(const MhEdge* edge, const MhRegion& region, const MhTriangle* except = nullptr) {
  for (MhTriangle* triangle : edge->triangles()) {
    if (triangle != except && region.contains(triangle)) return triangle;
  }
  return nullptr;
}

/// The one that is not null; null when there are more.
MhTriangle* SoleNeighbour(const std::array<MhTriangle*, 3>& neighbours);

/// Breadth first from `start`, until at least `limit` triangles are reached. `neighboursOf` gives a range of
/// triangles, in which nulls are skipped.
template <class Neighbours>
TriangleSet Flood(MhTriangle* start, std::size_t limit, Neighbours neighboursOf) {
  TriangleSet reached{start};
  std::vector<MhTriangle*> queue{start};
  for (std::size_t next = 0; next < queue.size() && reached.size() < limit; ++next) {
    for (MhTriangle* neighbour : std::invoke(neighboursOf, queue[next])) {
      if (neighbour && reached.insert(neighbour).second) queue.push_back(neighbour);
    }
  }
  return reached;
}

/// Takes one chain out of `remaining`, and lists the edges at which it leaves the plane that it has been running in.
/// @return Whether edges remain.
bool TakeChainWithCorners(EdgeSet& remaining, std::vector<MhEdge*>& chain, std::vector<MhEdge*>& corners);

/// Takes the loop through the oldest edge out of `border`, as the sides that `sideOf` gives for its edges. Where loops
/// touch, it goes on with the oldest unused side that leads away. Empty when the loop does not close.
std::vector<MhHalfEdge*> TakeLoop(EdgeSet& border, const std::function<MhHalfEdge*(MhEdge*)>& sideOf);

/// From each triangle of a copy to the one it was made from.
using SourceMap = std::map<MhTriangle*, MhTriangle*>;

/// Appends the vertices, in their order and moved by `place`, and the triangles over them to `target`.
template <class Vertices, class Place = std::identity>
SourceMap CopyInto(MhMultiTriangle& target, const Vertices& vertices, const TriangleSet& triangles, Place place = {}) {
  MhMultiTriangle::VertexMap copyOf;
  for (MhVertex* vertex : vertices) copyOf.emplace(vertex, target.AddPoint(place(vertex->point())));

  SourceMap sources;
  for (MhTriangle* triangle : triangles) {
    const auto [a, b, c] = triangle->corners();
    sources.emplace(target.AddTriangle({copyOf.at(a), copyOf.at(b), copyOf.at(c)}), triangle);
  }
  return sources;
}

}  // namespace mhns::legacy
