#include <gtest/gtest.h>

#include <cmath>

#include "kernel/Tolerance.h"
#include "mh_polygon/JudgeEdgeBorder.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/MhwVertexP.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/base_surface/BasePatches.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;
using namespace mhns::base_surface;

namespace {

int VertexAt(tbx::TbmTriangleSet& mesh, const Vec3& point) {
  for (const MhwVertexP vertex : mhns::VerticesOf(&mesh))
    if (Distance(vertex.point(), point) < 1e-9) return vertex.index();
  return -1;
}

/// A constraint straight across the grid at x, from y = 0 up to the top, along the mesh's vertices.
st_BoundaryConstraint Across(tbx::TbmTriangleSet& mesh, double x, int rows) {
  st_BoundaryConstraint constraint;
  for (int y = 0; y <= rows; ++y)
    constraint.m_zPolyline.PushBack(MhwVertexP(&mesh, VertexAt(mesh, {x, static_cast<double>(y), 0})));
  constraint.m_aiVertexId[0] = VertexAt(mesh, {x, 0, 0});
  constraint.m_aiVertexId[1] = VertexAt(mesh, {x, static_cast<double>(rows), 0});
  return constraint;
}

double AreaOf(tbx::TbmTriangleSet& mesh, const std::vector<std::int32_t>& triangles, double* lowX, double* highX) {
  double area = 0;
  *lowX = 1e9;
  *highX = -1e9;
  for (const std::int32_t t : triangles) {
    MhwVertexP corners[3];
    EXPECT_TRUE(MhwTriangleP(&mesh, t).GetVertices(corners));
    const Vec3 a = corners[0].point(), b = corners[1].point(), c = corners[2].point();
    area += 0.5 * Length(Cross(b - a, c - a));
    for (const Vec3& p : {a, b, c}) {
      *lowX = std::min(*lowX, p.x);
      *highX = std::max(*highX, p.x);
    }
  }
  return area;
}

TEST(BasePatches, TwoCutsMakeThreePatchesLinkedIntoATreeFromTheLargest) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(20, 10, 1.0));
  std::vector<st_BoundaryConstraint> constraints = {Across(mesh, 6, 10), Across(mesh, 14, 10)};
  std::vector<st_BasePatch> patches;
  ASSERT_EQ(CreateBasePatchFromBoundaryConstraints(&mesh, constraints, patches), 0);
  ASSERT_EQ(patches.size(), 3u);
  ASSERT_EQ(constraints.size(), 2u);
  // The middle strip, 8 wide, is the largest and comes first; the areas add up to the whole.
  double total = 0;
  std::vector<std::pair<double, double>> spans;
  for (const st_BasePatch& patch : patches) {
    double low = 0, high = 0;
    total += AreaOf(mesh, patch.m_viTriangleId, &low, &high);
    spans.emplace_back(low, high);
    EXPECT_TRUE(std::is_sorted(patch.m_viTriangleId.begin(), patch.m_viTriangleId.end()));
  }
  EXPECT_NEAR(total, 200.0, 1e-9);
  EXPECT_EQ(spans[0], std::make_pair(6.0, 14.0));
  EXPECT_EQ(patches[0].m_viConstraintId, (std::vector<std::int32_t>{0, 1}));
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(constraints[c].m_iId, static_cast<std::int32_t>(c));
    EXPECT_EQ(constraints[c].m_iBasePatchNum, 2);
    EXPECT_NE(constraints[c].m_iBasePatchId1, constraints[c].m_iBasePatchId2);
    // The cut runs along the new polyline from y = 0 to the top at its x.
    EXPECT_NEAR(constraints[c].m_zPolyline.points().front().point().y, 0.0, 1e-9);
  }
  ASSERT_EQ(CreateBasePatchTree(constraints, patches, false), 0);
  EXPECT_TRUE(patches[0].m_bRoot);
  EXPECT_EQ(patches[0].m_iUseConstraintId, -1);
  for (std::size_t p = 1; p < 3; ++p) {
    ASSERT_EQ(patches[p].m_viConstraintId.size(), 1u);
    EXPECT_EQ(patches[p].m_iUseConstraintId, patches[p].m_viConstraintId[0]);
    EXPECT_FALSE(patches[p].m_bRoot);
  }
  // A closed region would need as many constraints as patches.
  EXPECT_EQ(CreateBasePatchTree(constraints, patches, true), 1);
}

TEST(BasePatches, WithoutConstraintsTheWholeRegionIsOnePatch) {
  tbx::TbmTriangleSet mesh = MeshOf(Grid(4, 3, 1.0));
  std::vector<st_BoundaryConstraint> constraints;
  std::vector<st_BasePatch> patches;
  ASSERT_EQ(CreateBasePatchFromBoundaryConstraints(&mesh, constraints, patches), 0);
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].m_viTriangleId.size(), 24u);
  EXPECT_TRUE(patches[0].m_viConstraintId.empty());
  EXPECT_EQ(CreateBasePatchTree(constraints, patches, false), 0);
  EXPECT_EQ(CreateBasePatchTree(constraints, patches, true), 1);
}

}  // namespace

namespace {

TEST(BasePatches, APatchSurfaceFollowsTheMeshAndIsRefusedBeyondTheLargestGap) {
  tbx::TbmTriangleSet mesh = MeshOf(Mapped(Grid(20, 20, 1.0), [](const Vec3& p) {
    return Vec3{p.x, p.y, 1.5 * std::sin(p.x / 4) * std::cos(p.y / 5)};
  }));
  MhwMultiTriangle wrapper(&mesh);
  MhwPartition partition(wrapper);
  mhns::VertexWorkDataManager<float> measures{wrapper};
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature{wrapper};
  mhns::VertexWorkDataManager<int> types{wrapper};
  double radius = 0.0, meanBendRadius = 100000.0;
  ASSERT_TRUE(partition.CalcCurvatureInfo(measures.slot(), 6, curvature, types, 1.5, mhns::JudgeEdgeBorder(), radius,
                                          false, meanBendRadius, false));
  std::vector<st_BoundaryConstraint> constraints;
  std::vector<st_BasePatch> patches;
  ASSERT_EQ(CreateBasePatchFromBoundaryConstraints(&mesh, constraints, patches), 0);
  ASSERT_EQ(CreateBasePatchTree(constraints, patches, false), 0);
  _nf_surf* surface = nullptr;
  ASSERT_EQ(
      CreateSurfaceByCrossField(&mesh, 0.1, 1.0, -1.0, 1.0, curvature, constraints, patches[0], {}, false, &surface),
      0);
  ASSERT_NE(surface, nullptr);
  tbx::TbmAutoNfSurfPtr held(surface);
  double largest = 0;
  for (const MhwVertexP vertex : mhns::VerticesOf(&mesh)) {
    Vec3 foot;
    double uv[2] = {}, distance = 0;
    ASSERT_EQ(
        gm_ProjectPntOntoSrf(kKernelTolerances.data(), 1e9, surface, vertex.point(), 0, foot, uv, &distance, nullptr),
        0);
    largest = std::max(largest, distance);
  }
  EXPECT_LT(largest, 0.25);
  // A largest gap below what the fit reaches refuses the surface; without an out-pointer an accepted one is freed.
  EXPECT_EQ(
      CreateSurfaceByCrossField(&mesh, 0.1, 1.0, 1e-9, 1.0, curvature, constraints, patches[0], {}, false, nullptr), 3);
  EXPECT_EQ(
      CreateSurfaceByCrossField(&mesh, 0.1, 1.0, -1.0, 1.0, curvature, constraints, patches[0], {}, false, nullptr), 0);
}

}  // namespace
