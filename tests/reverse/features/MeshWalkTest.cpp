#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/model/WalkMesh.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

/// A flat 10 x 10 grid of unit cells in z = 0, with a curvature record per vertex whose kmax is x and kmin is -y.
struct FlatFixture : ::testing::Test {
  tbx::TbmTriangleSet container = MeshOf(Grid(10, 10, 1.0));
  MhwMultiTriangle mesh{container};
  MhwReverseData data{mesh, false};
  RvMakeTrace::CurvatureMap curvature;

  FlatFixture() {
    data.SetTraceStep(0.2);
    data.SetShiftDist(2e-5);
    for (const MhwVertexP vertex : mesh.vertices()) {
      const Vec3 p = vertex.point();
      const double maxDir[3] = {1, 0, 0}, minDir[3] = {0, 1, 0};
      curvature[vertex.index()] = MhwPartition::CurvatureInfo(p.x, -p.y, maxDir, minDir);
    }
  }

  int TriangleAt(double x, double y) const { return TriangleUnder(container, x, y); }
};

TEST_F(FlatFixture, NearestTriangleBlendsTheCornersCurvature) {
  const double point[3] = {3.3, 4.6, 0.15}, down[3] = {0, 0, -1};
  double hit[3];
  int hitTriangle = 0;
  double kmax = 0;
  MhwPartition::CurvatureInfo info;
  // Started one cell away: the search reaches the triangle below the point within twice the step.
  const int start = TriangleAt(3.3, 4.6);
  ASSERT_GE(start, 0);
  ASSERT_TRUE(RvMakeTrace::GetValueOnNearestTri(mesh, data, curvature, {}, {}, point, down, start, hit, hitTriangle,
                                                kmax, info));
  EXPECT_EQ(hitTriangle, start);
  EXPECT_NEAR(hit[0], 3.3, 1e-12);
  EXPECT_NEAR(hit[1], 4.6, 1e-12);
  EXPECT_EQ(hit[2], 0.0);
  // A linear field is blended exactly, up to single precision.
  EXPECT_NEAR(kmax, 3.3, 1e-6);
  EXPECT_NEAR(info.GetMinCurvature(), -4.6, 1e-6);
  EXPECT_NEAR(Dot(info.maxDirection(), info.minDirection()), 0.0, 1e-6);
}

TEST_F(FlatFixture, NearestTriangleLeavesOutBorderCornersAndMissesFarLines) {
  const double point[3] = {3.3, 4.6, 0.1}, down[3] = {0, 0, -1};
  const int start = TriangleAt(3.3, 4.6);
  const MhwTriangleP triangle = mesh.triangle(start);
  std::set<long long> borderVertices;
  for (const MhwVertexP& corner : triangle.vertices()) borderVertices.insert(corner.index());
  const long long kept = triangle.vertices()[1].index();
  borderVertices.erase(kept);
  double hit[3];
  int hitTriangle = 0;
  double kmax = 0;
  MhwPartition::CurvatureInfo info;
  ASSERT_TRUE(RvMakeTrace::GetValueOnNearestTri(mesh, data, curvature, borderVertices, {}, point, down, start, hit,
                                                hitTriangle, kmax, info));
  EXPECT_EQ(kmax, curvature.at(kept).GetMaxCurvature());

  // A line that meets the grid's plane beyond twice the step: nothing, and the outputs reset.
  const double slanted[3] = {1, 0, -0.01};
  hitTriangle = 7;
  EXPECT_FALSE(RvMakeTrace::GetValueOnNearestTri(mesh, data, curvature, {}, {}, point, slanted, start, hit, hitTriangle,
                                                 kmax, info));
  EXPECT_EQ(hitTriangle, -30001);
  EXPECT_EQ(hit[0], 0.0);
}

// With the flat copy of the mesh the search reads the triangles, their sides and their neighbours from the copy, and
// finds what it finds on the container, to the bit: here from starts up to two cells away from the point, with a
// line of border edges between some starts and the point, which the search must not cross.
TEST_F(FlatFixture, NearestTriangleFindsTheSameOnTheFlatCopy) {
  std::set<long long> borderEdges;
  for (const MhwEdgeP edge : mesh.edges()) {
    const auto [a, b] = edge.vertices();
    if (a.point().x == 4.0 && b.point().x == 4.0) borderEdges.insert(edge.index());
  }
  ASSERT_FALSE(borderEdges.empty());
  data.SetTraceStep(0.8);
  const std::set<long long> borderVertices;
  const mhns::WalkMesh walkMesh(mesh, curvature, borderVertices, borderEdges);
  const double down[3] = {0, 0, -1}, slanted[3] = {0.3, -0.2, -1};
  int found = 0, missed = 0;
  for (const auto& [px, py] : {std::pair{3.3, 4.6}, {3.9, 5.5}, {4.2, 4.4}, {5.7, 2.2}}) {
    for (const auto& [sx, sy] : {std::pair{3.3, 4.6}, {2.5, 4.5}, {4.5, 4.6}, {3.6, 5.9}, {5.5, 2.5}}) {
      for (const double* direction : {down, slanted}) {
        const double point[3] = {px, py, 0.15};
        const int start = TriangleAt(sx, sy);
        ASSERT_GE(start, 0);
        double hits[2][3];
        int hitTriangles[2] = {0, 0};
        double kmax[2] = {0, 0};
        MhwPartition::CurvatureInfo infos[2];
        bool results[2];
        for (int copy = 0; copy < 2; ++copy) {
          results[copy] = RvMakeTrace::GetValueOnNearestTri(
              mesh, data, walkMesh.curvature(), walkMesh.borderVertices(), walkMesh.borderEdges(), point, direction,
              start, hits[copy], hitTriangles[copy], kmax[copy], infos[copy], copy ? &walkMesh : nullptr);
        }
        ASSERT_EQ(results[0], results[1]);
        EXPECT_EQ(hitTriangles[0], hitTriangles[1]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(hits[0][i], hits[1][i]);
        EXPECT_EQ(kmax[0], kmax[1]);
        EXPECT_EQ(infos[0].GetMinCurvature(), infos[1].GetMinCurvature());
        EXPECT_EQ(infos[0].maxDirection(), infos[1].maxDirection());
        (results[0] ? found : missed) += 1;
      }
    }
  }
  // Both kinds of outcome were asked for: starts across the border, or far off, find nothing.
  EXPECT_GT(found, 0);
  EXPECT_GT(missed, 0);
}

struct WalkResult {
  bool result = false;
  std::vector<double> points;
  std::vector<long> triangles;
  std::set<long> entered;
  bool trace = false, freeEdge = false, border = false, flat = false;
  long traceId = -9, sectionId = -9, freeEdgeId = -9, borderId = -9, lastTriangle = -9;
  double freePoint[3] = {}, borderPoint[3] = {}, lastPoint[3] = {};
};

struct WalkFixture : FlatFixture {
  RvMakeTrace::SectionLabels labels{mesh};
  RvMakeTrace::TriangleFlags flags{mesh};

  WalkResult Walk(const double* start, const double* first, const double* second, double maxLength,
                  const std::set<long long>& borderEdges = {}, long traceId = -1, long sectionId = -1) {
    WalkResult walk;
    walk.result = RvMakeTrace::TraceAndGetPoints(
        data, mesh, start, TriangleAt(start[0], start[1]), first, second, labels, flags, maxLength, 0.0, false, traceId,
        sectionId, curvature, {}, borderEdges, 0.0, false, traceId == -1 ? -1 : 0, traceId == -1 ? -1 : 0, walk.points,
        walk.triangles, walk.entered, walk.trace, walk.traceId, walk.sectionId, walk.freeEdge, walk.freeEdgeId,
        walk.freePoint, walk.border, walk.borderId, walk.borderPoint, walk.flat, walk.lastTriangle, walk.lastPoint);
    return walk;
  }
};

TEST_F(WalkFixture, WalkRecordsAPointEveryStepUpToTheFreeEdge) {
  const double start[3] = {2.3, 4.45, 0}, along[3] = {1, 0, 0}, up[3] = {0, 0, 1};
  const WalkResult walk = Walk(start, along, up, 100.0);
  ASSERT_TRUE(walk.result);
  EXPECT_TRUE(walk.freeEdge);
  EXPECT_FALSE(walk.trace);
  EXPECT_NEAR(walk.freePoint[0], 10.0, 1e-9);
  EXPECT_NEAR(walk.freePoint[1], 4.45, 1e-9);
  // Points 0.2 apart from the start, the start itself left out: 7.7 / 0.2 of them.
  ASSERT_EQ(walk.points.size(), 3U * 38);
  ASSERT_EQ(walk.triangles.size(), 38U);
  for (std::size_t i = 0; i < walk.triangles.size(); ++i) {
    EXPECT_NEAR(walk.points[3 * i], 2.3 + 0.2 * (i + 1), 1e-9) << i;
    EXPECT_NEAR(walk.points[3 * i + 1], 4.45, 1e-9);
    EXPECT_EQ(walk.triangles[i], TriangleAt(walk.points[3 * i], walk.points[3 * i + 1])) << i;
  }
}

TEST_F(WalkFixture, WalkStopsAtBorderEdgesLengthsAndOtherTraces) {
  const double start[3] = {2.3, 4.45, 0}, along[3] = {1, 0, 0}, up[3] = {0, 0, 1};
  // The vertical edges at x = 6 are border edges.
  std::set<long long> borderEdges;
  for (const MhwEdgeP edge : mesh.edges()) {
    const auto [a, b] = edge.points();
    if (a.x == 6.0 && b.x == 6.0) borderEdges.insert(edge.index());
  }
  WalkResult walk = Walk(start, along, up, 100.0, borderEdges);
  ASSERT_TRUE(walk.result);
  EXPECT_TRUE(walk.border);
  EXPECT_NEAR(walk.borderPoint[0], 6.0, 1e-9);

  walk = Walk(start, along, up, 1.0);
  ASSERT_TRUE(walk.result);
  EXPECT_FALSE(walk.freeEdge);
  EXPECT_LT(walk.points[walk.points.size() - 3], 2.3 + 1.0 + 1.0);

  // A triangle labelled by trace 3 ends the walk after the next point.
  const int labelled = TriangleAt(5.5, 4.45);
  ASSERT_TRUE(labels.Set(labelled, {3, 7}));
  walk = Walk(start, along, up, 100.0);
  ASSERT_TRUE(walk.result);
  EXPECT_TRUE(walk.trace);
  EXPECT_EQ(walk.traceId, 3);
  EXPECT_EQ(walk.sectionId, 7);
  EXPECT_EQ(walk.triangles.back(), labelled);

  // Parallel directions are refused, with only the outputs reset.
  const double parallel[3] = {-2, 0, 0};
  walk = Walk(start, along, parallel, 100.0);
  EXPECT_FALSE(walk.result);
  EXPECT_TRUE(walk.points.empty());
  EXPECT_EQ(walk.entered.size(), 1U);
  EXPECT_FALSE(Walk(start, along, up, -1.0).result);
}

}  // namespace

namespace {

/// Whether the point lies inside the triangle's shadow on z = 0.
bool InsideShadow(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const auto side = [&](const Vec3& u, const Vec3& v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
  const double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
  return (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
}

/// Whether the triangle's centre or a corner lies in the shadow of the point triangle.
bool UnderPointTriangle(const MhwTriangleP& triangle, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const auto [a, b, c] = triangle.points();
  return InsideShadow(triangle.centre(), p0, p1, p2) || InsideShadow(a, p0, p1, p2) || InsideShadow(b, p0, p1, p2) ||
         InsideShadow(c, p0, p1, p2);
}

TEST_F(FlatFixture, TheTrianglesUnderAPointTriangleAreCollected) {
  const Vec3 p0{1.2, 1.3, 0}, p1{6.7, 1.4, 0}, p2{3.1, 7.6, 0};
  const Vec3 m01 = (p0 + p1) / 2, m12 = (p1 + p2) / 2, m20 = (p2 + p0) / 2, centre = (p0 + p1 + p2) / 3;
  const double up[3] = {0, 0, 1};
  const std::set<long long> none;
  const mhns::WalkMesh walkMesh(mesh, curvature, none, none);
  // The flat copy of the mesh stands in for the container's lists and gives the same triangles.
  std::vector<long long> fromContainer;
  for (const mhns::WalkMesh* copy : {static_cast<const mhns::WalkMesh*>(nullptr), &walkMesh}) {
    SCOPED_TRACE(copy ? "with the copy" : "from the container");
    std::vector<long long> covered;
    ASSERT_TRUE(RvMakeTrace::PickTriangleIn3Points(mesh, data, p0.data(), p1.data(), p2.data(), m01.data(), m12.data(),
                                                   m20.data(), TriangleAt(p0.x, p0.y), TriangleAt(p1.x, p1.y),
                                                   TriangleAt(p2.x, p2.y), up, covered, centre.data(), copy));
    EXPECT_TRUE(std::ranges::is_sorted(covered));
    EXPECT_EQ(std::ranges::adjacent_find(covered), covered.end());
    if (copy) {
      EXPECT_EQ(covered, fromContainer);
    } else {
      fromContainer = covered;
    }
    const auto holds = [&](long long triangle) { return std::ranges::binary_search(covered, triangle); };
    for (const MhwTriangleP triangle : mesh.triangles()) {
      const auto [a, b, c] = triangle.points();
      // Every triangle with a point under the point triangle is collected; no collected one lies off it.
      if (UnderPointTriangle(triangle, p0, p1, p2)) {
        EXPECT_TRUE(holds(triangle.index())) << triangle.index();
      }
      const bool near = std::min({a.x, b.x, c.x}) <= 6.7 && std::max({a.x, b.x, c.x}) >= 1.2 &&
                        std::min({a.y, b.y, c.y}) <= 7.6 && std::max({a.y, b.y, c.y}) >= 1.3;
      if (holds(triangle.index())) {
        EXPECT_TRUE(near) << triangle.index();
      }
    }
    // All three corners in one triangle: that triangle alone.
    const Vec3 q0{4.1, 4.1, 0}, q1{4.8, 4.15, 0}, q2{4.7, 4.6, 0};
    const int inside = TriangleAt(4.5, 4.3);
    ASSERT_EQ(TriangleAt(q0.x, q0.y), inside);
    const Vec3 qc = (q0 + q1 + q2) / 3;
    ASSERT_TRUE(RvMakeTrace::PickTriangleIn3Points(mesh, data, q0.data(), q1.data(), q2.data(), qc.data(), qc.data(),
                                                   qc.data(), inside, inside, inside, up, covered, qc.data(), copy));
    EXPECT_EQ(covered, std::vector<long long>{inside});
  }
}

// Where a hole cuts a side of the point triangle or lies inside it, its free edges stop the side walks and close the
// flood; where an edge of three triangles lies under it, the walks cross that edge into the last triangle of its list
// and the flood gives up. The flat copy of the mesh gives the container's answer there, and the same triangles.
TEST(PickTriangles, TheFlatCopyAnswersAsTheContainerAtHolesAndFins) {
  const Vec3 p0{1.2, 1.3, 0}, p1{6.7, 1.4, 0}, p2{3.1, 7.6, 0};
  const Vec3 m01 = (p0 + p1) / 2, m12 = (p1 + p2) / 2, m20 = (p2 + p0) / 2, centre = (p0 + p1 + p2) / 3;
  const Shape grid = Grid(10, 10, 1.0);
  const auto under = [&](const Vec3& point) {
    for (std::size_t t = 0; t < grid.triangles.size(); ++t) {
      const auto [a, b, c] = grid.corners(t);
      if (InsideShadow(point, a, b, c)) return static_cast<int>(t);
    }
    return -1;
  };
  struct Case {
    const char* name;
    Shape shape;
    bool holed;
  };
  const std::vector<Case> cases = {
      {"a hole across a side", Without(grid, Near(m01, 0.9)), true},
      {"a hole inside", Without(grid, Near(centre, 1.2)), true},
      {"a fin across a side", WithFin(grid, under(m01 + Vec3{0.1, 0.05, 0})), false},
      {"a fin inside", WithFin(grid, under(centre + Vec3{0.1, 0.05, 0})), false},
  };
  const double up[3] = {0, 0, 1};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    tbx::TbmTriangleSet container = MeshOf(test.shape);
    MhwMultiTriangle mesh{container};
    MhwReverseData data{mesh, false};
    data.SetTraceStep(0.2);
    data.SetShiftDist(2e-5);
    const RvMakeTrace::CurvatureMap curvature;
    const std::set<long long> none;
    const mhns::WalkMesh walkMesh(mesh, curvature, none, none);
    const int t0 = TriangleUnder(container, p0.x, p0.y), t1 = TriangleUnder(container, p1.x, p1.y),
              t2 = TriangleUnder(container, p2.x, p2.y);
    std::vector<long long> fromContainer, fromCopy;
    const bool picked =
        RvMakeTrace::PickTriangleIn3Points(mesh, data, p0.data(), p1.data(), p2.data(), m01.data(), m12.data(),
                                           m20.data(), t0, t1, t2, up, fromContainer, centre.data());
    EXPECT_EQ(RvMakeTrace::PickTriangleIn3Points(mesh, data, p0.data(), p1.data(), p2.data(), m01.data(), m12.data(),
                                                 m20.data(), t0, t1, t2, up, fromCopy, centre.data(), &walkMesh),
              picked);
    EXPECT_EQ(fromCopy, fromContainer);
    // The holes leave every triangle under the point triangle reachable; the fins stop the flood.
    EXPECT_EQ(picked, test.holed);
    if (!picked) continue;
    for (const MhwTriangleP triangle : mesh.triangles()) {
      if (UnderPointTriangle(triangle, p0, p1, p2)) {
        EXPECT_TRUE(std::ranges::binary_search(fromContainer, triangle.index())) << triangle.index();
      }
    }
  }
}

}  // namespace
