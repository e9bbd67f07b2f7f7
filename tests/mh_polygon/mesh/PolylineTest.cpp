#include <gtest/gtest.h>

#include <memory>

#include "mh_polygon/MhPartialMesh.h"
#include "mh_util/MhException.h"
#include "support/Environment.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"

namespace {

using namespace mhtest;

constexpr double kTolerances[2] = {1e-5, 1e-12};

std::vector<double> Abscissae(const MhwPolyline& polyline) {
  std::vector<double> xs;
  for (const MhwPolygonPoint& point : polyline) xs.push_back(point.point().x);
  return xs;
}

/// Unit cells, each cut from its lower left to its upper right corner.
class Polyline : public testing::Test {
 protected:
  tbx::TbmTriangleSet grid = MeshOf(Grid(4, 4));
  /// Along an edge, through a triangle and across another; it holds all three kinds of point.
  MhwPolyline path = PolylineOn(grid, {{0, 1}, {1, 1}, {1.7, 1.3}, {2, 1.5}, {2.5, 2}});
  /// Counter-clockwise along the edges round the middle vertex.
  MhwPolyline square = PolylineOn(grid, {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}});
};

TEST_F(Polyline, EditsByIndexAndRefusesWhatIsOutOfRange) {
  MhwPolyline part = square;
  EXPECT_EQ(path.Extract(2, 5, part), 1);
  EXPECT_EQ(path.InsertAt(6, path[0]), 1);
  EXPECT_EQ(path.RemoveAt(5), 1);
  EXPECT_THROW(part.PushBackRange(path, 0, 6), MhException);
  EXPECT_EQ(part.size(), square.size());

  ASSERT_EQ(path.Extract(1, 3, part), 0);
  part.Concatenate(part);
  part.InsertAt(5, path[0]);
  part.RemoveAt(1);
  part.Reverse();
  EXPECT_EQ(Abscissae(part), (std::vector<double>{0, 2, 1.7, 2, 1}));
}

TEST_F(Polyline, DropsPointsInsideTriangles) {
  for (const bool keepTerminals : {false, true}) {
    MhwPolyline polyline = PolylineOn(grid, {{0.7, 0.2}, {1, 1}, {1.7, 1.3}, {2, 1.5}});
    std::map<size_t, size_t> newIndices;
    polyline.RemovePolyPntOnTriangle(newIndices, keepTerminals);
    EXPECT_EQ(Abscissae(polyline), (keepTerminals ? std::vector{0.7, 1.0, 2.0} : std::vector{1.0, 2.0}));
    EXPECT_EQ(newIndices.at(3), polyline.size() - 1);
  }
}

TEST_F(Polyline, ComesBackFromItsFile) {
  const ScratchFolder folder;
  path.Write((folder / "path.txt").c_str());
  MhwPolyline read;
  read.Read(&grid, (folder / "path.txt").c_str());
  ASSERT_EQ(read.size(), path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    EXPECT_TRUE(read[i].IsStrictlyEqualTo(1e-15, path[i]));
    EXPECT_EQ(read[i].parameters(), path[i].parameters());
  }

  read.Read(&grid, folder.Write("cut.txt", "7\r\n1\r\n0.5\r\n0\r\n3.5\r\nx\r\n8\r\n").c_str());
  ASSERT_EQ(read.size(), path.size() + 1);
  EXPECT_EQ(read.back().point(), (Vec3{3.5, 0, 0}));
}

TEST_F(Polyline, MovesToARenumberedCopy) {
  grid.RemoveTriangle(0);
  grid.RemoveTriangle(1);
  tbx::TbmTriangleSet* built = nullptr;
  std::map<int, int> triangleMap, vertexMap;
  ASSERT_EQ(mhns::g_CopyMultiTriangle(&grid, &built, triangleMap, vertexMap), 0);
  const std::unique_ptr<tbx::TbmTriangleSet> copy(built);

  MhwPolyline moved;
  ASSERT_EQ(path.ConvertIndex(kTolerances, &grid, built, triangleMap, vertexMap, moved), 0);
  for (size_t i = 0; i < path.size(); ++i) {
    const MhwPolygonPoint expected = PointOn(*copy, path[i].point());
    EXPECT_EQ(moved[i].simplex(), expected.simplex());
    EXPECT_NEAR(moved[i].parameters()[0], expected.parameters()[0], 1e-12);
  }
  EXPECT_EQ(path.ConvertIndex(kTolerances, &grid, built, {}, vertexMap, moved), 1);
}

TEST_F(Polyline, KnowsItsProperties) {
  bool flag = false;
  EXPECT_TRUE(square.IsClosed(1e-5, flag) == 0 && flag);
  EXPECT_TRUE(path.IsClosed(1e-5, flag) == 0 && !flag);
  EXPECT_EQ(MhwPolyline().IsClosed(1e-5, flag), 1);
  EXPECT_EQ(square.length(), 8.0);
  EXPECT_TRUE(path.IsAjusted());

  const MhwPolyline jump = PolylineOn(grid, {{0, 1}, {2, 2}, {4, 0.5}});
  EXPECT_FALSE(jump.IsAjusted());
  EXPECT_FALSE(jump.IsFreeEdge());
  EXPECT_TRUE(jump.IsBridge(flag) == 0 && flag);

  const MhwEdgeP crossed = path[3].simplex().GetEdge();
  ASSERT_EQ(path.IsCrossingEdgePositively(&grid, crossed, 3, flag), 0);
  EXPECT_EQ(flag, crossed.vector().y < 0);
}

TEST_F(Polyline, FindsTheNearestPositionOnTheFirstOfEqualSegments) {
  long segment = -1;
  double distance = 0;
  MhwPolygonPoint onMesh;
  ASSERT_EQ(square.FindNearestPoint(1e-5, Vec3{2.5, 1.5, 0}.data(), nullptr, nullptr, &segment, &distance, &onMesh), 0);
  EXPECT_EQ(segment, 1);
  EXPECT_EQ(distance, 0.5);
  EXPECT_TRUE(onMesh.IsStrictlyEqualTo(1e-12, PointOn(grid, 2.5, 1)));

  const MhwPolyline jump = PolylineOn(grid, {{0, 0}, {4, 0}});
  EXPECT_EQ(jump.FindNearestPoint(1e-5, Vec3{2, 1, 0}.data(), nullptr, nullptr, nullptr, nullptr, &onMesh), 3);
  EXPECT_NE(jump.FindNearestPoint(1e-5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Polyline, RecognisesPointsThatLieOnIt) {
  const struct {
    Vec2 point;
    bool isOn;
    size_t index;
    bool isOnSegment;
  } cases[] = {{{1, 1}, true, 1, false},   {{0.25, 1}, true, 0, true},  {{1.35, 1.15}, true, 1, true},
               {{2.5, 2}, true, 4, false}, {{1.5, 1}, false, 9, false}, {{1.35, 1.16}, false, 9, false}};
  for (const auto& expected : cases) {
    const MhwPolygonPoint point = PointOn(grid, expected.point.x, expected.point.y);
    for (const auto search : {&MhwPolyline::IsPolyPntOn, &MhwPolyline::IsBorderPolyPntOn}) {
      const bool isRefused = search == &MhwPolyline::IsBorderPolyPntOn && point.simplex().IsTriangle();
      bool isOn = false, isOnSegment = false;
      size_t index = 9;
      ASSERT_EQ((path.*search)(kTolerances, point, isOn, index, isOnSegment), isRefused ? 1 : 0);
      if (isRefused) continue;
      EXPECT_EQ(std::tuple(isOn, index, isOnSegment), std::tuple(expected.isOn, expected.index, expected.isOnSegment));
    }
  }
}

TEST_F(Polyline, HasItsInsideOnTheLeft) {
  MhwPolyline ring = PolylineOn(grid, {{2.3, 2}, {2.4, 2.4}, {2, 2.5}, {1.4, 2}, {1.3, 1.3}, {2, 1.2}, {2.3, 2}});
  for (MhwPolyline* loop : {&square, &ring}) {
    std::vector<int> inner;
    ASSERT_EQ(loop->CollectInnerVtx(&grid, {1000}, inner), 0);
    EXPECT_EQ(inner, std::vector{12});
  }
  ring.Reverse();
  std::vector<int> outer;
  ASSERT_EQ(ring.CollectInnerVtx(&grid, {0}, outer), 0);
  EXPECT_EQ(outer, (std::vector{6, 7, 11, 17, 18}));
}

TEST_F(Polyline, SortsTheTrianglesAlongItBySide) {
  std::set<int> left, right, rest;
  ASSERT_EQ(square.ClassifyPassingTriangleInOut(&left, &right, &rest), 0);
  EXPECT_EQ(std::tuple(left.size(), right.size(), rest.size()), std::tuple(6u, 8u, 0u));
  for (const int triangle : left) {
    EXPECT_TRUE((Box3{{1, 1, 0}, {3, 3, 0}}.Contains(MhwTriangleP(&grid, triangle).centre())));
  }

  ASSERT_EQ(path.ClassifyPassingTriangleInOut(&left, nullptr, &rest), 0);
  EXPECT_EQ(left, std::set{PointOn(grid, 0.7, 1.3).simplex().index()});
  EXPECT_EQ(rest.size(), 3u);

  tbx::TbmTriangleSet other = grid;
  path.PushBack(PointOn(other, 3, 3));
  EXPECT_EQ(path.ClassifyPassingTriangleInOut(&left, nullptr, nullptr), 99);
  EXPECT_EQ(left.size(), 1u);
}

TEST_F(Polyline, ListsItsRunsOnBorders) {
  struct MiddleIsSharp : mhns::JudgeEdgeBorder {
    bool IsVertexOnBorderEdge(long long vertex) const override { return vertex == 12; }
  };
  const MhwPolyline polyline = PolylineOn(grid, {{0, 0.5}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {4, 3.5}, {4, 4}});
  std::vector<std::pair<size_t, size_t>> runs;
  std::vector<MhwPolygonPoint> ends;
  polyline.GetIntSegArrayWithBorder(MiddleIsSharp(), runs, ends);
  EXPECT_EQ(runs, (decltype(runs){{0, 1}, {3, 3}, {5, 7}}));
  EXPECT_EQ(Abscissae(MhwPolyline(ends)), (std::vector<double>{0, 0, 2, 4, 4}));
}

}  // namespace
