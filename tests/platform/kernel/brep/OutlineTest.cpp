#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/brep/Outline.h"

namespace {

using brep::LoopCrossing;

std::vector<LoopCrossing> CrossingsOf(const std::vector<Vec2>& corners) {
  return brep::Crossings(corners.size(), [&](std::size_t k) { return corners[k % corners.size()]; });
}

TEST(LoopCrossings, OnlySidesThatAreNoNeighboursCross) {
  EXPECT_TRUE(CrossingsOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).empty());
  // A bow tie: its first and third sides cross halfway along each; the sides that meet at a corner do not.
  const std::vector<LoopCrossing> bowTie = CrossingsOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  ASSERT_EQ(bowTie.size(), 1u);
  EXPECT_EQ(bowTie[0].first, 0u);
  EXPECT_EQ(bowTie[0].second, 2u);
  EXPECT_DOUBLE_EQ(bowTie[0].ratio, 0.5);
  // Sides that only touch, as at the middle corner of a loop that passes it twice, do not cross either.
  EXPECT_TRUE(CrossingsOf({{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}).empty());
}

// A comb of narrow teeth, closed by a side at half its height that runs back across all of them, which overlaps every
// side of the teeth in x: each of those sides crosses it once, at that height, and the crossings come in the order of
// their sides.
TEST(LoopCrossings, AllSidesOfACombAreCrossedByItsBack) {
  constexpr int kTeeth = 200;
  std::vector<Vec2> corners;
  for (int i = 0; i <= 2 * kTeeth; ++i) corners.push_back({1e-4 * i, i % 2 == 0 ? 0.0 : 1.0});
  const double end = corners.back().x;
  corners.push_back({end + 1e-4, 0.5});
  corners.push_back({-1e-4, 0.5});
  const std::size_t back = corners.size() - 2;
  const std::vector<LoopCrossing> found = CrossingsOf(corners);
  ASSERT_EQ(found.size(), 2u * kTeeth);
  for (std::size_t k = 0; k < found.size(); ++k) {
    EXPECT_EQ(found[k].first, k);
    EXPECT_EQ(found[k].second, back);
    const Vec2 from = corners[k], to = corners[k + 1];
    const Vec2 at = from + found[k].ratio * (to - from);
    EXPECT_NEAR(at.y, 0.5, 1e-12);
  }
}

}  // namespace
