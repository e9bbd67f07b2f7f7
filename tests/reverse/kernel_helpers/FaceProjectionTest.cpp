#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/Tolerance.h"
#include "nurbs/Project.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

const double* const kTolerances = kKernelTolerances.data();

/// Faces with their boxes and prepared loops, as the projection takes them.
class FaceProjection : public BrepTest {
 protected:
  ~FaceProjection() override {
    for (ZarGeomUtil::FacePolyData& data : m_prepared) data.Free();
  }

  /// A face in the plane z = height over the rectangle, with a square hole of half width `hole` about its middle.
  _YX_FACE* AddFace(double height, double x0, double x1, double y0, double y1, double hole = 0) {
    std::vector<Sides> loops{NewPolygon({{x0, y0, height}, {x1, y0, height}, {x1, y1, height}, {x0, y1, height}})};
    const Vec3 middle{(x0 + x1) / 2, (y0 + y1) / 2, height};
    if (hole > 0) {
      loops.push_back(NewPolygon({middle + Vec3{-hole, -hole, 0}, middle + Vec3{-hole, hole, 0},
                                  middle + Vec3{hole, hole, 0}, middle + Vec3{hole, -hole, 0}}));
    }
    _YX_FACE* face = NewFace(PlaneThrough({0, 0, height}, {1, 0, 0}, {0, 1, 0}), loops);
    m_faces.push_back(face);
    tbx::TbuMinMaxBoxN<3>& box = m_boxes.emplace_back();
    box.Extend(Vec3{x0, y0, height});
    box.Extend(Vec3{x1, y1, height});
    EXPECT_EQ(m_prepared.emplace_back().Prepare(kTolerances, face), 0);
    return face;
  }

  struct Projection {
    long result = 0;
    long index = -2;
    Vec3 foot{};
    bool inside = false;
  };
  Projection Project(const Vec3& point) {
    Projection projection;
    projection.result = ZarGeomUtil::ProjectPointToFaces(kTolerances, point, &projection.index, &projection.foot,
                                                         &projection.inside, m_faces, m_boxes, m_prepared);
    return projection;
  }

  std::vector<_YX_FACE*> m_faces;
  std::vector<tbx::TbuMinMaxBoxN<3>> m_boxes;
  std::vector<ZarGeomUtil::FacePolyData> m_prepared;
};

TEST_F(FaceProjection, APointNearAFaceFallsInsideItAndAFarOneOnNone) {
  AddFace(0, 0, 10, 0, 10, 1);
  const Projection near = Project({2, 3, 0.3});
  EXPECT_EQ(near.result, 0);
  EXPECT_EQ(near.index, 0);
  EXPECT_TRUE(near.inside);
  EXPECT_TRUE(IsNear(near.foot, {2, 3, 0}));

  const Projection far = Project({2, 3, 20});
  EXPECT_EQ(far.result, -1);
  EXPECT_EQ(far.index, -1);
  EXPECT_FALSE(far.inside);
}

TEST_F(FaceProjection, OffTheFaceTheEdgesAreNearestAndFreeHolesCountAsFilled) {
  _YX_FACE* face = AddFace(0, 0, 10, 0, 10, 1);
  ASSERT_EQ(m_prepared[0].nLoop, 2);
  EXPECT_EQ(m_prepared[0].piFreeLoop[1], 1);
  const struct {
    Vec3 point;
    bool skipFreeHoles;
    bool inside;
    double distance;
    Vec3 foot;
  } cases[] = {
      {{12, 5, 0.3}, true, false, std::hypot(2, 0.3), {10, 5, 0}},
      {{5, 5, 0.3}, true, true, 0.3, {5, 5, 0}},
      {{5, 5, 0.3}, false, false, std::hypot(1, 0.3), {4, 5, 0}},
  };
  for (const auto& expected : cases) {
    double distance = 0, uv[2] = {0, 0};
    Vec3 foot{};
    bool inside = !expected.inside;
    ASSERT_EQ(ZarGeomUtil::CalcDistFromPointToFace(kTolerances, face, m_prepared[0], expected.point.data(),
                                                   expected.skipFreeHoles, &distance, foot.data(), uv, &inside),
              0);
    EXPECT_EQ(inside, expected.inside);
    EXPECT_NEAR(distance, expected.distance, 1e-6);
    // Over the middle of the hole all of its sides are as near.
    EXPECT_NEAR(Distance(foot, expected.point), expected.distance, 1e-6);
    if (expected.foot.x != 4) {
      EXPECT_TRUE(IsNear(foot, expected.foot, 1e-6));
    }
  }
}

TEST_F(FaceProjection, OfTwoFacesAboutAsNearTheOneWithTheFootInsideWins) {
  // The first face ends just before the point, so its nearest point is on an edge; the second lies a little farther
  // away, but over the point.
  AddFace(0, 0, 4, 0, 10);
  AddFace(0.604, 0, 10, 0, 10);
  const Projection projection = Project({4.001, 5, 0.3});
  EXPECT_EQ(projection.index, 1);
  EXPECT_TRUE(projection.inside);
  EXPECT_TRUE(IsNear(projection.foot, {4.001, 5, 0.604}));

  // Without such a difference the nearer one wins, and of an exact tie the first.
  const Projection between = Project({2, 5, 0.302});
  EXPECT_EQ(between.index, 0);
}

// A surface that folds back over itself: a sheet in z = 0 from x = 0 to 10, and above it a sheet that returns to x = 0
// rising to z = 1. A face from x = 1 on the lower sheet round the fold to x = 0.5 on the upper one, whose left side
// bows up from the lower sheet to 0.8 above it. Where the side rises more than 0.45, the upper sheet is nearer, and
// the side's curve in the parameters, laid through its feet, follows it there: the face's border runs on the upper
// sheet almost from end to end. Near the ends of the side, its feet on the lower sheet then lie outside the face. At
// a tenth along, the lower sheet lies 0.29 below the side, but the face 0.61 above it; the whole surface comes
// within 0.45 of the side all along. The straight sides lie on the face.
TEST_F(FaceProjection, AnEdgeIsMeasuredAgainstItsFaceAndNotTheSheetThatFoldsOverIt) {
  std::vector<nurbs::Weighted> net;
  for (const Vec3& across : {Vec3{0, 0, 0}, {10, 0, 0}, {0, 0, 1}}) {
    for (const double y : {0.0, 10.0}) net.push_back(nurbs::Weighted::From(across + Vec3{0, y, 0}));
  }
  const nurbs::Basis folding(2, {0, 0, 0.5, 1, 1});
  const _nf_surf folded(folding, nurbs::Basis(2, {0, 0, 1, 1}), net);
  const auto across = [&](double y) {
    return _nw_curv(folding, std::vector{nurbs::Weighted::From({1, y, 0}), nurbs::Weighted::From({10, y, 0}),
                                         nurbs::Weighted::From({0.5, y, 0.95})});
  };
  _YX_VERTEX* corners[] = {NewVertex({1, 0, 0}), NewVertex({0.5, 0, 0.95}), NewVertex({0.5, 10, 0.95}),
                           NewVertex({1, 10, 0})};
  const _nw_curv bowed(nurbs::Basis(3, {0, 0, 0, 1, 1, 1}),
                       std::vector{nurbs::Weighted::From({1, 10, 0}), nurbs::Weighted::From({1, 5, 1.6}),
                                   nurbs::Weighted::From({1, 0, 0})});
  _YX_EDGE* left = NewEdge(bowed, corners[3], corners[0]);
  _YX_EDGE* bottom = NewEdge(across(0), corners[0], corners[1]);
  _YX_FACE* face = NewFace(folded, {{{bottom},
                                     {NewLine(corners[1], corners[2])},
                                     {NewEdge(across(10), corners[3], corners[2]), YX_DIR_AGAINST},
                                     {left}}});
  m_prepared.emplace_back();
  ASSERT_EQ(m_prepared[0].Prepare(kTolerances, face), 0);
  double gap = -1;
  EXPECT_EQ(ZarGeomUtil::CalcEdgeGapToFace(kTolerances, left, face, m_prepared[0], &gap), 0);
  EXPECT_GT(gap, 0.6);
  EXPECT_LT(gap, 0.8);
  double nearSurface = 0;
  for (int k = 0; k <= 200; ++k) {
    nearSurface = std::max(nearSurface, nurbs::Project(folded, bowed.PointAt(bowed.range().At(k / 200.0))).distance);
  }
  EXPECT_LT(nearSurface, 0.46);
  EXPECT_EQ(ZarGeomUtil::CalcEdgeGapToFace(kTolerances, bottom, face, m_prepared[0], &gap), 0);
  EXPECT_LT(gap, 1e-6);
  // An edge that does not bound the face has nothing to be measured against.
  EXPECT_EQ(ZarGeomUtil::CalcEdgeGapToFace(kTolerances, NewLine(corners[0], corners[2]), face, m_prepared[0], &gap), 5);
}

TEST_F(FaceProjection, PlanesComeFirstAndThenLongerBoundaries) {
  _YX_FACE* holed = AddFace(0, 0, 10, 0, 10, 1);
  _YX_FACE* plain = AddFace(5, 0, 10, 0, 10);
  _YX_FACE* twin = AddFace(7, 0, 10, 0, 10);
  const Faces cylinder = CylinderBody(2, 3);
  const struct {
    _YX_FACE* face;
    _YX_FACE* other;
    bool isPrior;
  } cases[] = {{holed, plain, true}, {plain, holed, false},      {plain, twin, false},
               {twin, plain, false}, {plain, cylinder[0], true}, {cylinder[0], holed, false}};
  for (const auto& expected : cases) {
    bool isPrior = !expected.isPrior;
    ASSERT_EQ(ZarGeomUtil::IsPriorFaceForProjection(expected.face, expected.other, &isPrior), 0);
    EXPECT_EQ(isPrior, expected.isPrior);
  }
  bool isPrior = false;
  const CapturedLog log;
  EXPECT_EQ(ZarGeomUtil::IsPriorFaceForProjection(nullptr, plain, &isPrior), 1);
  EXPECT_TRUE(isPrior);
}

}  // namespace
