#include "mh_util/MhProgress.h"

#include <gtest/gtest.h>

#include "support/Environment.h"

namespace {

TEST(Progress, StagesShareTheirParentsStretch) {
  const mhtest::Host host;
  mhns::Progress(true, 20, 40).Stage(0.5, 1).Report(1, 2);
  mhns::Progress().Report(0.9);
  EXPECT_EQ(host.percentages(), std::vector{50});
}

TEST(Cancel, ShowsAtAPollAndStaysUntilReset) {
  const mhtest::Host host;
  yx_RequestCancel();
  EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_NONE);
  EXPECT_TRUE(mhns::CancelRequested());
  EXPECT_FALSE(mhns::CancelRequested());
  EXPECT_TRUE(mhns::Cancelled());
  yx_ResetProcessMeter();
  EXPECT_FALSE(mhns::Cancelled());
}

}  // namespace
