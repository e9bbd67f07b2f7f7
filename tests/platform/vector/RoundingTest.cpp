#include <gtest/gtest.h>

#include "vector/Vec3.h"

namespace {

[[gnu::noinline]] Vec3 RoundedSum(const Vec3& a, const Vec3& b) { return RoundedToFloat(a + b); }

// Many algorithms predict where a mesh will store a point, so this guards the compiler's settings.
TEST(Rounding, ToSinglePrecisionSurvivesTheOptimiser) {
  const volatile double tenth = 0.1;
  EXPECT_EQ(RoundedSum({tenth, tenth, tenth}, {tenth, tenth, tenth}), (Vec3{0.2F, 0.2F, 0.2F}));
}

}  // namespace
