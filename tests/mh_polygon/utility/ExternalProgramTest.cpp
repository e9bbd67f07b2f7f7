#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "kernel/ProcessMeter.h"
#include "mh_polygon/MhExternalProgram.h"
#include "support/Environment.h"

using namespace mhns;

namespace {

using Arguments = std::vector<std::string>;

class ExternalProgram : public testing::Test {
 protected:
  void TearDown() override { yx_ResetProcessMeter(); }

  mhtest::ScratchFolder m_folder;
};

TEST_F(ExternalProgram, SucceedsOnlyWhenTheProgramEndsWithCodeZero) {
  EXPECT_TRUE(g_ExecProcess(Arguments{"true"}, m_folder.path(), false));
  EXPECT_FALSE(g_ExecProcess(Arguments{"false"}, m_folder.path(), false));
  EXPECT_FALSE(g_ExecProcess(Arguments{"sh", "-c", "kill -9 $$"}, m_folder.path(), false));
  EXPECT_FALSE(g_ExecProcess(Arguments{m_folder / "missing"}, m_folder.path(), false));
  EXPECT_FALSE(g_ExecProcess(Arguments{"true"}, m_folder / "missing", false));
  int exitCode = 0;
  EXPECT_FALSE(g_ExecProcess(Arguments{"sh", "-c", "exit 3"}, m_folder.path(), false, &exitCode));
  EXPECT_EQ(exitCode, 3);
  EXPECT_FALSE(g_ExecProcess(Arguments{"sh", "-c", "kill -9 $$"}, m_folder.path(), false, &exitCode));
  EXPECT_EQ(exitCode, -1);
  EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_NONE);
}

TEST_F(ExternalProgram, PassesArgumentsAsTheyAreAndRunsInTheWorkDirectory) {
  const std::string strange = "a \"b\" c;$HOME";
  ASSERT_TRUE(
      g_ExecProcess(Arguments{"sh", "-c", "printf '%s' \"$1\" > out.txt", "sh", strange}, m_folder.path(), false));
  EXPECT_EQ(mhtest::ReadFile(m_folder / "out.txt"), strange);

  // A command line is split at blanks outside quotes, and nothing in it is expanded.
  ASSERT_TRUE(g_ExecProcess("touch \"x y.txt\" $HOME;z", m_folder.path(), false));
  EXPECT_TRUE(std::filesystem::exists(m_folder / "x y.txt"));
  EXPECT_TRUE(std::filesystem::exists(m_folder / "$HOME;z"));
}

TEST_F(ExternalProgram, EndsTheProgramOnACancel) {
  // Even one that will not end when asked.
  for (const char* script : {"sleep 30; touch done", "trap '' TERM; sleep 30; touch done"}) {
    yx_ResetProcessMeter();
    const auto start = std::chrono::steady_clock::now();
    std::thread cancel([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      yx_RequestCancel();
    });
    EXPECT_FALSE(g_ExecProcess(Arguments{"sh", "-c", script}, m_folder.path(), false));
    cancel.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << script;
    EXPECT_FALSE(std::filesystem::exists(m_folder / "done"));
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
  }
}

TEST_F(ExternalProgram, StartsNothingOnceACancelIsAskedForOrAcknowledged) {
  for (const int status : {YX_CANCEL_REQUESTED, YX_CANCEL_ACKNOWLEDGED}) {
    SCOPED_TRACE(status);
    yx_ResetProcessMeter();
    if (status == YX_CANCEL_REQUESTED) {
      yx_RequestCancel();  // Left pending: nothing has polled yet.
    } else {
      yx_SetCancelStatus(YX_CANCEL_ACKNOWLEDGED);
    }
    int exitCode = 0;
    EXPECT_FALSE(g_ExecProcess(Arguments{"touch", "started"}, m_folder.path(), false, &exitCode));
    EXPECT_EQ(exitCode, -1);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "started"));
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
  }
}

TEST_F(ExternalProgram, EndsTheProgramWhenAnotherStepStopsForACancel) {
  // As a step on another thread does once it has taken the host's request and stopped for it.
  const auto start = std::chrono::steady_clock::now();
  std::thread otherStep([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    yx_SetCancelStatus(YX_CANCEL_ACKNOWLEDGED);
  });
  EXPECT_FALSE(g_ExecProcess(Arguments{"sh", "-c", "sleep 30; touch done"}, m_folder.path(), false));
  otherStep.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "done"));
  EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
}

TEST_F(ExternalProgram, SendsWhatTheProgramSaysToTheLog) {
  const mhtest::CapturedLog log;
  ASSERT_TRUE(g_ExecProcess(Arguments{"sh", "-c", "echo warned >&2"}, m_folder.path(), false));
  EXPECT_TRUE(log.Contains("warned"));
}

TEST_F(ExternalProgram, LetsTheHostRefreshOnlyWhenAsked) {
  for (const bool pump : {false, true}) {
    const mhtest::Host host;
    ASSERT_TRUE(g_ExecProcess(Arguments{"sleep", "0.35"}, m_folder.path(), pump));
    EXPECT_EQ(host.polls() > 0, pump);
  }
}

}  // namespace
