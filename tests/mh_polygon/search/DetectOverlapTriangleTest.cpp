#include "mh_polygon/MhDetectOverlapTriangle.h"

#include <gtest/gtest.h>

#include "support/Meshes.h"

namespace {

using namespace mhtest;

TEST(DetectOverlapTriangle, AgreesWithBruteForceOnTrianglesOfAnySize) {
  for (const double cell : {0.1, 7.0}) {
    const tbx::TbmTriangleSet floor = MeshOf(Grid(6, 6, cell));
    const tbx::TbmTriangleSet rug = MeshOf(Moved(Grid(4, 4, cell), cell * Vec3{3.3, 0.45, 0.005}));
    MhDetectOverlapTriangle detector(static_cast<float>(0.01 * cell));
    detector.SetTestMode(true);
    std::deque<std::pair<std::size_t, std::size_t>> pairs;
    ASSERT_TRUE(detector.DetectOverlapTriangle(&rug, &floor, pairs));
    EXPECT_EQ(pairs.size(), 60u);
    EXPECT_TRUE(detector.IsTestResultOK());
    EXPECT_FALSE(detector.DetectOverlapTriangle(&rug, nullptr, pairs));
  }
}

}  // namespace
