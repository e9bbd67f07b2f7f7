#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/MhwVertexP.h"
#include "nurbs/Nurbs.h"
#include "reverse/base_surface/BasePatches.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;
using namespace mhns::base_surface;

namespace {

const double* const kTol = kKernelTolerances.data();

int VertexAt(tbx::TbmTriangleSet& mesh, const Vec3& point) {
  for (const MhwVertexP vertex : mhns::VerticesOf(&mesh))
    if (Distance(vertex.point(), point) < 1e-9) return vertex.index();
  return -1;
}

/// The point of the line x = 10 at `y` on the grid of unit squares: a vertex at a whole y, else on the edge below.
MhwPolygonPoint PointOnTheCut(tbx::TbmTriangleSet& mesh, double y) {
  const double below = std::floor(y);
  const MhwVertexP from(&mesh, VertexAt(mesh, {10, below, 0}));
  if (y == below) return MhwPolygonPoint(from);
  const MhwEdgeP edge = from.EdgeTo(MhwVertexP(&mesh, VertexAt(mesh, {10, below + 1, 0})));
  const double along = edge.vertices()[0].index() == from.index() ? y - below : below + 1 - y;
  return MhwPolygonPoint(MhSimplex(edge), along, 0.0, Vec3{10, y, 0});
}

/// A flat 20 x 10 grid cut at x = 10 into two patches in a tree, both on one plane, and the patch on the right. The
/// constraint runs up the cut through its points at `steps`, from y = 0 to 10.
struct CutGrid {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(20, 10, 1.0));
  std::vector<st_BoundaryConstraint> constraints;
  std::vector<st_BasePatch> patches;
  std::size_t right = 0;

  explicit CutGrid(const std::vector<double>& steps = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    st_BoundaryConstraint constraint;
    for (const double y : steps) constraint.m_zPolyline.PushBack(PointOnTheCut(mesh, y));
    constraint.m_aiVertexId[0] = VertexAt(mesh, {10, 0, 0});
    constraint.m_aiVertexId[1] = VertexAt(mesh, {10, 10, 0});
    constraint.m_zDirectedVertex = MhDirectedVertex(MhwVertexP(&mesh, constraint.m_aiVertexId[0]));
    constraints.push_back(constraint);
    EXPECT_EQ(CreateBasePatchFromBoundaryConstraints(&mesh, constraints, patches), 0);
    EXPECT_EQ(CreateBasePatchTree(constraints, patches, false), 0);
    const _nf_surf plane = PlaneThrough({10, 5, 0}, {1, 0, 0}, {0, 1, 0}, 12);
    for (st_BasePatch& patch : patches) {
      _nf_surf* copy = nullptr;
      EXPECT_EQ(nfCpyNbf(&plane, &copy), 0);
      patch.m_pzNbfOrg.SetData(copy);
      copy = nullptr;
      EXPECT_EQ(nfCpyNbf(&plane, &copy), 0);
      patch.m_zNbf.SetData(copy);
    }
    right = patches[0].m_bRoot ? 1 : 0;
    MhwVertexP corners[3];
    EXPECT_TRUE(MhwTriangleP(&mesh, patches[right].m_viTriangleId[0]).GetVertices(corners));
    if (corners[0].point().x < 10 || corners[1].point().x < 10 || corners[2].point().x < 10) right = 1 - right;
  }

  long Cut(double tolGapMax, const std::vector<_nw_curv*>& curves = {}) {
    st_BasePatch& patch = patches[right];
    return CreateCuttingCurveAlongBoundaryConstraint(kTol, tolGapMax, 1.0, &mesh, patch, constraints, {}, curves,
                                                     patch.m_zNbf.GetData());
  }
};

/// The largest distance of the edge's curve from the line x = 10 in the plane z = 0, and the span in y it covers.
double OffTheCut(long edgeId, double* lowY, double* highY) {
  _YX_EDGE* edge = nullptr;
  EXPECT_EQ(yx_ckegid(edgeId, &edge), 0);
  _nw_curv* curve = nullptr;
  EXPECT_EQ(yx_GetEdgeGeometryPtr(edge, &curve), 0);
  double off = 0;
  *lowY = 1e9;
  *highY = -1e9;
  for (int i = 0; i <= 50; ++i) {
    const Vec3 p = curve->PointAt(curve->range().first + i * (curve->range().last - curve->range().first) / 50);
    off = std::max({off, std::abs(p.x - 10), std::abs(p.z)});
    *lowY = std::min(*lowY, p.y);
    *highY = std::max(*highY, p.y);
  }
  return off;
}

using PatchCuts = BrepTest;

TEST_F(PatchCuts, WithoutAGapBoundTheCutIsTheIsoCurveAndTheSurfaceStaysWhole) {
  CutGrid grid;
  long largest = 0;
  yx_mxegid2(&largest);
  ASSERT_EQ(grid.Cut(-1.0), 0);
  const st_BasePatch& patch = grid.patches[grid.right];
  EXPECT_EQ(patch.m_iCutEdgeId, largest + 1);
  EXPECT_FALSE(patch.m_bIsoCut);
  double low = 0, high = 0;
  EXPECT_LT(OffTheCut(patch.m_iCutEdgeId, &low, &high), 1e-9);
  EXPECT_LE(low, 0.0);
  EXPECT_GE(high, 10.0);
}

TEST_F(PatchCuts, WithAGapBoundTheSurfaceIsDividedAndThePatchsHalfKept) {
  CutGrid grid;
  ASSERT_EQ(grid.Cut(1.0), 0);
  st_BasePatch& patch = grid.patches[grid.right];
  ASSERT_TRUE(patch.m_bIsoCut);
  EXPECT_EQ(patch.m_iCutDirection, 0);
  // The kept half lies right of the cut, and its side on the cut runs along x = 10.
  const _nf_surf* half = patch.m_zNbf.GetData();
  for (const double u : {0.0, 0.5, 1.0})
    for (const double v : {0.0, 0.5, 1.0}) EXPECT_GE(half->Evaluate({u, v}, false).point.x, 10 - 1e-9);
  _nw_curv* side = nullptr;
  ASSERT_EQ(yc_GetNbfBndCrv(half, patch.m_iCutSide, &side), 0);
  EXPECT_NEAR(side->PointAt(side->range().first).x, 10, 1e-9);
  EXPECT_NEAR(side->PointAt(side->range().last).x, 10, 1e-9);
  // Tangent continuity with the parent's plane keeps the cut and the surface in the plane.
  ASSERT_EQ(ModifyBaseSurfaceForG1Continuity(kTol, &grid.mesh, grid.constraints, {}, grid.patches, patch), 0);
  double low = 0, high = 0;
  EXPECT_LT(OffTheCut(patch.m_iCutEdgeId, &low, &high), 1e-6);
  for (const double u : {0.0, 0.3, 1.0})
    for (const double v : {0.0, 0.7, 1.0})
      EXPECT_NEAR(patch.m_zNbf.GetData()->Evaluate({u, v}, false).point.z, 0, 1e-6);
}

TEST_F(PatchCuts, ACurveNearTheIsoCurveMakesTheCutASplineThroughTheConstraint) {
  CutGrid grid;
  const nurbs::Curve near = nurbs::Line({10.5, -1, 0}, {10.5, 11, 0});
  ASSERT_EQ(grid.Cut(1.0, {const_cast<nurbs::Curve*>(&near)}), 0);
  const st_BasePatch& patch = grid.patches[grid.right];
  EXPECT_FALSE(patch.m_bIsoCut);
  double low = 0, high = 0;
  EXPECT_LT(OffTheCut(patch.m_iCutEdgeId, &low, &high), 1e-9);
  EXPECT_NEAR(low, 0.0, 1e-9);
  EXPECT_NEAR(high, 10.0, 1e-9);
}

// A path across a mesh passes a hair from some vertices and has its points unevenly spaced. A spline through them at
// even parameter steps ran back and forth along the cut, so that the loops of both faces along it crossed themselves.
TEST_F(PatchCuts, ASplineCutThroughUnevenlySpacedPointsRunsOneWayAlongThem) {
  CutGrid grid({0, 1, 1.01, 2, 3, 3.005, 4, 4.02, 5, 6, 6.01, 7, 8, 8.003, 9, 10});
  const nurbs::Curve near = nurbs::Line({10.5, -1, 0}, {10.5, 11, 0});
  ASSERT_EQ(grid.Cut(1.0, {const_cast<nurbs::Curve*>(&near)}), 0);
  const st_BasePatch& patch = grid.patches[grid.right];
  ASSERT_FALSE(patch.m_bIsoCut);
  _YX_EDGE* edge = nullptr;
  ASSERT_EQ(yx_ckegid(patch.m_iCutEdgeId, &edge), 0);
  _nw_curv* curve = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(edge, &curve), 0);
  double lowest = 0, highest = 0, farthestBack = 0, previous = 0;
  for (int i = 0; i <= 2000; ++i) {
    const double y = curve->PointAt(curve->range().first + i * (curve->range().last - curve->range().first) / 2000).y;
    if (i > 0) farthestBack = std::max(farthestBack, previous - y);
    lowest = std::min(lowest, y);
    highest = std::max(highest, y);
    previous = y;
  }
  EXPECT_LT(farthestBack, 1e-9);
  EXPECT_GT(lowest, -1e-9);
  EXPECT_LT(highest, 10 + 1e-9);
}

TEST_F(PatchCuts, TheRootAndAPatchWithoutSurfaceGetNoCut) {
  CutGrid grid;
  st_BasePatch& root = grid.patches[1 - grid.right];
  EXPECT_EQ(CreateCuttingCurveAlongBoundaryConstraint(kTol, 1.0, 1.0, &grid.mesh, root, grid.constraints, {}, {},
                                                      root.m_zNbf.GetData()),
            0);
  EXPECT_EQ(root.m_iCutEdgeId, -1);
  const std::set<std::int64_t> rebuilt = {0};
  st_BasePatch& patch = grid.patches[grid.right];
  EXPECT_EQ(CreateCuttingCurveAlongBoundaryConstraint(kTol, 1.0, 1.0, &grid.mesh, patch, grid.constraints, rebuilt, {},
                                                      patch.m_zNbf.GetData()),
            0);
  EXPECT_EQ(patch.m_iCutEdgeId, -1);
}

}  // namespace

namespace {

TEST_F(PatchCuts, LoopEdgesAreBentToWhereTheCuttingCurveEnds) {
  _YX_VERTEX* joint = NewVertex({10, 0.05, 0});
  _YX_VERTEX* left = NewVertex({0, 0, 0});
  _YX_VERTEX* right = NewVertex({20, 0, 0});
  _YX_VERTEX* top = NewVertex({10, 10, 0});
  _YX_EDGE* before = NewLine(left, joint);
  _YX_EDGE* after = NewLine(joint, right);
  // The cut ends 0.05 below the vertex it was given.
  _YX_EDGE* cut = NewEdge(nurbs::Line({10, 0, 0}, {10, 10, 0}), joint, top);
  st_BasePatch patch;
  patch.m_vpCutEdge = {cut};
  ASSERT_EQ(HealBoundaryEdgeTerminals(kTol, patch), 0);
  EXPECT_LT(Distance(PointOf(joint), {10, 0, 0}), 1e-9);
  _nw_curv *first = nullptr, *second = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(before, &first), 0);
  ASSERT_EQ(yx_GetEdgeGeometryPtr(after, &second), 0);
  EXPECT_LT(Distance(first->end(), {10, 0, 0}), 1e-9);
  EXPECT_LT(Distance(first->start(), {0, 0, 0}), 1e-9);
  EXPECT_LT(Distance(second->start(), {10, 0, 0}), 1e-9);
  EXPECT_LT(Distance(second->end(), {20, 0, 0}), 1e-9);
  // At the top only the cut ends, so nothing moves there.
  EXPECT_LT(Distance(PointOf(top), {10, 10, 0}), 1e-9);
}

}  // namespace
