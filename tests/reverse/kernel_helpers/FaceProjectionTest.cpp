#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/Tolerance.h"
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
