#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvMakeTrace.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Near.h"
#include "support/Network.h"

using namespace mhtest;

namespace {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using PassedPoints = MhwReverseData::PassedPointsOnSection;
constexpr int kCells = 6;
constexpr long kNone[2] = {-1, -1};
constexpr RvBoundaryVertex::Type kDivided[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
constexpr MhwReverseDataDef::RegionType kNoRegions[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                                         MhwReverseDataDef::RegionType_NotDefined};

/// A grid of unit cells under a model, with a current body for kernel edges. The fold, when asked for, bends the grid
/// up along x = 3 with a slope of 0.8.
class Sections : public BrepTest {
 protected:
  explicit Sections(bool folded = false)
      : m_container(MeshOf(folded ? Mapped(Grid(kCells, kCells),
                                           [](const Vec3& p) {
                                             return Vec3{p.x, p.y, 0.8 * std::max(0.0, p.x - 3)};
                                           })
                                  : Grid(kCells, kCells))),
        m_mesh(m_container),
        m_model(m_mesh, true) {
    m_model.CalcAverageEdgeLength();
  }

  /// The triangle that holds the point, -1 for none.
  long TriangleAt(const Vec3& point) const {
    for (const MhwTriangleP triangle : m_mesh.triangles()) {
      double s = 0.0;
      double t = 0.0;
      triangle.CalcParam(1e-9, point.data(), s, t);
      if (s >= -1e-9 && t >= -1e-9 && s + t <= 1 + 1e-9 && Distance(triangle.PointAt(s, t), point) < 1e-6) {
        return triangle.index();
      }
    }
    return -1;
  }

  struct Trace {
    bool result = false;
    std::set<long long> triangles;
    std::vector<MhSimplex> simplices;
    std::vector<std::pair<double, double>> parameters;
    bool hitBoundary = false;
  };
  /// From start to end in the vertical plane through them, first towards `selector`.
  Trace TraceBetween(const Vec3& start, const Vec3& end, const Vec3& selector) {
    Trace trace;
    const Vec3 up{0, 0, 1};
    trace.result = MhwReverseData::TraceTriangleBetweenTwoPoint(
        m_mesh, m_model, start.data(), end.data(), selector.data(), TriangleAt(start), TriangleAt(end), up.data(),
        trace.triangles, trace.simplices, trace.parameters, trace.hitBoundary);
    return trace;
  }

  /// The point of an edge at a fraction from its first vertex.
  Vec3 EdgePoint(const MhSimplex& edge, double fraction) const { return edge.GetEdge().PointAt(fraction); }

  long CreateEdge(const std::vector<std::pair<int, int>>& points) {
    MhwPolyline polyline;
    for (const auto& [i, j] : points) polyline.PushBack(MhwPolygonPoint(m_mesh.vertex(j * (kCells + 1) + i)));
    long edgeId = -1;
    long vertices[2] = {-1, -1};
    const long result = m_model.CreateBoundaryEdgeFromPolyline(m_tolerances.data(), polyline, 0,
                                                               BoundaryEdge::Rterminal, -1, kNone, kDivided, kNoRegions,
                                                               kNone, edgeId, vertices, false, false, false, false);
    return result == 0 ? edgeId : -1;
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
};

TEST_F(Sections, ATraceCrossesTheEdgesOnTheChordInOrder) {
  const Vec3 start{0.3, 0.4, 0};
  const Vec3 end{4.6, 3.7, 0};
  const Trace trace = TraceBetween(start, end, end);
  ASSERT_TRUE(trace.result);
  EXPECT_FALSE(trace.hitBoundary);
  ASSERT_GE(trace.simplices.size(), 3U);
  ASSERT_EQ(trace.simplices.size(), trace.parameters.size());
  EXPECT_TRUE(trace.simplices.front().IsTriangle());
  EXPECT_EQ(trace.simplices.front().index(), TriangleAt(start));
  EXPECT_TRUE(trace.simplices.back().IsTriangle());
  EXPECT_EQ(trace.simplices.back().index(), TriangleAt(end));
  EXPECT_TRUE(IsNear(
      trace.simplices.back().GetTriangle().PointAt(trace.parameters.back().first, trace.parameters.back().second), end,
      1e-9));

  // Every crossing lies on the chord, farther along it than the one before, on an edge of the last triangle entered.
  const Vec3 along = Normalized(end - start);
  double reached = 0.0;
  long long previousTriangle = TriangleAt(start);
  for (std::size_t k = 1; k + 1 < trace.simplices.size(); ++k) {
    ASSERT_TRUE(trace.simplices[k].IsEdge());
    const Vec3 crossing = EdgePoint(trace.simplices[k], trace.parameters[k].first);
    EXPECT_LT(Length(Cross(crossing - start, along)), 0.011);
    const double distance = Dot(crossing - start, along);
    EXPECT_GT(distance, reached);
    reached = distance;
    bool onLast = false;
    for (const MhwEdgeP edge : m_mesh.triangle(previousTriangle).edges())
      onLast |= edge.index() == trace.simplices[k].index();
    EXPECT_TRUE(onLast) << k;
    previousTriangle = trace.simplices[k].GetEdge().OtherTriangle(m_mesh.triangle(previousTriangle)).index();
    EXPECT_EQ(trace.triangles.count(previousTriangle), 1U);
  }
  EXPECT_EQ(previousTriangle, TriangleAt(end));
  // The chord crosses four vertical and three horizontal grid lines, and the diagonals of the cells between.
  EXPECT_GE(trace.simplices.size() - 2, 7U);
  EXPECT_EQ(trace.triangles.size(), trace.simplices.size() - 1);
}

TEST_F(Sections, AWalkAwayFromTheEndTurnsRound) {
  // The selector lies behind the start, so the first walk heads for the free border and is given up.
  const Vec3 start{2.3, 2.4, 0};
  const Vec3 end{4.6, 3.7, 0};
  const Trace trace = TraceBetween(start, end, start - (end - start));
  ASSERT_TRUE(trace.result);
  EXPECT_FALSE(trace.hitBoundary);
  EXPECT_EQ(trace.simplices.back().index(), TriangleAt(end));
  EXPECT_GE(trace.simplices.size(), 4U);
  for (std::size_t k = 1; k + 1 < trace.simplices.size(); ++k) {
    const Vec3 crossing = EdgePoint(trace.simplices[k], trace.parameters[k].first);
    EXPECT_GT(crossing.x, start.x - 1e-9);
  }
}

TEST_F(Sections, ABorderEdgeOnTheWayEndsTheTraceThere) {
  MhwReverseData::JudgeEdgeBorder& judge = m_model.ModifyJudgeEdgeBorder();
  ASSERT_TRUE(judge.AttachWorkData());
  for (const MhwEdgeP edge : m_mesh.edges()) {
    const auto [a, b] = edge.points();
    if (std::fabs(a.x - 2) < 1e-9 && std::fabs(b.x - 2) < 1e-9) {
      ASSERT_TRUE(judge.SetBorderEdgeType(edge.index(), MhwReverseDataDef::BorderEdgeType_Border));
    }
  }
  const Vec3 start{0.3, 0.4, 0};
  const Vec3 end{4.6, 3.7, 0};
  const Trace trace = TraceBetween(start, end, end);
  EXPECT_TRUE(trace.result);
  EXPECT_TRUE(trace.hitBoundary);
  ASSERT_EQ(trace.simplices.size(), 1U);
  EXPECT_EQ(trace.simplices.front().index(), TriangleAt(start));
  // Nothing beyond the border was visited.
  for (const long long triangle : trace.triangles) EXPECT_LT(m_mesh.triangle(triangle).centre().x, 2.0);
}

TEST_F(Sections, ATraceWithinOneTriangleHasBothEnds) {
  const Vec3 start{0.2, 0.1, 0};
  const Vec3 end{0.3, 0.15, 0};
  ASSERT_EQ(TriangleAt(start), TriangleAt(end));
  const Trace trace = TraceBetween(start, end, end);
  ASSERT_TRUE(trace.result);
  ASSERT_EQ(trace.simplices.size(), 2U);
  EXPECT_EQ(trace.triangles, (std::set<long long>{TriangleAt(start)}));
  EXPECT_TRUE(IsNear(m_mesh.triangle(TriangleAt(end)).PointAt(trace.parameters[1].first, trace.parameters[1].second),
                     end, 1e-9));
}

/// The fold that the walk measures over.
class FoldedSections : public Sections {
 protected:
  FoldedSections() : Sections(true) {}
};

TEST_F(FoldedSections, APointByDistanceLiesAtThatArcLengthOverTheFold) {
  // A side of a section along y = 2.5 from x = 1.5 over the fold at x = 3 to x = 5.4: its passed points are the edges
  // that a trace on the surface crosses.
  const Vec3 centre{1.5, 2.5, 0};
  const double slope = std::sqrt(1 + 0.8 * 0.8);
  const Vec3 terminal{5.4, 2.5, 0.8 * 2.4};
  const Trace trace = TraceBetween(centre, terminal, terminal);
  ASSERT_TRUE(trace.result);
  ASSERT_FALSE(trace.hitBoundary);
  ASSERT_GE(trace.simplices.size(), 3U);
  PassedPoints side;
  for (std::size_t k = 1; k + 1 < trace.simplices.size(); ++k) {
    const Vec3 crossing = EdgePoint(trace.simplices[k], trace.parameters[k].first);
    side.AddPoint(trace.simplices[k].index(), crossing.data(), true);
  }
  side.SetTerminalPoint(terminal.data());
  side.SetTerminalIndex(side.GetPassedPointNum() - 1);
  const double total = 1.5 + 2.4 * slope;
  EXPECT_NEAR(side.CalcTotalLength(centre.data()), total, 0.01);

  const MhwReverseData::TriangleAreaIndex noAreas(m_mesh);
  const MhwReverseData::TriangleAreaLists areas;
  for (const double distance : {0.0, 0.7, 1.5, 2.2, 3.9}) {
    double point[3];
    long index = -2;
    std::vector<long long> triangles;
    long long triangle = -1;
    bool reached = false;
    ASSERT_TRUE(side.GetPointByDistance(m_model, centre.data(), TriangleAt(centre), distance, point, index, triangles,
                                        triangle, reached, noAreas, areas, false, false));
    EXPECT_TRUE(reached);
    // Along the flat part first, then up the slope.
    const double x = distance <= 1.5 ? 1.5 + distance : 3 + (distance - 1.5) / slope;
    EXPECT_TRUE(IsNear(point, {x, 2.5, 0.8 * std::max(0.0, x - 3)}, 0.02)) << distance;
    EXPECT_EQ(triangles.front(), TriangleAt(centre));
    for (std::size_t k = 1; k < triangles.size(); ++k) EXPECT_NE(triangles[k], triangles[k - 1]);
    EXPECT_LT(Distance(m_mesh.triangle(triangle).centre(), Vec3::From(point)), 1.0);
  }

  // Beyond its length the walk ends on the terminal point, short of the distance.
  double point[3];
  long index = -2;
  std::vector<long long> triangles;
  long long triangle = -1;
  bool reached = true;
  ASSERT_TRUE(side.GetPointByDistance(m_model, centre.data(), TriangleAt(centre), total + 1, point, index, triangles,
                                      triangle, reached, noAreas, areas, false, false));
  EXPECT_FALSE(reached);
  EXPECT_TRUE(IsNear(point, terminal, 1e-12));
  EXPECT_EQ(index, side.GetPassedPointNum() - 1);
  EXPECT_FALSE(side.GetPointByDistance(m_model, centre.data(), TriangleAt(centre), -1, point, index, triangles,
                                       triangle, reached, noAreas, areas, false, false));

  // Moving the terminal halfway keeps the passed points and makes the point reached the new terminal.
  ASSERT_TRUE(side.MoveTerminalPointByDistance(m_model, centre.data(), TriangleAt(centre), 0.8, point, reached, noAreas,
                                               areas, false));
  EXPECT_TRUE(IsNear(point, {2.3, 2.5, 0}, 0.02));
  EXPECT_NEAR(side.CalcTotalLength(centre.data()), 0.8, 1e-9);
  EXPECT_EQ(side.GetTerminalTriangle(), TriangleAt(Vec3::From(point)));
}

TEST_F(Sections, AnAreaPieceStopsTheWalkAndNamesItsSection) {
  // One side straight along y = 0.5; the triangles of the second cell carry a piece across at x = 1.5.
  const Vec3 centre{0.25, 0.5, 0};
  const Vec3 terminal{3.75, 0.5, 0};
  const Trace trace = TraceBetween(centre, terminal, terminal);
  ASSERT_TRUE(trace.result);
  PassedPoints side;
  for (std::size_t k = 1; k + 1 < trace.simplices.size(); ++k) {
    const Vec3 crossing = EdgePoint(trace.simplices[k], trace.parameters[k].first);
    side.AddPoint(trace.simplices[k].index(), crossing.data(), true);
  }
  side.SetTerminalPoint(terminal.data());
  side.SetTerminalIndex(side.GetPassedPointNum() - 1);

  m_model.ModifyTraceArray().resize(2);
  m_model.ModifyTrace(1).AddSectionForward(MhwReverseData::Section());
  MhwReverseData::TriangleAreaIndex areaIndex(m_mesh);
  MhwReverseData::TriangleAreaLists areas;
  for (const MhwTriangleP triangle : m_mesh.triangles()) {
    const Vec3 middle = triangle.centre();
    if (middle.x < 1 || middle.x > 2 || middle.y > 1) continue;
    // The piece from (1.5, 0) to (1.5, 1) in the triangle's own parameters.
    double piece[4];
    for (int end = 0; end < 2; ++end) {
      const Vec3 point{1.3, static_cast<double>(end), 0};
      triangle.CalcParam(1e-12, point.data(), piece[2 * end], piece[2 * end + 1]);
    }
    areaIndex.Set(triangle, static_cast<long>(areas.size()));
    areas.push_back({MhwReverseData::TriangleAreaInfo(piece, true, {1, 0, true}, false)});
  }
  ASSERT_FALSE(areas.empty());

  double point[3];
  long index = -2;
  std::vector<long long> triangles;
  long long triangle = -1;
  bool reached = false;
  ASSERT_TRUE(side.GetPointByDistance(m_model, centre.data(), TriangleAt(centre), 3.0, point, index, triangles,
                                      triangle, reached, areaIndex, areas, true, true));
  EXPECT_TRUE(reached);
  EXPECT_TRUE(IsNear(point, {1.3, 0.5, 0}, 1e-9));
  EXPECT_TRUE(side.IsTouchParallelTrace());
  ASSERT_EQ(side.GetTouchTraceSectionInfo().size(), 1U);
  EXPECT_EQ(side.GetTouchTraceSectionInfo()[0].GetTraceID(), 1);

  // An index beyond the lists is refused.
  areaIndex.Set(TriangleAt(centre), 99L);
  EXPECT_FALSE(side.GetPointByDistance(m_model, centre.data(), TriangleAt(centre), 3.0, point, index, triangles,
                                       triangle, reached, areaIndex, areas, true, true));
}

TEST_F(Sections, ThePointByParameterRunsFromOneFarEndToTheOther) {
  MhwReverseData::Section section;
  const Vec3 centre{2.5, 2.5, 0};
  section.SetCenter(centre.data());
  section.SetCenterTri(TriangleAt(centre));
  const Vec3 ends[2] = {{1.0, 2.5, 0}, {5.5, 2.5, 0}};
  for (int s = 0; s < 2; ++s) {
    const Trace trace = TraceBetween(centre, ends[s], ends[s]);
    ASSERT_TRUE(trace.result);
    PassedPoints& side = section.ModifyPassedPoints(s);
    for (std::size_t k = 1; k + 1 < trace.simplices.size(); ++k) {
      const Vec3 crossing = EdgePoint(trace.simplices[k], trace.parameters[k].first);
      side.AddPoint(trace.simplices[k].index(), crossing.data(), true);
    }
    side.SetTerminalPoint(ends[s].data());
    side.SetTerminalIndex(side.GetPassedPointNum() - 1);
  }
  const MhwReverseData::TriangleAreaIndex noAreas(m_mesh);
  const MhwReverseData::TriangleAreaLists areas;
  // The lengths are 1.5 and 3, so the centre lies at a third.
  for (const auto& [parameter, x] :
       std::vector<std::pair<double, double>>{{0, 1}, {1.0 / 3, 2.5}, {0.5, 3.25}, {1, 5.5}}) {
    double point[3];
    ASSERT_TRUE(section.GetPointByParameter(m_model, parameter, point, noAreas, areas));
    EXPECT_TRUE(IsNear(point, {x, 2.5, 0}, 1e-9)) << parameter;
  }
  double point[3];
  EXPECT_FALSE(section.GetPointByParameter(m_model, 1.5, point, noAreas, areas));
}

TEST_F(Sections, ASectionCurveEndsOnTheEdgesThatItsPlaneCrosses) {
  // Five points on an arc of radius 2 in the plane y = 0, and two kernel edges across that plane near its ends.
  MhwReverseData::Section section;
  const Vec3 centre{0, 0, 0};
  const Vec3 normal{0, 1, 0};
  section.SetCenter(centre.data());
  section.SetPlaneNormal(normal.data());
  for (int k = 0; k < 5; ++k) {
    const double angle = (200.0 + 35.0 * k) * std::acos(-1.0) / 180.0;
    section.AddControlPoint({2 * std::cos(angle), 0, 2 * std::sin(angle)});
  }
  const Vec3 startCrossing{-1.9, 0, -0.9};
  const Vec3 endCrossing{1.7, 0, -0.5};
  _YX_EDGE* startEdge = NewLine(NewVertex(startCrossing - Vec3{0, 1, 0}), NewVertex(startCrossing + Vec3{0, 1, 0}));
  // Runs against the plane's normal, and is counted backwards along its chain.
  _YX_EDGE* endEdge = NewLine(NewVertex(endCrossing + Vec3{0, 1, 0}), NewVertex(endCrossing - Vec3{0, 1, 0}));
  const std::vector<std::pair<ZarEdgeDir, bool>> startEdges{{ZarEdgeDir(startEdge, 1), true}};
  const std::vector<std::pair<ZarEdgeDir, bool>> endEdges{{ZarEdgeDir(endEdge, 1), false}};
  const Vec3 start = section.GetControlPoint().front();
  const Vec3 end = section.GetControlPoint().back();

  for (const bool keepOnEdges : {true, false}) {
    std::pair<int, double> startHit;
    std::pair<int, double> endHit;
    tbx::TbmAutoNwCurvPtr curve;
    ASSERT_TRUE(section.CreateSectionCurve(m_tolerances.data(), 5, start.data(), end.data(), nullptr, nullptr, true,
                                           true, -1.0, startEdges, endEdges, keepOnEdges, {}, startHit, endHit,
                                           curve.Out()));
    EXPECT_EQ(startHit.first, 0);
    EXPECT_NEAR(startHit.second, 0.5, 1e-9);
    EXPECT_EQ(endHit.first, 0);
    EXPECT_NEAR(endHit.second, 0.5, 1e-9);
    Vec3 first;
    Vec3 last;
    Vec3 middle;
    ASSERT_EQ(nwGtPtVc(m_tolerances.data(), 0, 0.0, curve.Get(), first.data()), 0);
    ASSERT_EQ(nwGtPtVc(m_tolerances.data(), 0, 1.0, curve.Get(), last.data()), 0);
    ASSERT_EQ(nwGtPtVc(m_tolerances.data(), 0, 0.5, curve.Get(), middle.data()), 0);
    EXPECT_TRUE(IsNear(first, startCrossing, 1e-9));
    EXPECT_TRUE(IsNear(last, endCrossing, 1e-9));
    // The middle of the profile moved with the chord, and stays in the section plane.
    const std::vector<_fw_vec> moved = section.GetModifiedControlPoint(5, startCrossing.data(), endCrossing.data());
    EXPECT_TRUE(IsNear(middle, moved[2], 1e-9));
    EXPECT_NEAR(middle.y, 0.0, 1e-12);
  }

  // A limit on the move leaves the ends where they were asked.
  std::pair<int, double> startHit;
  std::pair<int, double> endHit;
  tbx::TbmAutoNwCurvPtr curve;
  ASSERT_TRUE(section.CreateSectionCurve(m_tolerances.data(), 5, start.data(), end.data(), nullptr, nullptr, true, true,
                                         0.1, startEdges, endEdges, true, {}, startHit, endHit, curve.Out()));
  Vec3 first;
  ASSERT_EQ(nwGtPtVc(m_tolerances.data(), 0, 0.0, curve.Get(), first.data()), 0);
  EXPECT_TRUE(IsNear(first, start, 1e-9));

  // The short form reads the model's count of control points, which starts at the driver's five.
  EXPECT_EQ(m_model.GetSectionControlPoint(), 5);
  tbx::TbmAutoNwCurvPtr plain;
  ASSERT_TRUE(section.CreateSectionCurve(m_tolerances.data(), m_model, start.data(), end.data(), nullptr, nullptr,
                                         false, plain.Out()));
  ASSERT_EQ(nwGtPtVc(m_tolerances.data(), 0, 0.0, plain.Get(), first.data()), 0);
  EXPECT_TRUE(IsNear(first, start, 1e-9));
  m_model.SetSectionControlPoint(4);
  tbx::TbmAutoNwCurvPtr refused;
  EXPECT_FALSE(section.CreateSectionCurve(m_tolerances.data(), m_model, start.data(), end.data(), nullptr, nullptr,
                                          false, refused.Out()));
  EXPECT_EQ(refused.Get(), nullptr);
}

TEST_F(Sections, TheInterferenceTestNamesACrossingEdgeAndNotOneMeetingEndToEnd) {
  const long along = CreateEdge({{0, 2}, {1, 2}, {2, 2}, {3, 2}});
  const long across = CreateEdge({{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}});
  const long onward = CreateEdge({{3, 2}, {4, 2}, {5, 3}});
  ASSERT_GE(along, 0);
  ASSERT_GE(across, 0);
  ASSERT_GE(onward, 0);
  EXPECT_NETWORK_SOUND(m_model);
  const BoundaryEdge& edge = m_model.GetBoundaryEdge(static_cast<int>(along));
  bool interfere = false;
  std::vector<long> ids;
  EXPECT_EQ(edge.CheckBoundaryEdgesInterfere(m_tolerances.data(), m_model.GetAverageEdgeLength(), m_model,
                                             edge.GetPolyline(), interfere, ids),
            0);
  EXPECT_TRUE(interfere);
  EXPECT_EQ(ids, std::vector<long>{across});
  // Nothing is cleared: a second test appends again.
  EXPECT_EQ(edge.CheckBoundaryEdgesInterfere(m_tolerances.data(), m_model.GetAverageEdgeLength(), m_model,
                                             edge.GetPolyline(), interfere, ids),
            0);
  EXPECT_EQ(ids, (std::vector<long>{across, across}));
  EXPECT_EQ(edge.CheckBoundaryEdgesInterfere(m_tolerances.data(), 1.0, m_model, MhwPolyline(), interfere, ids), 1);
  EXPECT_NETWORK_SOUND(m_model);
}

TEST(SectionTriangles, SectionsGatherTheirTrianglesIntoSetsAndRanges) {
  // Three sections over overlapping triangles, met in the order 3, 1, 7.
  const std::vector<std::pair<long, std::vector<long long>>> sections{{3, {10, 11}}, {1, {11, 12}}, {7, {10, 13}}};
  std::map<long long, std::pair<long, long>> ranges;
  // The tracer's table takes the same ranges; it starts with an entry left from an earlier trace, which `clear` drops.
  RvMakeTrace::StepMap table;
  MhwReverseData::Section earlier;
  MhwReverseData::PassedPointsOnSection earlierSide;
  earlierSide.AddTriangle(40);
  earlier.SetPassedPoints(0, earlierSide);
  earlier.SetPassedTriangle();
  table.Add(earlier, 9);
  ASSERT_TRUE(table.contains(40));
  table.clear();
  std::set<long long> all;
  MhwReverseData::Trace trace;
  for (const auto& [index, triangles] : sections) {
    MhwReverseData::Section section;
    MhwReverseData::PassedPointsOnSection side;
    for (const long long triangle : triangles) side.AddTriangle(triangle);
    side.AddTriangle(-30001);
    section.SetPassedPoints(index % 2, side);
    section.SetPassedTriangle();
    section.GetPassedTriangleAndAdd(ranges, index);
    table.Add(section, index);
    section.GetPassedTriangleAndAdd2(all);
    trace.AddSectionForward(section);
  }
  EXPECT_EQ(ranges,
            (std::map<long long, std::pair<long, long>>{{10, {3, 7}}, {11, {1, 3}}, {12, {1, 1}}, {13, {7, 7}}}));
  EXPECT_EQ(table.size(), ranges.size());
  for (const auto& [triangle, range] : ranges) {
    EXPECT_EQ(table.find(triangle), range) << triangle;
  }
  EXPECT_FALSE(table.contains(40));
  // A triangle beside the filled ones, whose bit shares their word, has no steps.
  EXPECT_FALSE(table.contains(14));
  EXPECT_FALSE(table.contains(-30001));
  EXPECT_EQ(all, (std::set<long long>{10, 11, 12, 13}));
  std::set<int> collected{99};
  trace.CollectPassedTriangle(collected);
  EXPECT_EQ(collected, (std::set<int>{10, 11, 12, 13, 99}));
}

TEST(SectionTriangles, ASectionKeepsItsTrianglesAscendingAndEachOnce) {
  using Triangles = std::vector<long long>;
  MhwReverseData::Section section;
  for (const auto& [side, triangles] : {std::pair{0L, Triangles{7, 7, 3, -30001, 9, 3}}, {1L, Triangles{3, 5, 5, 7}}}) {
    MhwReverseData::PassedPointsOnSection points;
    for (const long long triangle : triangles) points.AddTriangle(triangle);
    section.SetPassedPoints(side, points);
  }
  section.SetPassedTriangle();
  EXPECT_EQ(section.GetPassedTriangle(), (Triangles{3, 5, 7, 9}));

  section.ResetPassedTriangle({9, 1, 9, 4});
  EXPECT_EQ(section.GetPassedTriangle(), (Triangles{1, 4, 9}));
  section.AddPassedTriangle(4);
  section.AddPassedTriangle(6);
  EXPECT_EQ(section.GetPassedTriangle(), (Triangles{1, 4, 6, 9}));
  section.AddPassedTriangle(std::set<long long>{0, 6, 12});
  EXPECT_EQ(section.GetPassedTriangle(), (Triangles{0, 1, 4, 6, 9, 12}));
  section.SetPassedTriangle(std::set<long long>{2, 8});
  EXPECT_EQ(section.GetPassedTriangle(), (Triangles{2, 8}));
  // Built from the sides again, the set holds theirs alone.
  section.SetPassedTriangle();
  EXPECT_EQ(section.GetPassedTriangle(), (Triangles{3, 5, 7, 9}));
}

TEST_F(Sections, KernelEdgesAreReplacedInPlaceAndReshapedAlongTheirDirection) {
  std::vector<_YX_EDGE*> lines;
  for (int k = 0; k < 5; ++k) lines.push_back(NewLine(NewVertex({double(k), 0, 0}), NewVertex({double(k) + 1, 0, 0})));
  BoundaryEdge edge(BoundaryEdge::Rterminal, 0);
  const auto chain = [&] {
    std::vector<_YX_EDGE*> edges;
    for (const ZarEdgeDir& entry : edge.GetZarEdgeArray()) edges.push_back(entry.GetEdge());
    return edges;
  };
  const std::vector<ZarEdgeDir> abc{ZarEdgeDir(lines[0], 1), ZarEdgeDir(lines[1], 1), ZarEdgeDir(lines[2], 1)};
  const std::vector<ZarEdgeDir> xy{ZarEdgeDir(lines[3], 1), ZarEdgeDir(lines[4], -1)};
  for (const auto& [index, replacement, expected] :
       std::vector<std::tuple<std::size_t, std::vector<ZarEdgeDir>, std::vector<_YX_EDGE*>>>{
           {1, xy, {lines[0], lines[3], lines[4], lines[2]}},
           {3, xy, {lines[0], lines[1], lines[2]}},
           {0, {}, {lines[1], lines[2]}}}) {
    edge.SetZarEdgeArray(abc);
    edge.ReplaceZarEdgeArray(replacement, index);
    EXPECT_EQ(chain(), expected) << index;
  }

  // Only a single kernel edge takes a new shape, turned round when it is used backwards.
  tbx::TbmAutoNwCurvPtr curve;
  const Vec3 from{0, 1, 0};
  const Vec3 to{0, 3, 1};
  ASSERT_EQ(gm_CreateLineNbc(from, to, curve.Out()), 0);
  EXPECT_EQ(edge.UpdateOneZarEdgeGeomery(curve.Get()), 1);
  edge.ClearZarEdgeArray();
  EXPECT_EQ(edge.UpdateOneZarEdgeGeomery(curve.Get()), 2);
  edge.SetZarOneEdge(ZarEdgeDir(lines[4], -1));
  ASSERT_EQ(edge.UpdateOneZarEdgeGeomery(curve.Get()), 0);
  _nw_curv* shape = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(lines[4], &shape), 0);
  Vec3 start;
  ASSERT_EQ(nwGtPtVc(m_tolerances.data(), 0, 0.0, shape, start.data()), 0);
  EXPECT_TRUE(IsNear(start, to, 1e-12));

  // The kernel edges of the fillets' front ends, gathered anew each time.
  const long front = CreateEdge({{1, 1}, {2, 1}});
  ASSERT_GE(front, 0);
  m_model.ModifyFilletArray().resize(1);
  m_model.ModifyFilletArray()[0].SetFTerminalEdgeIDPairArray(1, {{front, true}});
  m_model.SetTerminalFilletArray({{0, 1}});
  m_model.SetTerminalSectionEdgeArray();
  MhwReverseData::ZarEdgeSet edges;
  m_model.GetTerminalSectionEdgeArray(edges);
  EXPECT_EQ(edges, (MhwReverseData::ZarEdgeSet{m_model.GetBoundaryEdge(front).GetZarEdgeArray().front().GetEdge()}));
  m_model.SetTerminalFilletArray({});
  m_model.SetTerminalSectionEdgeArray();
  m_model.GetTerminalSectionEdgeArray(edges);
  EXPECT_TRUE(edges.empty());
}

}  // namespace
