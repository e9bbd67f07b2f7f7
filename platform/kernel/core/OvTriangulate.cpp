#include "kernel/OvTriangulate.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>

#include "kernel/Delaunay.h"

namespace {

constexpr long kBadArgument = 1;
constexpr long kBadInput = 2;
constexpr long kOutOfMemory = 3;
constexpr long kLoopsCross = 4;

/// A flat copy on the heap that `yx_free` and `tbx::TbzFreeMemory` share; null for no tuples.
template <class T, size_t N>
T* st_HandOut(const std::vector<std::array<T, N>>& tuples) {
  if (tuples.empty()) return nullptr;
  T* values = static_cast<T*>(std::calloc(N * tuples.size(), sizeof(T)));
  if (!values) throw std::bad_alloc();
  delaunay::Flatten(tuples, values);
  return values;
}

bool st_TurnsClockwise(const std::vector<delaunay::Point>& points, std::span<const delaunay::Segment> loop) {
  double doubleArea = 0.0;
  for (const auto [from, to] : loop) {
    const auto [x, y] = points[loop[0][0]];
    doubleArea += (points[from][0] - x) * (points[to][1] - y) - (points[from][1] - y) * (points[to][0] - x);
  }
  return doubleArea < 0.0;
}

}  // namespace

long OvTriangulate(const char* switches, const OvTriangulateRecord* in, OvTriangulateRecord* out,
                   OvTriangulateRecord*) try {
  if (!switches || !in || !out) return kBadArgument;
  const std::string_view letters = switches;
  if (letters.find('z') == letters.npos || letters.find_first_not_of("zpPQ") != letters.npos) return kBadArgument;
  const bool constrained = letters.find('p') != letters.npos;

  std::vector points = delaunay::PairsOf(in->points, in->pointCount);
  const std::vector segments = delaunay::PairsOf(in->segments, constrained ? in->segmentCount : 0);
  const std::vector holes = delaunay::PairsOf(in->holes, constrained ? in->holeCount : 0);
  const delaunay::Region region = constrained ? delaunay::Region::Enclosed : delaunay::Region::ConvexHull;
  const delaunay::Triangulation result = delaunay::Triangulate({points, segments, holes, region});
  if (points.size() < 3 || result.status != delaunay::Status::Ok) return kBadInput;

  for (const delaunay::Crossing& crossing : result.crossings) points.push_back(crossing.point);
  out->points = st_HandOut(points);
  out->pointCount = static_cast<int>(points.size());
  out->triangles = st_HandOut(result.triangles);
  out->triangleCount = static_cast<int>(result.triangles.size());
  out->cornerCount = 3;
  return 0;
} catch (const std::bad_alloc&) {
  return kOutOfMemory;
}

long yx_TriangulateOn2D2(const double*, int pointCount, const double* points, const void*, int loopCount,
                         const int* loopSizes, const int* loopPoints, int* triangleCount, int** triangles) try {
  if (!triangleCount || !triangles) return kBadArgument;
  *triangleCount = 0;
  *triangles = nullptr;
  if (!points || loopCount < 1 || !loopSizes || !loopPoints) return kBadArgument;

  std::vector<delaunay::Segment> segments;
  for (const int size : std::span(loopSizes, loopCount)) {
    if (size < 3) return kBadInput;
    delaunay::AppendLoop(std::span(loopPoints + segments.size(), size), segments);
  }
  const std::vector planar = delaunay::PairsOf(points, pointCount);
  delaunay::Triangulation result =
      delaunay::Triangulate({.points = planar, .segments = segments, .region = delaunay::Region::EvenOdd});
  if (!result.crossings.empty()) return kLoopsCross;
  if (result.triangles.empty()) return kBadInput;

  if (st_TurnsClockwise(planar, std::span(segments).first(loopSizes[0]))) {
    for (delaunay::Triangle& triangle : result.triangles) std::swap(triangle[1], triangle[2]);
  }
  *triangles = st_HandOut(result.triangles);
  *triangleCount = static_cast<int>(result.triangles.size());
  return 0;
} catch (const std::bad_alloc&) {
  return kOutOfMemory;
}
