#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FilletScenes.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/fillet_surface/ReplaySurfaceCreator.h"
#include "reverse/fillet_surface/SectionSteps.h"
#include "reverse/fillet_surface/SectionSurface.h"
#include "support/Environment.h"
#include "vector/Angle.h"

namespace {

using namespace filletsurftest;
using namespace mhns::fillet;

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};
/// The two chords from the middle of a quarter arc of radius 5 to its ends.
constexpr double kAverageWidth = 7.65;

/// How well a fillet surface fits its scene.
struct Fit {
  double sideGap = 0.0;        ///< the largest distance of a side edge from the surface
  double normalDegrees = 0.0;  ///< the largest angle between its normal and a neighbour's along the sides
  double cylinderGap = 0.0;    ///< the largest distance of a surface point from the true fillet
  double radiusError = 0.0;    ///< the largest relative error of the radius by the larger principal curvature
};

Fit Measure(const FilletScene& scene, const _nf_surf& surface) {
  Fit fit;
  for (int side = 0; side < 2; ++side) {
    for (std::size_t e = 0; e < scene.sides[side].size(); ++e) {
      const _nw_curv* curve = nullptr;
      _nw_curv* geometry = nullptr;
      EXPECT_EQ(yx_GetEdgeGeometryPtr(scene.sides[side][e].GetEdge(), &geometry), 0);
      curve = geometry;
      int exceeds = 0;
      double gap = 0.0, at = 0.0;
      EXPECT_EQ(gm_CheckCurveSurfMaxGap2(kTolerances, 0.0, curve, &surface, &exceeds, &gap, &at), 0);
      fit.sideGap = std::max(fit.sideGap, gap);

      _nf_surf* neighbour = nullptr;
      EXPECT_EQ(yx_GetFaceSurfGeometryPtr(scene.faces[side][0], &neighbour), 0);
      for (int k = 0; k <= 40; ++k) {
        const Vec3 point = curve->PointAt(k / 40.0);
        Vec3 normals[2];
        const _nf_surf* surfaces[2] = {&surface, neighbour};
        for (int s = 0; s < 2; ++s) {
          Vec3 foot{};
          double uv[2], distance = 0.0;
          EXPECT_LE(nfSfPrp0(surfaces[s], point.data(), foot.data(), &uv[0], &uv[1], &distance), 0);
          EXPECT_EQ(gm_GetVectorsOnSrf(kTolerances, surfaces[s], uv, nullptr, nullptr, nullptr, normals[s].data()), 0);
        }
        // Only the line of the normal counts: the fillet's surface has no sense of its own.
        const double cosine = std::min(1.0, std::abs(Dot(Normalized(normals[0]), Normalized(normals[1]))));
        fit.normalDegrees = std::max(fit.normalDegrees, ToDegrees(std::acos(cosine)));
      }
    }
  }
  for (int i = 0; i <= 50 && scene.distanceToFillet; ++i) {
    for (int j = 0; j <= 50; ++j) {
      Vec3 point{};
      const double uv[2] = {i / 50.0, j / 50.0};
      EXPECT_EQ(gm_GetVectorsOnSrf(kTolerances, &surface, uv, point.data(), nullptr, nullptr, nullptr), 0);
      fit.cylinderGap = std::max(fit.cylinderGap, scene.distanceToFillet(point));
      double curvature = 0.0;
      EXPECT_EQ(gm_CalcNbfCurvature(kTolerances, &surface, uv, 0, nullptr, nullptr, &curvature), 0);
      fit.radiusError = std::max(fit.radiusError, std::abs(std::abs(curvature) * kRadius - 1.0));
    }
  }
  return fit;
}

class SurfaceByArc : public mhtest::BrepTest {
 protected:
  /// The surface through all sections of the scene, and whether the log reports it tangent to both neighbours.
  tbx::TbmAutoNfSurfPtr Build(const FilletScene& scene, long expected = 0, double averageWidth = kAverageWidth,
                              double roundRadius = 0.0) {
    const mhtest::CapturedLog log;
    const int last = static_cast<int>(scene.sections.size()) - 1;
    const int first[2] = {0, 0}, end[2] = {last, last};
    tbx::TbmAutoNfSurfPtr surface;
    bool fitToEdges = true;
    EXPECT_EQ(st_CreateSurfaceByArc(kTraceStep, averageWidth, scene.sections, first, end, scene.sides,
                                    scene.borderFlags, nullptr, {}, surface.Out(), &fitToEdges, roundRadius),
              expected);
    EXPECT_FALSE(fitToEdges);
    m_tangent = log.Contains(" *** G1 OK! *** ");
    m_added = log.Contains("----- try 0");
    m_lines = log.lines();
    m_builds = std::ranges::count_if(
        m_lines, [](const std::string& line) { return line.find("Fillet angle check") != std::string::npos; });
    return surface;
  }

  bool m_tangent = false;
  bool m_added = false;              ///< whether sections were added for tangency
  long m_builds = 0;                 ///< how often the surface was skinned
  std::vector<std::string> m_lines;  ///< the log of the last build

  bool Logged(const std::string& text) const {
    return std::ranges::any_of(m_lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

TEST_F(SurfaceByArc, MeetsBothPlanesTangentiallyOnTheTrueCylinder) {
  for (const bool concave : {false, true}) {
    SCOPED_TRACE(concave ? "concave" : "convex");
    const FilletScene scene = concave ? ConcaveStraightFillet() : ConvexStraightFillet();
    const tbx::TbmAutoNfSurfPtr surface = Build(scene);
    ASSERT_TRUE(surface);
    EXPECT_TRUE(m_tangent);
    const Fit fit = Measure(scene, *surface);
    EXPECT_LT(fit.sideGap, 0.005);
    EXPECT_LT(fit.normalDegrees, 1.0);
    EXPECT_LT(fit.cylinderGap, 1e-4);
    EXPECT_LT(fit.radiusError, 0.002);
  }
}

TEST_F(SurfaceByArc, FollowsACurvedSpineWhoseSideRunsAgainstItsEdges) {
  const FilletScene scene = CurvedFillet();
  const tbx::TbmAutoNfSurfPtr surface = Build(scene);
  ASSERT_TRUE(surface);
  EXPECT_TRUE(m_tangent);
  const Fit fit = Measure(scene, *surface);
  EXPECT_LT(fit.sideGap, 0.005);
  EXPECT_LT(fit.normalDegrees, 1.0);
  // The centre line fitted to the centre points within a tenth of a trace step strays from them by about 0.01 on a
  // curved spine; the section curves keep to the arcs of their sides all the same, and so to the radius.
  EXPECT_LT(fit.cylinderGap, 1e-4);
  EXPECT_LT(fit.radiusError, 0.002);
}

TEST_F(SurfaceByArc, AddsSectionsWhereSparseOnesMissAWavingSide) {
  // With the widest spacing, a used section every 10 trace steps, the skin misses the waves between them at first.
  const FilletScene scene = WavyFillet(0.5);
  const tbx::TbmAutoNfSurfPtr surface = Build(scene, 0, 60 * kTraceStep);
  ASSERT_TRUE(surface);
  EXPECT_GT(m_builds, 2);  // rebuilt with sections where the sides were missed
  EXPECT_TRUE(m_added);    // and where the wall was met at an angle
  EXPECT_TRUE(m_tangent);
  const Fit fit = Measure(scene, *surface);
  // Meeting the sides within half the gap tolerance is checked before the sections for tangency go in, not after.
  EXPECT_LT(fit.sideGap, 0.01);
  EXPECT_LT(fit.normalDegrees, 1.0);
}

TEST_F(SurfaceByArc, OnANoisyScanKeepsTheRadiusOfARoundWhoseFacesReachIntoIt) {
  // Where the faces reach into the round, its surface has to leave them at an angle to keep its radius; built as on a
  // clean scan it bends several per cent off it, and between sections whose halves part at their wandering centres it
  // crosses the round askew, far off it.
  const FilletScene scene = NoisyConvexFillet();
  for (const bool noisy : {false, true}) {
    SCOPED_TRACE(noisy ? "noisy" : "clean");
    const ScopedNoisyScan scope(noisy);
    const tbx::TbmAutoNfSurfPtr surface = Build(scene);
    ASSERT_TRUE(surface);
    const Fit fit = Measure(scene, *surface);
    EXPECT_LT(fit.sideGap, 0.005);
    if (!noisy) {
      EXPECT_GT(fit.radiusError, 0.02);
      continue;
    }
    EXPECT_TRUE(m_tangent);
    EXPECT_LT(fit.normalDegrees, kNoisyScanG1AngleDegrees);
    // The arc of radius 5 through sides that lie off the round by up to 0.003 keeps within 0.011 of it; the sections'
    // own radii, read over seven of them, would swing the surface by 0.75 %.
    EXPECT_LT(fit.cylinderGap, 0.015);
    EXPECT_LT(fit.radiusError, 0.006);
  }
}

TEST_F(SurfaceByArc, OnANoisyScanReadsTheRoundsRadiusOverEverySectionOfTheTrace) {
  // A round as wide as this one is skinned through every tenth section of the trace; those few read the radius 2 %
  // low, where the rest scatter about it, as the one or two sections that a short round of a noisy scan keeps can.
  FilletScene scene = NoisyConvexFillet();
  for (std::size_t i = 0; i < scene.sections.size(); i += 10) scene.sections[i].SetRadius(0.98 * kRadius);
  const ScopedNoisyScan scope(true);
  const tbx::TbmAutoNfSurfPtr surface = Build(scene, 0, 30.0);
  ASSERT_TRUE(surface);
  const Fit fit = Measure(scene, *surface);
  EXPECT_LT(fit.sideGap, 0.005);
  // Built to the radius of the sections kept alone, it bends 2.1 % off the round; to that of them all, 0.2 %.
  EXPECT_LT(fit.radiusError, 0.006);
}

TEST_F(SurfaceByArc, OnANoisyScanTakesTheRadiusOfTheWholeRoundThatTheFilletIsAPieceOf) {
  // Every section of this piece reads the radius 2 % low, as the few dozen of one piece of a round that the seam of
  // its trace cuts in two can; the round as a whole holds the true one.
  FilletScene scene = NoisyConvexFillet();
  for (MhwReverseData::Section& section : scene.sections) section.SetRadius(0.98 * section.GetRadius());
  const ScopedNoisyScan scope(true);
  for (const double round : {0.0, kRadius}) {
    SCOPED_TRACE(round);
    const tbx::TbmAutoNfSurfPtr surface = Build(scene, 0, kAverageWidth, round);
    ASSERT_TRUE(surface);
    const Fit fit = Measure(scene, *surface);
    EXPECT_LT(fit.sideGap, 0.005);
    // Built to the piece's own radius it bends some 2 % off the round; to the round's, as little as to true radii.
    if (round == 0.0) {
      EXPECT_GT(fit.radiusError, 0.015);
    } else {
      EXPECT_LT(fit.radiusError, 0.006);
    }
  }
}

TEST_F(SurfaceByArc, LeavesTangencyAloneWhereASideIsOffItsFace) {
  // The top's plane lies 0.01 above its edge, so no surface can meet both; the surface is still made.
  const FilletScene scene = ConvexStraightFillet(50, 0.01);
  EXPECT_TRUE(Build(scene));
  EXPECT_FALSE(m_tangent);
  EXPECT_TRUE(Logged("Exists SideSurface Gap!"));
  EXPECT_TRUE(Logged(" *** G0 NG... *** "));
}

TEST_F(SurfaceByArc, ReplaysPlacedSectionsThroughTheSurfaceMaker) {
  const FilletScene scene = ConvexStraightFillet();
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  std::vector<SectionInfo> placed;
  for (const MhwReverseData::Section& section : scene.sections) {
    SectionInfo& info = placed.emplace_back();
    ASSERT_EQ(st_GetSectionInfo(tolerances, 0.01, section, scene.sides[0], scene.sides[1], &info), 0);
    info.m_bUse = false;
  }
  RvCreateFillet::RTermBoundaryInfo rims[2];
  const RvCreateFillet::FTermBoundaryInfo fronts[2];
  for (int side = 0; side < 2; ++side) {
    rims[side].zZarEdgeSequence = scene.sides[side];
    rims[side].veBoundaryEdgeType = {RvCreateFillet::BoundaryEdgeType_Network};
  }

  FilletSurfaceCreatorBySection maker(tolerances, kTraceStep, kAverageWidth, placed, rims, fronts);
  const tbx::TbmAutoNfSurfPtr surface(maker.CreateNbf());
  ASSERT_TRUE(surface);
  EXPECT_FALSE(maker.IsRequireHealNbf());
  EXPECT_LT(Measure(scene, *surface).cylinderGap, 0.01);

  // A capture without sections gives no surface.
  const mhtest::CapturedLog log;
  FilletSurfaceCreatorBySection empty(tolerances, kTraceStep, kAverageWidth, {}, rims, fronts);
  EXPECT_EQ(empty.CreateNbf(), nullptr);
  EXPECT_TRUE(log.Contains("Not enough section info"));
}

TEST_F(SurfaceByArc, NeedsTwoSectionsThatCutBothSides) {
  FilletScene scene = ConvexStraightFillet();
  // Two sections beyond the end of the sides, and one within: too few are placed.
  scene.sections = {ArcSection({60, 0, 0}, 5 * Vec3{0, 0, 1}, 5 * Vec3{0, 1, 0}, {1, 0, 0}),
                    ArcSection({25, 0, 0}, 5 * Vec3{0, 0, 1}, 5 * Vec3{0, 1, 0}, {1, 0, 0}),
                    ArcSection({70, 0, 0}, 5 * Vec3{0, 0, 1}, 5 * Vec3{0, 1, 0}, {1, 0, 0})};
  EXPECT_FALSE(Build(scene, 2));
}

}  // namespace
