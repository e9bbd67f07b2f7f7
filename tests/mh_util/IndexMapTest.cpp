#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "mh_util/MhIndexMap.h"

namespace {

// The same edits on an ordered map and on the index map leave the same entries, visited in the same order.
TEST(IndexMap, HoldsWhatAnOrderedMapHoldsInTheSameOrder) {
  mhns::IndexMap<double> dense;
  std::map<long long, double> ordered;
  const std::pair<long long, double> edits[] = {{7, 0.5}, {2, 1.5}, {7, 9.0}, {0, -1.0}, {40, 2.0}, {3, 4.0}};
  for (const auto& [key, value] : edits) {
    const auto [where, added] = dense.emplace(key, value);
    const auto [expected, expectedAdded] = ordered.emplace(key, value);
    EXPECT_EQ(added, expectedAdded) << key;
    EXPECT_EQ(where->second, expected->second) << key;
  }
  dense[5] += 3.0;
  ordered[5] += 3.0;

  using Entries = std::vector<std::pair<long long, double>>;
  EXPECT_EQ(Entries(dense.begin(), dense.end()), Entries(ordered.begin(), ordered.end()));
  EXPECT_EQ(dense.size(), ordered.size());
  for (long long key = -2; key <= 45; ++key) {
    EXPECT_EQ(dense.contains(key), ordered.contains(key)) << key;
    EXPECT_EQ(dense.find(key) == dense.end(), ordered.find(key) == ordered.end()) << key;
  }
  EXPECT_EQ(dense.at(40), 2.0);
}

TEST(IndexMap, HoldsNoNegativeKeyAndSaysSo) {
  mhns::IndexMap<int> map;
  EXPECT_FALSE(map.emplace(-1, 3).second);
  EXPECT_TRUE(map.empty());
  EXPECT_THROW(map[-4], std::out_of_range);
  EXPECT_THROW(static_cast<void>(map.at(-4)), std::out_of_range);
  // A key past the last one, and a gap below it, hold nothing.
  map.emplace(10, 1);
  EXPECT_THROW(static_cast<void>(map.at(11)), std::out_of_range);
  EXPECT_EQ(map.find(4), map.end());
  EXPECT_EQ(std::distance(map.begin(), map.end()), 1);
}

}  // namespace
