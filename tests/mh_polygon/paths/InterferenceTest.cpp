#include "mh_polygon/MhPolylineTools.h"
#include "support/Environment.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"
#include "support/Near.h"

namespace mhns {
namespace {

using namespace mhtest;

constexpr double kTolerances[] = {1e-5, 1e-12, 0.005};

class Polylines : public testing::Test {
 protected:
  MhwPolyline Through(std::initializer_list<Vec2> points) {
    MhwPolyline polyline;
    EXPECT_EQ(PolylineOn(m_mesh, points).AdjustOnPolygon(kTolerances, &m_mesh, polyline, nullptr), 0);
    return polyline;
  }

  tbx::TbmTriangleSet m_mesh = MeshOf(Grid(8, 8));
};

/// The place is the point of that index, or lies in the segment of that index.
void ExpectPlace(const MhwPolyline& polyline, size_t index, bool isOnSegment, const Vec3& place) {
  ASSERT_LT(index + isOnSegment, polyline.size());
  const Vec3 from = polyline[index].point();
  const Vec3 to = polyline[index + isOnSegment].point();
  EXPECT_NEAR(Distance(from, place) + Distance(place, to), Distance(from, to), 1e-9);
}

TEST_F(Polylines, MeetOnceInEachWay) {
  const struct {
    const char* name;
    MhwPolyline first, second;
    Vec2 place;
    int dimension;
  } cases[] = {
      {"in a triangle", Through({{1, 3.2}, {7, 3.2}}), Through({{3.7, 1}, {3.7, 7}}), {3.7, 3.2}, 2},
      {"at a vertex", Through({{1, 3}, {7, 3}}), Through({{2, 2}, {6, 4}}), {4, 3}, 0},
      {"on an edge", Through({{1, 3.2}, {7, 3.2}}), Through({{3, 1.2}, {5, 5.2}}), {4, 3.2}, 1},
      {"along an edge", Through({{1, 3}, {7, 3}}), Through({{3.7, 1}, {3.7, 7}}), {3.7, 3}, 1},
      {"with an end", Through({{1, 3.2}, {7, 3.2}}), Through({{3.7, 1}, {3.7, 3.2}}), {3.7, 3.2}, 2},
  };
  for (const auto& [name, first, second, place, dimension] : cases) {
    SCOPED_TRACE(name);
    for (const auto& pair : {std::array{first, second}, std::array{second, first}}) {
      std::vector<MhwPolygonPoint> points;
      std::vector<unsigned long long> indices[2];
      std::vector<bool> flags[2];
      ASSERT_EQ(g_CheckPolylinesInterference(kTolerances, &m_mesh, pair[0], pair[1], points, indices, flags), 0);
      ASSERT_EQ(points.size(), 1u);
      EXPECT_TRUE(IsNear(points[0].point(), {place.x, place.y, 0}));
      EXPECT_EQ(points[0].simplex().dimension(), dimension);
      for (const int side : {0, 1}) ExpectPlace(pair[side], indices[side][0], flags[side][0], points[0].point());
    }
  }
}

TEST_F(Polylines, DoNotInterfereEndToEndOrOutsideTheGivenTriangles) {
  const MhwPolyline line = Through({{1, 3.2}, {6.7, 3.2}});
  const MhwPolyline crossing = Through({{3.7, 1}, {3.7, 7}});
  std::vector<MhwPolygonPoint> points;
  std::vector<unsigned long long> indices[2];
  std::vector<bool> flags[2];
  const auto check = [&](const auto&... input) {
    return g_CheckPolylinesInterference(kTolerances, &m_mesh, line, input..., points, indices, flags);
  };
  std::set<int> triangles;
  line.CollectRelatedTriangle(triangles);

  EXPECT_EQ(check(Through({{6.7, 3.2}, {2, 7}})), 0);
  EXPECT_EQ(check(Through({{1, 3.3}, {7, 3.3}})), 0);
  EXPECT_EQ(check(crossing, triangles, std::set<int>()), 0);
  EXPECT_EQ(check(MhwPolyline()), 10);
  EXPECT_EQ(check(MhwPolyline({MhwPolygonPoint(), MhwPolygonPoint()})), 1);
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(check(crossing, triangles, triangles), 0);
  EXPECT_EQ(points.size(), 1u);
}

/// The places found by either check, and its result.
struct Meetings {
  long code = 0;
  std::vector<MhwPolygonPoint> points;
  std::vector<unsigned long long> indices[2];
  std::vector<bool> flags[2];
};

void ExpectSame(const Meetings& single, const Meetings& many) {
  EXPECT_EQ(many.code, single.code);
  ASSERT_EQ(many.points.size(), single.points.size());
  for (size_t k = 0; k < single.points.size(); ++k) {
    EXPECT_EQ(many.points[k].point(), single.points[k].point());
    EXPECT_EQ(many.points[k].simplex(), single.points[k].simplex());
  }
  for (const int side : {0, 1}) {
    EXPECT_EQ(many.indices[side], single.indices[side]);
    EXPECT_EQ(many.flags[side], single.flags[side]);
  }
}

TEST_F(Polylines, MeetAlikeWhenCheckedManyAtOnce) {
  // Rows and columns that cross inside triangles, at vertices and along edges, that end inside a segment or at a point
  // of another, that meet end to end or not at all, and two that cannot be checked.
  const std::vector<MhwPolyline> rows = {Through({{1, 3.2}, {7, 3.2}}), Through({{1, 3}, {7, 3}}),
                                         Through({{3.7, 5}, {6.7, 5}}), Through({{1, 1.5}, {3, 2}, {6.5, 1.5}}),
                                         MhwPolyline({MhwPolygonPoint(), MhwPolygonPoint()})};
  const std::vector<MhwPolyline> columns = {Through({{3.7, 1}, {3.7, 7}}),
                                            Through({{3.7, 1}, {3.7, 3.2}}),
                                            Through({{2, 2}, {6, 4}}),
                                            Through({{6.7, 5}, {6.7, 7}}),
                                            Through({{4, 1}, {4, 3}}),
                                            Through({{5, 3.2}, {5, 0.5}}),
                                            MhwPolyline()};
  std::vector<std::set<int>> rowTriangles(rows.size()), columnTriangles(columns.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i].CollectRelatedTriangle(rowTriangles[i]);
  for (size_t j = 0; j < columns.size(); ++j) columns[j].CollectRelatedTriangle(columnTriangles[j]);

  PolylineInterference interference(kTolerances, &m_mesh);
  int met = 0, atEnds = 0;
  // Twice round, so that the second takes every footprint as the first gathered it.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < rows.size(); ++i) {
      for (size_t j = 0; j < columns.size(); ++j) {
        SCOPED_TRACE(testing::Message() << "row " << i << " column " << j);
        Meetings single, many;
        single.code = g_CheckPolylinesInterference(kTolerances, &m_mesh, rows[i], columns[j], rowTriangles[i],
                                                   columnTriangles[j], single.points, single.indices, single.flags);
        many.code = interference.Check(rows[i], rowTriangles[i], columns[j], columnTriangles[j], many.points,
                                       many.indices, many.flags);
        ExpectSame(single, many);
        if (round == 0) {
          met += !single.points.empty();
          for (const int side : {0, 1}) {
            const MhwPolyline& own = side == 0 ? rows[i] : columns[j];
            for (const unsigned long long index : single.indices[side]) atEnds += index == 0 || index + 1 == own.size();
          }
        }
      }
    }
  }
  // The table is of use only if it holds meetings of every kind, ends among them.
  EXPECT_GE(met, 10);
  EXPECT_GE(atEnds, 3);
}

TEST_F(Polylines, LoseTheirLoops) {
  const struct {
    const char* name;
    MhwPolyline polyline;
    size_t passes;
    double lengthLeft;
  } cases[] = {
      {"in a triangle", Through({{1, 3.2}, {6, 3.2}, {6, 6}, {3.7, 6}, {3.7, 1}}), 2, 2.7 + 2.2},
      {"at a vertex", Through({{1, 3}, {6, 3}, {6, 6}, {4, 6}, {4, 1}}), 2, 3 + 2},
      {"nested", Through({{0, 1}, {7, 1}, {7, 7}, {5, 7}, {5, 4}, {6, 4}, {6, 5}, {2, 5}, {2, 0}}), 4, 2 + 1},
      {"closed", Through({{1, 1}, {5, 1}, {1, 4}, {1, 1}}), 0, 12},
  };
  for (const auto& [name, polyline, passes, lengthLeft] : cases) {
    SCOPED_TRACE(name);
    std::vector<size_t> indices;
    std::vector<bool> flags;
    std::vector<MhwPolygonPoint> places;
    ASSERT_EQ(polyline.IsSelfInterfere(kTolerances, &m_mesh, indices, flags, places), 0);
    ASSERT_EQ(places.size(), passes);
    for (size_t i = 0; i < passes; ++i) ExpectPlace(polyline, indices[i], flags[i], places[i].point());

    MhwPolyline repaired;
    EXPECT_EQ(polyline.RepairSelfInterference(kTolerances, &m_mesh, indices, flags, places, repaired), 0);
    EXPECT_NEAR(repaired.length(), lengthLeft, 1e-9);
    indices.push_back(0);
    EXPECT_EQ(polyline.RepairSelfInterference(kTolerances, &m_mesh, indices, flags, places, repaired), 1);
  }
}

TEST_F(Polylines, LoseOnlyImmediateRepetitions) {
  MhwPolyline polyline = PolylineOn(m_mesh, {{1, 1}, {1, 1}, {2, 1}, {2, 1}, {1, 1}});
  EXPECT_EQ(polyline.RemoveDuplicateElement(1e-5), 0);
  EXPECT_EQ(polyline.size(), 3u);
  EXPECT_EQ(polyline.length(), 2);
}

TEST_F(Polylines, AreReportedWhereTheyPart) {
  const MhwPolyline pair[] = {Through({{1, 3.2}, {7, 3.2}}), Through({{1, 3.2}, {4, 3.3}, {7, 6}})};
  const size_t first[] = {0, 0};
  const size_t last[] = {pair[0].size() - 1, pair[1].size() - 1};
  for (const double distance : {4.0, 1.0}) {
    const CapturedLog log;
    EXPECT_EQ(g_CalcCloseSegmentPair(kTolerances, distance, &m_mesh, pair, first, last), 0);
    EXPECT_EQ(log.Contains("gap exists!"), distance == 1.0);
  }
  EXPECT_EQ(g_CalcCloseSegmentPair(kTolerances, 1, &m_mesh, pair, first, first), 1);
}

TEST_F(Polylines, TakeOnlyPointsThatLieOnTheirElement) {
  const int triangle = PointOn(m_mesh, 0.7, 0.2).simplex().index();
  MhwPolyline polyline;
  EXPECT_EQ(g_PushBackPolygonPointToPolyline(kTolerances, &m_mesh, 0, 1, nullptr, polyline), 0);
  EXPECT_EQ(g_PushBackPolygonPointToPolyline(kTolerances, &m_mesh, 2, triangle, Vec3{1, 0.5, 0}.data(), polyline), 0);
  EXPECT_EQ(g_PushBackPolygonPointToPolyline(kTolerances, &m_mesh, 2, triangle, Vec3{5, 5, 0}.data(), polyline), 1);
  EXPECT_EQ(g_PushBackPolygonPointToPolyline(kTolerances, &m_mesh, 1, 0, nullptr, polyline), 1);
  EXPECT_EQ(polyline.length(), 0.5);
}

}  // namespace
}  // namespace mhns
