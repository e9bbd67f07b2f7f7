#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/Tolerance.h"
#include "reverse/kernel_helpers/PassPoints.h"
#include "support/Breps.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

const double* const kTolerances = kKernelTolerances.data();

class PassPoints : public BrepTest {
 protected:
  PassPoints() {
    const Sides sides = NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    for (const Side& side : sides) m_loop.AddEdge({side.edge, side.direction});
    m_face = NewFace(PlaneThrough({}, {1, 0, 0}, {0, 1, 0}), {sides});
  }

  ZarEdgeSequence m_loop;
  _YX_FACE* m_face = nullptr;
};

TEST_F(PassPoints, EdgesAreSampledOnceAtEachPointWithTheNormalsOfTheirFaces) {
  for (const bool admitted : {true, false}) {
    std::vector<mhns::st_PassPointData> passPoints(3);
    const std::vector<_YX_FACE*> faces = admitted ? std::vector<_YX_FACE*>{m_face} : std::vector<_YX_FACE*>{};
    ASSERT_EQ(mhns::st_GetPassPointDataFromLoop(kTolerances, 0.1, true, {m_loop}, faces, passPoints), 0);
    // Five a side: the corners are shared, and the loop closes on its first point.
    ASSERT_EQ(passPoints.size(), 20u);
    EXPECT_TRUE(IsNear(passPoints[0].point, {0, 0, 0}));
    EXPECT_TRUE(IsNear(passPoints[1].point, {0.8, 0, 0}));
    EXPECT_TRUE(IsNear(passPoints[5].point, {4, 0, 0}));
    for (const mhns::st_PassPointData& passPoint : passPoints) {
      EXPECT_EQ(passPoint.hasNormal, admitted);
      if (admitted) {
        EXPECT_TRUE(IsNear(passPoint.normal, {0, 0, 1}));
      }
    }
    EXPECT_TRUE(mhns::st_IsPassPointNormalConsistent(passPoints));
  }
}

TEST_F(PassPoints, AReversedEdgeIsSampledFromItsEnd) {
  std::vector<mhns::st_PassPointData> passPoints;
  ASSERT_EQ(mhns::st_GetPassPointDataFromLoop(kTolerances, 0.1, false, {ZarEdgeSequence({m_loop[1].Reversed()})},
                                              {m_face}, passPoints),
            0);
  ASSERT_EQ(passPoints.size(), 6u);
  EXPECT_TRUE(IsNear(passPoints.front().point, {4, 4, 0}));
  EXPECT_TRUE(IsNear(passPoints.back().point, {4, 0, 0}));

  // Points closer than the spacing: of each close pair the first stays.
  ASSERT_EQ(mhns::st_GetPassPointDataFromLoop(kTolerances, 1.0, false, {ZarEdgeSequence({m_loop[1].Reversed()})},
                                              {m_face}, passPoints),
            0);
  EXPECT_EQ(passPoints.size(), 3u);
}

TEST(PassPointNormals, TurnsUpToAThirdOfACircleAreConsistent) {
  const auto turned = [](double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    return Vec3{std::sin(radians), 0, std::cos(radians)};
  };
  const struct {
    std::vector<double> turns;
    bool consistent;
  } cases[] = {{{0, 119}, true}, {{0, 180}, false}, {{0, 100, 200}, true}, {{0, 60, -62}, false}, {{}, true}};
  for (const auto& expected : cases) {
    std::vector<mhns::st_PassPointData> passPoints{{.point = {}, .hasNormal = false, .normal = {0, 0, -1}}};
    for (const double turn : expected.turns)
      passPoints.push_back({.point = {}, .hasNormal = true, .normal = turned(turn)});
    EXPECT_EQ(mhns::st_IsPassPointNormalConsistent(passPoints), expected.consistent);
  }
}

}  // namespace
