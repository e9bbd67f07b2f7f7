#include <gtest/gtest.h>

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <numeric>
#include <random>
#include <set>

#include "kernel/Delaunay.h"
#include "kernel/Memory.h"
#include "kernel/OvTriangulate.h"

namespace delaunay {
namespace {

using Exact = boost::multiprecision::number<boost::multiprecision::cpp_int_backend<>, boost::multiprecision::et_off>;
using ExactPoint = std::array<Exact, 2>;

Exact Cross(const ExactPoint& a, const ExactPoint& b, const ExactPoint& c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

bool InsideCircle(const ExactPoint& a, const ExactPoint& b, const ExactPoint& c, const ExactPoint& d) {
  const auto lift = [&](const ExactPoint& p) { return (p[0] - d[0]) * (p[0] - d[0]) + (p[1] - d[1]) * (p[1] - d[1]); };
  return lift(a) * Cross(d, b, c) + lift(b) * Cross(d, c, a) + lift(c) * Cross(d, a, b) > 0;
}

std::vector<Point> AllPoints(std::vector<Point> points, const Triangulation& result) {
  for (const Crossing& crossing : result.crossings) points.push_back(crossing.point);
  return points;
}

double Area(const std::vector<Point>& points, const std::vector<Triangle>& triangles) {
  double area = 0.0;
  for (const Triangle& triangle : triangles) {
    const Point a = points[triangle[0]], b = points[triangle[1]], c = points[triangle[2]];
    area += ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
  }
  return area;
}

/// Checks with integers that the triangles tile the convex hull and that every free edge is Delaunay.
void ExpectConstrainedDelaunay(const std::vector<Point>& input, const Triangulation& result) {
  ASSERT_EQ(result.status, Status::Ok);
  std::vector<ExactPoint> points;
  for (const Point& p : AllPoints(input, result)) {
    points.push_back({Exact(std::ldexp(p[0], 250)), Exact(std::ldexp(p[1], 250))});
  }
  std::map<Segment, int> apexOf;
  std::set<int> used;
  for (const Triangle& t : result.triangles) {
    ASSERT_TRUE(Cross(points[t[0]], points[t[1]], points[t[2]]) > 0);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(apexOf.emplace(Segment{t[k], t[(k + 1) % 3]}, t[(k + 2) % 3]).second);
    used.insert(t.begin(), t.end());
  }
  const std::set<Segment> fixed(result.segmentEdges.begin(), result.segmentEdges.end());
  size_t hullEdges = 0;
  for (const auto& [edge, apex] : apexOf) {
    const ExactPoint &a = points[edge[0]], &b = points[edge[1]];
    const auto twin = apexOf.find({edge[1], edge[0]});
    if (twin == apexOf.end()) {
      ++hullEdges;
      ASSERT_TRUE(std::ranges::all_of(points, [&](const ExactPoint& p) { return Cross(a, b, p) >= 0; }));
    } else if (edge[0] < edge[1] && !fixed.contains(edge)) {
      ASSERT_FALSE(InsideCircle(a, b, points[apex], points[twin->second]));
    }
  }
  EXPECT_EQ(used.size(), std::set(points.begin(), points.end()).size());
  EXPECT_EQ(result.triangles.size() + hullEdges + 2, 2 * used.size());
}

/// Each segment must be a chain of fixed edges that stays on it.
void ExpectSegmentsKept(const std::vector<Point>& input, const std::vector<Segment>& segments,
                        const Triangulation& result) {
  const std::vector<Point> points = AllPoints(input, result);
  std::vector<std::vector<int>> joined(points.size());
  for (const auto [a, b] : result.segmentEdges) {
    joined[a].push_back(b);
    joined[b].push_back(a);
  }
  for (const auto [from, to] : segments) {
    const Point a = points[from], b = points[to];
    const double reach = 1e-12 * std::hypot(b[0] - a[0], b[1] - a[1]);
    std::set<int> reached{result.representative[from]};
    for (std::vector front{result.representative[from]}; !front.empty();) {
      const int vertex = front.back();
      front.pop_back();
      for (const int next : joined[vertex]) {
        const bool onSegment = std::abs(Area(points, {{from, to, next}})) <= reach;
        if (onSegment && reached.insert(next).second) front.push_back(next);
      }
    }
    ASSERT_TRUE(reached.contains(result.representative[to]));
  }
}

std::vector<Segment> Loops(std::initializer_list<int> sizes) {
  std::vector<Segment> segments;
  for (const int size : sizes) {
    std::vector<int> loop(size);
    std::iota(loop.begin(), loop.end(), static_cast<int>(segments.size()));
    AppendLoop(loop, segments);
  }
  return segments;
}

TEST(Delaunay, DegeneratePointsWithCrossingSegments) {
  std::mt19937 random(1);
  const auto unit = [&] { return random() / 4294967296.0; };
  const auto below = [&](unsigned limit) { return static_cast<double>(random() % limit); };
  const std::map<std::string, std::function<Point()>> patterns = {
      {"scattered",
       [&] {
         return Point{unit(), unit()};
       }},
      {"grid with repeats",
       [&] {
         return Point{below(6), below(6)};
       }},
      {"grid of rounded thirds",
       [&] {
         return Point{below(7) / 3, below(7) / 3};
       }},
      {"two rows",
       [&] {
         return Point{unit(), below(2)};
       }},
      {"almost a line",
       [&] {
         const double x = unit();
         return Point{x, 0.3 * x + 0.1};
       }},
      {"circle",
       [&] {
         const double angle = below(24) * std::numbers::pi / 12;
         return Point{std::cos(angle), std::sin(angle)};
       }},
  };
  for (const auto& [name, pattern] : patterns) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(name + " " + std::to_string(round));
      std::vector<Point> points(12 + round);
      std::ranges::generate(points, pattern);
      std::vector<Segment> segments(round / 2 * 2);
      for (Segment& segment : segments) segment = {int(below(points.size())), int(below(points.size()))};

      const Triangulation result = Triangulate({.points = points, .segments = segments});
      ASSERT_NO_FATAL_FAILURE(ExpectConstrainedDelaunay(points, result));
      ASSERT_NO_FATAL_FAILURE(ExpectSegmentsKept(points, segments, result));
    }
  }
}

TEST(Delaunay, RegionsAndHoles) {
  const std::vector<Point> points = {{0, 0}, {9, 0}, {9, 9}, {5, 8}, {0, 9},  // outline with a notch of area 4.5
                                     {1, 1}, {7, 1}, {7, 7}, {1, 7},          // area 36
                                     {2, 2}, {2, 4}, {4, 4}, {4, 2}};         // area 4, inside the second
  const std::vector<Segment> segments = Loops({5, 4, 4});
  const struct {
    Region region;
    std::vector<Point> holes;
    double area;
  } cases[] = {{Region::ConvexHull, {}, 81}, {Region::ConvexHull, {{3, 3}, {-1, 4}, {1e300, 0}}, 77},
               {Region::Enclosed, {}, 76.5}, {Region::Enclosed, {{6, 6}}, 44.5},
               {Region::EvenOdd, {}, 44.5},  {Region::EvenOdd, {{3, 3}}, 40.5}};
  for (const auto& [region, holes, area] : cases) {
    EXPECT_DOUBLE_EQ(Area(points, Triangulate({points, segments, holes, region}).triangles), area);
  }
}

TEST(Delaunay, TheUnitOfLengthDoesNotMatter) {
  for (const double unit : {1e-300, 1.0, 1e300}) {
    const std::vector<Point> bowTie = {{0, 0}, {2 * unit, 2 * unit}, {2 * unit, 0}, {0, 2 * unit}};
    const Triangulation result = Triangulate({.points = bowTie, .segments = Loops({4}), .region = Region::Enclosed});
    EXPECT_EQ(result.triangles.size(), 2u);
    ASSERT_EQ(result.crossings.size(), 1u);
    EXPECT_EQ(result.crossings[0].point, (Point{unit, unit}));
  }
}

TEST(Delaunay, InputWithoutArea) {
  const struct {
    std::vector<Point> points;
    std::vector<Segment> segments;
    Status status;
  } cases[] = {{{}, {}, Status::Ok},
               {{{1, 1}, {1, 1}, {1, 1}}, {{0, 1}}, Status::Ok},
               {{{0, 0}, {2, 2}, {1, 1}, {3, 3}}, {{0, 3}}, Status::Ok},
               {{{0, 0}, {1, 0}, {0, NAN}}, {}, Status::InvalidPoint},
               {{{0, 0}, {1, 0}, {0, 1}}, {{0, 3}}, Status::InvalidSegment}};
  for (const auto& [points, segments, status] : cases) {
    const Triangulation result = Triangulate({.points = points, .segments = segments});
    EXPECT_EQ(result.status, status);
    EXPECT_TRUE(result.triangles.empty());
  }
}

/// An L of area 3 with a point in the middle of its lower side; its convex hull has the area 3.5.
const std::vector<Point> kEll = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

double TakeArea(int* corners, int triangleCount) {
  std::vector<Triangle> triangles;
  for (int i = 0; i < triangleCount; ++i) triangles.push_back({corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]});
  yx_free(&corners);
  return Area(kEll, triangles);
}

TEST(OvTriangulate, HonoursSegmentsOnlyWhenAsked) {
  double points[14];
  int segments[14];
  Flatten(kEll, points);
  Flatten(Loops({7}), segments);
  const OvTriangulateRecord in{.points = points, .pointCount = 7, .segments = segments, .segmentCount = 7};
  for (const auto& [switches, area] : {std::pair{"zPQ", 3.5}, {"pzQ", 3.0}}) {
    OvTriangulateRecord out;
    ASSERT_EQ(OvTriangulate(switches, &in, &out, nullptr), 0);
    EXPECT_EQ(out.pointCount, 7);
    EXPECT_EQ(TakeArea(out.triangles, out.triangleCount), area);
    yx_free(&out.points);
  }
}

TEST(TriangulateOn2D2, WindsLikeTheLoopAndRefusesCrossings) {
  double points[14];
  Flatten(kEll, points);
  const struct {
    std::vector<int> loop;
    long code;
    int triangleCount;
    double area;
  } cases[] = {{{0, 1, 2, 3, 4, 5, 6}, 0, 5, 3.0}, {{6, 5, 4, 3, 2, 1, 0}, 0, 5, -3.0}, {{0, 3, 2, 6}, 4, 0, 0.0}};
  for (const auto& [loop, code, triangleCount, area] : cases) {
    const int size = static_cast<int>(loop.size());
    int count = -1;
    int* corners = nullptr;
    EXPECT_EQ(yx_TriangulateOn2D2(nullptr, 7, points, nullptr, 1, &size, loop.data(), &count, &corners), code);
    EXPECT_EQ(count, triangleCount);
    EXPECT_EQ(TakeArea(corners, count), area);
  }
}

}  // namespace
}  // namespace delaunay
