#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

#include "mh_util/COvDelaunay.h"

namespace {

/// The records of one run on a closed polygon whose attributes are the point numbers.
struct PolygonRun {
  explicit PolygonRun(const std::vector<double>& coordinates) {
    mhns::g_InitDelaunay(&in);
    mhns::g_InitDelaunay(&out);
    const int count = in.pointCount = in.segmentCount = static_cast<int>(coordinates.size() / 2);
    in.points = new double[2 * count];
    in.pointAttributes = new double[count];
    in.segments = new int[2 * count];
    std::ranges::copy(coordinates, in.points);
    std::iota(in.pointAttributes, in.pointAttributes + count, 0.0);
    for (int i = 0; i < 2 * count; ++i) in.segments[i] = (i + 1) / 2 % count;
  }
  ~PolygonRun() {
    mhns::g_FreeDelaunay(&in);
    mhns::g_FreeDelaunay(&out);
  }

  std::optional<int> Error() {
    try {
      COvDelaunay().triangulate("", &in, &out, nullptr);
    } catch (COvDelaunay::EDelaunayError error) {
      return error;
    }
    return std::nullopt;
  }

  COvDelaunay::triangulateio in, out;
};

TEST(COvDelaunay, CoversAConcavePolygonWithoutNewPoints) {
  PolygonRun run({0, 0, 4, 0, 4, 4, 2, 1, 0, 4});
  ASSERT_FALSE(run.Error());
  EXPECT_EQ(run.out.triangleCount, 3);
  ASSERT_EQ(run.out.pointCount, 5);
  EXPECT_TRUE(std::equal(run.in.points, run.in.points + 10, run.out.points));
  EXPECT_EQ(run.out.pointAttributes[4], 4.0);
}

TEST(COvDelaunay, AddsThePointWhereABowTieCrosses) {
  PolygonRun run({0, 0, 4, 4, 4, 0, 0, 4});
  ASSERT_FALSE(run.Error());
  ASSERT_EQ(run.out.pointCount, 5);
  EXPECT_EQ(std::vector(run.out.points + 8, run.out.points + 10), (std::vector{2.0, 2.0}));
  EXPECT_EQ(run.out.pointAttributes[4], 0.5);
}

TEST(COvDelaunay, ThrowsTheCodeOfEachFault) {
  EXPECT_EQ(PolygonRun({0, 0, 1, 0}).Error(), 3);
  EXPECT_EQ(PolygonRun({0, 0, 1, 0, 1, 0, 0, 1}).Error(), 7);
  for (const int end : {0, -1, 3}) {
    PolygonRun run({0, 0, 1, 0, 0, 1});
    run.in.segments[1] = end;
    EXPECT_EQ(run.Error(), 5);
  }
}

}  // namespace
