#include <gtest/gtest.h>

#include <filesystem>

#include "support/Environment.h"
#include "system/Process.h"
#include "system/System.h"

namespace {

using namespace std::chrono_literals;
using State = sys::Process::State;

TEST(Process, ArgumentsReachTheProgramUninterpretedInItsWorkDirectory) {
  const mhtest::ScratchFolder folder;
  sys::Process process;
  ASSERT_TRUE(process.Start(sys::SplitCommandLine("touch  \"a b\".txt $HOME;x"), folder.path()));
  ASSERT_EQ(process.Wait(60s), State::kEnded);
  EXPECT_EQ(process.GetExitCode(), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "a b.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder / "$HOME;x"));
}

TEST(Process, TellsHowItEnded) {
  const mhtest::ScratchFolder folder;
  sys::Process process;
  EXPECT_FALSE(process.Start({folder / "missing"}, ""));
  EXPECT_FALSE(process.Start({"true"}, folder / "missing"));
  EXPECT_EQ(process.Wait(0s), State::kLost);

  ASSERT_TRUE(process.Start({"sh", "-c", "until [ -e go ]; do sleep 0.01; done; exit 3"}, folder.path()));
  EXPECT_EQ(process.Wait(10ms), State::kRunning);
  folder.Write("go", "");
  ASSERT_EQ(process.Wait(60s), State::kEnded);
  EXPECT_EQ(process.GetExitCode(), 3);

  ASSERT_TRUE(process.Start({"sh", "-c", "kill -9 $$"}, ""));
  ASSERT_EQ(process.Wait(60s), State::kEnded);
  EXPECT_FALSE(process.GetExitCode());
}

TEST(System, KnowsItsExecutableAndMakesDistinctGuids) {
  EXPECT_TRUE(std::filesystem::exists(sys::GetExecutableDirectory().value() + "system_tests"));
  EXPECT_NE(sys::CreateGuid().value(), sys::CreateGuid().value());
}

}  // namespace
