#include "mh_util/MhText.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, FormatsAnyLength) {
  const std::string word(5000, 'x');
  EXPECT_EQ(mhns::Format("%s %.1f", word.c_str(), 1.5), word + " 1.5");
}

TEST(Text, TakesOnlyWholeNumbers) {
  std::string_view line = " +1.5e1\t-7\r";
  double real = 0;
  int whole = 0;
  EXPECT_TRUE(mhns::NextNumbers(line, real, whole));
  EXPECT_EQ(real, 15);
  for (const char* word : {"", "+", "+-1", "1x", "1.5", "99999999999"}) EXPECT_FALSE(mhns::ParseNumber(word, whole));
  EXPECT_EQ(whole, -7);
}

}  // namespace
