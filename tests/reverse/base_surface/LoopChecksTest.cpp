#include <gtest/gtest.h>

#include "kernel/Queries.h"
#include "nurbs/CurveCalls.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"

using namespace mhtest;
using namespace mhns::base_surface;

namespace {

constexpr Vec3 kX{1, 0, 0};
constexpr Vec3 kY{0, 1, 0};

TEST(FilletCorners, SplitTheNearestFreeEdgeUnlessAtItsEndOrFar) {
  Mesh mesh(Grid(4, 4, 1.0));
  const long before = mesh.set.GetValidTriangleCount();
  InsertFilletCornerToFreeEdge(&mesh.set, {{2.5, -0.2, 0}, {1.0005, 0, 0}, {2, 9, 0}}, 1.0);
  EXPECT_EQ(mesh.set.GetValidTriangleCount(), before + 1);
  bool found = false;
  for (const MhwVertexP vertex : mesh.vertices()) found |= Distance(vertex.point(), {2.5, 0, 0}) < 1e-6;
  EXPECT_TRUE(found);
}

TEST(FilletCorners, ACancelLeavesTheCornersFromItsLookOn) {
  // Two corners that split an edge each: a cancel at the look of the second leaves it, at the first leaves both.
  for (const long poll : {0L, 1L}) {
    SCOPED_TRACE(poll);
    Mesh mesh(Grid(4, 4, 1.0));
    const long before = mesh.set.GetValidTriangleCount();
    const Host host(poll);
    InsertFilletCornerToFreeEdge(&mesh.set, {{2.5, -0.2, 0}, {0.5, -0.2, 0}}, 1.0);
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(mesh.set.GetValidTriangleCount(), before + poll);
  }
}

using Projection = BrepTest;

TEST_F(Projection, MovesNearVerticesOntoTheSurfaceAndLeavesFarOnes) {
  _YX_VERTEX* near = NewVertex({0, 0, 0.1});
  _YX_VERTEX* far = NewVertex({10, 0, 0.3});
  _YX_EDGE* edge = NewLine(near, far);
  const _nf_surf plane = PlaneThrough({5, 0, 0}, kX, kY, 20);
  ZarEdgeSequence loop;
  loop.AddEdge({edge, YX_DIR_FORWARD});
  const CapturedLog log;
  EXPECT_EQ(ProjectLoopOntoSurface(0.2, nullptr, &plane, loop), 0);
  EXPECT_EQ(PointOf(near), (Vec3{0, 0, 0}));
  EXPECT_EQ(PointOf(far), (Vec3{10, 0, 0.3}));
  EXPECT_TRUE(log.Contains("vertex couldn't be projected (large gap)"));
}

TEST(NewCurves, AreValidWithoutATestBelowTheSecondTolerance) {
  const double tolerances[3] = {1e-5, 1e-3, 0.005};
  _nw_curv* a = nullptr;
  _nw_curv* b = nullptr;
  ASSERT_EQ(gm_CreateLineNbc(Vec3{0, 0, 0}, Vec3{1, 0, 0}, &a), 0);
  ASSERT_EQ(gm_CreateLineNbc(Vec3{0, 0, 0.5}, Vec3{1, 0, 0.5}, &b), 0);
  int valid = 0;
  EXPECT_EQ(CheckNewCurveValidity(tolerances, 1e-4, a, b, &valid), 0);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(CheckNewCurveValidity(tolerances, 0.1, a, b, &valid), 0);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(CheckNewCurveValidity(tolerances, 0.6, a, b, &valid), 0);
  EXPECT_EQ(valid, 1);
  nwFreNbs(&a);
  nwFreNbs(&b);
}

}  // namespace
