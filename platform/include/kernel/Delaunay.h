#pragma once

#include <array>
#include <span>
#include <vector>

#include "mh_export.h"

/// Constrained Delaunay triangulation in the plane. Every decision is made with exact arithmetic, so collinear,
/// cocircular, repeated and crossing input needs no tolerance, and equal input gives equal output.
namespace delaunay {

using Point = std::array<double, 2>;
using Segment = std::array<int, 2>;
using Triangle = std::array<int, 3>;

/// Which part of the plane is covered with triangles.
enum class Region {
  ConvexHull,  ///< The whole convex hull of the points.
  Enclosed,    ///< What cannot be reached from outside without crossing a segment.
  EvenOdd,     ///< What lies behind an odd number of segments: nested loops are holes, whichever way they turn.
};

struct Input {
  std::span<const Point> points = {};
  /// Pairs of point numbers that must be joined by edges. They may cross, overlap and run through other points.
  std::span<const Segment> segments = {};
  /// Each of these clears the area around it, as far as the next segments.
  std::span<const Point> holes = {};
  Region region = Region::ConvexHull;
};

enum class Status {
  Ok,
  InvalidPoint,    ///< A coordinate is not finite.
  InvalidSegment,  ///< A segment names a point that does not exist.
  Tangled,         ///< Segments cross closer together than doubles can tell apart.
};

/// A point added where two segments cross, at (1 - ratio) * from + ratio * to for two points of lower number.
struct Crossing {
  Point point;
  Segment between;
  double ratio;
};

struct Triangulation {
  Status status = Status::Ok;
  /// Counter-clockwise. Input points keep their numbers; crossing i has the number points.size() + i.
  std::vector<Triangle> triangles;
  std::vector<Crossing> crossings;
  /// The edges that the segments have become, each once.
  std::vector<Segment> segmentEdges;
  /// For each input point, the first point with the same coordinates. Only that one is used by triangles.
  std::vector<int> representative;
};

/// Triangulates the points in O(n log n) and then forces the segments in, at a cost that follows the number of edges
/// each one crosses. Fewer than three distinct points, or points on one line, give no triangles and no error. A
/// segment between coincident points is skipped. On failure only the status is set.
MH_API Triangulation Triangulate(const Input& input);

/// Appends the segments of the closed loop through the given point numbers.
MH_API void AppendLoop(std::span<const int> loop, std::vector<Segment>& segments);

/// Reads `count` points or segments from a flat array; none from a null one.
template <class T>
std::vector<std::array<T, 2>> PairsOf(const T* values, int count) {
  std::vector<std::array<T, 2>> pairs;
  for (int i = 0; values && i < count; ++i, values += 2) pairs.push_back({values[0], values[1]});
  return pairs;
}

/// Writes points, segments or triangles to a flat array that is large enough.
template <class T, size_t N>
void Flatten(const std::vector<std::array<T, N>>& tuples, T* values) {
  for (const auto& tuple : tuples) {
    for (const T value : tuple) *values++ = value;
  }
}

}  // namespace delaunay
