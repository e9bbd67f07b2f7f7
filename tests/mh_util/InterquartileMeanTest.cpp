#include "mh_util/InterquartileMean.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct MeanCase {
  const char* name;
  std::vector<double> values;
  double mean;
};

// A quarter of the values, rounded down, goes at each end of their sorted order, whatever order they come in: none
// of up to three, the lowest and the highest of four to seven, two at each end of eight, so that outliers as far out
// as these do not move the mean; and none at all gives 0.
TEST(InterquartileMean, TakesTheMeanOfTheMiddleHalfOfTheSortedValues) {
  const std::vector<MeanCase> cases = {
      {"none", {}, 0.0},
      {"one", {2.5}, 2.5},
      {"three, all kept", {1.0, 100.0, 2.0}, 103.0 / 3.0},
      {"four, the middle two", {9.0, 1.0, 5.0, 3.0}, 4.0},
      {"five, an outlier at each end", {100.0, 4.0, -50.0, 3.0, 2.0}, 3.0},
      {"seven alike", std::vector<double>(7, 0.1), 0.1},
      {"eight, two outliers at each end", {1e6, 5.0, -1e6, 7.0, 6.0, 4.0, 2e6, -3e6}, 5.5},
  };
  for (const MeanCase& c : cases) EXPECT_DOUBLE_EQ(mhns::InterquartileMean(c.values), c.mean) << c.name;
}

}  // namespace
