#include "mh_polygon/MhDetectOverlapTriangle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "mh_util/MhVector.h"

// The distances here are the second opinion of the test mode, so they share no code with the detector's.

namespace {

using Point = mhns::Float3;
using Pairs = std::set<std::pair<std::size_t, std::size_t>>;

constexpr float kZero = 1e-12F;
constexpr float kShortestUnitVector = 1e-13F;

Point st_PointOf(const tbx::TbmTriangleSet& mesh, int vertex) { return Point::From(mesh.Point(vertex).data()); }

bool st_IsZero(const Point& v) { return std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]) < kZero; }

float st_SquaredDistanceToSide(const Point& point, const Point& from, const Point& to) {
  const Point side = to - from;
  const float squaredLength = mhns::g_MhVecSum(side, side);
  const float along = squaredLength < kZero ? 0 : mhns::g_MhVecSum(point - from, side) / squaredLength;
  return mhns::g_MhVecDstSq(point, along < kZero ? from : along > 1 ? to : from + side * along);
}

bool st_IsNear(const Point& point, const std::array<Point, 3>& corners, float tolerance) {
  const auto& [p0, p1, p2] = corners;
  const Point first = p1 - p0, second = p2 - p0, offset = point - p0;
  Point normal = Cross(first, second);
  if (!st_IsZero(first) && !st_IsZero(second) && !st_IsZero(normal)) {
    mhns::g_MhVecUnt(normal, kShortestUnitVector);
    const float height = std::abs(mhns::g_MhVecSum(offset, normal));
    if (height > tolerance) return false;
    const Point acrossSecond = Cross(normal, second), acrossFirst = Cross(normal, first);
    const float s = mhns::g_MhVecSum(acrossSecond, offset) / mhns::g_MhVecSum(acrossSecond, first);
    const float r = mhns::g_MhVecSum(acrossFirst, offset) / mhns::g_MhVecSum(acrossFirst, second);
    if (s > 0 && r > 0 && s + r < 1) return height < tolerance;
  }
  return std::min({st_SquaredDistanceToSide(point, p0, p1), st_SquaredDistanceToSide(point, p0, p2),
                   st_SquaredDistanceToSide(point, p1, p2)}) < tolerance * tolerance;
}

Pairs st_PairsByBruteForce(const tbx::TbmTriangleSet& a, const tbx::TbmTriangleSet& b, float tolerance) {
  Pairs pairs;
  for (const int other : b.Triangles()) {
    const auto [i, j, k] = b.Corners(other);
    const std::array corners{st_PointOf(b, i), st_PointOf(b, j), st_PointOf(b, k)};
    for (const int vertex : a.Vertices()) {
      if (!st_IsNear(st_PointOf(a, vertex), corners, tolerance)) continue;
      for (const int triangle : a.TrianglesOfVertex(vertex)) pairs.emplace(triangle, other);
    }
  }
  return pairs;
}

}  // namespace

MhDetectOverlapTriangle::~MhDetectOverlapTriangle() = default;

bool MhDetectOverlapTriangle::DetectOverlapTriangle(const tbx::TbmTriangleSet* a, const tbx::TbmTriangleSet* b,
                                                    std::deque<std::pair<std::size_t, std::size_t>>& pairs) {
  const bool detected = m_detector.DetectOverlapTriangle(a, b, pairs);
  if (m_testMode && a != b) {
    m_testResult = detected && Pairs(pairs.begin(), pairs.end()) == st_PairsByBruteForce(*a, *b, m_tolerance);
  }
  return detected;
}
