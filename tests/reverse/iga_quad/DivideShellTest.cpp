#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/Attributes.h"
#include "kernel/Construction.h"
#include "kernel/FaceDivision.h"
#include "kernel/Queries.h"
#include "nurbs/Curve.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Fit.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/IgaCreateEdgeAndDivideShell.h"
#include "reverse/iga_quad/DivideSteps.h"
#include "support/Breps.h"
#include "support/Measures.h"

namespace {

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};

class DivideShellTest : public mhtest::BrepTest {
 protected:
  /// A flat sheet of 100 x 60 in one face.
  _YX_FACE* Sheet() {
    return mhtest::NewFace(mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60),
                           {mhtest::NewPolygon({{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {0, 60, 0}})});
  }
  /// The sheet, with its left side bowed out of its plane by `bow` at its middle, and the holes given.
  _YX_FACE* BowedSheet(double bow, std::vector<mhtest::Sides> holes = {}) {
    _YX_VERTEX *a = mhtest::NewVertex({0, 0, 0}), *b = mhtest::NewVertex({100, 0, 0});
    _YX_VERTEX *c = mhtest::NewVertex({100, 60, 0}), *d = mhtest::NewVertex({0, 60, 0});
    const std::vector<Vec3> bowed = {{0, 60, 0}, {0, 30, bow}, {0, 0, 0}};
    const std::vector<double> parameters = {0, 0.5, 1};
    holes.insert(holes.begin(), {{mhtest::NewLine(a, b)},
                                 {mhtest::NewLine(b, c)},
                                 {mhtest::NewLine(c, d)},
                                 {mhtest::NewEdge(nurbs::Interpolate(bowed, parameters), d, a)}});
    return mhtest::NewFace(mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60), holes);
  }
  std::vector<_YX_FACE*> Faces() const { return mhtest::List(yx_GetAllFaceInBody, m_body); }
  double Area() const { return mhtest::Area(mhtest::Tessellated(Faces(), 0.01, 5)); }

  /// How far the point lies from the nearest edge that two faces share.
  double DistanceToInnerEdge(const Vec3& point) const {
    double nearest = HUGE_VAL;
    for (_YX_EDGE* edge : mhtest::List(yx_GetAllEdgeInBody, m_body)) {
      if (mhtest::List(yx_GetEdgeAllFace, edge).size() != 2) continue;
      _nw_curv* curve = mhtest::Get(yx_GetEdgeGeometryPtr, edge);
      Vec3 foot;
      double t = 0, distance = 0;
      EXPECT_EQ(nwCvPrp0(curve, point, foot, &t, &distance), 0);
      nearest = std::min(nearest, distance);
    }
    return nearest;
  }
};

TEST_F(DivideShellTest, CutsASheetThroughTwoPointsIntoTwoFacesOfTheSameArea) {
  _YX_FACE* sheet = Sheet();
  const std::vector<_fw_vec> points = {{20, 10, 0}, {70, 50, 0}};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {0.01, 1}, {sheet, sheet}, points, 0, nullptr), 0);
  ASSERT_EQ(Faces().size(), 2u);
  EXPECT_NEAR(Area(), 6000, 1);
  for (const _fw_vec& point : points) EXPECT_LT(DistanceToInnerEdge(point), 1e-6);
  for (_YX_FACE* face : Faces()) EXPECT_TRUE(mhtest::IsClosedChain(mhtest::Get(yx_GetFaceFirstLoop, face)));
}

TEST_F(DivideShellTest, JoinsBackTheCutThatPassesNeitherPoint) {
  // A U whose two arms the plane through both points crosses; the points lie on the left arm only.
  _YX_FACE* sheet = mhtest::NewFace(
      mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60),
      {mhtest::NewPolygon(
          {{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {70, 60, 0}, {70, 20, 0}, {30, 20, 0}, {30, 60, 0}, {0, 60, 0}})});
  const std::vector<_fw_vec> points = {{10, 40, 0}, {20, 40, 0}};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {0.01, 1}, {sheet, sheet}, points, 0, nullptr), 0);
  ASSERT_EQ(Faces().size(), 2u);
  EXPECT_NEAR(Area(), 4400, 1);
  for (const _fw_vec& point : points) EXPECT_LT(DistanceToInnerEdge(point), 1e-6);
  EXPECT_GT(DistanceToInnerEdge({85, 40, 0}), 1) << "the cut across the right arm is gone";
}

TEST_F(DivideShellTest, CutsThroughAHoleOfTheSheet) {
  _YX_FACE* sheet = mhtest::NewFace(mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60),
                                    {mhtest::NewPolygon({{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {0, 60, 0}}),
                                     {{mhtest::NewCircle({50, 30, 0}, 10), YX_DIR_AGAINST}}});
  const std::vector<_fw_vec> points = {{20, 30, 0}, {80, 30, 0}};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {0.01, 1}, {sheet, sheet}, points, 0, nullptr), 0);
  ASSERT_EQ(Faces().size(), 2u);
  const double half = (6000 - 100 * std::numbers::pi) / 2;
  for (_YX_FACE* face : Faces()) {
    EXPECT_EQ(mhtest::List(yx_GetFaceAllLoop, face).size(), 1u);
    EXPECT_TRUE(mhtest::IsClosedChain(mhtest::Get(yx_GetFaceFirstLoop, face)));
    EXPECT_NEAR(mhtest::Area(mhtest::Tessellated({face}, 0.01, 5)), half, 1);
  }
  for (const _fw_vec& point : points) EXPECT_LT(DistanceToInnerEdge(point), 1e-6);
}

TEST_F(DivideShellTest, CutsEveryFaceOfTheShellAlongTheCurvedSurface) {
  // A quarter of a cylinder of radius 50 about z, as two faces side by side in one shell.
  _YX_VERTEX* bottom[3];
  _YX_VERTEX* top[3];
  for (int i = 0; i < 3; ++i) {
    const double angle = std::numbers::pi / 4 * i;
    bottom[i] = mhtest::NewVertex({50 * std::cos(angle), 50 * std::sin(angle), 0});
    top[i] = mhtest::NewVertex({50 * std::cos(angle), 50 * std::sin(angle), 50});
  }
  _YX_EDGE* lines[3];
  for (int i = 0; i < 3; ++i) lines[i] = mhtest::NewLine(bottom[i], top[i]);
  _YX_VOLUME* volume = nullptr;
  _YX_SHELL* shell = nullptr;
  ASSERT_EQ(yx_addvol2(m_body, 1, 0, 1, 1, 0, 0, 0, nullptr, &volume), 0);
  ASSERT_EQ(yx_addshl2(volume, 1, 0, &shell), 0);
  const _nf_surf wall = mhtest::AboutZ(nurbs::kCylinder, {}, 50, {-1, 51});
  std::vector<_YX_FACE*> quarter;
  for (int i = 0; i < 2; ++i) {
    const nurbs::Interval angles{std::numbers::pi / 4 * i, std::numbers::pi / 4 * (i + 1)};
    _YX_EDGE* lower = mhtest::NewEdge(nurbs::Arc({}, {1, 0, 0}, {0, 1, 0}, 50, angles), bottom[i], bottom[i + 1]);
    _YX_EDGE* upper = mhtest::NewEdge(nurbs::Arc({0, 0, 50}, {1, 0, 0}, {0, 1, 0}, 50, angles), top[i], top[i + 1]);
    quarter.push_back(
        mhtest::NewFace(wall, {{{lower}, {lines[i + 1]}, {upper, YX_DIR_AGAINST}, {lines[i], YX_DIR_AGAINST}}}));
    ASSERT_EQ(yx_addtfc(quarter.back(), shell, 1, nullptr), 0);
  }
  const double area = std::numbers::pi / 2 * 50 * 50;
  ASSERT_NEAR(Area(), area, 1);

  const std::vector<_fw_vec> points = {{50 * std::cos(0.3), 50 * std::sin(0.3), 20},
                                       {50 * std::cos(1.2), 50 * std::sin(1.2), 20}};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {0.01, 1}, quarter, points, 0, nullptr), 0);
  ASSERT_EQ(Faces().size(), 4u);
  EXPECT_NEAR(Area(), area, 1);
  for (const _fw_vec& point : points) EXPECT_LT(DistanceToInnerEdge(point), 1e-3);
  // The cut follows the cylinder at the points' height.
  for (_YX_EDGE* edge : mhtest::List(yx_GetAllEdgeInBody, m_body)) {
    if (mhtest::List(yx_GetEdgeAllFace, edge).size() != 2) continue;
    _nw_curv* curve = mhtest::Get(yx_GetEdgeGeometryPtr, edge);
    for (int k = 0; k <= 10; ++k) {
      Vec3 point;
      ASSERT_EQ(yx_gtptvc(kTolerances, 0, curve->range().first + (curve->range().last - curve->range().first) * k / 10,
                          curve, point),
                0);
      if (std::abs(point.z - 20) > 1e-3) continue;  // One of the upright edges between the two faces.
      EXPECT_NEAR(std::hypot(point.x, point.y), 50, 1e-3);
    }
  }
}

TEST_F(DivideShellTest, CutsASheetAlongACurveThroughPointsFromBorderToBorder) {
  _YX_FACE* sheet = Sheet();
  const std::vector<_fw_vec> points = {{0, 20, 0}, {50, 35, 0}, {100, 25, 0}};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, {sheet, sheet, sheet}, points, 0, nullptr), 0);
  ASSERT_EQ(Faces().size(), 2u);
  EXPECT_NEAR(Area(), 6000, 1);
  for (const _fw_vec& point : points) EXPECT_LT(DistanceToInnerEdge(point), 1e-6);
  EXPECT_TRUE(mhtest::List(yx_CollectIsolateEdgeInBody, m_body).empty()) << "no piece of the wire is left over";
}

/// Two curves from the outer loop to a hole cut a ring into two pieces, each bounded by one loop that runs along the
/// outer loop, a cut, the hole and the other cut, both of which the pieces share.
TEST_F(DivideShellTest, CutsASheetWithAHoleAlongTwoCurvesFromItsBorderToTheHole) {
  _YX_FACE* sheet = mhtest::NewFace(mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60),
                                    {mhtest::NewPolygon({{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {0, 60, 0}}),
                                     {{mhtest::NewCircle({50, 30, 0}, 10), YX_DIR_AGAINST}}});
  const std::vector<_YX_FACE*> onSheet = {sheet, sheet, sheet};
  for (const std::vector<_fw_vec>& points :
       {std::vector<_fw_vec>{{0, 30, 0}, {20, 33, 0}, {40, 30, 0}}, {{60, 30, 0}, {80, 27, 0}, {100, 30, 0}}}) {
    ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, onSheet, points, 0, nullptr), 0);
    for (const _fw_vec& point : points) EXPECT_LT(DistanceToInnerEdge(point), 1e-6);
  }
  ASSERT_EQ(Faces().size(), 2u);
  const double half = (6000 - 100 * std::numbers::pi) / 2;
  for (_YX_FACE* face : Faces()) {
    EXPECT_EQ(mhtest::List(yx_GetFaceAllLoop, face).size(), 1u);
    EXPECT_TRUE(mhtest::IsClosedChain(mhtest::Get(yx_GetFaceFirstLoop, face)));
    EXPECT_NEAR(mhtest::Area(mhtest::Tessellated({face}, 0.01, 5)), half, 1);
  }
  EXPECT_TRUE(mhtest::List(yx_CollectIsolateEdgeInBody, m_body).empty()) << "no piece of the wire is left over";
  for (_YX_EDGE* edge : mhtest::List(yx_GetAllEdgeInBody, m_body)) {
    EXPECT_LE(mhtest::List(yx_GetEdgeAllFace, edge).size(), 2u);
  }
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_EDGE_SURFACE_GAP), 0);
}

/// A band round a cylinder between two circles, joined to itself along a first cut from one circle to the other: the
/// loop runs along that cut both ways, on either side of the surface's seam, so the face still covers the whole band;
/// a second cut then halves it.
TEST_F(DivideShellTest, JoinsTheCirclesOfACylinderBandAlongACutThatASecondCutHalves) {
  _YX_FACE* band =
      mhtest::NewFace(mhtest::AboutZ(nurbs::kCylinder, {}, 20, {0, 30}),
                      {{{mhtest::NewCircle({}, 20), YX_DIR_AGAINST}}, {{mhtest::NewCircle({0, 0, 30}, 20)}}});
  const double whole = 2 * std::numbers::pi * 20 * 30;
  const double within = 2e-3 * whole;  // The facets of the tessellation cut the wall's bulge.
  const std::vector<_YX_FACE*> onBand = {band, band, band};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, onBand, {{0, 20, 0}, {0, 20, 15}, {0, 20, 30}}, 0,
                                                nullptr),
            0);
  ASSERT_EQ(Faces().size(), 1u);
  EXPECT_EQ(mhtest::List(yx_GetFaceAllLoop, band).size(), 1u);
  EXPECT_TRUE(mhtest::IsClosedChain(mhtest::Get(yx_GetFaceFirstLoop, band)));
  EXPECT_NEAR(Area(), whole, within);
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_EDGE_SURFACE_GAP), 0);

  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, onBand, {{0, -20, 0}, {0, -20, 15}, {0, -20, 30}},
                                                0, nullptr),
            0);
  ASSERT_EQ(Faces().size(), 2u);
  for (_YX_FACE* face : Faces()) {
    EXPECT_EQ(mhtest::List(yx_GetFaceAllLoop, face).size(), 1u);
    EXPECT_NEAR(mhtest::Area(mhtest::Tessellated({face}, 0.01, 5)), whole / 2, within / 2);
  }
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_EDGE_SURFACE_GAP), 0);
}

/// A curve that divides nothing leaves the loops as they were, and says so, where it used to answer as for a division
/// made: one from the border that ends inside the sheet, and one from a hole back to it, round which it would cut off
/// nothing but the hole.
TEST_F(DivideShellTest, LeavesTheLoopEdgesWholeAndSaysSoWhereACurveDividesNothing) {
  const std::vector<std::vector<_fw_vec>> curves = {{{0, 20, 0}, {30, 30, 0}, {45, 35, 0}},
                                                    {{50, 40, 0}, {62, 42, 0}, {60, 30, 0}}};
  for (const std::vector<_fw_vec>& points : curves) {
    SCOPED_TRACE(points.back().x);
    yx_clrall();
    ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
    _YX_FACE* sheet = mhtest::NewFace(mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60),
                                      {mhtest::NewPolygon({{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {0, 60, 0}}),
                                       {{mhtest::NewCircle({50, 30, 0}, 10), YX_DIR_AGAINST}}});
    EXPECT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, {sheet, sheet, sheet}, points, 0, nullptr), 6);
    EXPECT_EQ(Faces().size(), 1u);
    EXPECT_EQ(mhtest::List(yx_GetAllEdgeInBody, m_body).size(), 5u) << "no loop edge is broken";
    EXPECT_NEAR(Area(), 6000 - 100 * std::numbers::pi, 1);
  }
}

/// A curve through points on two neighbouring faces divides both, each along its own part of the curve.
TEST_F(DivideShellTest, CutsTwoNeighbouringFacesAlongACurveThroughPointsOnBoth) {
  const auto at = [](double x, double y) { return mhtest::NewVertex({x, y, 0}); };
  _YX_VERTEX *a = at(0, 0), *b = at(50, 0), *c = at(100, 0), *d = at(100, 60), *e = at(50, 60), *f = at(0, 60);
  _YX_EDGE* middle = mhtest::NewLine(b, e);
  const _nf_surf plane = mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60);
  _YX_FACE* left =
      mhtest::NewFace(plane, {{{mhtest::NewLine(a, b)}, {middle}, {mhtest::NewLine(e, f)}, {mhtest::NewLine(f, a)}}});
  _YX_FACE* right = mhtest::NewFace(
      plane, {{{mhtest::NewLine(b, c)}, {mhtest::NewLine(c, d)}, {mhtest::NewLine(d, e)}, {middle, YX_DIR_AGAINST}}});
  ASSERT_NEAR(Area(), 6000, 1);
  const std::vector<_fw_vec> points = {{0, 20, 0}, {30, 30, 0}, {70, 30, 0}, {100, 40, 0}};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, {left, left, right, right}, points, 0, nullptr),
            0);
  ASSERT_EQ(Faces().size(), 4u);
  EXPECT_NEAR(Area(), 6000, 1);
  for (const _fw_vec& point : points) EXPECT_LT(DistanceToInnerEdge(point), 1e-6);
  EXPECT_LT(DistanceToInnerEdge({50, 30, 0}), 1) << "the curve crosses the common edge";
  EXPECT_TRUE(mhtest::List(yx_CollectIsolateEdgeInBody, m_body).empty()) << "no piece of the wire is left over";
  for (_YX_FACE* face : Faces()) EXPECT_TRUE(mhtest::IsClosedChain(mhtest::Get(yx_GetFaceFirstLoop, face)));
}

TEST_F(DivideShellTest, RefusesASinglePointListsOfDifferentLengthsOrTwoPointsOnOneFoot) {
  _YX_FACE* sheet = Sheet();
  EXPECT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, {sheet}, {{20, 10, 0}}, 0, nullptr), 99);
  EXPECT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, {sheet}, {{20, 10, 0}, {70, 50, 0}}, 0, nullptr),
            99);
  // Points above and below one spot of the sheet give no chord, so no plane.
  EXPECT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {0.01, 1}, {sheet, sheet}, {{20, 10, 5}, {20, 10, -5}},
                                                0, nullptr),
            5);
  EXPECT_EQ(Faces().size(), 1u);
}

TEST_F(DivideShellTest, JoinsThePiecesOfOneSurfaceAgainAcrossTheirCut) {
  _YX_FACE* sheet = Sheet();
  KernelArray<_YX_EDGE*> cuts;
  const Vec3 origin{40, 0, 0}, normal{1, 0, 0};
  ASSERT_EQ(yx_DivideFacesByPlane(-1, origin, normal, 1, &sheet, cuts.countOut(), cuts.out()), 0);
  ASSERT_EQ(cuts.size(), 1u);
  std::vector<_YX_FACE*> pieces = Faces();
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NEAR(
      mhtest::Area(mhtest::Tessellated({pieces[0]}, 0.01, 5)) + mhtest::Area(mhtest::Tessellated({pieces[1]}, 0.01, 5)),
      6000, 1);
  long mergeable = 0;
  _SP_MERGE_DATA* data = nullptr;
  ASSERT_EQ(sp_CheckMergeableFaces(0.01, 1, 2, pieces.data(), &mergeable, &data), 0);
  ASSERT_EQ(mergeable, 1);
  ASSERT_EQ(sp_MergeMergeableFaces(data), 0);
  ASSERT_EQ(Faces().size(), 1u);
  EXPECT_NEAR(Area(), 6000, 1);
  EXPECT_EQ(mhtest::List(yx_GetAllEdgeInBody, m_body).size(), 6u) << "the cut went, the halves of two sides stay";
  EXPECT_TRUE(mhtest::IsClosedChain(mhtest::Get(yx_GetFaceFirstLoop, Faces()[0])));
}

/// An edge that cannot be joined across must not stop the joining at the edges after it.
TEST_F(DivideShellTest, JoinsAcrossTheLaterCutsWhenAnEarlierEdgeCannotBeJoined) {
  _YX_FACE* sheet = Sheet();
  KernelArray<_YX_EDGE*> cuts;
  const Vec3 origin{40, 0, 0}, normal{1, 0, 0};
  ASSERT_EQ(yx_DivideFacesByPlane(-1, origin, normal, 1, &sheet, cuts.countOut(), cuts.out()), 0);
  ASSERT_EQ(cuts.size(), 1u);
  ASSERT_EQ(Faces().size(), 2u);
  // A side of the sheet has one face, so nothing can be joined across it.
  _YX_EDGE* side = mhtest::List(yx_GetAllEdgeInBody, m_body)[0];
  ASSERT_EQ(mhtest::List(yx_GetEdgeAllFace, side).size(), 1u);
  ASSERT_EQ(mhns::iga_quad::st_JoinAcrossMarkedEdges(m_body, {side, cuts[0]}, 0.01, 1), 0);
  EXPECT_EQ(Faces().size(), 1u);
  EXPECT_NEAR(Area(), 6000, 1);
  EXPECT_TRUE(mhtest::IsClosedChain(mhtest::Get(yx_GetFaceFirstLoop, Faces()[0])));
  KernelArray<_YX_ATTR*> marks;
  EXPECT_EQ(yx_GetAllAttributeTypeOwner(m_body, YX_ATTR_TEMP_GROUP, marks.countOut(), marks.out()), 0);
  EXPECT_TRUE(marks.empty()) << "the mark is deleted";
}

}  // namespace

namespace {

/// A curve through points from a border that strays off the face's surface ends where it is joined to the border.
TEST_F(DivideShellTest, ACurveFromABorderOffTheSurfaceEndsAtTheVertexWhereItJoinsTheBorder) {
  _YX_FACE* sheet = BowedSheet(1e-3);
  const std::vector<_fw_vec> points = {{0, 30, 1e-3}, {50, 35, 0}, {100, 25, 0}};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, {sheet, sheet, sheet}, points, 0, nullptr), 0);
  ASSERT_EQ(Faces().size(), 2u);
  for (_YX_EDGE* edge : mhtest::List(yx_GetAllEdgeInBody, m_body)) {
    _nw_curv* curve = mhtest::Get(yx_GetEdgeGeometryPtr, edge);
    EXPECT_LT(Distance(curve->start(), mhtest::PointOf(mhtest::Get(yx_GetEdgeStartVertex, edge))), 1e-12);
    EXPECT_LT(Distance(curve->end(), mhtest::PointOf(mhtest::Get(yx_GetEdgeEndVertex, edge))), 1e-12);
  }
}

/// A curve from a border that stands off the face's surface by more than the 0.01 within which a curve's end is joined
/// to a border: its end, laid onto the surface, lies as far from the border as the border stands off there, and is
/// joined to it all the same. An end as far short of a border that lies on the surface is not: the curve divides
/// nothing, and says so.
TEST_F(DivideShellTest, JoinsAnEndToABorderAsFarOffAsTheBorderStandsOffTheSurface) {
  struct Case {
    double bow, shortBy;
    std::size_t faces;
    long code;
  };
  for (const Case& c : {Case{0.04, 0, 2, 0}, Case{0, 0.04, 1, 6}}) {
    SCOPED_TRACE(c.bow);
    yx_clrall();
    ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
    _YX_FACE* sheet = BowedSheet(c.bow);
    const std::vector<_fw_vec> points = {{c.shortBy, 30, c.bow}, {50, 35, 0}, {100, 25, 0}};
    ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, {sheet, sheet, sheet}, points, 0, nullptr),
              c.code);
    EXPECT_EQ(Faces().size(), c.faces);
    EXPECT_NEAR(Area(), 6000, 1);
    for (_YX_FACE* face : Faces()) EXPECT_TRUE(mhtest::IsClosedChain(mhtest::Get(yx_GetFaceFirstLoop, face)));
  }
}

/// Across a narrow strip of the face, a corner of a hole that stands 2 off the surface lies within the reach of a curve
/// end beyond that distance, as the bowed border does, but 2 away where the border lies 0.04 away: the end is joined to
/// the border, and the curve divides the sheet, where joining it to the hole would have taken the curve 2 off the
/// surface and only opened the hole into the border.
TEST_F(DivideShellTest, JoinsAnEndToTheNearBorderRatherThanToAFarCornerThatStandsOffMore) {
  _YX_FACE* sheet = BowedSheet(0.04, {mhtest::NewPolygon({{0.15, 30, 2}, {3, 20, 0}, {0.5, 20, 0}})});
  const std::vector<_fw_vec> points = {{0, 30, 0.04}, {50, 35, 0}, {100, 25, 0}};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 10, {}, {sheet, sheet, sheet}, points, 0, nullptr), 0);
  ASSERT_EQ(Faces().size(), 2u);
  std::size_t loops = 0;
  for (_YX_FACE* face : Faces()) {
    for (_YX_LOOP* loop : mhtest::List(yx_GetFaceAllLoop, face)) {
      EXPECT_TRUE(mhtest::IsClosedChain(loop));
      ++loops;
    }
  }
  EXPECT_EQ(loops, 3u);
}

// A cylinder wall of radius 20 closed along a seam at angle 0, with a small hole at the given angle, is cut from rim
// to rim half way round. Seen in any one plane the two halves lie over each other, but the hole has to go with the half
// round it.
class HoledWallDivision : public DivideShellTest, public ::testing::WithParamInterface<double> {};

INSTANTIATE_TEST_SUITE_P(Angles, HoledWallDivision, ::testing::Values(0.3, 1.2, 2.6, 3.5, 4.9, 6.0));

TEST_P(HoledWallDivision, TheHoleGoesWithTheHalfRoundIt) {
  constexpr double kRadius = 20, kHeight = 40, kTurn = 2 * std::numbers::pi;
  const double angle = GetParam();
  const auto arc = [&](double z, double from, double to, _YX_VERTEX* start, _YX_VERTEX* end) {
    return mhtest::NewEdge(nurbs::Arc({0, 0, z}, {1, 0, 0}, {0, 1, 0}, kRadius, {from, to}), start, end);
  };
  const auto at = [&](double turn, double z) {
    return mhtest::NewVertex({kRadius * std::cos(turn), kRadius * std::sin(turn), z});
  };
  _YX_VERTEX *low = at(0, 0), *high = at(0, kHeight);
  _YX_EDGE* seam = mhtest::NewLine(low, high);
  const mhtest::Sides outer = {{arc(0, 0, kTurn, low, low)},
                               {seam},
                               {arc(kHeight, 0, kTurn, high, high), YX_DIR_AGAINST},
                               {seam, YX_DIR_AGAINST}};
  _YX_VERTEX *a = at(angle, 18), *b = at(angle + 0.05, 18), *c = at(angle + 0.05, 19), *d = at(angle, 19);
  const mhtest::Sides hole = {{mhtest::NewLine(a, d)},
                              {arc(19, angle, angle + 0.05, d, c)},
                              {mhtest::NewLine(b, c), YX_DIR_AGAINST},
                              {arc(18, angle, angle + 0.05, a, b), YX_DIR_AGAINST}};
  _YX_FACE* wall = mhtest::NewFace(mhtest::AboutZ(nurbs::kCylinder, {}, kRadius, {0, kHeight}), {outer, hole});
  const std::vector<_fw_vec> points = {{-kRadius, 0, 0}, {-kRadius, 0, kHeight / 2}, {-kRadius, 0, kHeight}};
  ASSERT_EQ(IgaCreateEdgeAndDivideShell::Divide(kTolerances, 0, {}, {wall, wall, wall}, points, 0, nullptr), 0);
  ASSERT_EQ(Faces().size(), 2u);
  for (_YX_FACE* half : Faces()) {
    // The side of the cut that the half lies on, from the middle of its arc along the lower rim.
    double side = 0;
    for (_YX_EDGE* edge : mhtest::List(yx_GetLoopAllEdge, mhtest::Get(yx_GetFaceFirstLoop, half))) {
      const _nw_curv* curve = mhtest::Get(yx_GetEdgeGeometryPtr, edge);
      const Vec3 middle = curve->PointAt(curve->range().At(0.5));
      if (std::abs(middle.z) < 1e-6) side = middle.y;
    }
    ASSERT_NE(side, 0);
    const bool holds = (side > 0) == (angle < std::numbers::pi);
    EXPECT_EQ(mhtest::List(yx_GetFaceAllLoop, half).size(), holds ? 2u : 1u) << side;
  }
}

}  // namespace
