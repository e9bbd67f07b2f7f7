#include <gtest/gtest.h>

#include <vector>

#include "kernel/Brep.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaGeomUtil.h"
#include "support/Breps.h"

namespace {

using namespace mhtest;

/// A flat surface over [0, 1] x [0, 1] that runs out along u to x = 2 at u = 0.75 and folds back to x = 1 at u = 1,
/// with y = v. The square x, y in [0, 1] lies on it at u in [0, 0.5], and its side x = 1 also at u = 1.
_nf_surf FoldedSurface() {
  const double xs[] = {0, 1, 2, 1};
  std::vector<double> net;
  for (const double x : xs) {
    for (const double y : {0.0, 1.0}) net.insert(net.end(), {x, y, 0, 1});
  }
  const double knotsU[] = {0, 0, 0.5, 0.75, 1, 1}, knotsV[] = {0, 0, 1, 1};
  _nf_surf* surface = nullptr;
  EXPECT_EQ(nfStNURB(2, 2, 4, 2, net.data(), knotsU, knotsV, &surface), 0);
  _nf_surf folded = *surface;
  nfFreNbf(&surface);
  return folded;
}

/// The unit square on the folded surface, each edge given the straight curve in the parameters between the ends
/// listed for it.
_YX_FACE* SquareFace(const std::vector<std::pair<Vec2, Vec2>>& uvEnds) {
  const Sides sides = NewPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  _YX_FACE* face = NewFace(FoldedSurface(), {});
  _YX_TSUR* tsur = nullptr;
  _YX_LOOP* loop = nullptr;
  long lastLoop = 0;
  EXPECT_EQ(yx_GetFaceTSur(face, &tsur), 0);
  EXPECT_EQ(yx_mxlpid2(&lastLoop), 0);
  EXPECT_EQ(yx_addlop2(face, lastLoop + 1, &loop), 0);
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const auto& [from, to] = uvEnds[i];
    const double knots[] = {0, 0, 1, 1}, points[] = {from.x, from.y, 0, 1, to.x, to.y, 0, 1};
    _YX_UVC* use = nullptr;
    EXPECT_EQ(yx_adduv2(tsur, sides[i].edge, 0, YX_DIR_FORWARD, -1, -1, 2, 2, knots, points, &use), 0);
    EXPECT_EQ(yx_atlpuv2(loop, use), 0);
  }
  return face;
}

using LoopGap = BrepTest;

TEST_F(LoopGap, ASideTracedOnAnotherSheetOfAFoldIsAsFarAsTheWayBackToItsNeighbours) {
  const Vec2 bottomLeft = {0, 0}, bottomRight = {0.5, 0}, topRight = {0.5, 1}, topLeft = {0, 1};
  const Vec2 farBottom = {1, 0}, farTop = {1, 1};
  struct Case {
    const char* name;
    Vec2 rightFrom, rightTo;
    double gap;
  };
  // On the far sheet every curve still lies on its edge, but the border runs from the end of the bottom side out
  // across the fold, where the surface reaches x = 2, a whole unit from the corner.
  for (const Case& c : {Case{"own sheet", bottomRight, topRight, 0.0}, Case{"far sheet", farBottom, farTop, 1.0}}) {
    _YX_FACE* face =
        SquareFace({{bottomLeft, bottomRight}, {c.rightFrom, c.rightTo}, {topRight, topLeft}, {topLeft, bottomLeft}});
    EXPECT_NEAR(IgaGeomUtil::LoopGapMax(face), c.gap, 1e-9) << c.name;
  }
}

}  // namespace
