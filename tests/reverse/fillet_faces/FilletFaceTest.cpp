#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "FilletFixtures.h"
#include "kernel/Brep.h"
#include "kernel/UvCurves.h"
#include "nurbs/Analytic.h"
#include "nurbs/CurveCalls.h"
#include "reverse/RvCreateFillet.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

/// The directions of the uses of an edge, one per face that has it.
std::vector<long> UseDirections(_YX_EDGE* edge) {
  std::vector<long> directions;
  for (_YX_UVC* use : List(yx_GetEdgeAllUvc, edge)) directions.push_back(Get(yx_GetUvcDirectionFlag, use));
  return directions;
}

TEST_F(FilletGap, TheFaceClosesItsLoopOverTheSidesAndLaysItsEndsOnTheSurface) {
  FixedSurfaceCreator creator(TrueFillet());
  ASSERT_TRUE(Build(creator));
  ASSERT_EQ(m_faces.size(), 1U);
  EXPECT_EQ(m_failed, 0U);
  _YX_FACE* face = m_faces[0];

  const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, face);
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_TRUE(IsClosedChain(loops[0]));
  const std::vector<_YX_UVC*> uses = List(yx_GetLoopAllUVc, loops[0]);
  ASSERT_EQ(uses.size(), 4U);
  // In the parameter plane, too, each use ends where the next one begins.
  const auto uvEnd = [](_YX_UVC* use, bool atStart) {
    _nw_curv* uv = nullptr;
    EXPECT_EQ(yx_GetUvc2DCurveGeometryPtr(use, nullptr, &uv), 0);
    const bool reversed = Get(yx_GetUvcDirectionFlag, use) == YX_DIR_AGAINST;
    return atStart != reversed ? uv->start() : uv->end();
  };
  for (std::size_t i = 0; i < uses.size(); ++i) {
    EXPECT_EQ(uvEnd(uses[i], false), uvEnd(uses[(i + 1) % uses.size()], true));
  }

  // Each side now has the plane and the fillet, which run along it in opposite directions.
  for (_YX_EDGE* side : m_side) {
    EXPECT_EQ(List(yx_GetEdgeAllFace, side).size(), 2U);
    const std::vector<long> directions = UseDirections(side);
    ASSERT_EQ(directions.size(), 2U);
    EXPECT_EQ(directions[0], -directions[1]);
  }

  // The chords across the ends were projected onto the cylinder and still meet the corners.
  for (int end = 0; end < 2; ++end) {
    EXPECT_LT(LargestRadiusError(m_end[end]), kTolerances[2]);
    const _nw_curv* curve = nullptr;
    ASSERT_EQ(yx_GetEdgeGeometryPtr(m_end[end], const_cast<_nw_curv**>(&curve)), 0);
    EXPECT_TRUE(IsNear(curve->start(), {0, end * kLength, 0}));
    EXPECT_TRUE(IsNear(curve->end(), {kRadius, end * kLength, -kRadius}));
  }
  _YX_BODY* current = nullptr;
  yx_GetCurrentBody(&current);
  EXPECT_EQ(current, m_body);
}

TEST_F(FilletGap, AnEndOnAnOpenBorderBecomesTheImageOfAStraightParameterSegment) {
  m_front[1].vbIsFreeEdge = {true};
  FixedSurfaceCreator creator(TrueFillet());
  ASSERT_TRUE(Build(creator));
  // On the cylinder, a straight segment across the parameters at one end is the end's arc itself.
  EXPECT_LT(LargestRadiusError(m_end[1]), kTolerances[2]);
  const _nw_curv* curve = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(m_end[1], const_cast<_nw_curv**>(&curve)), 0);
  for (int i = 0; i <= 10; ++i) EXPECT_NEAR(curve->PointAt(i / 10.0).y, kLength, 1e-6);
}

TEST_F(FilletGap, TheGivenBodyReceivesTheFaceAndTheCurrentOneIsRestored) {
  _YX_BODY* other = nullptr;
  ASSERT_EQ(yx_addbdy(0, 0, 0, &other), 0);
  FixedSurfaceCreator creator(TrueFillet());
  ASSERT_TRUE(Build(creator, m_body));
  _YX_BODY* current = nullptr;
  yx_GetCurrentBody(&current);
  EXPECT_EQ(current, other);
  EXPECT_EQ(AllBelow(other, YX_ALL_FACE).size(), 0U);
  EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), 3U);
  yx_SetCurrentBody(m_body);
}

TEST_F(FilletGap, AnEndThatAFaceUsesKeepsItsShapeAndTheSurfaceIsRefitted) {
  // A face on the far side of terminal 0 already holds its chord.
  NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 100),
          {{{m_end[0], YX_DIR_AGAINST}, {NewLine(NewVertex({0, 0, 0}), NewVertex({kRadius, 0, -kRadius}))}}});
  CapturedLog log;
  FixedSurfaceCreator creator(TrueFillet());
  ASSERT_TRUE(Build(creator));
  EXPECT_TRUE(log.Contains("Fit a fillet surface to edges."));
  const _nw_curv* curve = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(m_end[0], const_cast<_nw_curv**>(&curve)), 0);
  EXPECT_NEAR(curve->PointAt(0.5).x, kRadius / 2, 1e-9);
  EXPECT_NEAR(curve->PointAt(0.5).z, -kRadius / 2, 1e-9);
}

// The true fillet moved 0.04 off the wall's side, as the rims of a noisy scan wander about the skin of its sections.
class RefitGap : public FilletGap {
 protected:
  /// How far the face's surface lies from the one made, after the refit aims within `refitTolerance`.
  double MovedByRefit(double refitTolerance) {
    const _nf_surf made = TrueFillet(0.04);
    FixedSurfaceCreator creator(made, true, refitTolerance);
    EXPECT_TRUE(Build(creator));
    const _nf_surf* surface = nullptr;
    EXPECT_EQ(yx_GetFaceSurfGeometryPtr(m_faces[0], const_cast<_nf_surf**>(&surface)), 0);
    if (!surface) return 1e9;
    double moved = 0.0;
    for (int i = 0; i <= 10; ++i) {
      for (int j = 0; j <= 10; ++j) {
        const Vec2 uv{i / 10.0, j / 10.0};
        moved = std::max(moved, Distance(surface->PointAt(uv), made.PointAt(uv)));
      }
    }
    return moved;
  }
};

TEST_F(RefitGap, WithinTheModelsToleranceTheSurfaceIsBentOntoItsSides) { EXPECT_GT(MovedByRefit(-1.0), 0.02); }

TEST_F(RefitGap, WithinANoisyScansErrorTheSurfaceStaysAsMade) { EXPECT_LT(MovedByRefit(0.2), 1e-12); }

// An aim that the sides already meet leaves the refit nothing to close; one they miss still bends the surface.
TEST_F(RefitGap, AimedJustBeyondTheGapTheSurfaceStaysAsMade) {
  for (const double tolerance : {0.045, 0.05, 0.08}) EXPECT_LT(MovedByRefit(tolerance), 1e-12) << tolerance;
}

TEST_F(RefitGap, AimedWithinTheGapTheSurfaceIsBentOntoItsSides) { EXPECT_GT(MovedByRefit(0.02), 0.02); }

TEST_F(FilletGap, NothingIsMadeWithoutSidesOrWithoutASurface) {
  const std::size_t facesBefore = AllBelow(m_body, YX_ALL_FACE).size();
  {
    CapturedLog log;
    RvCreateFillet::RTermBoundaryInfo empty[2];
    FixedSurfaceCreator creator(TrueFillet());
    EXPECT_FALSE(RvCreateFillet::CreateZarFilletFace(kTolerances, false, 3, creator, empty, m_front, nullptr, &m_faces,
                                                     &m_failed));
    EXPECT_EQ(creator.calls, 0);
    const std::vector<std::string> lines = log.lines();
    const auto first =
        std::ranges::find_if(lines, [](const std::string& l) { return l.find("R-terminal [0]") != l.npos; });
    const auto second =
        std::ranges::find_if(lines, [](const std::string& l) { return l.find("R-terminal [1]") != l.npos; });
    EXPECT_TRUE(first != lines.end() && second != lines.end() && first < second);
    EXPECT_TRUE(log.Contains("FilletID=3  Degenerated R-terminal [0]"));
  }
  NullSurfaceCreator none;
  EXPECT_FALSE(Build(none));
  EXPECT_EQ(m_faces, std::vector<_YX_FACE*>{reinterpret_cast<_YX_FACE*>(this)});
  EXPECT_EQ(m_failed, 7U);
  EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), facesBefore);
}

TEST_F(FilletGap, AFaceThatTheKernelWouldNotFinishIsDeletedAgain) {
  const std::size_t facesBefore = AllBelow(m_body, YX_ALL_FACE).size();
  // An edge that is deleted under the record cannot be used in the loop.
  ASSERT_EQ(yx_dlegal(m_end[1]), 0);
  FixedSurfaceCreator creator(TrueFillet());
  EXPECT_FALSE(Build(creator));
  EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), facesBefore);
  EXPECT_EQ(List(yx_GetEdgeAllFace, m_side[0]).size(), 1U);
}

TEST_F(FilletGap, ABrokenRecordIsReportedAsAFailure) {
  m_front[0].vbIsFreeEdge.clear();
  FixedSurfaceCreator creator(TrueFillet());
  CapturedLog log;
  EXPECT_FALSE(Build(creator));
  EXPECT_TRUE(log.Contains("Verification failed: !zInfo.vbIsFreeEdge.size() == nEdge"));
}

TEST(FilletSurfaceCreator, AThrowReportsOnceAndGivesNoSurface) {
  ThrowingCreator throwing;
  CapturedLog log;
  EXPECT_EQ(throwing.CreateNbf(), nullptr);
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_TRUE(log.Contains("no surface here"));

  FixedSurfaceCreator fitting(TrueFillet(), true);
  delete fitting.CreateNbf();
  EXPECT_TRUE(fitting.IsRequireHealNbf());
  FixedSurfaceCreator plain(TrueFillet(), false);
  plain = FixedSurfaceCreator(TrueFillet(), false);
  delete plain.CreateNbf();
  EXPECT_FALSE(plain.IsRequireHealNbf());
}

}  // namespace
