#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FilletFixtures.h"
#include "nurbs/Holders.h"
#include "reverse/RvCreateFillet.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

/// A pass-point surface over two sides, and the corners that it was made to reach.
struct PassPointSkin {
  bool made = false;
  tbx::TbmAutoNfSurfPtr surface;
  bool connectSet[2][2] = {{false, false}, {false, false}};
  double connectPoints[2][2][3] = {};
};

PassPointSkin SkinThroughPassPoints(const std::vector<MhwReverseData::Section>& sections,
                                    const RvCreateFillet::FilletInfo& info,
                                    const RvCreateFillet::BoundaryVertexInfo& corners, const ZarEdgeSequence* sides) {
  RvCreateFillet::EdgeUseList uses[2];
  for (int side = 0; side < 2; ++side) {
    for (const ZarEdgeDir& edge : sides[side]) uses[side].emplace_back(edge, true);
  }
  PassPointSkin skin;
  skin.made =
      RvCreateFillet::CreateSurfaceByPassPoints(kStep, kControlPoints, 3, sections, info, corners, uses[0], uses[1],
                                                sides, {}, skin.surface.Out(), skin.connectSet, skin.connectPoints);
  return skin;
}

struct PassPointCase {
  const char* name;
  double firstY, lastY;    ///< Of the sections.
  bool startsOnBorder[2];  ///< Of each side, the start lies on a border or sharp edge.
  bool endsOnBorder;       ///< Both sides end on a border or sharp edge.
};

class PassPoints : public FilletGap, public testing::WithParamInterface<PassPointCase> {};

TEST_P(PassPoints, TheSurfaceFollowsTheCylinderFromCornerToCorner) {
  const PassPointCase& c = GetParam();
  std::vector<MhwReverseData::Section> sections;
  for (double y = c.firstY; y <= c.lastY + 1e-9; y += kStep) sections.push_back(ArcSection(y));
  RvCreateFillet::FilletInfo info;
  RvCreateFillet::BoundaryVertexInfo corners;
  for (int side = 0; side < 2; ++side) {
    info.iEndIndex[side] = static_cast<int>(sections.size()) - 1;
    info.bIsStartOnBoundary[side] = c.startsOnBorder[side];
    info.bIsEndOnBoundary[side] = c.endsOnBorder;
    for (int end = 0; end < 2; ++end) {
      corners.abIsValid[side][end] = true;
      const Vec3 corner = side == 0 ? Vec3{0, end * kLength, 0} : Vec3{kRadius, end * kLength, -kRadius};
      std::copy_n(corner.data(), 3, corners.adPosition[side][end]);
    }
  }
  const ZarEdgeSequence sides[2] = {m_rim[0].zZarEdgeSequence, m_rim[1].zZarEdgeSequence};
  const PassPointSkin skin = SkinThroughPassPoints(sections, info, corners, sides);
  ASSERT_TRUE(skin.made);
  const auto& connectSet = skin.connectSet;
  const auto& connectPoints = skin.connectPoints;
  const tbx::TbmAutoNfSurfPtr& surface = skin.surface;

  // Every corner is reached: by the end sections moved onto it, or by curves added beyond the sections.
  for (int terminal = 0; terminal < 2; ++terminal) {
    for (int side = 0; side < 2; ++side) {
      ASSERT_TRUE(connectSet[terminal][side]);
      EXPECT_TRUE(IsNear(connectPoints[terminal][side], Vec3::From(corners.adPosition[side][terminal])));
    }
  }
  double largestError = 0;
  double lowestY = kLength;
  double highestY = 0;
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 20; ++j) {
      const Vec3 point = surface->PointAt({i / 20.0, j / 20.0});
      largestError = std::max(largestError, std::abs(DistanceFromAxis(point) - kRadius));
      lowestY = std::min(lowestY, point.y);
      highestY = std::max(highestY, point.y);
    }
  }
  EXPECT_LT(largestError, 0.005 * kRadius);
  EXPECT_NEAR(lowestY, 0, 1e-6);
  EXPECT_NEAR(highestY, kLength, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(FilletGap, PassPoints,
                         testing::Values(PassPointCase{"CornersAtTheEndSections", 0, kLength, {false, false}, false},
                                         PassPointCase{"ExtendedToBorderCorners", 2, kLength - 2, {true, true}, true},
                                         // One section, at the start, where one side meets its corner and the other
                                         // is extended onto its own; both sides are extended at the far end.
                                         PassPointCase{"OneSectionExtendedToTheFarEnd", 0, 0, {false, true}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The start of side 1 turns along the end of the fillet, as a spring line does where it runs onto a rim: its corner
// lies beside the end section, not beyond it, and the copy of that section moved onto it would fold the skin.
TEST_F(FilletGap, ACornerBesideTheEndSectionLeavesThePassPointSurfaceUnfolded) {
  std::vector<MhwReverseData::Section> sections;
  for (double y = 2; y <= kLength + 1e-9; y += kStep) sections.push_back(ArcSection(y));
  RvCreateFillet::FilletInfo info;
  RvCreateFillet::BoundaryVertexInfo corners;
  for (int side = 0; side < 2; ++side) {
    info.iEndIndex[side] = static_cast<int>(sections.size()) - 1;
    info.bIsStartOnBoundary[side] = true;
    corners.abIsValid[side][1] = true;
    const Vec3 corner = side == 0 ? Vec3{0, kLength, 0} : Vec3{kRadius, kLength, -kRadius};
    std::copy_n(corner.data(), 3, corners.adPosition[side][1]);
  }
  ZarEdgeSequence sides[2] = {m_rim[0].zZarEdgeSequence, {}};
  const Vec3 onTheEnd = ArcPoint(std::numbers::pi / 4, 0);
  sides[1].AddEdge(
      ZarEdgeDir(NewLine(NewVertex(onTheEnd), m_rim[1].zZarEdgeSequence.GetStartVertex()), YX_DIR_FORWARD));
  sides[1].AddEdge(ZarEdgeDir(m_side[1], YX_DIR_FORWARD));

  const PassPointSkin skin = SkinThroughPassPoints(sections, info, corners, sides);
  ASSERT_TRUE(skin.made);
  ASSERT_TRUE(skin.connectSet[0][1]);
  EXPECT_TRUE(IsNear(skin.connectPoints[0][1], onTheEnd));
  const tbx::TbmAutoNfSurfPtr& surface = skin.surface;

  EXPECT_FALSE(nurbs::HasFoldedNet(*surface, 1e-6));
  // The surface keeps to the fillet's cylinder and to its length, instead of swinging out past the top plane.
  double largestError = 0;
  double lowestY = kLength;
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 20; ++j) {
      const Vec3 point = surface->PointAt({i / 20.0, j / 20.0});
      largestError = std::max(largestError, std::abs(DistanceFromAxis(point) - kRadius));
      lowestY = std::min(lowestY, point.y);
    }
  }
  EXPECT_LT(largestError, 0.005 * kRadius);
  EXPECT_NEAR(lowestY, 0, 0.01);
}

TEST_F(FilletGap, ASinglePickedSectionWithoutExtensionMakesNoPassPointSurface) {
  const std::vector<MhwReverseData::Section> sections = {ArcSection(25)};
  RvCreateFillet::FilletInfo info;
  RvCreateFillet::BoundaryVertexInfo corners;
  RvCreateFillet::EdgeUseList uses[2];
  ZarEdgeSequence sides[2];
  for (int side = 0; side < 2; ++side) {
    sides[side] = m_rim[side].zZarEdgeSequence;
    uses[side].emplace_back(sides[side][0], true);
  }
  _nf_surf* surface = nullptr;
  bool connectSet[2][2];
  double connectPoints[2][2][3];
  CapturedLog log;
  EXPECT_FALSE(RvCreateFillet::CreateSurfaceByPassPoints(kStep, kControlPoints, 3, sections, info, corners, uses[0],
                                                         uses[1], sides, {}, &surface, connectSet, connectPoints));
  EXPECT_EQ(surface, nullptr);
  EXPECT_TRUE(log.Contains("Cannot create fillet surface (only 1 Section)"));
  // The ends of the only section lie at the corners, which are not known.
  EXPECT_FALSE(connectSet[0][0] || connectSet[0][1] || connectSet[1][0] || connectSet[1][1]);

  // A trace step of zero gives an infinite stride, which is held at its largest.
  EXPECT_FALSE(RvCreateFillet::CreateSurfaceByPassPoints(0.0, kControlPoints, 3, sections, info, corners, uses[0],
                                                         uses[1], sides, {}, &surface, connectSet, connectPoints));
}

}  // namespace
