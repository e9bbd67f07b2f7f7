#include <gtest/gtest.h>

#include "reverse/iga_keyword/KeywordText.h"

namespace {

TEST(KeywordText, ValuesKeepTheirColumns) {
  struct Case {
    double value;
    int width, decimals;
    const char* expected;
  };
  const Case cases[] = {
      {2.5, 10, 6, "  2.500000"},
      {-0.5, 10, 6, " -0.500000"},
      {999.0, 10, 6, "999.000000"},
      {1000.0, 10, 6, "1000.00000"},
      {-100.0, 10, 6, "-100.00000"},
      {123456789.4, 10, 6, " 123456789"},
      {1e12, 10, 6, ""},
      {123456.0, 16, 10, "123456.000000000"},
      {1e300, 16, 6, ""},
      {-0.0000004, 10, 6, " -0.000000"},
      {1.0 / 0.0, 10, 6, ""},
  };
  for (const Case& test : cases)
    EXPECT_EQ(mhns::g_FitReal(test.value, test.width, test.decimals), test.expected) << test.value;

  mhns::KeywordText text;
  text.Integer(2147483647).Integer(-123456789).EndLine();
  EXPECT_FALSE(text.failed());
  text.Integer(-2147483648L);
  EXPECT_TRUE(text.failed());
}

TEST(KeywordText, KnotsKeepTheDecimalsTheirColumnsHold) {
  mhns::KeywordText knots;
  knots.KnotList({0.0, 1.0 / 23, 1.0, 12.5, -0.5});
  EXPECT_EQ(knots.text(),
            "0.00000000"
            "0.04347826"
            "1.00000000"
            "12.5000000"
            "-0.5000000"
            "  0.000000  0.000000  0.000000\n");
  EXPECT_FALSE(knots.failed());
}

TEST(KeywordText, ListsTakeEightValuesALineFilledWithZeros) {
  struct Case {
    std::size_t count;
    std::size_t lines;
  };
  for (const Case& test : {Case{0, 1}, Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{16, 2}, Case{17, 3}}) {
    mhns::KeywordText integers, reals;
    std::vector<long> ids(test.count, 7);
    integers.IntegerList(ids);
    reals.RealList(std::vector<double>(test.count, 0.25));
    const std::string& text = integers.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(test.lines)) << test.count;
    EXPECT_EQ(text.size(), test.lines * 81);
    EXPECT_EQ(reals.text().size(), test.lines * 81);
    if (test.count == 9) {
      EXPECT_EQ(text.substr(81), "         7         0         0         0         0         0         0         0\n");
      EXPECT_EQ(reals.text().substr(81),
                "  0.250000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000\n");
    }
  }
  // Ids of other cards are not filled up: nine take a full line and one short one.
  mhns::KeywordText ids;
  ids.IdList(std::vector<long>(9, 7));
  std::string full;
  for (int k = 0; k < 8; ++k) full += "         7";
  EXPECT_EQ(ids.text(), full + "\n         7\n");
  mhns::KeywordText titles;
  titles.ListTitles("rk");
  titles.Titles({"npeid", "pid"});
  EXPECT_EQ(titles.text(),
            "$#     rk1       rk2       rk3       rk4       rk5       rk6       rk7       rk8\n"
            "$#   npeid       pid\n");
}

}  // namespace
