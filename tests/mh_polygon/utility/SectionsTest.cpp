#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "support/Mesh.h"
#include "support/MeshPoints.h"
#include "support/Near.h"

using namespace mhtest;
using namespace mhns;

namespace {

const double* const kTol = kKernelTolerances.data();
using Polylines = std::vector<MhwPolyline>;

long Cut(Mesh& mesh, const Vec3& origin, const Vec3& normal, Polylines& sections, bool orient = false) {
  return g_CalcIntersectPolygonPlaneAll(kTol, &mesh.set, origin.data(), normal.data(), orient, sections);
}

TEST(Sections, RunRoundSolidsAndAcrossSheets) {
  constexpr double kTurn = 2 * std::numbers::pi;
  const struct {
    const char* name;
    Shape shape;
    Vec3 origin, normal;
    size_t count;
    bool isClosed;
    double length;
  } cases[] = {
      {"sphere", Sphere(10), {0, 0, 6}, {0, 0, 1}, 1, true, 8 * kTurn},
      {"sphere, along some edges", Sphere(10), {0, 0, 0}, {0, 0, 1}, 1, true, 10 * kTurn},
      {"torus", Torus(), {0, 0, 0.01}, {0, 0, 1}, 2, true, 6 * kTurn},
      {"tube", Cylinder(1, 2, 32, 8, false), {0, 0.01, 0}, {0, 1, 0}, 2, false, 4},
      {"grid, through vertices", Grid(4, 4), {0, 0, 0}, Normalized({1, -2, 0}), 1, false, std::sqrt(20.0)},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.name);
    Mesh mesh(expected.shape);
    Polylines sections(3);
    ASSERT_EQ(Cut(mesh, expected.origin, expected.normal, sections), 0);
    ASSERT_EQ(sections.size(), expected.count);
    double length = 0;
    for (const MhwPolyline& section : sections) {
      length += section.length();
      EXPECT_TRUE(section.IsAjusted());
      EXPECT_EQ(section.front().IsStrictlyEqualTo(kTol[0], section.back()), expected.isClosed);
      for (const MhwPolygonPoint& point : section) {
        EXPECT_NEAR(Dot(point.point() - expected.origin, expected.normal), 0, kTol[0]);
      }
    }
    EXPECT_NEAR(length, expected.length, 0.01 * expected.length);
  }
}

TEST(Sections, FailWithoutACrossingAndWhereTheyBranch) {
  const auto saddle = [](const Vec3& p) { return Vec3{p.x, p.y, std::pow(p.x - 2, 2) - 2 * std::pow(p.y - 2, 2)}; };
  const Shape sphere = Sphere();
  const auto [a, b, c] = sphere.corners(0);
  const struct {
    Shape shape;
    Vec3 origin, normal;
    long code;
  } cases[] = {{sphere, {0, 0, 2}, {0, 0, 1}, 1},
               {Grid(4, 4), {2, 0, 0}, {1, 0, 0}, 1},
               {Mapped(Grid(4, 4), saddle), {0, 0, 0}, {0, 0, 1}, 3},
               {WithFin(sphere, 0), Lerp(a, b, 0.4), Normalized(b - a), 3}};
  for (const auto& [shape, origin, normal, code] : cases) {
    Mesh mesh(shape);
    Polylines sections(3);
    EXPECT_EQ(Cut(mesh, origin, normal, sections), code);
    EXPECT_EQ(sections.size(), 3u);
  }
}

TEST(Sections, EndAtTheRimOfTheGivenTriangles) {
  Mesh mesh(Grid(6, 2));
  std::set<int> middle{-1};
  for (const MhwTriangleP triangle : mesh.triangles()) {
    if (std::abs(triangle.centre().x - 3) < 2) middle.insert(triangle.index());
  }
  Polylines sections;
  ASSERT_EQ(g_CalcIntersectPolygonPlane(kTol, &mesh.set, Vec3{0, 0.5, 0}.data(), Vec3{0, 1, 0}.data(), middle, true,
                                        sections),
            0);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].size(), 9u);
  EXPECT_NEAR(sections[0].length(), 4, 1e-9);
}

TEST(Sections, OrientedOnesAllHaveTheUpperSideOnTheSameHand) {
  // A corrugated strip, with its triangles shuffled so that the sections come in any order and direction.
  for (const double height : {0.25, 0.0}) {
    for (int seed = 1; seed <= 10; ++seed) {
      const auto corrugate = [](const Vec3& p) {
        const double rise[] = {1, 0, -1, 0};
        return Vec3{p.x, p.y, rise[static_cast<int>(p.x) % 4] + (p.y == 1 ? 0.1 : 0)};
      };
      Shape strip = Mapped(Grid(24, 2), corrugate);
      Random random(seed);
      for (auto& triangle : strip.triangles) std::swap(triangle, strip.triangles[random.Index(strip.triangles.size())]);
      Mesh mesh(strip);
      Polylines sections;
      ASSERT_EQ(Cut(mesh, {0, 0, height}, {0, 0, 1}, sections, true), 0);
      ASSERT_EQ(sections.size(), 12u);
      std::ranges::sort(sections, {}, [](const MhwPolyline& section) { return section.front().point().x; });
      for (size_t i = 1; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].front().point().y, sections[i - 1].back().point().y) << height << " " << seed;
      }
    }
  }
}

TEST(MergePolylines, JoinsPiecesInAnyOrderAndDirection) {
  tbx::TbmTriangleSet grid = MeshOf(Grid(4, 4));
  const MhwPolyline ring = PolylineOn(grid, {{0, 3}, {1, 3}, {1, 4}, {0, 3}});
  Polylines pieces = {PolylineOn(grid, {{1, 0}, {1.5, 0}}),   {},
                      PolylineOn(grid, {{3, 0}, {2.6, 0.1}}), ring,
                      PolylineOn(grid, {{1, 0}, {0, 0}}),     PolylineOn(grid, {{2.6, 0.1}, {2, 0}, {1.5, 0}}),
                      PolylineOn(grid, {{1.6, 0}, {2, 1}})};
  ASSERT_EQ(g_MergePolylines(1e-5, pieces, pieces), 0);
  ASSERT_EQ(pieces.size(), 4u);
  std::vector<double> xs;
  for (const MhwPolygonPoint& point : pieces[0]) xs.push_back(point.point().x);
  EXPECT_EQ(xs, (std::vector<double>{0, 1, 1.5, 2, 2.6, 3}));
  EXPECT_TRUE(pieces[1].empty());
  EXPECT_EQ(pieces[2].size(), ring.size());
}

// The same inserts, emptyings and lookups on the table and on an ordered map find the same points, also across the
// growth of the table, for keys that crowd into one slot and for keys of any sign.
TEST(DisplacedPoints, FindsWhatAnOrderedMapFinds) {
  DisplacedPoints table;
  std::map<long long, Vec3> ordered;
  std::vector<long long> keys;
  for (long long k = 0; k < 300; ++k) keys.push_back(k % 3 == 0 ? k << 32 : k % 3 == 1 ? 7 * k : -k - 2);
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < keys.size(); i += round + 1) {
      const Vec3 point{static_cast<double>(i), round + 0.5, -1.0 * keys[i]};
      table.insert(keys[i], point.data());
      ordered[keys[i]] = point;
    }
    const Vec3 again{9, 9, 9};
    table.insert(keys[0], again.data());
    ordered[keys[0]] = again;
    EXPECT_EQ(table.size(), ordered.size());
    for (long long key : keys) {
      const double* found = table.find(key);
      const auto expected = ordered.find(key);
      ASSERT_EQ(found != nullptr, expected != ordered.end()) << key;
      if (found) {
        EXPECT_EQ(Vec3::From(found), expected->second) << key;
      }
    }
    EXPECT_EQ(table.find(std::numeric_limits<long long>::min()), nullptr);
    table.clear();
    ordered.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(keys[0]), nullptr);
  }
}

TEST(CrossEdge, IsFoundAlsoThroughACornerAndBesideTheTriangle) {
  const Mesh mesh(Shape{{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{0, 1, 2}}});
  constexpr double kClearance = 1e-3;
  const struct {
    double planeX;
    Vec3 direction, crossing;
  } cases[] = {
      {1, {0, 1, 0}, {1, 3, 0}}, {1, {0, -1, 0}, {1, 0, 0}}, {4, {0, 1, 0}, {4, 0, 0}}, {-2, {0, 1, 0}, {0, 4, 0}}};
  for (const auto& [planeX, direction, crossing] : cases) {
    DisplacedPoints cache;
    int edge = -1;
    double ratio = -1;
    Vec3 point{};
    ASSERT_TRUE(g_FindCrossEdgeForRefDir(mesh, Vec3{planeX, 0, 0}.data(), Vec3{1, 0, 0}.data(), 0, direction.data(),
                                         1e-9, kClearance, edge, ratio, point.data(), cache));
    EXPECT_TRUE(IsNear(point, crossing, 3 * kClearance));
    EXPECT_TRUE(IsNear(point, mesh.edge(edge).PointAt(ratio)));
    EXPECT_TRUE(ratio > 0 && ratio < 1);
  }
}

// A plane through a corner, as from the foot of a line on the triangle, lies an ulp or so off the corner at most
// places and on it at others; the corner has to go to the same side wherever the triangle lies.
TEST(CrossEdge, IsTheSameWhereverTheTriangleLies) {
  constexpr double kClearance = 1e-3;
  const Vec3 corner{0.375, 0.25, 0}, beyond{1.375, 1.25, 0}, behind{-0.625, 1.25, 0};
  const Vec3 normal{1, 0, 0}, towardsCorner{0, -1, 0};
  // Exact in single precision at every offset, so that each copy holds the same shape.
  const double offsets[] = {0, 1024, 1 << 20};
  std::vector<std::pair<long long, double>> found;
  for (const double offset : offsets) {
    const Vec3 shift{offset, offset, offset};
    const Mesh mesh(Shape{{corner + shift, beyond + shift, behind + shift}, {{0, 1, 2}}});
    const Vec3 footOfCorner = Vec3{std::nextafter(corner.x, 1.0), corner.y, corner.z} + shift;
    DisplacedPoints cache;
    int edge = -1;
    double ratio = -1;
    Vec3 point{};
    ASSERT_TRUE(g_FindCrossEdgeForRefDir(mesh, footOfCorner.data(), normal.data(), 0, towardsCorner.data(), 1e-12,
                                         kClearance, edge, ratio, point.data(), cache));
    // A corner in the plane goes to its positive side, so the crossing next to it is on the side behind.
    EXPECT_TRUE(mesh.edge(edge).Contains(mesh.vertex(2))) << offset;
    EXPECT_TRUE(IsNear(point - shift, corner, 3 * kClearance)) << offset;
    found.emplace_back(edge, ratio);
  }
  for (const auto& [edge, ratio] : found) {
    EXPECT_EQ(edge, found.front().first);
    EXPECT_NEAR(ratio, found.front().second, 1e-9);
  }
}

}  // namespace

namespace {

TEST(EdgePlaneCrossing, IsTheFirstEndOfAnEdgeInThePlane) {
  Mesh mesh(Grid(2, 1));
  const MhwEdgeP border = mesh.vertex(0).EdgeTo(mesh.vertex(1));
  const MhwPolygonPoint inPlane = st_CalcEdgePlaneCrossingPoint(border, {0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(inPlane.parameters()[0], 0);
  EXPECT_EQ(inPlane.point(), border.points()[0]);
  const MhwPolygonPoint across = st_CalcEdgePlaneCrossingPoint(border, {0.25, 0, 0}, {1, 0, 0});
  EXPECT_TRUE(IsNear(across.point(), {0.25, 0, 0}));
}

}  // namespace
