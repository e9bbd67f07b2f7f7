#include <gtest/gtest.h>

#include <cmath>

#include "mh_polygon/MhMeshMeasures.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

TEST(MeshMeasures, AnEdgeLengthQuantileCountsDownToAWholeEdge) {
  // Ten sides of length 2 and three diagonals.
  tbx::TbmTriangleSet strip = MeshOf(Grid(3, 1, 2));
  struct Case {
    double fraction, expected;
  };
  for (const Case& test :
       {Case{0, 2}, Case{0.35, 2}, Case{10.0 / 13, 2 * std::sqrt(2)}, Case{0.999, 2 * std::sqrt(2)}}) {
    double length = -1;
    ASSERT_TRUE(mhns::g_CalcEdgeLengthQuantile(&strip, test.fraction, &length));
    EXPECT_NEAR(length, test.expected, 1e-6) << test.fraction;
  }
  tbx::TbmTriangleSet empty;
  double untouched = -1;
  EXPECT_FALSE(mhns::g_CalcEdgeLengthQuantile(&empty, 0.35, &untouched));
  EXPECT_EQ(untouched, -1);
}

}  // namespace
