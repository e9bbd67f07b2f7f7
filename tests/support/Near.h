#pragma once

#include <gtest/gtest.h>

#include "vector/Vec3.h"

namespace mhtest {

/// For `EXPECT_TRUE(IsNear(point, {1, 2, 3}))`, with a point of any type whose coordinates can be indexed.
template <class Point>
testing::AssertionResult IsNear(const Point& actual, const Vec3& expected, double tolerance = 1e-12) {
  const Vec3 point{actual[0], actual[1], actual[2]};
  if (Distance(point, expected) <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << point.x << ", " << point.y << ", " << point.z << ") is "
                                     << Distance(point, expected) << " from (" << expected.x << ", " << expected.y
                                     << ", " << expected.z << ")";
}

}  // namespace mhtest
