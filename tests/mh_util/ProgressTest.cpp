#include "mh_util/MhProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/Environment.h"

namespace {

TEST(Progress, StagesShareTheirParentsStretch) {
  const mhtest::Host host;
  mhns::Progress(true, 20, 40).Stage(0.5, 1).Report(1, 2);
  mhns::Progress().Report(0.9);
  EXPECT_EQ(host.percentages(), std::vector{50});
}

// A host draws only the marked reports of a pass over the stretch that it gave the pass, so a step must report
// marked and never outside its stretch, even for a count of work done that overruns its estimate.
TEST(Progress, AStageOfAPassReportsMarkedAndWithinItsStretch) {
  const mhtest::Host host;
  const mhns::Progress stage = mhns::Progress::OfPass(10, 50).Stage(0.2, 0.6);
  stage.Report(0.5);
  stage.Report(7, 5);
  stage.Report(-1.0);
  mhns::Progress(true).Report(0.7);
  EXPECT_EQ(host.percentages(), (std::vector{30, 40, 20, 70}));
  EXPECT_EQ(host.passPercentages(), (std::vector{30, 40, 20}));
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

// A thread that polls on from an earlier operation, while the host resets the meter and asks anew, must neither take
// the new request back nor let a reader miss it as it turns into the status.
TEST(Cancel, ARequestAfterAResetOutlivesThePollsOfAnotherThread) {
  constexpr int kRounds = 200000;
  std::atomic<bool> done = false;
  std::thread poller([&] {
    while (!done) yx_UpdateCancelStatus();
  });
  int missed = 0;
  for (int round = 0; round < kRounds; ++round) {
    yx_ResetProcessMeter();
    yx_RequestCancel();
    if (!yx_IsCancelWanted()) ++missed;
  }
  done = true;
  poller.join();
  EXPECT_TRUE(yx_IsCancelWanted());
  EXPECT_EQ(yx_UpdateCancelStatus(), YX_CANCEL_REQUESTED);
  yx_ResetProcessMeter();
  EXPECT_EQ(missed, 0);
}

}  // namespace
