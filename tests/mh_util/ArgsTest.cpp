#include <gtest/gtest.h>

#include <cmath>

#include "mh_util/MhArgs.h"

namespace {

using namespace mhns;

struct Values {
  double longLength, shortLength, deviation, cos;
  int iterations;

  bool operator==(const Values&) const = default;
};

struct Bound {
  Values values;
  double boundaryDeviation = -1;
  MhArg<double> longArg{values.longLength}, shortArg{values.shortLength}, deviationArg{values.deviation},
      boundaryArg{boundaryDeviation}, cosArg{values.cos};
  MhArg<int> iterationArg{values.iterations};
  MhArgsForRemesh args{longArg, shortArg, deviationArg, boundaryArg, cosArg, iterationArg};
};

TEST(RemeshArguments, CheckNamesTheFirstValueThatIsTooSmall) {
  Bound bound{{0, -1, -1, 0.5, 0}};
  const auto expectTooSmall = [&](const MhArgBase& argument) {
    const auto* outcome = dynamic_cast<MhArgPred1*>(bound.args.Check());
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->GetPredicate(), "InvalidArgSmall");
    EXPECT_EQ(&outcome->GetArg1(), &argument);
  };
  expectTooSmall(bound.shortArg);
  bound.values.shortLength = 0.5;
  expectTooSmall(bound.deviationArg);
  bound.values.deviation = 0;
  expectTooSmall(bound.longArg);
  bound.values.longLength = 1;
  expectTooSmall(bound.iterationArg);
  bound.values.iterations = 1;
  expectTooSmall(bound.cosArg);
  bound.values.cos = 0.9;

  const auto* tooClose = dynamic_cast<MhArgPred2*>(bound.args.Check());
  ASSERT_NE(tooClose, nullptr);
  EXPECT_EQ(&tooClose->GetArg1(), &bound.shortArg);
  EXPECT_EQ(&tooClose->GetArg2(), &bound.longArg);

  bound.values.shortLength = 0.4;
  EXPECT_EQ(MhArgsForRemesh(bound.args).Check()->GetPredicate(), "ValidArg");
  EXPECT_EQ(tooClose->GetPredicate(), "InvalidArgClose") << "a copy has an outcome of its own";
}

TEST(RemeshArguments, CheckRefusesValuesThatAreNotNumbers) {
  const double nan = std::nan("");
  const std::pair<Values, int> cases[] = {
      {{1, nan, 0, 0.9, 3}, 1},
      {{1, 0.4, nan, 0.9, 3}, 2},
      {{nan, 0.4, 0, 0.9, 3}, 0},
      {{1, 0.4, 0, nan, 3}, 3},
  };
  for (const auto& [values, culprit] : cases) {
    Bound bound{values};
    const MhArgBase* arguments[] = {&bound.longArg, &bound.shortArg, &bound.deviationArg, &bound.cosArg};
    const auto* outcome = dynamic_cast<MhArgPred1*>(bound.args.Check());
    ASSERT_NE(outcome, nullptr) << culprit;
    EXPECT_EQ(outcome->GetPredicate(), "InvalidArgSmall");
    EXPECT_EQ(&outcome->GetArg1(), arguments[culprit]);
  }
}

TEST(RemeshArguments, ValidateMendsTheCallersValues) {
  const std::pair<Values, Values> cases[] = {
      {{0.5, 0.3, 0.012345, 0.9999, 3}, {0.666, 0.3, 0.0123, 0.9999, 3}},
      {{-1, -1, -1, 0, 0}, {0.1, 0, 0, 0.999, 1}},
  };
  for (const auto& [before, after] : cases) {
    Bound bound{before};
    EXPECT_TRUE(bound.args.Validate());
    EXPECT_EQ(bound.values, after);
    EXPECT_EQ(bound.args.Check()->GetPredicate(), "ValidArg");
  }
}

}  // namespace
