#include <gtest/gtest.h>

#include <cmath>

#include "mh_polygon/MhNoiseDetection.h"
#include "mh_polygon/utility/QuadricStray.h"
#include "support/Meshes.h"

namespace mhns {
namespace {

using namespace mhtest;

TEST(QuadricFittingError, IsBlindToCurvatureAndSeesABumpAtAnyScale) {
  constexpr int kMiddle = 3 * 7 + 3;
  for (const double scale : {1e-3, 1.0, 1e4}) {
    for (const double bump : {0.0, 0.1}) {
      tbx::TbmTriangleSet mesh = MeshOf(Mapped(Moved(Grid(6, 6), {-3, -3, 0}), [&](const Vec3& p) {
        return scale * Vec3{p.x, p.y, 0.1 * p.x * p.x - 0.2 * p.x * p.y + (p == Vec3{} ? bump : 0)};
      }));
      double error = -1;
      ASSERT_EQ(g_CalcQuadricFittingError(&mesh, kMiddle, &error), 0);
      EXPECT_NEAR(error / scale, 0.8 * bump, 0.1 * bump + 1e-6);
    }
  }
}

// A cubic bend is no quadric, so it strays from the fit through the rings, but a vertex left out of the fit lies where
// its rings lead: only its own bump, to the side that it stands out to, is left.
TEST(QuadricFittingError, LeftOutOfTheFitAVertexStraysByItsOwnBumpAloneAndNotByTheBend) {
  constexpr int kMiddle = 3 * 7 + 3;
  for (const double scale : {1e-3, 1.0, 1e4}) {
    for (const double bump : {0.0, 0.1, -0.1}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", bump " << bump);
      tbx::TbmTriangleSet mesh = MeshOf(Mapped(Moved(Grid(6, 6), {-3, -3, 0}), [&](const Vec3& p) {
        return scale * Vec3{p.x, p.y, 0.05 * p.x * p.x * p.x + 0.03 * p.x * p.y * p.y + (p == Vec3{} ? bump : 0)};
      }));
      double error = -1, stray = -1;
      ASSERT_EQ(g_CalcQuadricFittingError(&mesh, kMiddle, &error), 0);
      ASSERT_EQ(CalcCentreStray(&mesh, kMiddle, &stray), 0);
      EXPECT_GT(error / scale, 0.1);
      EXPECT_NEAR(stray / scale, bump, 0.02 * std::abs(bump) + 1e-6);
    }
  }
}

TEST(QuadricFittingError, NeedsEnoughVerticesInBothDirections) {
  tbx::TbmTriangleSet cell = MeshOf(Grid(1, 1));
  tbx::TbmTriangleSet strip = MeshOf(Grid(8, 1));
  double error = -1;
  EXPECT_EQ(g_CalcQuadricFittingError(&cell, 0, &error), -1);
  EXPECT_EQ(g_CalcQuadricFittingError(&strip, 4, &error), 10);
  EXPECT_EQ(g_CalcQuadricFittingError(&strip, 99, &error), 1);
  EXPECT_EQ(error, -1);
  EXPECT_EQ(CalcCentreStray(&cell, 0, &error), -1);
  EXPECT_EQ(CalcCentreStray(&strip, 4, &error), 10);
  EXPECT_EQ(CalcCentreStray(&strip, 99, &error), 1);
  EXPECT_EQ(error, -1);
}

}  // namespace
}  // namespace mhns
