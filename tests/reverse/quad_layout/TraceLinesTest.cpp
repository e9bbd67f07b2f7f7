#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/quad_layout/LayoutShapes.h"
#include "reverse/quad_layout/Tracing.h"
#include "support/Environment.h"
#include "support/Meshes.h"

namespace {

using namespace mhns::quadlayout;

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};
constexpr double kPi = std::numbers::pi;

std::vector<double> Clustered(std::uint64_t count, const std::vector<double>& angles) {
  std::vector<int> labels;
  std::vector<double> clusters;
  st_ClusterAngles(count, angles, labels, clusters);
  EXPECT_EQ(labels.size(), angles.size());
  return clusters;
}

TEST(StartDirections, GroupAnglesRoundTheCircle) {
  const std::vector<double> three = Clustered(3, {0.05, 2.1, 4.2, -0.02 + 2 * kPi, 2.08, 4.19, 0.01});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_NEAR(st_CalcAngleDifference(three[0], 0.0), 0, 0.05);
  EXPECT_NEAR(three[1], 2.09, 0.05);
  EXPECT_NEAR(three[2], 4.195, 0.05);
  EXPECT_GE(st_CalcMinAngleDifference(three), 2 * kPi / 3 * 0.25);

  // Across the seam the mean stays by 0.
  const std::vector<double> seam = Clustered(2, {6.2, 0.1, 3.0});
  EXPECT_LT(st_CalcAngleDifference(seam[0], 0.0), 0.1);
  EXPECT_NEAR(seam[1], 3.0, 1e-12);

  // Five lines asked of four tight groups: two groups come too close to be told apart.
  const std::vector<double> five = Clustered(5, {0, 0.02, 1.57, 1.6, 3.14, 3.16, 4.71, 4.72});
  EXPECT_LT(st_CalcMinAngleDifference(five), 2 * kPi / 5 * 0.25);

  // Repeated candidates do not seed twice, and no candidates give zeros.
  const std::vector<double> repeated = Clustered(3, {1.0, 1.0, 1.0});
  EXPECT_NEAR(repeated[0], 1.0, 1e-12);
  EXPECT_EQ(repeated[1], 0.0);
  EXPECT_EQ(repeated[2], 0.0);
  EXPECT_EQ(Clustered(3, {}), (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_NEAR(st_CalcMeanAngle({6.0, 0.3}), std::fmod(0.5 * (6.0 + 0.3 + 2 * kPi), 2 * kPi), 1e-12);
}

MhDirectedVertex Cross(tbx::TbmTriangleSet* mesh, int vertex, double length) {
  MhDirectedVertex cross(MhwVertexP(mesh, vertex));
  const double up[3] = {0, 0, 1};
  cross.SetNormal(up);
  cross.m_directions = {Vec3{length, 0, 0}, Vec3{0, length, 0}, Vec3{-length, 0, 0}, Vec3{0, -length, 0}};
  return cross;
}

TEST(StartDirections, BlendTheCrossesOfATriangleByItsOwnWeights) {
  mhtest::Shape one;
  one.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  one.triangles = {{0, 1, 2}};
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(one);
  const std::vector<MhDirectedVertex> crosses{Cross(&mesh, 0, 1), Cross(&mesh, 1, 2), Cross(&mesh, 2, 3)};
  const std::map<int, long> toCross{{0, 0}, {1, 1}, {2, 2}};
  const double ahead[3] = {1, 0.1, 0};
  // At first + s (second - first) + t (third - first) the weights are 1 - s - t, s and t.
  const MhwPolygonPoint inside(MhSimplex(MhwTriangleP(&mesh, 0)), 0.25, 0.5, Vec3{0.25, 0.5, 0});
  Vec3 blended;
  ASSERT_EQ(st_GetDirectionAtPoint(inside, ahead, toCross, crosses, blended.data()), 0);
  EXPECT_NEAR(Distance(blended, Vec3{0.25 * 1 + 0.25 * 2 + 0.5 * 3, 0, 0}), 0, 1e-12);

  const MhwPolygonPoint onEdge(MhSimplex(MhwVertexP(&mesh, 1).EdgeTo(MhwVertexP(&mesh, 2))), 0.25, 0,
                               Vec3{0.75, 0.25, 0});
  ASSERT_EQ(st_GetDirectionAtPoint(onEdge, ahead, toCross, crosses, blended.data()), 0);
  const auto ends = MhwVertexP(&mesh, 1).EdgeTo(MhwVertexP(&mesh, 2)).vertices();
  const double first = ends[0].index() == 1 ? 2 : 3, second = 5 - first;
  EXPECT_NEAR(blended.x, 0.75 * first + 0.25 * second, 1e-12);

  EXPECT_EQ(st_GetDirectionAtPoint(inside, ahead, {{0, 0}, {1, 1}}, crosses, blended.data()), 1);
  std::vector<MhDirectedVertex> opposite = crosses;
  opposite[0].m_directions.fill(Vec3{-1, -0.1, 0});
  EXPECT_EQ(st_GetDirectionAtPoint(inside, ahead, toCross, opposite, blended.data()), 99);
}

/// A region with its field, as the layout gets it.
struct FieldRegion {
  explicit FieldRegion(const mhtest::Shape& shape) {
    tbx::TbmTriangleSet input = mhtest::MeshOf(shape);
    const mhtest::ScratchFolder work;
    std::string exe;
    MhQuadFaceGenerator::GetParameters(&exe, nullptr);
    code = MhQuadFaceGenerator::OptimizeCrossField(&input, exe, work.path(), &mesh, true, crosses, toCross, singular,
                                                   concave);
    mhns::g_CalcMeanEdgeLength(&mesh, &meanEdgeLength);
  }

  long Trace(const std::vector<int>& tConnections = {}, long debugLevel = 0, const std::string& directory = "") {
    std::vector<int> onVertex;
    return MhQuadFaceGenerator::CreateTraceLineFromEV(kTolerances, &mesh, singular, crosses, toCross, onVertex, concave,
                                                      tConnections, meanEdgeLength, types, lines, debugLevel,
                                                      directory.c_str());
  }

  long code = -1;
  tbx::TbmTriangleSet mesh;
  std::vector<MhDirectedVertex> crosses;
  std::map<int, long> toCross;
  std::vector<std::pair<int, int>> singular;
  std::vector<int> concave;
  double meanEdgeLength = 0;
  std::vector<MhQuadFaceGenerator::BV_TYPE> types;
  std::vector<std::vector<MhwPolyline>> lines;
};

/// The side of a regular polygon round the origin that the point lies on.
int SideOf(const Vec3& point, int corners) {
  const double angle = std::atan2(point.y, point.x);
  return static_cast<int>(std::floor((angle < 0 ? angle + 2 * kPi : angle) / (2 * kPi / corners))) % corners;
}

TEST(TraceLines, RunFromTheSingularPointOfAPolygonToEachOfItsSides) {
  for (const int corners : {3, 5}) {
    FieldRegion region(quadtest::RegularPolygon(corners, 60, 30));
    ASSERT_EQ(region.code, 0);
    ASSERT_EQ(region.singular.size(), 1u);
    ASSERT_EQ(region.Trace(), 0);
    ASSERT_EQ(region.singular.size(), 1u);
    ASSERT_EQ(region.lines.size(), 1u);
    EXPECT_EQ(region.types[0], corners == 3 ? MhQuadFaceGenerator::BV_EV3 : MhQuadFaceGenerator::BV_EV5);
    const std::size_t lineCount = corners == 3 ? 3 : 5;
    ASSERT_EQ(region.lines[0].size(), lineCount);
    std::set<int> sides;
    for (const MhwPolyline& line : region.lines[0]) {
      ASSERT_GE(line.size(), 2u);
      EXPECT_TRUE(line.back().OnBoundary());
      sides.insert(SideOf(line.back().point(), corners));
    }
    EXPECT_EQ(sides.size(), lineCount) << corners << " corners";
  }
}

TEST(TraceLines, ContinueTheSidesOfAConcaveCornerAndCrossFromAT) {
  FieldRegion region(quadtest::LShape());
  ASSERT_EQ(region.code, 0);
  ASSERT_EQ(region.concave.size(), 1u);
  const int tConnection = [&] {
    for (const auto& [vertex, index] : region.toCross) {
      if (Distance(MhwVertexP(&region.mesh, vertex).point(), Vec3{20, 0, 0}) < 1e-6) return vertex;
    }
    return -1;
  }();
  ASSERT_EQ(region.Trace({tConnection}), 0);
  EXPECT_TRUE(region.singular.empty());
  ASSERT_EQ(region.lines.size(), 2u);
  EXPECT_EQ(region.types, (std::vector{MhQuadFaceGenerator::BV_CONCAVE_CORNER, MhQuadFaceGenerator::BV_T_CONNECTION}));

  // From the corner at (50, 50) the lines run on to the sides x = 0 and y = 0.
  ASSERT_EQ(region.lines[0].size(), 2u);
  std::vector<Vec3> ends;
  for (const MhwPolyline& line : region.lines[0]) ends.push_back(line.back().point());
  std::sort(ends.begin(), ends.end(), [](const Vec3& a, const Vec3& b) { return a.x < b.x; });
  EXPECT_NEAR(Distance(ends[0], Vec3{0, 50, 0}), 0, 1.0);
  EXPECT_NEAR(Distance(ends[1], Vec3{50, 0, 0}), 0, 1.0);
  // From (20, 0) straight across to the top.
  ASSERT_EQ(region.lines[1].size(), 1u);
  EXPECT_NEAR(Distance(region.lines[1][0].back().point(), Vec3{20, 100, 0}), 0, 1.0);
}

TEST(TraceLines, WriteTheirStepsOnlyWhenAsked) {
  FieldRegion region(quadtest::RegularPolygon(3, 60, 10));
  ASSERT_EQ(region.code, 0);
  const mhtest::ScratchFolder folder;
  ASSERT_EQ(region.Trace({}, 1, folder.path()), 0);
  for (const char* name : {"zDVs.txt", "s-dir.txt", "s-dir2.txt", "tracing-lines.txt", "tracing-lines2.txt"}) {
    EXPECT_FALSE(mhtest::ReadFile(folder / name).empty()) << name;
  }
  FieldRegion again(quadtest::RegularPolygon(3, 60, 10));
  EXPECT_EQ(again.Trace({}, 1, folder / "missing"), 1);
  EXPECT_TRUE(again.lines.empty());
  const mhtest::ScratchFolder quiet;
  EXPECT_EQ(again.Trace({}, 0, quiet.path()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(quiet.path()));
}

}  // namespace
