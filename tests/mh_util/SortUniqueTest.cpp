#include "mh_util/SortUnique.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct SortCase {
  const char* name;
  std::vector<long long> values;
};

/// `count` values drawn from [low, low + span), so that a small span gives many repeats.
std::vector<long long> st_Drawn(std::size_t count, long long low, long long span, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<long long> values(count);
  for (long long& value : values)
    value = low + static_cast<long long>(random() % static_cast<unsigned long long>(span));
  return values;
}

// Whatever way the list is sorted, by its bytes or by comparisons, it comes out as the one ascending list of its
// distinct values: short and long lists, repeats in and out of a row, values that need one byte or four, and the
// lists that the sort by bytes leaves to comparisons, and lists already in order.
TEST(SortUnique, GivesTheAscendingDistinctValues) {
  std::vector<SortCase> cases = {
      {"empty", {}},
      {"short", {5, 3, 5, 1, 3}},
      {"all zero", std::vector<long long>(200, 0)},
      {"one byte, many repeats", st_Drawn(500, 0, 200, 1)},
      {"three bytes", st_Drawn(700, 100000, 2000000, 2)},
      {"four bytes, at the top", st_Drawn(300, 4294967295LL - 1000, 1001, 3)},
      {"below zero", st_Drawn(300, -30001, 60000, 4)},
      {"beyond 32 bits", st_Drawn(300, 4294967296LL - 100, 200, 5)},
  };
  std::vector<long long> descending(1000);
  for (std::size_t i = 0; i < descending.size(); ++i) descending[i] = static_cast<long long>(3 * (1000 - i / 2));
  cases.push_back({"descending in pairs", descending});
  std::vector<long long> ascending = st_Drawn(400, 0, 300, 6);
  std::sort(ascending.begin(), ascending.end());
  cases.push_back({"ascending with repeats", ascending});
  ascending.push_back(0);
  cases.push_back({"ascending but for the last", ascending});
  for (const SortCase& test : cases) {
    std::vector<long long> expected = test.values;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<long long> sorted = test.values;
    mhns::SortUnique(sorted);
    EXPECT_EQ(sorted, expected) << test.name;
  }
}

}  // namespace
