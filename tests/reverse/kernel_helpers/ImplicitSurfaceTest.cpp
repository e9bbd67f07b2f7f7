#include <gtest/gtest.h>

#include <cmath>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"
#include "support/Measures.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

using ImplicitSurface = BrepTest;

TEST_F(ImplicitSurface, AHoleInAPlaneIsSpannedByANearlyFlatMesh) {
  const Faces box = BoxBody({10, 8, 6}, 2);
  _YX_EDGE* rim = nullptr;
  for (_YX_EDGE* edge : List(yx_CollectAllEdgeInFace, box[0])) {
    if (Get(yx_GetEdgeGeometryPtr, edge)->order() > 2) rim = edge;
  }
  ASSERT_NE(rim, nullptr);
  ZarEdgeSequence loop;
  loop.AddEdge({rim, YX_DIR_FORWARD});

  VariationalRBF rbf;
  tbx::TbmTriangleSet mesh;
  ASSERT_EQ(ZarGeomUtil::CreateImplicitSurfaceFromLoop(kKernelTolerances.data(), 0.01, 7, {loop}, {box[0]}, rbf, &mesh),
            0);
  ASSERT_TRUE(rbf.IsSolved());
  const Shape shape = ShapeOf(mesh);
  ASSERT_FALSE(shape.triangles.empty());
  double covered = 0, largestHeight = 0;
  const Vec3 centre{5, 4, 0};
  for (std::size_t t = 0; t < shape.triangles.size(); ++t) {
    const auto corners = shape.corners(t);
    for (const Vec3& corner : corners) largestHeight = std::max(largestHeight, std::abs(corner.z));
    const Vec3 middle = (corners[0] + corners[1] + corners[2]) / 3;
    if (Distance(middle, centre) < 2) covered += 0.5 * Length(Cross(corners[1] - corners[0], corners[2] - corners[0]));
  }
  EXPECT_LT(largestHeight, 0.05);
  EXPECT_NEAR(covered, 3.141592653589793 * 4, 0.1 * 3.141592653589793 * 4);
  EXPECT_TRUE(TopologyOf(shape).sound());
  // The function falls along the normal of the face beside the hole, which is -z.
  EXPECT_GT(rbf.eval(5, 4, 1), 0);
}

TEST_F(ImplicitSurface, WithoutPointsOrWithCellsOfNoSizeNoMeshIsMade) {
  VariationalRBF rbf;
  tbx::TbmTriangleSet mesh;
  EXPECT_EQ(ZarGeomUtil::CreateImplicitSurfaceFromLoop(kKernelTolerances.data(), 0.01, 1, {}, {}, rbf, &mesh), 11);

  // Four points with normals along z, in a square: a plane, but its cells would have no size.
  std::vector<std::pair<_fw_vec, _fw_vec>> points;
  for (const Vec3& corner : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{0, 1, 0}}) {
    points.emplace_back(corner, Vec3{0, 0, 1});
  }
  EXPECT_EQ(
      ZarGeomUtil::CreateImplicitSurfaceFromLoop(kKernelTolerances.data(), 0.01, 0.0, "", {}, {}, points, rbf, &mesh),
      32);
  EXPECT_TRUE(ShapeOf(mesh).triangles.empty());
  EXPECT_EQ(
      ZarGeomUtil::CreateImplicitSurfaceFromLoop(kKernelTolerances.data(), 0.01, 0.1, "", {}, {}, points, rbf, &mesh),
      0);
  EXPECT_FALSE(ShapeOf(mesh).triangles.empty());
}

}  // namespace
