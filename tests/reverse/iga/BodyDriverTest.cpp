#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Sheets.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/ProcessMeter.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Fit.h"
#include "nurbs/Project.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaCreateEdgeAndDivideShell.h"
#include "reverse/IgaGeomUtil.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/iga/FourSidedSteps.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"

namespace {

using namespace mhtest;

struct Net {
  int orderU = 0, orderV = 0, countU = 0, countV = 0;
  std::vector<Vec3> points;  ///< v fastest
  std::vector<double> knotsU, knotsV;

  Vec3 at(int i, int j) const { return points[i * countV + j]; }
  /// The control points of one side of the net: 1 and 2 for the first and last u, 3 and 4 for v.
  std::vector<Vec3> Side(int side) const {
    std::vector<Vec3> run;
    if (side <= 2) {
      for (int j = 0; j < countV; ++j) run.push_back(at(side == 1 ? 0 : countU - 1, j));
    } else {
      for (int i = 0; i < countU; ++i) run.push_back(at(i, side == 3 ? 0 : countV - 1));
    }
    return run;
  }
};

Net NetOf(const _YX_FACE* face) {
  _nf_surf* surface = nullptr;
  EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  Net net;
  EXPECT_EQ(nfGetInt(surface, &net.orderU, &net.orderV, &net.countU, &net.countV), 0);
  std::vector<double> homogeneous(4 * net.countU * net.countV);
  net.knotsU.resize(net.countU + net.orderU);
  net.knotsV.resize(net.countV + net.orderV);
  EXPECT_EQ(nfGetDbl(surface, homogeneous.data(), net.knotsU.data(), net.knotsV.data()), 0);
  for (std::size_t k = 0; k < homogeneous.size(); k += 4) net.points.push_back(Vec3::From(&homogeneous[k]));
  return net;
}

std::vector<Vec3> EdgeControlPoints(const _YX_EDGE* edge) {
  _nw_curv* curve = nullptr;
  EXPECT_EQ(yx_GetEdgeGeometryPtr(edge, &curve), 0);
  int count = 0;
  EXPECT_EQ(nwGetInt(curve, nullptr, &count, nullptr), 0);
  std::vector<double> homogeneous(4 * count);
  EXPECT_EQ(nwGetDbl(curve, homogeneous.data(), nullptr), 0);
  std::vector<Vec3> points;
  for (int k = 0; k < count; ++k) points.push_back(Vec3::From(&homogeneous[4 * k]));
  return points;
}

/// Whether the run holds the points in this order or the reverse, within `tolerance`.
bool RunsThrough(const std::vector<Vec3>& run, const std::vector<Vec3>& points, double tolerance) {
  if (run.size() != points.size()) return false;
  bool forward = true, backward = true;
  for (std::size_t k = 0; k < run.size(); ++k) {
    forward = forward && Distance(run[k], points[k]) < tolerance;
    backward = backward && Distance(run[k], points[points.size() - 1 - k]) < tolerance;
  }
  return forward || backward;
}

/// The number of knot spans along a direction: distinct knots less one.
int Spans(const std::vector<double>& knots) {
  int spans = 0;
  for (std::size_t k = 1; k < knots.size(); ++k)
    if (knots[k] > knots[k - 1] + 1e-12) ++spans;
  return spans;
}

using FourSidedBody = BrepTest;

TEST_F(FourSidedBody, BoxFacesBecomeBicubicGridsThatShareTheirEdges) {
  const Faces faces = BoxBody({100, 60, 40});
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 10;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  const long body = IndexOf(m_body);
  EXPECT_EQ(record.mapFaces[body].size(), 6u);
  std::multiset<long> counts;
  for (const auto& [edge, count] : record.mapNumSeg[body]) counts.insert(count);
  EXPECT_EQ(counts, (std::multiset<long>{4, 4, 4, 4, 6, 6, 6, 6, 10, 10, 10, 10}));
  EXPECT_TRUE(record.mapErrorFaces[body].empty());

  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  std::map<long, long>& numSeg = record.mapNumSeg[body];
  for (_YX_FACE* face : faces) {
    const Net net = NetOf(face);
    EXPECT_EQ(net.orderU, 4);
    EXPECT_EQ(net.orderV, 4);
    const std::vector<long> totals = SideTotals(face, numSeg);
    ASSERT_EQ(totals.size(), 4u);
    // One span per segment, so n + 3 control points, along both directions.
    EXPECT_EQ(std::multiset<long>({net.countU - 3L, net.countV - 3L}), std::multiset<long>({totals[0], totals[1]}));
    EXPECT_EQ(Spans(net.knotsU), net.countU - 3);
    // Still planar: every control point lies in the plane of the face's corners.
    const Vec3 origin = net.at(0, 0);
    const Vec3 normal = Normalized(Cross(net.at(net.countU - 1, 0) - origin, net.at(0, net.countV - 1) - origin));
    for (const Vec3& point : net.points) EXPECT_LT(std::abs(Dot(point - origin, normal)), 1e-6);
  }
  // Each edge's curve has n + 3 control points, and both faces on it run through them along one of their sides.
  for (_YX_EDGE* edge : List(yx_GetAllEdgeInBody, m_body)) {
    const std::vector<Vec3> points = EdgeControlPoints(edge);
    EXPECT_EQ(static_cast<long>(points.size()), numSeg[IndexOf(edge)] + 3);
    const std::vector<_YX_FACE*> onEdge = List(yx_GetEdgeAllFace, edge);
    ASSERT_EQ(onEdge.size(), 2u);
    for (_YX_FACE* face : onEdge) {
      const Net net = NetOf(face);
      bool found = false;
      for (int side = 1; side <= 4; ++side) found = found || RunsThrough(net.Side(side), points, 1e-6);
      EXPECT_TRUE(found) << IndexOf(face) << " " << IndexOf(edge);
    }
  }
}

// The faces are polled one by one: a cancel request leaves every face on its old surface, and once the meter is
// reset the same record still prepares them all.
TEST_F(FourSidedBody, ACancelRequestLeavesTheFacesOnTheirSurfaces) {
  const Faces faces = BoxBody({100, 60, 40});
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 10;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  std::vector<long> countsBefore;
  for (_YX_FACE* face : faces) countsBefore.push_back(NetOf(face).countU);

  yx_RequestCancel();
  EXPECT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), -1);
  EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
  for (std::size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(NetOf(faces[i]).countU, countsBefore[i]);

  yx_ResetProcessMeter();
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  for (_YX_FACE* face : faces) EXPECT_EQ(NetOf(face).orderU, 4);
}

// The fits and the divisions move the meter as they go through the faces, never back, and leave it full; the meshes of
// the faces that the fits make report on their own, in between. The check reports nothing, so that a layout can be
// measured with it in a step that reports its own progress.
TEST_F(FourSidedBody, EachStepFillsTheMeterAsItGoesThroughTheFaces) {
  BoxBody({100, 60, 40});
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 10;
  {
    const Host host;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
    EXPECT_TRUE(host.passPercentages().empty());
  }
  const std::pair<const char*, std::function<long()>> steps[] = {
      {"modify", [&] { return IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record); }},
      {"t_joints", [&] { return IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record); }},
  };
  for (const auto& [name, step] : steps) {
    const Host host;
    ASSERT_EQ(step(), 0) << name;
    const std::vector<int>& percentages = host.passPercentages();
    ASSERT_FALSE(percentages.empty()) << name;
    EXPECT_TRUE(std::ranges::is_sorted(percentages)) << name << ": " << ::testing::PrintToString(percentages);
    // A box has six faces.
    EXPECT_GE(std::set<int>(percentages.begin(), percentages.end()).size(), 5u) << name;
    EXPECT_EQ(percentages.back(), 100) << name;
  }
}

TEST_F(FourSidedBody, FacesThatAreNotFourSidedGetThePatchWidth) {
  // A triangle beside a square: only the square is recorded.
  const Sides square = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const _nf_surf plane = PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 20);
  _YX_FACE* quad = NewFace(plane, {square});
  _YX_VERTEX* apex = NewVertex({5, 20, 0});
  _YX_EDGE* diagonal = square[2].edge;
  _YX_EDGE* left = NewLine(Get(yx_GetEdgeEndVertex, diagonal), apex);
  _YX_EDGE* right = NewLine(apex, Get(yx_GetEdgeStartVertex, diagonal));
  _YX_FACE* triangle = NewFace(plane, {{{diagonal, YX_DIR_AGAINST}, {left}, {right}}});
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 5;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  EXPECT_EQ(record.mapFaces[IndexOf(m_body)], std::set<long>{IndexOf(quad)});
  EXPECT_EQ(record.mapNumSeg[IndexOf(m_body)].size(), 4u);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  // The plane of the triangle, 40 wide, is laid out in spans of 5.
  const Net net = NetOf(triangle);
  EXPECT_EQ(net.countU, 11);
  EXPECT_EQ(net.countV, 11);
  const Net quadNet = NetOf(quad);
  EXPECT_EQ(quadNet.countU, 5);
  EXPECT_EQ(quadNet.countV, 5);
}

// A triangle of a scanned body on a plane that was fitted to the scan, whose corners stand off it by up to 0.003, as
// edges fitted to the faces beside it do: laid out in patches, its surface is bent onto the edges, so that the border
// of its trimmed patch meets those of its neighbours, while its spans stay those of the width and its inside stays
// between the plane and the corners. Corners that stand 0.03 off, three times the model's gap, are left off the plane:
// bent so far, it would move off the face that it lies on.
TEST_F(FourSidedBody, AFaceOfOtherThanFourSidesIsBentOntoEdgesWithinTheModelsGap) {
  struct Case {
    double highest;
    double gapAfter;  ///< of the loops from the surface, at most
  };
  for (const Case& c : {Case{0.003, 1e-5}, Case{0.03, 0.031}}) {
    const Sides sides = NewPolygon({{0, 0, c.highest}, {10, 0, 0}, {5, 8, 0.5 * c.highest}});
    _YX_FACE* triangle = NewFace(PlaneThrough({5, 4, 0}, {1, 0, 0}, {0, 1, 0}, 10), {sides});
    ASSERT_EQ(yx_stfcpu(triangle), 0);
    ASSERT_GT(IgaGeomUtil::LoopGapMax(triangle), 0.5 * c.highest);
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
    record.dPatchWidth = 5;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
    // The plane, 20 wide, in spans of 5.
    const Net net = NetOf(triangle);
    EXPECT_EQ(net.countU, 7) << c.highest;
    EXPECT_EQ(net.countV, 7) << c.highest;
    ASSERT_EQ(yx_stfcpu(triangle), 0);
    EXPECT_LT(IgaGeomUtil::LoopGapMax(triangle), c.gapAfter) << c.highest;
    const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, triangle);
    for (const Vec3& inside : {Vec3{5, 3, 0}, Vec3{3, 2, 0}, Vec3{7, 2, 0}}) {
      const nurbs::SurfaceFoot foot = nurbs::Project(*surface, inside);
      EXPECT_NEAR(foot.point.x, inside.x, 1e-3) << c.highest;
      EXPECT_NEAR(foot.point.y, inside.y, 1e-3) << c.highest;
      EXPECT_GT(foot.point.z, -1e-4) << c.highest;
      EXPECT_LT(foot.point.z, c.highest + 1e-4) << c.highest;
    }
    if (c.highest > 0.01) {
      for (const Vec3& point : net.points) EXPECT_LT(std::abs(point.z), 1e-9);
    }
    ASSERT_EQ(yx_delfac(0, triangle), 0);
  }
}

/// Asks to cancel once a pass has reported `percent` or more, as a user who presses cancel while the bar stands there.
class CancelAtPassPercent : public ProcessObserver {
 public:
  explicit CancelAtPassPercent(int percent) : m_percent(percent) {
    yx_ResetProcessMeter();
    yx_SetProcessObserver(this);
  }
  ~CancelAtPassPercent() override {
    yx_SetProcessObserver(nullptr);
    yx_ResetProcessMeter();
  }
  CancelAtPassPercent(const CancelAtPassPercent&) = delete;
  CancelAtPassPercent& operator=(const CancelAtPassPercent&) = delete;

 private:
  void OnProgress(int, int subPercent) override {
    if (yx_IsProcessMeterSubActive() && subPercent >= m_percent) yx_RequestCancel();
  }

  int m_percent;
};

// The faces of other than four sides, which come last, are polled one by one, and so is each round of the bending of
// their surfaces onto their edges: a cancel at any poll stops the step with the cancel's result, within the bending
// too, and leaves each face on a surface that its loops lie on. A cancel that the host asks for as the bar reaches
// those faces stops the step as well, where it went on to its end and said that it was done.
TEST_F(FourSidedBody, ACancelStopsTheLayoutAndTheBendingOfFacesOfOtherThanFourSides) {
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  // Two triangles whose corners stand off their planes, as those of a scanned body do, so that both are bent.
  std::vector<_YX_FACE*> triangles;
  const auto prepared = [&] {
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    triangles.clear();
    for (const double x : {0.0, 30.0}) {
      const Sides sides = NewPolygon({{x, 0, 0.003}, {x + 10, 0, 0}, {x + 5, 8, 0.0015}});
      triangles.push_back(NewFace(PlaneThrough({x + 5, 4, 0}, {1, 0, 0}, {0, 1, 0}, 10), {sides}));
    }
    record = {};
    record.dPatchWidth = 5;
    EXPECT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
    EXPECT_TRUE(record.mapFaces[IndexOf(m_body)].empty());
  };
  prepared();
  long polls = 0;
  {
    const Host host;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
    polls = host.polls();
  }
  for (_YX_FACE* triangle : triangles) {
    ASSERT_EQ(yx_stfcpu(triangle), 0);
    EXPECT_LT(IgaGeomUtil::LoopGapMax(triangle), 1e-5);
  }
  // Once after the four-sided faces, once before each triangle and once at the end, and in the rounds of each bending.
  EXPECT_GT(polls, 6) << polls;
  for (long poll = 0; poll < polls; ++poll) {
    SCOPED_TRACE(poll);
    prepared();
    {
      const Host host(poll);
      EXPECT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), -1);
      // A bending that the cancel stops asks no more, and the step looks once more before it stops.
      EXPECT_LE(host.polls(), poll + 2);
    }
    for (_YX_FACE* triangle : triangles) {
      ASSERT_EQ(yx_stfcpu(triangle), 0);
      EXPECT_LT(IgaGeomUtil::LoopGapMax(triangle), 0.004);
    }
  }
  prepared();
  {
    const CancelAtPassPercent host(99);
    EXPECT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), -1);
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
  }
}

// A wedge of a wall, 32 long, 10 wide at one end and under 1 at the other, whose long sides get about 70 segments. The
// level lines of its mesh run apart from the parameters of its sides towards the narrow end, and the rows of the fit
// to the mesh cross one another there within the plane; the plain fill of its sides lies on the plane as well, and
// does not fold.
TEST_F(FourSidedBody, AWedgeOfAPlaneDoesNotFoldOverWithinIt) {
  const std::vector<Vec3> corners = {{0, 0, 0}, {31.555, 0.02, 0}, {32.1, 0.62, 0}, {32.105, 10.27, 0}};
  _YX_FACE* wedge = NewFace(PlaneThrough({16, 5, 0}, {1, 0, 0}, {0, 1, 0}, 20), {NewPolygon(corners)});
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 0.45;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  ASSERT_EQ(record.mapFaces[IndexOf(m_body)], std::set<long>{IndexOf(wedge)});
  const Net net = NetOf(wedge);
  EXPECT_GT(net.countU, 60);
  EXPECT_GT(net.countV, 60);
  for (const Vec3& point : net.points) EXPECT_LT(std::abs(point.z), 1e-9);
  const _nf_surf& surface = *Get(yx_GetFaceSurfGeometryPtr, wedge);
  // Fine enough to see within a span of the fit, where it folds.
  EXPECT_FALSE(Folds(surface, 400));
  for (const Vec3& corner : corners) {
    const nurbs::SurfaceFoot foot = nurbs::Project(surface, corner);
    EXPECT_LT(Distance(foot.point, corner), 1e-9);
  }
  ASSERT_EQ(yx_stfcpu(wedge), 0);
  EXPECT_LT(IgaGeomUtil::LoopGapMax(wedge), 1e-7);
}

TEST_F(FourSidedBody, WritesEachFaceBeforeAndAfterOnlyWhenAskedTo) {
  BoxBody({20, 20, 20});
  // A folder of this test's own: runs of other builds may be writing beside it.
  const ScratchFolder scratch;
  const std::filesystem::path directory = scratch.path();
  for (const long level : {1L, 2L}) {
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
    record.dPatchWidth = 10;
    record.lDebugLevel = level;
    record.strDebugDir = directory.string();
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
    const long first = *record.mapFaces[IndexOf(m_body)].begin();
    const std::filesystem::path folder = directory / ("face_" + std::to_string(first));
    EXPECT_EQ(std::filesystem::exists(folder / "input.wnf"), level == 2);
    EXPECT_EQ(std::filesystem::exists(folder / "result.wnf"), level == 2);
  }
}

using TJointDriver = TJointSheet;

TEST_F(TJointDriver, OppositeTotalsAgreeAndTheJointBecomesAKnotLine) {
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 5;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  std::map<long, long>& counts = record.mapNumSeg[IndexOf(m_body)];
  for (_YX_FACE* face : faces) {
    const std::vector<long> totals = SideTotals(face, counts);
    EXPECT_EQ(totals[0], totals[2]);
    EXPECT_EQ(totals[1], totals[3]);
  }
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  // The tall face's long left edge carries a triple knot at its middle, where the joint opposite lies.
  const std::vector<double> knots = KnotsOf(Get(yx_GetEdgeGeometryPtr, ga));
  EXPECT_EQ(std::ranges::count_if(knots, [](double t) { return std::abs(t - 0.5) < 1e-9; }), 3);
  // Its surface has the same knot line across, and stays in the sheet.
  const Net net = NetOf(tall);
  const std::vector<double>& across = net.countU > net.countV ? net.knotsU : net.knotsV;
  EXPECT_EQ(std::ranges::count_if(across, [](double t) { return std::abs(t - 0.5) < 1e-9; }), 3);
  for (const Vec3& point : net.points) EXPECT_LT(std::abs(point.z), 1e-9);
}

}  // namespace

namespace {

// A triangle on a quarter of a cylinder of radius 10 and height 10: an arc round its foot, a line up its wall and a
// helix back down. At a patch width of 2 it is laid out in 8 by 5 spans, which follow the wall; at 40 in one span each
// way, which passes through the corners of the quarter only and cuts across the wall as the chord does, 2.9 from the
// arc: the triangle keeps its cylinder then.
TEST_F(FourSidedBody, AFaceOfOtherThanFourSidesKeepsItsSurfaceWherePatchesMissItsLoop) {
  constexpr double kRadius = 10;
  const _nf_surf quarter = nurbs::ToSurface(
      {nurbs::kCylinder, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kRadius, {0, std::numbers::pi / 2}, {0, 10}});
  const auto along = [&](const Vec3& from, const Vec3& to) {
    return nurbs::SpaceCurve(nurbs::Line(from, to), quarter, 1e-7);
  };
  struct Case {
    double width;
    int countU;  ///< of the control points along the arc
  };
  for (const Case& c : {Case{2, 11}, Case{40, quarter.count(nurbs::kU)}}) {
    _YX_VERTEX* corners[] = {NewVertex(quarter.PointAt({0, 0})), NewVertex(quarter.PointAt({1, 0})),
                             NewVertex(quarter.PointAt({1, 1}))};
    _YX_FACE* triangle = NewFace(quarter, {{{NewEdge(along({0, 0, 0}, {1, 0, 0}), corners[0], corners[1])},
                                            {NewLine(corners[1], corners[2])},
                                            {NewEdge(along({1, 1, 0}, {0, 0, 0}), corners[2], corners[0])}}});
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
    record.dPatchWidth = c.width;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0) << c.width;
    ASSERT_TRUE(record.mapFaces[IndexOf(m_body)].empty()) << c.width;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0) << c.width;
    EXPECT_EQ(NetOf(triangle).countU, c.countU) << c.width;
    ASSERT_EQ(yx_stfcpu(triangle), 0) << c.width;
    EXPECT_LT(IgaGeomUtil::LoopGapMax(triangle), 0.01) << c.width;
    ASSERT_EQ(yx_delfac(0, triangle), 0);
  }
}

TEST_F(FourSidedBody, ACylinderWallStaysOnTheCylinder) {
  constexpr double kRadius = 10, kHeight = 20;
  const Faces faces = CylinderBody(kRadius, kHeight);
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 2;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  // The wall, between its circles and along its seam, is four-sided; the caps, of one circle each, are not.
  EXPECT_EQ(record.mapFaces[IndexOf(m_body)], std::set<long>{IndexOf(faces[0])});
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  const Net net = NetOf(faces[0]);
  EXPECT_EQ(std::multiset<int>({net.countU, net.countV}), std::multiset<int>({34, 13}));
  _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, faces[0]);
  double worst = 0;
  for (int i = 0; i <= 40; ++i) {
    for (int j = 0; j <= 40; ++j) {
      Vec3 point{};
      ASSERT_EQ(yx_sfvect(kKernelTolerances.data(), 0, i / 40.0, j / 40.0, surface, point), 0);
      worst = std::max(worst, std::abs(std::hypot(point.x, point.y) - kRadius));
      EXPECT_GT(point.z, -1e-6);
      EXPECT_LT(point.z, kHeight + 1e-6);
    }
  }
  EXPECT_LT(worst, 2.5e-3);
}

}  // namespace

namespace {

TEST_F(TJointDriver, TheTallFaceIsDividedAtTheJointAndTheAreaStays) {
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 5;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  const double before = Area(Tessellated(List(yx_GetAllFaceInBody, m_body), 0.01, 10));
  ASSERT_NEAR(before, 400, 1e-3);

  ASSERT_EQ(IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record), 0);
  const Faces after = List(yx_GetAllFaceInBody, m_body);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_NEAR(Area(Tessellated(after, 0.01, 10)), before, 1e-3);
  for (_YX_FACE* face : after) {
    const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, face);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(IsClosedChain(loops[0]));
    EXPECT_EQ(SideTotals(face, record.mapNumSeg[IndexOf(m_body)]).size(), 4u);
  }
  // The left side of the tall face is split at its middle, and a straight edge runs across from there to the joint.
  bool across = false;
  for (_YX_EDGE* edge : List(yx_GetAllEdgeInBody, m_body)) {
    const Vec3 start = PointOf(Get(yx_GetEdgeStartVertex, edge)), end = PointOf(Get(yx_GetEdgeEndVertex, edge));
    double length = 0;
    ASSERT_EQ(yx_clcvln(Get(yx_GetEdgeCurve, edge), &length), 0);
    const bool leftToJoint = (Distance(start, {0, 10, 0}) < 1e-6 && Distance(end, {10, 10, 0}) < 1e-6) ||
                             (Distance(end, {0, 10, 0}) < 1e-6 && Distance(start, {10, 10, 0}) < 1e-6);
    if (leftToJoint) {
      across = true;
      EXPECT_NEAR(length, 10, 1e-6);
      EXPECT_EQ(List(yx_GetEdgeAllFace, edge).size(), 2u);
    }
  }
  EXPECT_TRUE(across);
  // Dividing again finds no face with a raised knot inside a piece, and changes nothing.
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record), 0);
  EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), 4u);
}

// The division polls before each face, as the fit before it does: a cancel at the first poll divides nothing, and
// once the meter is reset the same record divides the tall face.
TEST_F(TJointDriver, ACancelRequestStopsTheDivisionBeforeTheNextFace) {
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 5;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  const std::size_t recorded = record.mapFaces[IndexOf(m_body)].size();
  ASSERT_GT(recorded, 1u);
  const std::size_t facesBefore = List(yx_GetAllFaceInBody, m_body).size();
  {
    const Host host(0);
    EXPECT_EQ(IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record), -1);
    EXPECT_EQ(host.polls(), 1);
  }
  EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), facesBefore);
  {
    const Host host;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record), 0);
    // Once before each face, and within the cuts of the tall face.
    EXPECT_GT(host.polls(), static_cast<long>(recorded));
  }
  EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), 4u);
}

/// A flat square, 10 across, on a bicubic surface with double knots at `linesU` and `linesV` even steps inside each
/// direction, in a new model, recorded as the only four-sided face of its body.
_YX_FACE* NewFaceWithDoubleKnots(_YX_BODY*& body, int linesU, int linesV,
                                 IgaReplace4SidedFaceSurface::EDGE_NUM_SEG& record) {
  yx_clrall();
  yx_addbdy(1, -1, -1, &body);
  const auto knots = [](int lines) {
    std::vector<double> values = {0, 0, 0, 0};
    for (int k = 1; k <= lines; ++k) values.insert(values.end(), 2, static_cast<double>(k) / (lines + 1));
    values.insert(values.end(), 4, 1.0);
    return values;
  };
  const std::vector<double> knotsU = knots(linesU), knotsV = knots(linesV);
  // The control points at the averages of their knots lay the net out flat and even.
  const auto greville = [](const std::vector<double>& values, std::size_t i) {
    return (values[i + 1] + values[i + 2] + values[i + 3]) / 3;
  };
  std::vector<nurbs::Weighted> net;
  for (std::size_t i = 0; i + 4 < knotsU.size(); ++i) {
    for (std::size_t j = 0; j + 4 < knotsV.size(); ++j)
      net.push_back(nurbs::Weighted::From({10 * greville(knotsU, i), 10 * greville(knotsV, j), 0}));
  }
  const _nf_surf surface(nurbs::Basis(4, knotsU), nurbs::Basis(4, knotsV), net);
  std::vector<_YX_VERTEX*> corners;
  for (const Vec3& corner : std::vector<Vec3>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})
    corners.push_back(NewVertex(corner));
  const auto side = [&](nurbs::Direction direction, double value, int from, int to, bool reversed) {
    _nw_curv curve = nurbs::IsoCurve(surface, direction, value);
    return Side{NewEdge(reversed ? nurbs::Reversed(curve) : curve, corners[from], corners[to])};
  };
  _YX_FACE* face = NewFace(surface, {{side(nurbs::kV, 0, 0, 1, false), side(nurbs::kU, 1, 1, 2, false),
                                      side(nurbs::kV, 1, 2, 3, true), side(nurbs::kU, 0, 3, 0, true)}});
  record.mapFaces[IndexOf(body)] = {IndexOf(face)};
  return face;
}

// A face whose lines would cut it into more pieces than the bound, as balancing that ran the counts into the hundreds
// leaves, is refused at once and left whole, where its cuts took hours; one of a few lines is cut into its cells.
TEST_F(FourSidedBody, AFaceOfTooManyRaisedKnotsIsRefusedWhole) {
  const struct {
    int linesU, linesV;
    long result;
    std::size_t faces;
  } cases[] = {
      {100, 99, IgaReplace4SidedFaceSurface::kTooManyTJointPieces, 1},
      {3, 2, 0, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linesU);
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
    NewFaceWithDoubleKnots(m_body, c.linesU, c.linesV, record);
    EXPECT_EQ(IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record), c.result);
    const std::vector<_YX_FACE*> faces = List(yx_GetAllFaceInBody, m_body);
    EXPECT_EQ(faces.size(), c.faces);
    EXPECT_NEAR(Area(Tessellated(faces, 0.01, 10)), 100, 1e-6);
  }
}

// A cancel that comes while one face is cut stops the division there, the last face too, with the pieces cut so far
// whole and covering the face once.
TEST_F(FourSidedBody, ACancelWhileAFaceIsCutStopsTheDivision) {
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  NewFaceWithDoubleKnots(m_body, 3, 2, record);
  long polls = 0;
  {
    const Host host;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record), 0);
    polls = host.polls();
  }
  // The first poll comes before the face, the last after it, the others while it is cut.
  ASSERT_GT(polls, 3);
  for (const long poll : {1L, polls / 2, polls - 1}) {
    SCOPED_TRACE(poll);
    NewFaceWithDoubleKnots(m_body, 3, 2, record);
    {
      const Host host(poll);
      EXPECT_EQ(IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record), -1);
      // The division looks once more whether it was cancelled, unless that was the last poll, and stops.
      EXPECT_LE(host.polls(), poll + 2);
    }
    const std::vector<_YX_FACE*> faces = List(yx_GetAllFaceInBody, m_body);
    EXPECT_LE(faces.size(), 12u);
    for (_YX_FACE* face : faces) {
      for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) EXPECT_TRUE(IsClosedChain(loop));
    }
    EXPECT_NEAR(Area(Tessellated(faces, 0.01, 10)), 100, 1e-6);
  }
}

}  // namespace

namespace {

/// A face of revolution about z and what it should be: how far a point lies from it, and its point at two shares of
/// its own angles.
struct RoundFace {
  const char* name;
  std::function<Faces()> build;
  double width;
  std::function<double(const Vec3&)> distance;
  std::function<Vec3(double, double)> pointAt;
  double bound;
  /// Whether the surface's parameters are exchanged first, so that it closes along v and the loop runs the other way
  /// round in their plane.
  bool transposed = false;
};

/// The largest distance, both ways, between the new surface of a face and the face it replaces: from a grid of the
/// surface to the true face, and from a grid of the true face to the surface. One way alone passes a surface that
/// covers only part of a closed face.
std::pair<double, double> TwoWayDistances(_YX_FACE* face, const RoundFace& round) {
  constexpr int kSamples = 40;
  _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
  double there = 0, back = 0;
  for (int i = 0; i <= kSamples; ++i) {
    for (int j = 0; j <= kSamples; ++j) {
      const double s = static_cast<double>(i) / kSamples, t = static_cast<double>(j) / kSamples;
      Vec3 point{}, foot{};
      EXPECT_EQ(yx_sfvect(kKernelTolerances.data(), 0, s, t, surface, point), 0);
      there = std::max(there, round.distance(point));
      double u = 0.5, v = 0.5, distance = 0;
      EXPECT_LE(nfSfPrp0(surface, round.pointAt(s, t), foot, &u, &v, &distance), 0);
      back = std::max(back, distance);
    }
  }
  return {there, back};
}

TEST_F(FourSidedBody, ClosedFacesOfRevolutionAreCoveredBothWays) {
  constexpr double kTwoPi = 2 * std::numbers::pi, kRing = 30, kTube = 10, kWall = 10, kHeight = 20;
  const auto offTorus = [=](const Vec3& p) { return std::abs(std::hypot(std::hypot(p.x, p.y) - kRing, p.z) - kTube); };
  const auto onTorus = [=](double tubeTurn, double tubeFrom = 0) {
    return [=](double s, double t) {
      const double ring = kTwoPi * s, tube = tubeFrom + tubeTurn * t, radius = kRing + kTube * std::cos(tube);
      return Vec3{radius * std::cos(ring), radius * std::sin(ring), kTube * std::sin(tube)};
    };
  };
  const RoundFace cases[] = {
      // Along its seam and between two circles; the fill of the four curves is the wall itself.
      {"cylinder wall", [=] { return Faces{CylinderBody(kWall, kHeight)[0]}; }, 2,
       [=](const Vec3& p) { return std::abs(std::hypot(p.x, p.y) - kWall); },
       [=](double s, double t) {
         return Vec3{kWall * std::cos(kTwoPi * s), kWall * std::sin(kTwoPi * s), kHeight * t};
       },
       2.5e-3},
      // Both pairs of opposite sides are one seam: a fill of the curves is a tube moved round the ring, not turned.
      // What is left is the cubic edge curves' own error at the ends of the closed seams.
      {"torus", [=] { return TorusBody(kRing, kTube); }, 5, offTorus, onTorus(kTwoPi), 0.05},
      // A band a quarter of the way round the tube, one span across: the quarter arc of its seam, cubic in one span,
      // is off by some 5 % of the tube, and the inside must bend as much, not run straight across.
      {"fillet band", [=] { return TorusBody(kRing, kTube, kTwoPi / 4); }, 20, offTorus, onTorus(kTwoPi / 4), 0.75},
      {"fillet band closed along v", [=] { return TorusBody(kRing, kTube, kTwoPi / 4); }, 20, offTorus,
       onTorus(kTwoPi / 4), 0.75, true},
      // The same band from an eighth below the outer equator to an eighth above, where the whole torus has its seam.
      {"fillet band across the seam", [=] { return TorusBandAcrossSeam(kRing, kTube, kTwoPi / 8); }, 20, offTorus,
       onTorus(kTwoPi / 4, -kTwoPi / 8), 0.75},
  };
  for (const RoundFace& round : cases) {
    yx_clrall();
    ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
    const Faces faces = round.build();
    if (round.transposed) {
      _YX_TSUR* tsur = nullptr;
      ASSERT_EQ(yx_GetFaceTSur(faces[0], &tsur), 0);
      ASSERT_EQ(yx_TransposeSurface(tsur), 0);
    }
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
    record.dPatchWidth = round.width;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0) << round.name;
    ASSERT_EQ(record.mapFaces[IndexOf(m_body)].count(IndexOf(faces[0])), 1u) << round.name;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0) << round.name;
    const auto [there, back] = TwoWayDistances(faces[0], round);
    EXPECT_LT(there, round.bound) << round.name;
    EXPECT_LT(back, round.bound) << round.name;
  }
}

}  // namespace

namespace {

/// The control points of a face's net along the run of its boundary between the points nearest to `from` and `to`,
/// from `from`; empty when no side of the net passes within `reach` of both.
std::vector<Vec3> BoundaryRun(const Net& net, const Vec3& from, const Vec3& to, double reach) {
  for (int side = 1; side <= 4; ++side) {
    const std::vector<Vec3> row = net.Side(side);
    const auto nearest = [&](const Vec3& point) {
      return static_cast<std::size_t>(
          std::ranges::min_element(row, {}, [&](const Vec3& p) { return Distance(p, point); }) - row.begin());
    };
    const std::size_t first = nearest(from), last = nearest(to);
    if (first == last || Distance(row[first], from) > reach || Distance(row[last], to) > reach) continue;
    std::vector<Vec3> run;
    for (std::size_t k = first;; k = first < last ? k + 1 : k - 1) {
      run.push_back(row[k]);
      if (k == last) break;
    }
    return run;
  }
  return {};
}

/// The largest distance between the runs of boundary control points that the two faces of each inner edge have along
/// it; infinite where the runs differ in length or a face has none.
double LargestSharedRunGap(_YX_BODY* body) {
  double largest = 0;
  for (_YX_EDGE* edge : List(yx_GetAllEdgeInBody, body)) {
    const std::vector<_YX_FACE*> faces = List(yx_GetEdgeAllFace, edge);
    if (faces.size() != 2) continue;
    const Vec3 from = PointOf(Get(yx_GetEdgeStartVertex, edge)), to = PointOf(Get(yx_GetEdgeEndVertex, edge));
    const double reach = 1e-2 * Distance(from, to);
    const std::vector<Vec3> first = BoundaryRun(NetOf(faces[0]), from, to, reach);
    const std::vector<Vec3> second = BoundaryRun(NetOf(faces[1]), from, to, reach);
    if (first.empty() || first.size() != second.size()) return HUGE_VAL;
    for (std::size_t k = 0; k < first.size(); ++k) largest = std::max(largest, Distance(first[k], second[k]));
  }
  return largest;
}

TEST_F(FourSidedBody, FacesCutFromABorderOffTheirSurfaceShareTheirBoundaryControlPoints) {
  // Two squares of one plane; the edge between them bows 1e-3 out of it, as an edge of a body read from a file may
  // stray from a surface that only approximates its own.
  constexpr double kBow = 1e-3;
  const _nf_surf plane = PlaneThrough({10, 5, 0}, {1, 0, 0}, {0, 1, 0}, 20);
  _YX_VERTEX* low = NewVertex({10, 0, 0});
  _YX_VERTEX* high = NewVertex({10, 10, 0});
  const std::vector<Vec3> bowed = {{10, 0, 0}, {10, 5, kBow}, {10, 10, 0}};
  const std::vector<double> parameters = {0, 0.5, 1};
  _YX_EDGE* middle = NewEdge(nurbs::Interpolate(bowed, parameters), low, high);
  _YX_VERTEX *a = NewVertex({0, 0, 0}), *b = NewVertex({20, 0, 0}), *c = NewVertex({20, 10, 0}),
             *d = NewVertex({0, 10, 0});
  NewFace(plane, {{{NewLine(a, low)}, {middle}, {NewLine(high, d)}, {NewLine(d, a)}}});
  _YX_FACE* right =
      NewFace(plane, {{{NewLine(low, b)}, {NewLine(b, c)}, {NewLine(c, high)}, {middle, YX_DIR_AGAINST}}});
  // The right square is cut across from the bowed edge's middle, whose foot on the plane lies off it.
  const std::vector<_fw_vec> through = {{10, 5, kBow}, {15, 5, 0}, {20, 5, 0}};
  ASSERT_EQ(
      IgaCreateEdgeAndDivideShell::Divide(kKernelTolerances.data(), 0, {}, {right, right, right}, through, 0, nullptr),
      0);
  ASSERT_EQ(List(yx_GetAllFaceInBody, m_body).size(), 3u);

  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 2;
  record.bIncrease = true;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  ASSERT_EQ(record.mapFaces[IndexOf(m_body)].size(), 3u);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  EXPECT_LT(LargestSharedRunGap(m_body), 1e-9);
}

}  // namespace

namespace {

/// A face of one quarter of a sheet 20 x 20 laid on a sphere, beside two of an eighth each: the tall face's right
/// side has two edges, and the edge below the joint runs slowly at its start, so that its first segment, a tenth of
/// its parameters, is some 0.03 mm long.
TEST_F(FourSidedBody, ASideWithAShortSegmentIsSharedAcrossAJoint) {
  constexpr double kRadius = 50, kStep = 0.02;  // the sheet's millimetres as angles on the sphere
  const auto onSphere = [&](double x, double y) {
    const double around = kStep * x, down = std::numbers::pi / 2 + 0.2 - kStep * y;
    return kRadius * Vec3{std::sin(down) * std::cos(around), std::sin(down) * std::sin(around), std::cos(down)};
  };
  // An edge along a straight line of the sheet, at the pace `share` of its parameter.
  const auto edge = [&](
                        _YX_VERTEX* from, _YX_VERTEX* to, const Vec2& a, const Vec2& b,
                        double (*share)(double) = [](double t) { return t; }) {
    std::vector<Vec3> points;
    std::vector<double> parameters;
    for (int k = 0; k <= 16; ++k) {
      const double t = k / 16.0, at = share(t);
      parameters.push_back(t);
      points.push_back(onSphere(a.x + at * (b.x - a.x), a.y + at * (b.y - a.y)));
    }
    return NewEdge(nurbs::Interpolate(points, parameters), from, to);
  };
  const Vec2 a{0, 0}, b{10, 0}, c{20, 0}, d{20, 10}, e{20, 20}, f{10, 20}, g{0, 20}, m{10, 10};
  const auto vertex = [&](const Vec2& at) { return NewVertex(onSphere(at.x, at.y)); };
  _YX_VERTEX *va = vertex(a), *vb = vertex(b), *vc = vertex(c), *vd = vertex(d), *ve = vertex(e), *vf = vertex(f),
             *vg = vertex(g), *vm = vertex(m);
  _YX_EDGE* bm = edge(vb, vm, b, m, [](double t) { return 0.02 * t + 0.98 * t * t * t; });
  _YX_EDGE *mf = edge(vm, vf, m, f), *md = edge(vm, vd, m, d);
  const _nf_surf sphere = AboutZ(nurbs::kSphere, {}, kRadius, {0.5, std::numbers::pi - 0.5});
  constexpr long kAgainst = YX_DIR_AGAINST;
  NewFace(sphere, {{{edge(va, vb, a, b)}, {bm}, {mf}, {edge(vf, vg, f, g)}, {edge(vg, va, g, a)}}});
  NewFace(sphere, {{{edge(vb, vc, b, c)}, {edge(vc, vd, c, d)}, {md, kAgainst}, {bm, kAgainst}}});
  NewFace(sphere, {{{md}, {edge(vd, ve, d, e)}, {edge(ve, vf, e, f)}, {mf, kAgainst}}});

  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 1;
  record.bIncrease = true;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  ASSERT_EQ(record.mapFaces[IndexOf(m_body)].size(), 3u);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  EXPECT_LT(LargestSharedRunGap(m_body), 1e-9);
}

}  // namespace

namespace {

TEST_F(FourSidedBody, ALongEdgeOfANarrowFaceSharesItsControlPointsWithTheFaceAcrossIt) {
  // A strip 60 x 6 whose top side is three edges, the middle one 50 long and bowed up by 1; a face above has that one
  // as its bottom. Within 0.15 of its length of the middle edge lies the strip's bottom side too.
  const _nf_surf plane = PlaneThrough({30, 10, 0}, {1, 0, 0}, {0, 1, 0}, 40);
  _YX_VERTEX *a = NewVertex({0, 0, 0}), *b = NewVertex({60, 0, 0}), *c = NewVertex({60, 6, 0}),
             *d = NewVertex({55, 6, 0}), *e = NewVertex({5, 6, 0}), *f = NewVertex({0, 6, 0});
  const std::vector<Vec3> bowed = {{55, 6, 0}, {30, 7, 0}, {5, 6, 0}};
  const std::vector<double> parameters = {0, 0.5, 1};
  _YX_EDGE* middle = NewEdge(nurbs::Interpolate(bowed, parameters), d, e);
  NewFace(plane, {{{NewLine(a, b)}, {NewLine(b, c)}, {NewLine(c, d)}, {middle}, {NewLine(e, f)}, {NewLine(f, a)}}});
  _YX_VERTEX *g = NewVertex({55, 16, 0}), *h = NewVertex({5, 16, 0});
  NewFace(plane, {{{middle, YX_DIR_AGAINST}, {NewLine(d, g)}, {NewLine(g, h)}, {NewLine(h, e)}}});

  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 2;
  record.bIncrease = true;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  ASSERT_EQ(record.mapFaces[IndexOf(m_body)].size(), 2u);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  EXPECT_LT(LargestSharedRunGap(m_body), 1e-9);
}

/// Everything of a surface that a writer takes: its orders, counts, knots and control points, to the bit.
std::vector<double> SurfaceNumbers(const _YX_FACE* face) {
  const Net net = NetOf(face);
  std::vector<double> numbers = {static_cast<double>(net.orderU), static_cast<double>(net.orderV),
                                 static_cast<double>(net.countU), static_cast<double>(net.countV)};
  numbers.insert(numbers.end(), net.knotsU.begin(), net.knotsU.end());
  numbers.insert(numbers.end(), net.knotsV.begin(), net.knotsV.end());
  for (const Vec3& point : net.points) numbers.insert(numbers.end(), {point.x, point.y, point.z});
  return numbers;
}

// The four-sided faces are meshed and fitted on all cores: the walls of a hexagonal prism with a hole through it, the
// hole's wall in two halves, and its bottom, whose outline of six sides gets no new surface, get the same surfaces,
// counts, faces left and log on one thread and on four as one after another. A cancel at a poll among the fits ends
// the step with every copy of a face gone, each face on its old surface or its new one and the record holding no face
// twice.
TEST_F(FourSidedBody, TheFitsOnAllCoresGiveTheSurfacesOfOneThreadAndACancelAmongThemEndsCleanly) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  Faces faces;
  long body = 0;
  const auto prepared = [&] {
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    std::vector<Vec3> corners;
    for (int k = 0; k < 6; ++k) {
      const double angle = k * std::numbers::pi / 3;
      corners.push_back({30 * std::cos(angle), 30 * std::sin(angle), 0});
    }
    faces = PrismBody(corners, 12, {2, 1, 0}, 8);
    body = IndexOf(m_body);
    record = {};
    record.dPatchWidth = 3;
    EXPECT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
    EXPECT_EQ(record.mapFaces[body].size(), 8u);
    record.mapFaces[body].insert(IndexOf(faces[0]));
  };
  struct Outcome {
    std::vector<std::vector<double>> surfaces;
    std::map<long, long> numSeg;
    std::set<long> fitted, left;
    std::vector<std::string> log;
  };
  // At a debug level the faces are fitted one after another.
  const auto modified = [&](int threads, long debugLevel = 0) {
    omp_set_num_threads(threads);
    prepared();
    record.lDebugLevel = debugLevel;
    const CapturedLog log;
    EXPECT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
    Outcome outcome{{}, record.mapNumSeg[body], record.mapFaces[body], record.mapFacesLeft[body], log.lines()};
    for (_YX_FACE* face : faces) outcome.surfaces.push_back(SurfaceNumbers(face));
    EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), faces.size());
    return outcome;
  };
  const Outcome one = modified(1, 1);
  EXPECT_EQ(one.left, std::set<long>{IndexOf(faces[0])});
  EXPECT_EQ(one.fitted.size(), 8u);
  EXPECT_FALSE(one.log.empty());
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const Outcome parallel = modified(threads);
    EXPECT_EQ(parallel.surfaces, one.surfaces);
    EXPECT_EQ(parallel.numSeg, one.numSeg);
    EXPECT_EQ(parallel.fitted, one.fitted);
    EXPECT_EQ(parallel.left, one.left);
    EXPECT_EQ(parallel.log, one.log);
  }

  const auto run = [&] {
    prepared();
    IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record);
  };
  for (const long poll : PollsToCancelAt(run)) {
    SCOPED_TRACE(poll);
    prepared();
    std::vector<std::vector<double>> before;
    for (_YX_FACE* face : faces) before.push_back(SurfaceNumbers(face));
    {
      const Host host(poll);
      EXPECT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), -1);
    }
    EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), faces.size());
    for (const long index : record.mapFacesLeft[body]) EXPECT_FALSE(record.mapFaces[body].contains(index));
    double gap = 0;
    ASSERT_EQ(yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gap), 0);
    for (std::size_t k = 0; k < faces.size(); ++k) {
      const std::vector<double> now = SurfaceNumbers(faces[k]);
      if (!one.fitted.contains(IndexOf(faces[k])) || now == before[k]) continue;
      EXPECT_EQ(now, one.surfaces[k]) << k;
      ASSERT_EQ(yx_stfcpu(faces[k]), 0);
      EXPECT_LE(IgaGeomUtil::LoopGapMax(faces[k]), gap) << k;
    }
  }
}

// A face of the record whose surface cannot be replaced, such as a sliver of a scanned body that cannot be meshed, or
// here a cap of three sides, is left on its own surface and laid out with the faces that are not four-sided; the
// other faces get their new surfaces, and the body stays closed round the same volume.
TEST_F(FourSidedBody, AFaceThatGetsNoNewSurfaceIsLeftAndTheOthersAreReplaced) {
  const Faces faces = PrismBody({{0, 0, 0}, {30, 0, 0}, {0, 40, 0}}, 10);
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 5;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  const long body = IndexOf(m_body);
  ASSERT_EQ(record.mapFaces[body].size(), 3u);
  const long cap = IndexOf(faces[1]);
  record.mapFaces[body].insert(cap);

  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  EXPECT_EQ(record.mapFacesLeft[body], std::set<long>{cap});
  EXPECT_FALSE(record.mapFaces[body].contains(cap));
  EXPECT_EQ(record.mapFaces[body].size(), 3u);
  for (std::size_t k = 2; k < faces.size(); ++k) {
    const Net net = NetOf(faces[k]);
    EXPECT_EQ(net.orderU, 4);
    EXPECT_EQ(net.orderV, 4);
  }
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record), 0);
  const Shape mesh = Tessellated(List(yx_GetAllFaceInBody, m_body), 0.01, 10);
  EXPECT_SOLID(mesh);
  EXPECT_NEAR(Volume(mesh), 600 * 10.0, 2e-3 * 600 * 10.0);
}

}  // namespace

namespace {

/// A cylinder wall closed along a seam from the start of both its circles, whose neighbours below and above meet it
/// at other points, given as the angles at which each rim has a vertex, from the seam on.
struct SeamWallCase {
  std::vector<double> bottom, top;
  std::size_t pieces;
};

class SeamWall : public BrepTest, public ::testing::WithParamInterface<SeamWallCase> {};

constexpr double kNearSeam = 0.4, kTurn = 2 * std::numbers::pi;

INSTANTIATE_TEST_SUITE_P(
    Joints, SeamWall,
    ::testing::Values(
        // halved below, one circle above, whose only vertex is the seam's
        SeamWallCase{{0, std::numbers::pi}, {0}, 2}, SeamWallCase{{0, std::numbers::pi}, {0, std::numbers::pi / 2}, 3},
        SeamWallCase{{0, std::numbers::pi}, {0, kTurn - kNearSeam}, 3},
        // near the seam on either side and half way round below, a quarter way round above
        SeamWallCase{{0, kNearSeam, std::numbers::pi}, {0, std::numbers::pi / 2, kTurn - kNearSeam}, 5}));

TEST_P(SeamWall, IsCutAtItsJointsIntoPiecesOfItsOwnSurface) {
  constexpr double kRadius = 10, kHeight = 20;
  const auto rim = [&](double z, const std::vector<double>& angles) {
    std::vector<_YX_VERTEX*> vertices;
    for (const double angle : angles)
      vertices.push_back(NewVertex({kRadius * std::cos(angle), kRadius * std::sin(angle), z}));
    std::vector<_YX_EDGE*> edges;
    for (std::size_t k = 0; k < angles.size(); ++k) {
      // The last arc runs up to the angle 0, not a whole turn, so that it ends where the first starts to the bit.
      const bool last = k + 1 == angles.size();
      const nurbs::Interval range{last ? angles[k] - kTurn : angles[k], last ? 0.0 : angles[k + 1]};
      edges.push_back(NewEdge(nurbs::Arc({0, 0, z}, {1, 0, 0}, {0, 1, 0}, kRadius, range), vertices[k],
                              vertices[(k + 1) % angles.size()]));
    }
    return std::pair{vertices.front(), edges};
  };
  const auto [bottomStart, bottom] = rim(0, GetParam().bottom);
  const auto [topStart, top] = rim(kHeight, GetParam().top);
  _YX_EDGE* seam = NewLine(bottomStart, topStart);
  Sides loop;
  for (_YX_EDGE* edge : bottom) loop.push_back({edge});
  loop.push_back({seam});
  for (auto edge = top.rbegin(); edge != top.rend(); ++edge) loop.push_back({*edge, YX_DIR_AGAINST});
  loop.push_back({seam, YX_DIR_AGAINST});
  _YX_FACE* wall = NewFace(AboutZ(nurbs::kCylinder, {}, kRadius, {0, kHeight}), {loop});

  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 2;
  record.bIncrease = true;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  ASSERT_EQ(record.mapFaces[IndexOf(m_body)], std::set<long>{IndexOf(wall)});
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);
  // Each rim edge's control points are the wall's along it, also the edges that end where the rim closes, at the
  // seam, where the boundary's first and last control points are one point.
  const Net net = NetOf(wall);
  std::vector<_YX_EDGE*> rims = bottom;
  rims.insert(rims.end(), top.begin(), top.end());
  for (_YX_EDGE* edge : rims) {
    const std::vector<Vec3> points = EdgeControlPoints(edge);
    bool found = false;
    for (int side = 1; side <= 4; ++side) {
      const std::vector<Vec3> row = net.Side(side);
      for (std::size_t first = 0; first + points.size() <= row.size(); ++first)
        found = found || RunsThrough({row.begin() + first, row.begin() + first + points.size()}, points, 1e-9);
    }
    EXPECT_TRUE(found) << IndexOf(edge);
  }
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(m_body, &record), 0);

  // One piece between each two angles at which a rim has a vertex.
  const Faces pieces = List(yx_GetAllFaceInBody, m_body);
  ASSERT_EQ(pieces.size(), GetParam().pieces);
  EXPECT_NEAR(Area(Tessellated(pieces, 0.01, 5)), kTurn * kRadius * kHeight, 0.5);
  for (_YX_FACE* piece : pieces) {
    const _nf_surf& surface = *Get(yx_GetFaceSurfGeometryPtr, piece);
    std::vector<Vec3> corners;
    for (_YX_EDGE* edge : List(yx_GetLoopAllEdge, Get(yx_GetFaceFirstLoop, piece))) {
      const _nw_curv& curve = *Get(yx_GetEdgeGeometryPtr, edge);
      for (int k = 0; k <= 16; ++k) {
        const Vec3 point = curve.PointAt(curve.range().first + k / 16.0 * curve.range().length());
        EXPECT_LT(nurbs::Project(surface, point).distance, 1e-6) << IndexOf(piece);
      }
      for (auto end : {yx_GetEdgeStartVertex, yx_GetEdgeEndVertex}) corners.push_back(PointOf(Get(end, edge)));
    }
    // Its own part of the wall: each corner of the surface is a vertex of the piece.
    for (const Vec2& uv : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}) {
      const Vec3 corner = surface.PointAt(uv);
      EXPECT_TRUE(std::ranges::any_of(corners, [&](const Vec3& point) { return Distance(point, corner) < 1e-6; }))
          << IndexOf(piece);
    }
  }
  EXPECT_LT(LargestSharedRunGap(m_body), 1e-9);
}

}  // namespace

namespace {

/// A four-sided patch of a whole cylinder with a small hole of four sides, which a face of its own fills. A division
/// of a scanned wall can leave such a hole outside the patch: a fill over the patch's outer loop does not reach it,
/// and its feet on that fill run to a corner.
struct HoledPatchCase {
  double from, to, low, high;  ///< the angles and heights of the hole's corners
  bool inside;
};

class HoledCylinderPatch : public BrepTest, public ::testing::WithParamInterface<HoledPatchCase> {};

INSTANTIATE_TEST_SUITE_P(Holes, HoledCylinderPatch,
                         ::testing::Values(HoledPatchCase{1.3, 1.35, 27, 27.5, true},
                                           HoledPatchCase{-0.45, -0.4, 8, 8.5, false}));

TEST_P(HoledCylinderPatch, KeepsItsOldSurfaceUnlessItsHoleLiesOnTheNewOne) {
  constexpr double kRadius = 20;
  const HoledPatchCase hole = GetParam();
  const _nf_surf cylinder = AboutZ(nurbs::kCylinder, {}, kRadius, {0, 40});
  // Counter-clockwise about the outward normal: along the lower arc, up, back along the upper arc and down.
  const auto quad = [&](double from, double to, double low, double high) {
    const auto at = [&](double angle, double z) {
      return NewVertex({kRadius * std::cos(angle), kRadius * std::sin(angle), z});
    };
    const auto arc = [&](double z, _YX_VERTEX* start, _YX_VERTEX* end) {
      return NewEdge(nurbs::Arc({0, 0, z}, {1, 0, 0}, {0, 1, 0}, kRadius, {from, to}), start, end);
    };
    _YX_VERTEX *a = at(from, low), *b = at(to, low), *c = at(to, high), *d = at(from, high);
    return Sides{{arc(low, a, b)}, {NewLine(b, c)}, {arc(high, d, c), YX_DIR_AGAINST}, {NewLine(a, d), YX_DIR_AGAINST}};
  };
  const Sides outer = quad(1.0, 1.8, 25, 30);
  const Sides patch = quad(hole.from, hole.to, hole.low, hole.high);
  Sides inner;
  for (auto side = patch.rbegin(); side != patch.rend(); ++side)
    inner.push_back({side->edge, side->direction == YX_DIR_FORWARD ? YX_DIR_AGAINST : YX_DIR_FORWARD});
  _YX_FACE* wall = NewFace(cylinder, {outer, inner});
  _YX_FACE* filler = NewFace(cylinder, {patch});

  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 1;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  const long body = IndexOf(m_body);
  ASSERT_EQ(record.mapFaces[body], (std::set<long>{IndexOf(wall), IndexOf(filler)}));
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(m_body, &record), 0);

  EXPECT_EQ(record.mapFacesLeft[body], hole.inside ? std::set<long>{} : std::set<long>{IndexOf(wall)});
  // Every edge lies within the model's gap of its curves in the faces that it bounds, where a hole traced onto a fill
  // that does not reach it lies tens of millimetres off.
  for (_YX_FACE* face : {wall, filler}) {
    ASSERT_EQ(yx_stfcpu(face), 0);
    EXPECT_LT(IgaGeomUtil::LoopGapMax(face), 0.01) << IndexOf(face);
  }
}

}  // namespace

namespace {

/// The ring of `TwistedRingBody`.
class TwistedRing : public BrepTest {
 protected:
  TwistedRing() {
    TwistedRingFaces ring = TwistedRingBody();
    faces = std::move(ring.faces);
    spur = ring.spur;
  }

  /// The segments of all edges, and the most pieces that the breaks of its sides would cut a face into.
  std::pair<long, double> Measure(IgaReplace4SidedFaceSurface::EDGE_NUM_SEG& record) {
    std::map<long, long>& counts = record.mapNumSeg[IndexOf(m_body)];
    long segments = 0;
    for (const auto& [edge, count] : counts) segments += count;
    std::map<long, std::vector<long>> insertPoints;
    IgaReplace4SidedFaceSurface::FaceSides sides;
    IgaReplace4SidedFaceSurface::PiecesAtSpreadBreaks(record.mapFaces[IndexOf(m_body)], counts, sides, &insertPoints);
    double pieces = 0;
    for (_YX_FACE* face : faces)
      pieces = std::max(pieces, IgaReplace4SidedFaceSurface::PiecesAtBreaks(face, counts, insertPoints, sides));
    return {segments, pieces};
  }

  /// A record of a width of 5 that asks for the least balance where the division would refuse a face, or not.
  static IgaReplace4SidedFaceSurface::EDGE_NUM_SEG Record(bool least) {
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
    record.dPatchWidth = 5;
    record.bLeastBalanceWhereRefused = least;
    return record;
  }

  /// The most segments on an edge.
  static long Largest(const std::map<long, long>& counts) {
    long largest = 0;
    for (const auto& [edge, count] : counts) largest = std::max(largest, count);
    return largest;
  }

  Faces faces;
  _YX_EDGE* spur = nullptr;
};

// Balancing one face at a time puts each missing segment on the cut, whose segments are longer than the spur's, and
// it comes back round the ring, until the cuts' segments are as short as the spur's: the counts run fifty times past
// the width, and the breaks would cut the bottom face into more pieces than the division takes. Where that is so the
// counts that add the fewest segments are taken: the spur gets the segment it lacks and the rest stay near the width.
TEST_F(TwistedRing, ARingThatRunsTheCountsAwayGetsTheLeastBalance) {
  for (const bool least : {false, true}) {
    SCOPED_TRACE(least);
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record = Record(least);
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
    ASSERT_EQ(record.mapFaces[IndexOf(m_body)].size(), 4u);
    EXPECT_TRUE(record.mapErrorFaces[IndexOf(m_body)].empty());
    std::map<long, long>& counts = record.mapNumSeg[IndexOf(m_body)];
    for (_YX_FACE* face : faces) {
      const std::vector<long> totals = SideTotals(face, counts);
      ASSERT_EQ(totals.size(), 4u);
      EXPECT_EQ(totals[0], totals[2]);
      EXPECT_EQ(totals[1], totals[3]);
    }
    const long largest = Largest(counts);
    const auto [segments, pieces] = Measure(record);
    if (!least) {
      // 1416 on a cut of 141 that starts with 28, 6122 segments in all, 17,700 pieces.
      EXPECT_GT(largest, 1000);
      EXPECT_GT(pieces, static_cast<double>(IgaReplace4SidedFaceSurface::kMaxTJointPieces));
    } else {
      // 60 on the bottom face's sides across its outer one, which has two on each of its 25 edges; 578 segments in
      // all and 375 pieces.
      EXPECT_EQ(counts[IndexOf(spur)], 2);
      EXPECT_LE(largest, 60);
      EXPECT_LT(segments, 600);
      EXPECT_LT(pieces, 400);
    }
  }
}

// The breaks of the counts balanced face by face come back round the ring and cut its faces into more pieces than the
// division takes. With the other faces passed over, a face's breaks stay on its own edges; and a spread asked to stop
// ends at the first answer that says so.
TEST_F(TwistedRing, TheBreaksEndAtFacesPassedOverAndWhereTheSpreadIsStopped) {
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record = Record(false);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  const std::set<long>& all = record.mapFaces[IndexOf(m_body)];
  const std::map<long, long>& counts = record.mapNumSeg[IndexOf(m_body)];
  IgaReplace4SidedFaceSurface::FaceSides sides;
  const double ring = IgaReplace4SidedFaceSurface::PiecesAtSpreadBreaks(all, counts, sides);
  EXPECT_GT(ring, static_cast<double>(IgaReplace4SidedFaceSurface::kMaxTJointPieces));
  for (_YX_FACE* face : faces) {
    SCOPED_TRACE(IndexOf(face));
    std::set<long> others = all;
    others.erase(IndexOf(face));
    std::set<long> own;
    for (const ZarEdgeSequence& side : *sides.Of(face)) {
      for (const ZarEdgeDir& directed : side) own.insert(IndexOf(directed.GetEdge()));
    }
    std::map<long, std::vector<long>> insertPoints;
    const double alone =
        IgaReplace4SidedFaceSurface::PiecesAtSpreadBreaks({IndexOf(face)}, counts, sides, &insertPoints, others);
    EXPECT_GE(alone, 1);
    EXPECT_LT(alone, ring);
    for (const auto& [edge, points] : insertPoints) EXPECT_TRUE(points.empty() || own.contains(edge)) << edge;
  }
  int asked = 0;
  EXPECT_EQ(
      IgaReplace4SidedFaceSurface::PiecesAtSpreadBreaks(all, counts, sides, nullptr, {}, [&] { return ++asked > 3; }),
      -1);
  EXPECT_EQ(asked, 4);
}

// The table of the least balance is polled between its pivots: a cancel leaves the counts of balancing face by face,
// the job being stopped in any case, and once the meter is reset the same ring gets the least balance again.
// The pieces counted with the repeats of the breaks are never fewer than the pieces, so that a face whose count with
// repeats the division would take needs no sort of its breaks: on the runaway counts both pass the most pieces on the
// same faces, and on the least balance both stay below it.
TEST_F(TwistedRing, PiecesCountedWithRepeatsAreNeverFewer) {
  for (const bool least : {false, true}) {
    SCOPED_TRACE(least);
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record = Record(least);
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
    std::map<long, long>& counts = record.mapNumSeg[IndexOf(m_body)];
    std::map<long, std::vector<long>> insertPoints;
    IgaReplace4SidedFaceSurface::FaceSides sides;
    mhns::iga::SpreadInsertPoints(record.mapFaces[IndexOf(m_body)], counts, insertPoints, &sides);
    const auto refused = [](double pieces) {
      return pieces > static_cast<double>(IgaReplace4SidedFaceSurface::kMaxTJointPieces);
    };
    long refusedFaces = 0;
    for (_YX_FACE* face : faces) {
      const double pieces = IgaReplace4SidedFaceSurface::PiecesAtBreaks(face, counts, insertPoints, sides);
      const double most = IgaReplace4SidedFaceSurface::PiecesAtMost(face, counts, insertPoints, sides);
      EXPECT_GE(most, pieces) << IndexOf(face);
      EXPECT_GE(pieces, 1.0);
      if (refused(pieces)) ++refusedFaces;
    }
    EXPECT_EQ(refusedFaces > 0, !least);
  }
}

TEST_F(TwistedRing, ACancelLeavesTheCountsOfBalancingFaceByFace) {
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record = Record(true);
    if (cancel) yx_RequestCancel();
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
    const long largest = Largest(record.mapNumSeg[IndexOf(m_body)]);
    if (cancel) {
      EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
      EXPECT_GT(largest, 1000);
      yx_ResetProcessMeter();
    } else {
      EXPECT_LE(largest, 60);
    }
  }
}

/// The ring with a four-sided face of its own beside it, whose bottom side is a short edge of 0.005 and one of 10, the
/// short one made first, and whose top side of 20 has one segment more.
class RingAndShortEdge : public TwistedRing {
 protected:
  RingAndShortEdge() {
    _YX_VERTEX* a = NewVertex({400, 0, 0});
    _YX_VERTEX* b = NewVertex({400.005, 0, 0});
    _YX_VERTEX* c = NewVertex({410.005, 0, 0});
    _YX_VERTEX* d = NewVertex({415, 20, 0});
    _YX_VERTEX* e = NewVertex({395, 20, 0});
    shortEdge = NewLine(a, b);
    const _nf_surf plane = PlaneThrough({405, 10, 0}, {1, 0, 0}, {0, 1, 0}, 40);
    faces.push_back(
        NewFace(plane, {{{shortEdge}, {NewLine(b, c)}, {NewLine(c, d)}, {NewLine(d, e)}, {NewLine(e, a)}}}));
  }

  _YX_EDGE* shortEdge = nullptr;
};

// An edge whose segments are already shorter than the model's least segment length gets none from balancing, and none
// from the least balance either: the face beside the ring gets the segment that it lacks on its long edge.
TEST_F(RingAndShortEdge, TheLeastBalanceAddsNoSegmentThatBalancingWouldRefuse) {
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record = Record(true);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  ASSERT_EQ(record.mapFaces[IndexOf(m_body)].size(), 5u);
  EXPECT_TRUE(record.mapErrorFaces[IndexOf(m_body)].empty());
  std::map<long, long>& counts = record.mapNumSeg[IndexOf(m_body)];
  EXPECT_EQ(counts[IndexOf(shortEdge)], 1);
  EXPECT_LE(Largest(counts), 60);
}

}  // namespace

namespace {

/// The ring with a four-sided face of its own beside it, whose bottom side is a single edge of 0.005, too short for a
/// second segment, facing a top side of 20: adding segments can never balance it.
class RingAndFaceApart : public TwistedRing {
 protected:
  RingAndFaceApart() {
    _YX_VERTEX* a = NewVertex({400, 0, 0});
    _YX_VERTEX* b = NewVertex({400.005, 0, 0});
    _YX_VERTEX* c = NewVertex({410.005, 20, 0});
    _YX_VERTEX* d = NewVertex({390, 20, 0});
    const _nf_surf plane = PlaneThrough({400, 10, 0}, {1, 0, 0}, {0, 1, 0}, 40);
    apart = NewFace(plane, {{{NewLine(a, b)}, {NewLine(b, c)}, {NewLine(c, d)}, {NewLine(d, a)}}});
    faces.push_back(apart);
  }

  _YX_FACE* apart = nullptr;
};

// No counts balance every face, as the face apart stays so whatever is added; the ring is then given its least balance
// without it, where it kept the counts that ran away round the ring, and the face apart is the one left unbalanced.
TEST_F(RingAndFaceApart, AFaceThatNoCountsBalanceIsLeftOutOfTheLeastBalance) {
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record = Record(true);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  const long body = IndexOf(m_body);
  ASSERT_EQ(record.mapFaces[body].size(), 5u);
  EXPECT_EQ(record.mapErrorFaces[body], std::set<long>{IndexOf(apart)});
  std::map<long, long>& counts = record.mapNumSeg[body];
  for (_YX_FACE* face : faces) {
    if (face == apart) continue;
    const std::vector<long> totals = SideTotals(face, counts);
    ASSERT_EQ(totals.size(), 4u);
    EXPECT_EQ(totals[0], totals[2]);
    EXPECT_EQ(totals[1], totals[3]);
  }
  EXPECT_EQ(counts[IndexOf(spur)], 2);
  EXPECT_LE(Largest(counts), 60);
  EXPECT_LT(Measure(record).second, 400);
}

}  // namespace

namespace {

// Two faces share q and t, which the first has on opposite sides and the second on one side: their totals balance
// where q - t is the count of p and q + t that of r. Where the two differ by an odd number, the least counts give q
// and t halves, and each rounded up leaves the second face a segment apart, which balancing would add to an edge
// that runs on round a ring; the least whole counts add that segment to p instead.
class LeastBalance : public BrepTest {
 protected:
  void SetUp() override {
    BrepTest::SetUp();
    for (int k = 0; k < 8; ++k) m_edges.push_back(NewLine(NewVertex({0, 1.0 * k, 0}), NewVertex({1, 1.0 * k, 0})));
    const auto side = [&](std::initializer_list<int> along) {
      ZarEdgeSequence sequence;
      for (const int k : along) sequence.AddEdge({m_edges[k], YX_DIR_FORWARD});
      return sequence;
    };
    m_first = {side({kQ}), side({4}), side({kT, kP}), side({5})};
    m_second = {side({kQ, kT}), side({6}), side({kR}), side({7})};
    for (_YX_EDGE* edge : m_edges) m_initial[IndexOf(edge)] = 1;
    m_initial[IndexOf(m_edges[kR])] = 4;
  }

  bool Balance(std::map<long, long>& counts) const {
    return mhns::iga::LeastBalance({&m_first, &m_second}, counts, {});
  }
  long CountOf(const std::map<long, long>& counts, int k) const { return counts.at(IndexOf(m_edges[k])); }

  static constexpr int kQ = 0, kT = 1, kP = 2, kR = 3;
  std::vector<_YX_EDGE*> m_edges;
  std::vector<ZarEdgeSequence> m_first, m_second;
  std::map<long, long> m_initial;
};

TEST_F(LeastBalance, TheLeastWholeCountsBalanceWhereTheLeastCountsLieHalfway) {
  std::map<long, long> counts = m_initial;
  ASSERT_TRUE(Balance(counts));
  // The least counts are q 2.5 and t 1.5; rounded up, q + t would be 5.
  EXPECT_EQ(CountOf(counts, kQ), 3);
  EXPECT_EQ(CountOf(counts, kT), 1);
  EXPECT_EQ(CountOf(counts, kP), 2);
  EXPECT_EQ(CountOf(counts, kR), 4);
  for (const std::vector<ZarEdgeSequence>* face : {&m_first, &m_second}) {
    const auto total = [&](const ZarEdgeSequence& along) {
      long sum = 0;
      for (const ZarEdgeDir& directed : along) sum += counts[IndexOf(directed.GetEdge())];
      return sum;
    };
    EXPECT_EQ(total((*face)[0]), total((*face)[2]));
    EXPECT_EQ(total((*face)[1]), total((*face)[3]));
  }
}

// The search polls at each pivot of the first linear program and of each branch's: a cancel at any of them fails the
// balance and leaves the counts as they were, also once the branches have begun, where a branch that the cancel
// stopped must not pass for one without whole counts, which would leave the rounded counts in their place.
TEST_F(LeastBalance, ACancelAnywhereInTheSearchLeavesTheCountsAsTheyWere) {
  long polls = 0;
  {
    std::map<long, long> counts = m_initial;
    const Host host;
    ASSERT_TRUE(Balance(counts));
    polls = host.polls();
  }
  ASSERT_GT(polls, 0);
  for (long poll = 0; poll < polls; ++poll) {
    SCOPED_TRACE(poll);
    std::map<long, long> counts = m_initial;
    const Host host(poll);
    EXPECT_FALSE(Balance(counts));
    EXPECT_EQ(counts, m_initial);
  }
}

}  // namespace
