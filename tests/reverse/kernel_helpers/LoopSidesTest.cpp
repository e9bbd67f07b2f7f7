#include <gtest/gtest.h>

#include <fstream>

#include "kernel/Queries.h"
#include "mh_polygon/MhBoundarySimplification.h"
#include "mh_polygon/MhFreeEdges.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/LoopSides.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;
using Reference = std::vector<_fw_vec>;

constexpr double kTolerances[3] = {1e-5, 1e-12, 1e-3};

std::vector<MhwPolyline> LoopsOf(tbx::TbmTriangleSet* mesh) {
  std::set<int> all;
  for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) all.insert(triangle.index());
  std::vector<MhwPolyline> loops;
  EXPECT_EQ(mhns::g_CollectFreeEdgeLoopInOneRegion(kTolerances, mesh, all, loops), 0);
  return loops;
}

/// Points every `step` along the straight sides of a polygon, which it runs round once.
std::vector<Reference> SidesOf(const std::vector<Vec3>& corners, double step) {
  std::vector<Reference> sides;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const Vec3& from = corners[k];
    const Vec3& to = corners[(k + 1) % corners.size()];
    const int count = std::max(1, static_cast<int>(std::lround(Distance(from, to) / step)));
    Reference& side = sides.emplace_back();
    for (int i = 0; i <= count; ++i) side.push_back(from + (to - from) * (static_cast<double>(i) / count));
  }
  return sides;
}

std::vector<Vec3> PointsOf(const MhwPolyline& polyline) {
  std::vector<Vec3> points;
  for (const MhwPolygonPoint& point : polyline) points.push_back(point.point());
  return points;
}

class LoopSides : public testing::Test {
 protected:
  LoopSides() : m_loop(LoopsOf(m_mesh.container()).front()) {}

  /// Expects a side from `from` to `to` along the border, each point on a straight line between them.
  static void ExpectSide(const MhwPolyline& side, const Vec3& from, const Vec3& to) {
    ASSERT_GE(side.size(), 2u);
    EXPECT_LT(Distance(side.front().point(), from), 1e-6);
    EXPECT_LT(Distance(side.back().point(), to), 1e-6);
    for (const MhwPolygonPoint& point : side) EXPECT_LT(Length(Cross(point.point() - from, to - from)), 1e-6);
  }

  Mesh m_mesh{Grid(4, 4)};
  MhwPolyline m_loop;
};

TEST_F(LoopSides, CutTheLoopAtTheStartOfEachSide) {
  const std::vector<Vec3> corners{{4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};
  std::vector<MhwPolyline> sides;
  ASSERT_EQ(ZarGeomUtil::ExtractPolylineForPolylineLoop(kTolerances, 1e-3, m_loop, SidesOf(corners, 0.5), sides), 0);
  ASSERT_EQ(sides.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) ExpectSide(sides[k], corners[k], corners[(k + 1) % 4]);

  // The same sides the other way round come out against the loop.
  const std::vector<Vec3> reversed(corners.rbegin(), corners.rend());
  ASSERT_EQ(ZarGeomUtil::ExtractPolylineForPolylineLoop(kTolerances, 1e-3, m_loop, SidesOf(reversed, 0.5), sides), 0);
  ASSERT_EQ(sides.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) ExpectSide(sides[k], reversed[k], reversed[(k + 1) % 4]);
}

TEST_F(LoopSides, OneSideIsTheWholeLoopFromItsStart) {
  Reference around;
  for (const Reference& side : SidesOf({{4, 2, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}, {4, 0, 0}}, 1)) {
    around.insert(around.end(), side.begin(), side.end() - 1);
  }
  around.push_back(around.front());
  std::vector<MhwPolyline> sides;
  ASSERT_EQ(ZarGeomUtil::ExtractPolylineForPolylineLoop(kTolerances, 1e-3, m_loop, {around}, sides), 0);
  ASSERT_EQ(sides.size(), 1u);
  EXPECT_EQ(sides[0].size(), m_loop.size());
  EXPECT_LT(Distance(sides[0].front().point(), {4, 2, 0}), 1e-6);
  EXPECT_LT(Distance(sides[0][1].point(), {4, 3, 0}), 1e-6);
}

TEST_F(LoopSides, ASideShorterThanAStepGetsOneOfItsOwn) {
  // The second side starts where the third does, on the same point of the loop.
  const std::vector<Vec3> corners{{0, 0, 0}, {4, 0, 0}, {4, 0.1, 0}, {4, 4, 0}, {0, 4, 0}};
  std::vector<MhwPolyline> sides;
  ASSERT_EQ(ZarGeomUtil::ExtractPolylineForPolylineLoop(kTolerances, 1e-3, m_loop, SidesOf(corners, 0.5), sides), 0);
  ASSERT_EQ(sides.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_GE(sides[k].size(), 2u) << k;
    EXPECT_LT(Distance(sides[k].back().point(), sides[(k + 1) % 5].front().point()), 1e-9) << k;
  }
  EXPECT_GT(Distance(sides[1].front().point(), sides[1].back().point()), 0.01);
}

TEST_F(LoopSides, StartPositionsOutOfOrderAreFoundAgain) {
  // The loop runs round the plate from (0, 0), four steps to a side. Positions that are all alike name no run to place
  // again, and no neighbours between which to move one.
  const std::vector<Reference> references = SidesOf({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, 1);
  struct Case {
    std::vector<long> given, repaired;
    bool overlapping;
  };
  for (const Case& test : {Case{{0, 4, 8, 12}, {0, 4, 8, 12}, false}, Case{{0, 4, 12, 8}, {0, 4, 8, 12}, true},
                           Case{{8, 8, 8, 8}, {8, 8, 8, 8}, true}}) {
    bool overlapping = false;
    ASSERT_EQ(mhns::loop_sides::IsOverlappingPolylinePos(true, 4, test.given.data(), &overlapping, nullptr), 0);
    EXPECT_EQ(overlapping, test.overlapping);
    std::vector<long> positions = test.given;
    ASSERT_EQ(mhns::loop_sides::ValidatePolylinePointPos(kTolerances, 1e-3, m_loop, references, true, positions), 0);
    EXPECT_EQ(positions, test.repaired);
  }
}

TEST(LongLoops, AreFollowedAlongTheSideThatAReferenceLiesOn) {
  // A narrow strip, its long sides three apart and nearer each other than its ends are: each point of a reference
  // along one long side must find its place on that side, far along the loop from its first segments.
  Mesh mesh{Grid(40, 3)};
  const MhwPolyline loop = LoopsOf(mesh.container()).front();
  ASSERT_GT(loop.size(), 80u);
  const std::vector<Vec3> corners{{40, 0, 0}, {40, 3, 0}, {0, 3, 0}, {0, 0, 0}};
  const std::vector<Vec3> inside{{39.9, 0.1, 0}, {39.9, 2.9, 0}, {0.1, 2.9, 0}, {0.1, 0.1, 0}};
  const struct {
    const char* name;
    std::vector<Vec3> corners;
    bool forward;
  } cases[] = {
      {"with the loop", corners, true},
      {"against it", {corners.rbegin(), corners.rend()}, false},
      {"just inside, with it", inside, true},
      {"just inside, against it", {inside.rbegin(), inside.rend()}, false},
  };
  for (const auto& [name, polygon, forward] : cases) {
    SCOPED_TRACE(name);
    bool judged = !forward;
    ASSERT_EQ(mhns::loop_sides::JudgeLoopDirection(kTolerances[1], loop, SidesOf(polygon, 0.5), &judged), 0);
    EXPECT_EQ(judged, forward);
    std::vector<MhwPolyline> sides;
    ASSERT_EQ(ZarGeomUtil::ExtractPolylineForPolylineLoop(kTolerances, 1e-3, loop, SidesOf(polygon, 0.5), sides), 0);
    ASSERT_EQ(sides.size(), 4u);
    // Each side of the loop runs the length of its reference.
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(sides[k].length(), Distance(polygon[k], polygon[(k + 1) % 4]), 0.3) << k;
    }
  }
}

TEST(LongLoops, GiveEachPointThePositionOfAScanOfEverySegment) {
  // The strip's long sides lie in different blocks of segments: a point on its midline is as near to both, and the
  // first in the loop must win whichever side the point before was nearest to. The loop's own points lie at the seams
  // of blocks, and points off the strip or above it leave whole blocks farther than the nearest segment.
  Mesh mesh{Grid(40, 3)};
  const MhwPolyline loop = LoopsOf(mesh.container()).front();
  ASSERT_GT(loop.size(), 80u);
  std::vector<Vec3> points = PointsOf(loop);
  for (const double z : {0.0, 1.0}) {
    for (double x = -1.0; x <= 41.0; x += 0.5) {
      for (const double y : {-1.0, 0.3, 1.5, 2.7, 1.5, 4.0, 1.5, 0.0}) points.push_back({x, y, z});
    }
  }
  points.push_back({20, 1.5, 1e3});
  std::vector<double> positions;
  ASSERT_EQ(mhns::loop_sides::FindNearestPositionsOnPolyline(kTolerances[1], loop, points, positions), 0);
  ASSERT_EQ(positions.size(), points.size());
  for (std::size_t m = 0; m < points.size(); ++m) {
    double scanned = -1;
    ASSERT_EQ(
        mhns::loop_sides::FindNearestPositionOnPolyline(kTolerances[1], loop, points[m].data(), nullptr, &scanned), 0);
    EXPECT_EQ(positions[m], scanned) << points[m].x << ", " << points[m].y << ", " << points[m].z;
  }
}

TEST_F(LoopSides, NeedTwoPointsOfReferenceBesidesTheEnds) {
  std::vector<MhwPolyline> sides;
  EXPECT_EQ(ZarGeomUtil::ExtractPolylineForPolylineLoop(kTolerances, 1e-3, m_loop, {}, sides), 2);
  EXPECT_EQ(ZarGeomUtil::ExtractPolylineForPolylineLoop(kTolerances, 1e-3, m_loop, {{{0, 0, 0}, {4, 0, 0}}}, sides), 2);
  EXPECT_EQ(ZarGeomUtil::ExtractPolylineForPolylineLoop(kTolerances, 1e-3, m_loop,
                                                        {{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, {{4, 0, 0}}}, sides),
            1);
}

// ---- Sides given as kernel edges ----

class EdgeSides : public BrepTest {
 protected:
  static std::vector<const _nw_curv*> CurvesOf(const Sides& sides) {
    std::vector<const _nw_curv*> curves;
    for (const Side& side : sides) {
      _nw_curv* curve = nullptr;
      EXPECT_EQ(yx_GetEdgeGeometryPtr(side.edge, &curve), 0);
      curves.push_back(curve);
    }
    return curves;
  }

  Mesh m_mesh{Grid(4, 4)};
};

TEST_F(EdgeSides, CutTheLoopAtTheStartOfEachCurveInItsDirection) {
  const MhwPolyline loop = LoopsOf(m_mesh.container()).front();
  const std::vector<Vec3> corners{{4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};
  const Sides sides = NewPolygon(corners);
  const std::vector<const _nw_curv*> curves = CurvesOf(sides);
  // The first side is taken against its edge, which therefore runs the other way.
  const Sides reversedFirst = NewPolygon({corners[1], corners[0]});
  std::vector<const _nw_curv*> mixed = curves;
  mixed[0] = CurvesOf(reversedFirst).front();
  const GR_DIR directions[4] = {YX_DIR_AGAINST, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD};
  std::vector<MhwPolyline> found;
  ASSERT_EQ(ZarGeomUtil::ExtractPolylineForEdgeSequence(kTolerances, 1e-3, loop, 4, mixed.data(), directions, found),
            0);
  ASSERT_EQ(found.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_LT(Distance(found[k].front().point(), corners[k]), 1e-6) << k;
    EXPECT_LT(Distance(found[k].back().point(), corners[(k + 1) % 4]), 1e-6) << k;
  }
}

TEST_F(EdgeSides, LocalNearestPointWalksOnFromTheStart) {
  const Sides sides = NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  std::vector<ZarEdgeDir> sequence;
  for (const Side& side : sides) sequence.emplace_back(side.edge, YX_DIR_FORWARD);
  constexpr double kWalk[3] = {1e-5, 1e-12, 0.1};
  double distance = 0;
  std::pair<std::size_t, double> nearest;
  // From the end of the first side to a point beside the second.
  ASSERT_EQ(ZarGeomUtil::CalcLocalDistFromPointToEdgeSequence(kWalk, 0, Vec3{4.5, 1, 0}, sequence, {0, 0.99}, &distance,
                                                              &nearest),
            0);
  EXPECT_NEAR(distance, 0.5, 1e-6);
  EXPECT_EQ(nearest.first, 1u);
  EXPECT_NEAR(nearest.second, 0.25, 1e-6);

  // The same square from edges that run the other way, each used against its curve: the walk goes on towards
  // parameter 0 and reaches the second side all the same, in both directions of walking.
  const Sides backwards = NewPolygon({{0, 4, 0}, {4, 4, 0}, {4, 0, 0}, {0, 0, 0}});
  const std::vector<ZarEdgeDir> against{{backwards[2].edge, YX_DIR_AGAINST},
                                        {backwards[1].edge, YX_DIR_AGAINST},
                                        {backwards[0].edge, YX_DIR_AGAINST},
                                        {backwards[3].edge, YX_DIR_AGAINST}};
  for (const auto& [start, point] : {std::pair{std::pair<std::size_t, double>{0, 0.01}, Vec3{4.5, 1, 0}},
                                     std::pair{std::pair<std::size_t, double>{2, 0.99}, Vec3{4.5, 3, 0}}}) {
    ASSERT_EQ(ZarGeomUtil::CalcLocalDistFromPointToEdgeSequence(kWalk, 0, point, against, start, &distance, &nearest),
              0);
    EXPECT_NEAR(distance, 0.5, 1e-6) << start.first;
    EXPECT_EQ(nearest.first, 1u) << start.first;
    EXPECT_NEAR(nearest.second, point.y == 1 ? 0.75 : 0.25, 1e-6) << start.first;
  }
  // A stop distance ends the walk at the first point within it: the corner, at the end of the start's own side.
  ASSERT_EQ(ZarGeomUtil::CalcLocalDistFromPointToEdgeSequence(kWalk, 1.2, Vec3{4.5, 1, 0}, sequence, {0, 0.99},
                                                              &distance, &nearest),
            0);
  EXPECT_EQ(nearest.first, 0u);
  EXPECT_NEAR(distance, std::hypot(0.5, 1), 1e-6);
}

// ---- The saved loops of a boundary simplification ----

using Loop = MhSimplifyPolygonBoundary::LOOP;
using Segment = MhSimplifyPolygonBoundary::SEGMENT;

/// Two loops of two plates, saved with 3 and 1 pieces.
struct SavedRun {
  SavedRun() {
    const std::vector<MhwPolyline> found = LoopsOf(mesh.container());
    EXPECT_EQ(found.size(), 2u);
    loops = {Loop{found[0], {Segment{0, 4}, Segment{4, 8}, Segment{8, 12}}}, Loop{found[1], {Segment{0, 8}}}};
    EXPECT_EQ(MhSimplifyPolygonBoundary::WriteLoops(path.c_str(), 0.25, 1.5, loops), 0);
  }

  long Read(tbx::TbmTriangleSet* other = nullptr) {
    return MhSimplifyPolygonBoundary::ReadLoops(path.c_str(), other ? other : mesh.container(), &eps, &mean, &read);
  }

  Mesh mesh{Joined(Grid(3, 3), Moved(Grid(2, 2), {10, 0, 0}))};
  ScratchFolder folder;
  std::string path = folder.path() + "/run";
  std::vector<Loop> loops;
  std::vector<Loop> read;
  double eps = 0, mean = 0;
};

void Rewrite(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(SavedLoops, ReadBackOnTheMeshTheyCameFrom) {
  SavedRun run;
  std::ifstream main(run.path);
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(main, line);
  EXPECT_EQ(line, "nSeg:  3 1");

  ASSERT_EQ(run.Read(), 0);
  EXPECT_EQ(run.eps, 0.25);
  EXPECT_EQ(run.mean, 1.5);
  ASSERT_EQ(run.read.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(PointsOf(run.read[i].zPolyline), PointsOf(run.loops[i].zPolyline));
    ASSERT_EQ(run.read[i].vzSegment.size(), run.loops[i].vzSegment.size());
    for (std::size_t k = 0; k < run.read[i].vzSegment.size(); ++k) {
      EXPECT_EQ(run.read[i].vzSegment[k].nStart, run.loops[i].vzSegment[k].nStart);
      EXPECT_EQ(run.read[i].vzSegment[k].nEnd, run.loops[i].vzSegment[k].nEnd);
      EXPECT_EQ(Vec3::From(run.read[i].vzSegment[k].adNormal), Vec3{});
    }
    EXPECT_TRUE(run.read[i].zPolyline.IsFreeEdge());
  }
}

TEST(SavedLoops, RefuseWhatDoesNotFit) {
  struct Case {
    std::string file, text;
    long code;
  };
  const std::string header = "Eps: 0.25\nMeanEdgeLength: 1.5\n";
  for (const Case& test : {
           Case{"", "Eps: 0.25\nMeanEdgeLength: x\n", 1},
           Case{"", header + "nLoop: -1\nnSeg: \n", 1},
           Case{"", header + "nLoop: 2\nnSeg:  3 1\n0 4\n4 8\n", 1},
           Case{"", header + "nLoop: 1\nnSeg:  1\n0 99\n", 1},
           // A count that claims more loops than the file could list reserves nothing.
           Case{"", header + "nLoop: 100000000000\nnSeg: 0\n", 1},
           Case{"_loop_1.txt", "10 0 0\n11 0\n", 2},
           Case{"_loop_1.txt", "", 7},
       }) {
    SavedRun run;
    Rewrite(run.path + test.file, test.text);
    EXPECT_EQ(run.Read(), test.code) << test.text;
    EXPECT_TRUE(run.read.empty());
  }
  SavedRun run;
  EXPECT_EQ(MhSimplifyPolygonBoundary::ReadLoops((run.path + "-missing").c_str(), run.mesh.container(), &run.eps,
                                                 &run.mean, &run.read),
            1);
  Mesh closed(Box());
  EXPECT_EQ(run.Read(closed.container()), 7);
  EXPECT_EQ(MhSimplifyPolygonBoundary::WriteLoops((run.folder.path() + "/no/such/folder").c_str(), 1, 1, run.loops), 1);
}

}  // namespace
