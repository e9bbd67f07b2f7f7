#include <gtest/gtest.h>

#include <cmath>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_util/MhException.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/PassPointOffsets.h"
#include "support/Breps.h"
#include "support/Measures.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

using ImplicitSurface = BrepTest;

ZarGeomUtil::PassPointKdTree TreeOf(const std::vector<Vec3>& points) {
  ZarGeomUtil::PassPointKdTree tree;
  for (std::size_t i = 0; i < points.size(); ++i) tree.Add(points[i], i);
  tree.Build();
  return tree;
}

TEST(PassPointOffsets, AnOffsetStaysWithinHalfTheWayToTheNextPassPointOnItsFreerSide) {
  // Pass point 0 at the origin; 1 is 1.0 away along +z; 2 repeats point 0; 3 lies far off.
  const std::vector<Vec3> points = {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {50, 0, 0}};
  const ZarGeomUtil::PassPointKdTree tree = TreeOf(points);
  const Vec3 up{0, 0, 1}, down{0, 0, -1};
  struct Case {
    const char* name;
    double minLength, maxLength;
    long index;
    Vec3 normal;
    double expected;
  };
  const std::vector<Case> cases = {
      // The repeated point 2 is another pass point, and stops the offset at once.
      {"next to a repeated point", 0, 10, 0, up, 0.0},
      // The two nearest records of point 1 are itself and a point 1.0 below it: away from that is up.
      {"a point 1.0 away below", 0, 10, 1, up, 0.49},
      {"a point 1.0 away along the normal", 0, 10, 1, down, -0.49},
      {"alone within reach", 0, 0.3, 3, up, 0.3},
      {"shorter than the least", 0.6, 10, 1, down, 0.49},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_NEAR(mhns::st_CalcPassPointSignedOffsetLength(test.minLength, test.maxLength, tree, test.index,
                                                         points[test.index].data(), test.normal.data()),
                test.expected, 1e-12);
  }

  // A single pass point cannot choose a side.
  const ZarGeomUtil::PassPointKdTree lonely = TreeOf({{0, 0, 0}});
  EXPECT_NEAR(mhns::st_CalcPassPointSignedOffsetLength(0, 0.2, lonely, 0, points[0].data(), up.data()), 0.2, 1e-12);
  std::vector<ZarGeomUtil::PassPointRecord> found;
  EXPECT_FALSE(mhns::CollectNearestNPoints(lonely, {0, 0, 0}, 2, &found));
  EXPECT_THROW(mhns::CollectPointsWithinRadius(lonely, {0, 0, 0}, 1, nullptr), MhException);
}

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
