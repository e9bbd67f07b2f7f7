#include <gtest/gtest.h>

#include "reverse/RvPolygonUtil.h"
#include "support/Measures.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

TEST(PolygonUtil, TheCriticalCheckFindsADuplicateAndTheRepairRemovesIt) {
  tbx::TbmTriangleSet clean = MeshOf(Sphere(5, 2));
  bool ok = false;
  RvPolygonUtil::CheckCriticalErrors(&clean, ok);
  EXPECT_TRUE(ok);
  RvPolygonUtil::RepairCriticalErrors(&clean);
  EXPECT_EQ(ShapeOf(clean).triangles.size(), Sphere(5, 2).triangles.size());

  tbx::TbmTriangleSet doubled = MeshOf(WithDuplicate(Sphere(5, 2), 7));
  RvPolygonUtil::CheckCriticalErrors(&doubled, ok);
  EXPECT_FALSE(ok);
  RvPolygonUtil::RepairCriticalErrors(&doubled);
  RvPolygonUtil::CheckCriticalErrors(&doubled, ok);
  EXPECT_TRUE(ok);

  // A check that cannot run does not pass.
  RvPolygonUtil::CheckCriticalErrors(nullptr, ok);
  EXPECT_FALSE(ok);
  RvPolygonUtil::RepairCriticalErrors(nullptr);
  RvPolygonUtil::RepairShortEdge(1, nullptr);
  RvPolygonUtil::Remesh(nullptr);
}

TEST(PolygonUtil, ShortEdgesGoOnlyBelowTheThreshold) {
  // A grid whose second column of vertices stands 0.05 from the first.
  const Shape squeezed = Mapped(Grid(6, 6), [](const Vec3& p) {
    return Vec3{p.x < 0.5 ? p.x : (p.x < 1.5 ? 0.05 : p.x), p.y, 0};
  });
  tbx::TbmTriangleSet mesh = MeshOf(squeezed);
  RvPolygonUtil::RepairShortEdge(0, &mesh);
  EXPECT_NEAR(EdgeLengths(ShapeOf(mesh)).min, 0.05, 1e-6);
  RvPolygonUtil::RepairShortEdge(0.1, &mesh);
  const Shape repaired = ShapeOf(mesh);
  EXPECT_GT(EdgeLengths(repaired).min, 0.1);
  EXPECT_NEAR(Area(repaired), 36, 1e-3);

  RvPolygonUtil::Remesh(&mesh);
  EXPECT_NEAR(Area(ShapeOf(mesh)), 36, 1e-3);
}

}  // namespace
