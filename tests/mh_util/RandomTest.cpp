#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "mh_util/MhRandom.h"

namespace {

using namespace mhns;

TEST(Random, SeededGeneratorGivesThePublishedSequenceOverTheFullRange) {
  const unsigned long key[] = {0x123, 0x234, 0x345, 0x456};
  for (int seeding = 0; seeding < 2; ++seeding) {
    g_InitRandomizer(key, 4);
    std::set<unsigned> used;
    std::array<unsigned, 3> values{};
    ASSERT_EQ(g_GenerateUniqueRandomNumbers(3, 0, UINT_MAX, used, values.data()), 3);
    EXPECT_EQ(values, (std::array{1067595299u, 955945823u, 477289528u}));
  }
}

TEST(Random, DistinctDrawsStopWhenTheRangeIsUsedUp) {
  std::set<unsigned> used = {1, 12, 99};
  EXPECT_EQ(g_GenerateUniqueRandomNumbers(9, 10, 14, used, nullptr), 4);
  EXPECT_EQ(used, (std::set<unsigned>{1, 10, 11, 12, 13, 14, 99}));
  EXPECT_EQ(g_GenerateUniqueRandomNumbers(1, 10, 14, used, nullptr), 0);
}

}  // namespace
