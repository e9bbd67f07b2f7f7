#include <numbers>

#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/paths/VertexPath.h"
#include "support/Environment.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"
#include "support/Near.h"

namespace mhns {
namespace {

using namespace mhtest;

constexpr double kTolerances[] = {1e-5, 1e-12, 0.005};

/// Each point lies on its simplex, and each segment in a triangle.
void ExpectOnSurface(const MhwPolyline& path) {
  EXPECT_TRUE(path.IsAjusted());
  for (const MhwPolygonPoint& point : path) {
    Vec3 placed{};
    ASSERT_EQ(point.simplex().CalcParamPoint(point.parameters()[0], point.parameters()[1], placed.data()), 0);
    EXPECT_TRUE(IsNear(placed, point.point(), 1e-5));
  }
}

void ExpectJoins(const MhwPolyline& path, const MhwPolygonPoint& start, const MhwPolygonPoint& end) {
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.front().IsStrictlyEqualTo(1e-5, start));
  EXPECT_TRUE(path.back().IsStrictlyEqualTo(1e-5, end));
  ExpectOnSurface(path);
}

/// On a vertex, an edge or a triangle in turn.
MhwPolygonPoint RandomPoint(tbx::TbmTriangleSet& mesh, Random& random) {
  const MhwTriangleP triangle(&mesh, random.Index(TrianglesOf(&mesh).size()));
  const double s = random.Uniform(0.05, 0.45);
  const double t = random.Uniform(0.05, 0.45);
  switch (random.Index(3)) {
    case 0: return triangle.vertices()[0];
    case 1: return {triangle.edges()[0], s, 0, triangle.edges()[0].PointAt(s)};
    default: return {triangle, s, t, triangle.PointAt(s, t)};
  }
}

/// Empty when there is no path.
MhwPolyline PseudoMinPath(const MhwPolygonPoint& start, const MhwPolygonPoint& end,
                          const TriangleWorkDataManager<int>* groups = nullptr,
                          const EdgeWorkDataManager<bool>* barriers = nullptr) {
  const auto narrowed = [](const MhwPolygonPoint& point) {
    PathPoint result{{}, point.simplex()};
    const auto [x, y, z] = point.point();
    result.first = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    return result;
  };
  std::list<PathPoint> points;
  MhwPolyline path;
  if (!g_MhGetPseudoMinPath(narrowed(start), narrowed(end), points, groups, barriers, 1)) return path;
  for (const auto& [position, simplex] : points) {
    const Vec3 point{position.x, position.y, position.z};
    double parameters[2] = {};
    simplex.CalcPointParam(kTolerances, point.data(), parameters);
    path.PushBack({simplex, parameters[0], parameters[1], point});
  }
  return path;
}

MhwPolyline EdgePath(tbx::TbmTriangleSet& mesh, const MhwPolygonPoint& start, const MhwPolygonPoint& end,
                     const std::set<MhwVertexP>& avoid = {}) {
  MhwPolyline path;
  const long code = g_GetShortestPathThroughVertex(&mesh, start, end, avoid, path);
  EXPECT_EQ(code, path.empty() ? 1 : 0);
  return path;
}

MhwPolyline Adjusted(tbx::TbmTriangleSet& mesh, const MhwPolygonPoint& start, const MhwPolygonPoint& end) {
  MhwPolyline path;
  EXPECT_EQ(MhwPolyline({start, end}).AdjustOnPolygon(kTolerances, &mesh, path, nullptr), 0);
  return path;
}

MhwPolyline Trace(tbx::TbmTriangleSet& mesh, const MhwPolygonPoint& start, const Vec3& direction, double length) {
  MhwPolyline trace;
  EXPECT_EQ(g_TraceOnPolygon(1e-5, 1e-12, &mesh, start, direction, length, trace), 0);
  return trace;
}

TEST(Trace, GoesStraightOverAGridUntilItsLengthOrTheBorder) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(10, 10));
  const struct {
    Vec3 start, direction;
    double length;
    Vec3 end;
  } cases[] = {{{1.7, 1.2, 0}, {3, 4, 9}, 5, {4.7, 5.2, 0}}, {{1.7, 1.2, 0}, {1, 0, 0}, 0.1, {1.8, 1.2, 0}},
               {{2, 2, 0}, {-1, 0, 0}, 1.5, {0.5, 2, 0}},    {{2, 2, 0}, {4, 3, 0}, 7.5, {8, 6.5, 0}},
               {{2.5, 3, 0}, {1, 0, 0}, 0.25, {2.75, 3, 0}}, {{2.5, 3, 0}, {0, -1, 0}, 50, {2.5, 0, 0}},
               {{0.5, 0.5, 0}, {1, 1, 0}, 50, {10, 10, 0}},  {{0, 4, 0}, {-1, 0.2, 0}, 5, {0, 4, 0}},
               {{1.7, 1.2, 0}, {0, 0, 1}, 5, {1.7, 1.2, 0}}};
  for (const auto& [start, direction, length, end] : cases) {
    const MhwPolyline trace = Trace(mesh, PointOn(mesh, start), direction, length);
    ExpectJoins(trace, PointOn(mesh, start), PointOn(mesh, end));
    EXPECT_NEAR(trace.length(), Distance(start, end), 1e-9);
  }
}

TEST(Trace, FollowsAGreatCircleAtAnyScaleForAThousandSteps) {
  for (const double radius : {10.0, 1e5}) {
    tbx::TbmTriangleSet mesh = MeshOf(Sphere(radius, 4));
    const MhwTriangleP triangle(&mesh, 17);
    const MhwPolygonPoint start(triangle, 0.2, 0.3, triangle.PointAt(0.2, 0.3));
    const MhwPolyline half = Trace(mesh, start, {0.3, -0.5, 0.8}, std::numbers::pi * radius);
    EXPECT_TRUE(half.IsAjusted());
    EXPECT_TRUE(IsNear(half.back().point(), -start.point(), 0.01 * radius));
  }
  tbx::TbmTriangleSet strip = MeshOf(Grid(600, 1));
  EXPECT_EQ(Trace(strip, PointOn(strip, 0, 0.5), {1, 0, 0}, 600).size(), 1001u);
}

TEST(Trace, StepFailsAlongTheNormal) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(2, 2));
  long code = 0;
  for (const MhwPolygonPoint& start : PolylineOn(mesh, {{1, 1}, {1, 0.5}, {0.7, 0.2}})) {
    MhwPolygonPoint end;
    bool isStopped = false;
    EXPECT_EQ(g_PropagateLineOnPolygon(1e-5, 1e-12, &mesh, start, {0, 0, 2}, 1, &end, &isStopped), ++code);
  }
  Vec3 vector{1, 2, 3};
  EXPECT_EQ(g_ProjectVectorOnPlane(1e-12, vector.data(), Vec3{0, 0, 5}.data(), vector.data()), 0);
  EXPECT_TRUE(IsNear(vector, {1, 2, 0}));
  EXPECT_EQ(g_ProjectVectorOnPlane(1e-12, vector.data(), Vec3{}.data(), vector.data()), 1);
}

TEST(Paths, AreNearTheGreatCircleOfASphere) {
  for (const double radius : {10.0, 0.01}) {
    tbx::TbmTriangleSet mesh = MeshOf(Sphere(radius, 4));
    Random random;
    for (int i = 0; i < 60; ++i) {
      const MhwPolygonPoint start = RandomPoint(mesh, random);
      const MhwPolygonPoint end = RandomPoint(mesh, random);
      const double arc = radius * Angle(start.point(), end.point());
      const std::pair<MhwPolyline, double> pathsWithExcess[] = {
          {Adjusted(mesh, start, end), 0.01}, {PseudoMinPath(start, end), 0.05}, {EdgePath(mesh, start, end), 0.25}};
      for (const auto& [path, excess] : pathsWithExcess) {
        ExpectJoins(path, start, end);
        EXPECT_GT(path.length(), 0.995 * arc);
        EXPECT_LT(path.length(), (1 + excess) * arc + 0.01 * radius);
      }
    }
  }
}

TEST(Paths, GoRoundAHoleAndFailBetweenShells) {
  const Shape holed = Without(Noisy(Grid(12, 12), 0.1), Near({6, 6, 0}, 3));
  tbx::TbmTriangleSet mesh = MeshOf(holed);
  Random random;
  for (int i = 0; i < 200; ++i) {
    const MhwPolygonPoint start = RandomPoint(mesh, random);
    const MhwPolygonPoint end = RandomPoint(mesh, random);
    const MhwPolyline alongEdges = EdgePath(mesh, start, end);
    const MhwPolyline acrossTriangles = PseudoMinPath(start, end);
    for (const MhwPolyline& path : {alongEdges, acrossTriangles, Adjusted(mesh, start, end)})
      ExpectJoins(path, start, end);
    EXPECT_LT(acrossTriangles.length(), 1.15 * alongEdges.length() + 1e-5);
  }

  tbx::TbmTriangleSet apart = MeshOf(Joined(Grid(2, 2), Moved(Grid(2, 2), {5, 0, 0})));
  MhwPolyline ends = PolylineOn(apart, {{0.7, 0.2}, {6.2, 1.5}});
  EXPECT_TRUE(EdgePath(apart, ends[0], ends[1]).empty());
  EXPECT_TRUE(PseudoMinPath(ends[0], ends[1]).empty());
  EXPECT_EQ(ends.AdjustOnPolygon(kTolerances, &apart, ends, nullptr), 1);
  EXPECT_EQ(ends.size(), 2u);
}

TEST(EdgePath, FindsTheGateInAWallOfAvoidedVertices) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(6, 6));
  const MhwPolyline ends = PolylineOn(mesh, {{0, 0}, {6, 0}});
  EXPECT_EQ(EdgePath(mesh, ends[0], ends[1]).size(), 7u);
  EXPECT_EQ(EdgePath(mesh, ends[0], ends[0]).size(), 1u);

  std::set<MhwVertexP> wall;
  for (int y = 0; y <= 6; ++y) wall.insert(PointOn(mesh, 3, y).simplex().GetVertex());
  EXPECT_TRUE(EdgePath(mesh, ends[0], ends[1], wall).empty());
  wall.erase(PointOn(mesh, 3, 3).simplex().GetVertex());
  EXPECT_NEAR(EdgePath(mesh, ends[0], ends[1], wall).length(), 6 + 3 * std::numbers::sqrt2, 0.6);
}

// A search gives up once it has closed the vertices allowed, however fast it runs. Along the bottom row of a grid it
// closes only the seven of the path.
TEST(EdgePath, GivesUpOnceItHasClosedTheVerticesAllowed) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(6, 6));
  const MhwPolyline ends = PolylineOn(mesh, {{0, 0}, {6, 0}});
  for (const auto& [most, code] : {std::pair<std::size_t, long>{7, 0}, {6, 1}}) {
    SCOPED_TRACE(most);
    MhwPolyline path = PolylineOn(mesh, {{1, 1}});
    EXPECT_EQ(GetShortestPathThroughVertex(&mesh, ends[0], ends[1], {}, path, most), code);
    EXPECT_EQ(path.size(), code == 0 ? 7u : 1u);
  }
}

TEST(PseudoMinPath, BendsOverTheEdgeOfABox) {
  tbx::TbmTriangleSet mesh = MeshOf(Box());
  const MhwPolygonPoint start = PointOn(mesh, {0.9, 0.5, 1});
  const MhwPolygonPoint end = PointOn(mesh, {1, 0.5, 0.8});
  const MhwPolyline path = PseudoMinPath(start, end);
  ExpectJoins(path, start, end);
  EXPECT_NEAR(path.length(), 0.3, 1e-5);
}

TEST(PseudoMinPath, KeepsToItsGroupAndGoesRoundBarriers) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(10, 10));
  const MhwPolyline ends = PolylineOn(mesh, {{1, 1}, {9, 1}});
  EXPECT_NEAR(PseudoMinPath(ends[0], ends[1]).length(), 8, 1e-5);

  TriangleWorkDataManager<int> groups(mesh);
  const auto blockUpTo = [&](double height) {
    for (const MhwTriangleP t : TrianglesOf(&mesh))
      groups.Set(t, std::abs(t.centre().x - 5) > 1 || t.centre().y > height);
  };
  blockUpTo(5);
  const MhwPolyline inGroup = PseudoMinPath(ends[0], ends[1], &groups);
  ExpectJoins(inGroup, ends[0], ends[1]);
  EXPECT_NEAR(inGroup.length(), 12, 0.4);
  blockUpTo(10);
  EXPECT_TRUE(PseudoMinPath(ends[0], ends[1], &groups).empty());

  EdgeWorkDataManager<bool> barriers(mesh);
  for (const MhwEdgeP edge : EdgesOf(&mesh)) barriers.Set(edge, edge.centre().x == 5 && edge.centre().y < 6);
  const MhwPolyline roundBarrier = PseudoMinPath(ends[0], ends[1], nullptr, &barriers);
  ExpectJoins(roundBarrier, ends[0], ends[1]);
  for (const MhwPolygonPoint& point : roundBarrier) {
    EXPECT_FALSE(point.simplex().IsEdge() && barriers.Get(point.simplex().GetEdge()));
  }
}

TEST(AdjustOnPolygon, KeepsThePointsAndTellsWhereTheyWent) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(8, 8));
  const MhwPolyline picked = PolylineOn(mesh, {{0.7, 0.2}, {0.8, 0.3}, {6, 5}, {6, 5}, {1.5, 7}});
  MhwPolyline adjusted = picked;
  std::vector<size_t> indices;
  ASSERT_EQ(adjusted.AdjustOnPolygon(kTolerances, &mesh, adjusted, &indices), 0);
  ExpectOnSurface(adjusted);
  EXPECT_NEAR(adjusted.length(), picked.length(), 1e-9);
  ASSERT_EQ(indices.size(), picked.size());
  for (size_t i = 0; i < picked.size(); ++i) EXPECT_TRUE(adjusted[indices[i]].IsStrictlyEqualTo(1e-12, picked[i]));
  EXPECT_EQ(MhwPolyline().AdjustOnPolygon(kTolerances, &mesh, adjusted, nullptr), 2);
}

TEST(AdjustOnPolygon, GoesRoundASpikeRatherThanOverIt) {
  const auto raised = [](const Vec3& p) { return p == Vec3{4, 4, 0} ? Vec3{4, 4, 30} : p; };
  tbx::TbmTriangleSet mesh = MeshOf(Mapped(Grid(8, 8), raised));
  const MhwPolyline ends = PolylineOn(mesh, {{1.5, 4.1}, {6.5, 4.1}});
  const CapturedLog log;
  const MhwPolyline path = Adjusted(mesh, ends[0], ends[1]);
  EXPECT_TRUE(log.Contains("recover proccess at AdjustOnPolygon"));
  ExpectJoins(path, ends[0], ends[1]);
  EXPECT_LT(path.length(), 8);
}

TEST(Break, GivesTwoHalvesThatMeetAtTheCut) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(4, 2));
  const MhwPolyline whole = Adjusted(mesh, PointOn(mesh, 0, 0.5), PointOn(mesh, 4, 0.5));
  const struct {
    Vec2 cut;
    long code;
    size_t addedPoints;
  } cases[] = {{{1.2, 0.5}, 0, 2}, {{2, 0.5}, 0, 1}, {{0, 0.5}, -1, 0}, {{4, 0.5}, -2, 0}, {{1.2, 0.6}, 1, 0}};
  for (const auto& [place, code, addedPoints] : cases) {
    const MhwPolygonPoint cut = PointOn(mesh, place.x, place.y);
    MhwPolyline head, tail;
    bool isBroken = code != 0;
    EXPECT_EQ(whole.Break(kTolerances, &mesh, cut, &isBroken, head, tail), code);
    EXPECT_EQ(isBroken, code == 0);
    if (!isBroken) continue;
    ExpectJoins(head, whole.front(), cut);
    ExpectJoins(tail, cut, whole.back());
    EXPECT_EQ(head.size() + tail.size(), whole.size() + addedPoints);
  }
}

}  // namespace
}  // namespace mhns
