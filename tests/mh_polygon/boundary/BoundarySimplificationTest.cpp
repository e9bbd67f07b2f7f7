#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "mh_polygon/MhBoundarySimplification.h"
#include "mh_polygon/boundary/Stages.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;
using Segment = MhSimplifyPolygonBoundary::SEGMENT;
using Loop = MhSimplifyPolygonBoundary::LOOP;

constexpr double kTolerances[3] = {1e-5, 1e-12, 1e-3};

MhwPolyline PolylineThrough(const std::vector<Vec3>& points) {
  MhwPolyline polyline;
  for (const Vec3& point : points) polyline.PushBack(MhwPolygonPoint(MhSimplex(), 0, 0, point));
  return polyline;
}

std::vector<std::pair<int, int>> PiecesOf(const MhwPolyline& polyline, double eps) {
  std::vector<Segment> pieces;
  MhSimplifyPolygonBoundary::GetDPPointsInPolyline(1e-12, polyline, eps, pieces);
  std::vector<std::pair<int, int>> ends;
  for (const Segment& piece : pieces) {
    ends.emplace_back(piece.nStart, piece.nEnd);
    EXPECT_EQ(Vec3::From(piece.adNormal), Vec3{});
  }
  return ends;
}

std::vector<Vec3> Straight(int count) {
  std::vector<Vec3> points;
  for (int i = 0; i < count; ++i) points.push_back({double(i), 0, 0});
  return points;
}

TEST(GetDPPointsInPolyline, FirstCutsIntoEqualRuns) {
  using Pieces = std::vector<std::pair<int, int>>;
  struct Case {
    int points;
    Pieces pieces;
  };
  for (const Case& test :
       {Case{8, {{0, 2}, {2, 4}, {4, 6}, {6, 7}}}, Case{10, {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 9}}},
        Case{200, {{0, 50}, {50, 100}, {100, 150}, {150, 199}}},
        Case{230, {{0, 50}, {50, 100}, {100, 150}, {150, 200}, {200, 229}}},
        Case{220, {{0, 50}, {50, 100}, {100, 150}, {150, 219}}}, Case{3, {{0, 2}}}, Case{1, {{0, 0}}}, Case{0, {}}}) {
    EXPECT_EQ(PiecesOf(PolylineThrough(Straight(test.points)), 0.5), test.pieces) << test.points;
  }
}

TEST(GetDPPointsInPolyline, SplitsAtTheFarthestPointFromTheChord) {
  // Runs of three steps, with a bump at point 2 of the first: split at it from `eps` on.
  using Pieces = std::vector<std::pair<int, int>>;
  std::vector<Vec3> points = Straight(12);
  points[2].y = 0.25;
  const MhwPolyline bumped = PolylineThrough(points);
  EXPECT_EQ(PiecesOf(bumped, 0.25), (Pieces{{0, 2}, {2, 3}, {3, 6}, {6, 9}, {9, 11}}));
  EXPECT_EQ(PiecesOf(bumped, 0.2500001), (Pieces{{0, 3}, {3, 6}, {6, 9}, {9, 11}}));
  // With no tolerance even a straight run is split down to single steps.
  Pieces steps;
  for (int i = 0; i < 11; ++i) steps.emplace_back(i, i + 1);
  EXPECT_EQ(PiecesOf(PolylineThrough(Straight(12)), 0), steps);
}

TEST(CollectFreeEdgeLoopInOneRegion, RunsWithTheMeshOnItsLeft) {
  Mesh triangle(Shape{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}});
  std::vector<int> one{0};
  std::vector<MhwPolyline> loops;
  ASSERT_EQ(MhSimplifyPolygonBoundary::CollectFreeEdgeLoopInOneRegion(kTolerances, triangle.container(), one, loops),
            0);
  ASSERT_EQ(loops.size(), 1u);
  const MhwPolyline& loop = loops.front();
  ASSERT_EQ(loop.size(), 4u);
  EXPECT_EQ(loop.front().point(), loop.back().point());
  // Counter-clockwise seen from +z, the side that the grid faces.
  double twiceArea = 0;
  for (std::size_t i = 0; i + 1 < loop.size(); ++i) twiceArea += Cross(loop[i].point(), loop[i + 1].point()).z;
  EXPECT_GT(twiceArea, 0);

  Mesh closed(Box());
  std::vector<int> all;
  for (const MhwTriangleP t : closed.triangles()) all.push_back(t.index());
  ASSERT_EQ(MhSimplifyPolygonBoundary::CollectFreeEdgeLoopInOneRegion(kTolerances, closed.container(), all, loops), 0);
  EXPECT_TRUE(loops.empty());
}

double BorderLength(const Mesh& mesh) {
  double length = 0;
  for (const MhwEdgeP edge : mesh.edges()) {
    if (edge.IsFree()) length += edge.length();
  }
  return length;
}

/// A plate of 20 by 10 whose upper border zigzags by `tooth`.
Shape SawToothPlate(double tooth) {
  return Mapped(Grid(20, 10), [&](const Vec3& p) {
    const bool raised = p.y == 10 && static_cast<int>(p.x) % 2 == 1;
    return raised ? p + Vec3{0, tooth, 0} : p;
  });
}

TEST(SimplifyAll, StraightensASawToothBorder) {
  const Shape input = SawToothPlate(0.8);
  Mesh mesh(input);
  const double before = BorderLength(mesh);
  const double eps = 1;
  ASSERT_EQ(MhSimplifyPolygonBoundary::SimplifyAll(kTolerances, eps, mesh.container(), 0, ""), 0);

  const Shape result = mesh.shape();
  EXPECT_SOUND(result);
  EXPECT_EQ(TopologyOf(result).shells, 1);
  // The teeth add 5.6 to the 60 of a straight border; notches shallower than a tenth of an edge may remain.
  EXPECT_NEAR(before, 40 + 20 * std::sqrt(1 + 0.8 * 0.8), 1e-4);
  EXPECT_LT(BorderLength(mesh), 61);
  EXPECT_LE(Distances(result, input).max, 2 * eps);
  EXPECT_LE(Distances(input, result).max, 2 * eps);
  for (const MhwVertexP vertex : mesh.vertices()) EXPECT_NEAR(vertex.point().z, 0, 1e-6);
}

TEST(SimplifyLoops, FillsAWideNotchUnderItsChordWithVerticesOnTheSurface) {
  for (const double bend : {0.0, 0.01}) {
    // The upper border runs a cell lower from x = 5 to 15 and bulges at x = 18, and one piece spans all of it. Only
    // the bulge yields a cut, since the rest of the border lies in the plane of the chord. The plate may be bent round
    // the y axis, away from the straight chord.
    const auto height = [&](double x) { return bend * (x - 10) * (x - 10); };
    const Shape notched = Without(Grid(20, 10), [](const Vec3& c) { return c.y > 9 && c.x > 5 && c.x < 15; });
    const Shape input = Mapped(notched, [&](const Vec3& p) {
      return Vec3{p.x, p == Vec3{18, 10, 0} ? 10.3 : p.y, height(p.x)};
    });
    Mesh mesh(input);
    std::vector<int> all;
    for (const MhwTriangleP t : mesh.triangles()) all.push_back(t.index());
    std::vector<MhwPolyline> found;
    ASSERT_EQ(MhSimplifyPolygonBoundary::CollectFreeEdgeLoopInOneRegion(kTolerances, mesh.container(), all, found), 0);
    std::vector<Loop> loops{Loop{found.at(0), {}}};
    const auto indexOf = [&](double x) {
      for (std::size_t i = 0; i < found[0].size(); ++i) {
        if (Distance(found[0][i].point(), {x, 10, height(x)}) < 1e-6) return static_cast<int>(i);
      }
      return -1;
    };
    loops[0].vzSegment = {Segment{indexOf(20), indexOf(0)}};
    ASSERT_LT(loops[0].vzSegment[0].nStart, loops[0].vzSegment[0].nEnd);

    ASSERT_EQ(MhSimplifyPolygonBoundary::SimplifyLoops(kTolerances, 1.5, 1.1, mesh.container(), loops, 0, ""), 0);
    const Shape result = mesh.shape();
    EXPECT_SOUND(result);
    if (bend == 0) {
      EXPECT_NEAR(Area(result), 200, 1e-6);
      EXPECT_NEAR(BorderLength(mesh), 60, 1e-6);
    }
    // Ten across, so nine steps of about the mean edge length, with a new vertex after each but the last two; each
    // is moved onto the surface.
    const auto overNotch = [](const Vec3& p) { return p.x > 5.1 && p.x < 14.9 && p.y > 9.5; };
    EXPECT_EQ(std::ranges::count_if(result.points, overNotch), 7) << bend;
    for (const Vec3& point : result.points) {
      if (overNotch(point)) {
        EXPECT_NEAR(point.z, height(point.x), 0.02) << point.x << " " << bend;
      }
    }
  }
}

TEST(RefineNewVertexPosition, MovesOntoTheFittedSurfaceWithinTheTolerance) {
  struct Case {
    int rows;  ///< Of a grid of four columns: 15 vertices for 2 rows, 10 for 1, too few to fit.
    double eps;
    long result;
    double height;  ///< Of the new vertex after the call, which begins at 0.5.
  };
  for (const Case& test : {Case{2, 0.5 + 1e-9, 0, 0}, Case{2, 0.49, -1, 0.5}, Case{1, 1, 10, 0.5}}) {
    Mesh mesh(Grid(4, test.rows));
    const MhwVertexP added = mesh.AddPoint(Vec3{2, 0.5, 0.5});
    const MhwPolyline gap(
        {MhwPolygonPoint(mesh.vertex(1)), MhwPolygonPoint(mesh.vertex(2)), MhwPolygonPoint(mesh.vertex(3))});
    Segment piece;
    piece.adNormal[2] = 1;
    EXPECT_EQ(
        mhns::boundary::RefineNewVertexPosition(mesh.container(), test.eps, piece, gap, added.index(), {added.index()}),
        test.result)
        << test.rows << " " << test.eps;
    EXPECT_NEAR(added.point().z, test.height, 1e-6);
  }
}

TEST(SimplifyAll, LeavesAClosedMeshAlone) {
  Mesh mesh(Sphere(10, 2));
  EXPECT_EQ(MhSimplifyPolygonBoundary::SimplifyAll(kTolerances, -1, mesh.container(), 0, ""), 0);
  EXPECT_EQ(mesh.shape().triangles, Sphere(10, 2).triangles);
}

TEST(SimplifyLoops, RefusesLengthsThatAreNotPositive) {
  Mesh mesh(SawToothPlate(0.4));
  std::vector<Loop> loops(1);
  loops[0].zPolyline = PolylineThrough(Straight(5));
  loops[0].vzSegment = {Segment{0, 4}};
  for (const auto& [eps, mean] :
       {std::pair(0.0, 1.0), std::pair(-1.0, 1.0), std::pair(0.5, 0.0), std::pair(std::nan(""), 1.0)}) {
    EXPECT_EQ(MhSimplifyPolygonBoundary::SimplifyLoops(kTolerances, eps, mean, mesh.container(), loops, 0, ""), 3);
  }
  // Pieces that do not fit their loop are refused alike.
  loops[0].vzSegment = {Segment{0, 9}};
  EXPECT_EQ(MhSimplifyPolygonBoundary::SimplifyLoops(kTolerances, 0.5, 1.0, mesh.container(), loops, 0, ""), 3);
  EXPECT_EQ(mesh.shape().triangles, SawToothPlate(0.4).triangles);
}

TEST(SimplifyLoops, DumpsEveryStageFromTheSecondLevel) {
  const ScratchFolder folder;
  Mesh mesh(SawToothPlate(0.4));
  ASSERT_EQ(MhSimplifyPolygonBoundary::SimplifyAll(kTolerances, 0.5, mesh.container(), 2, folder.path()), 0);
  for (const char* name : {"input.obj", "input", "input_loop_0.txt", "cut.obj", "filled.obj", "result.obj"}) {
    EXPECT_TRUE(std::ifstream(folder.path() + "/" + name).good()) << name;
  }
}

}  // namespace
