#include "mh_util/MhReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/ErrorStack.h"
#include "mh_util/MhDebugFile.h"
#include "support/Environment.h"
#include "system/Process.h"

namespace {

using Lines = std::vector<std::string>;

constexpr mhns::LogSource kLog("module");

// Writes with whatever settings the environment gave at load. The next test runs it in a process of its own, with
// settings in the environment; without them it has nothing to write with and passes over.
TEST(Log, WritesWithTheSettingsOfTheEnvironment) {
  if (mhns::DebugFileOpen::GetDebugLogDir().empty()) GTEST_SKIP();
  kLog.Warning("from the environment", 1);
  // The host's choices give way to those of the environment, except for the path.
  const std::string path = mhns::DebugFileOpen::GetDebugLogDir() + "/log";
  mhns::g_SetLogFilePath(path.c_str(), false, true, false);
  kLog.Warning("after the host", 2);
  mhns::DebugFileOpen("dump.txt").Print("debug\n");
}

TEST(Log, TakesItsSettingsFromTheEnvironmentAtLoad) {
  const mhtest::ScratchFolder folder;
  const std::pair<const char*, std::string> settings[] = {{"MH_LOG_FILE_PATH", folder / "log"},
                                                          {"MH_LOG_WITH_TIME", "1"},
                                                          {"MH_LOG_WITH_FILENAME", "0"},
                                                          {"MH_DEBUG_LOG_DIR", folder.path()}};
  for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
  sys::Process child;
  const bool started = child.Start({"/proc/self/exe", "--gtest_filter=Log.WritesWithTheSettingsOfTheEnvironment"}, "");
  for (const auto& [name, value] : settings) unsetenv(name);
  ASSERT_TRUE(started);
  ASSERT_EQ(child.Wait(std::chrono::minutes(1)), sys::Process::State::kEnded);
  EXPECT_EQ(child.GetExitCode(), 0);

  const std::string log = mhtest::ReadFile(folder / "log");
  const std::regex expected(
      "(WARNING:----:[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}:Message: "
      "(from the environment|after the host)\n){2}");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
  EXPECT_EQ(mhtest::ReadFile(folder / "dump.txt"), "debug\n");
}

TEST(Log, WritesEachFormOfLine) {
  const mhtest::CapturedLog log;
  mhns::g_WriteLog(mhns::MH_LOG_EXCEPTION, "text", 99, true, "file", 7);
  mhns::g_WriteLog(mhns::MH_LOG_INFO, nullptr, 0, false, "file", 7);
  mhns::g_WriteLog(static_cast<mhns::MH_LOG_TYPE>(9), "text", -12345, true, nullptr, 7);
  mhns::g_WriteLog(mhns::MH_LOG_ERROR, nullptr, 0, false, nullptr, 7);
  // An empty text reads as none.
  mhns::g_WriteLog(mhns::MH_LOG_ERROR, "", 0, false, "file", 8);
  mhns::g_WriteLog(mhns::MH_LOG_ERROR, "", 0, false, nullptr, 8);
  EXPECT_EQ(log.lines(), (Lines{"EXCEPTION:  99:file(7): text", "INFO   :----:file(7)", "UNKNOWN:-12345:Message: text",
                                "ERROR  :----:file(8)"}));
}

TEST(Log, IsOnWithAPathOrAnEcho) {
  if (mhns::g_IsLogOn()) GTEST_SKIP() << "the environment gave the log a path";
  {
    const mhtest::CapturedLog log;
    EXPECT_TRUE(mhns::g_IsLogOn());
  }
  EXPECT_FALSE(mhns::g_IsLogOn());
  mhns::g_SetLogFilePath("", false, true, true);
  EXPECT_TRUE(mhns::g_IsLogOn());
  mhns::g_SetLogFilePath("", false, true, false);
  EXPECT_FALSE(mhns::g_IsLogOn());
}

TEST(Log, KeepsLinesOfParallelThreadsWhole) {
  const mhtest::CapturedLog log;
#pragma omp parallel for num_threads(4)
  for (int i = 0; i < 200; ++i) kLog.Warning("careful", 1);
  EXPECT_EQ(log.lines(), Lines(200, "WARNING:----:module(1): careful"));
}

// Work that runs on several threads at once holds its lines back, each piece in its own holding, and writes them in
// the order of the pieces; a thread that holds nothing writes at once, and a holding within another takes the lines
// while it lives.
TEST(Log, LinesHeldOnThreadsAreWrittenInTheOrderOfTheirHoldings) {
  const mhtest::CapturedLog log;
  std::vector<mhns::HeldLogLines> held(8), inner(8);
#pragma omp parallel for num_threads(4) schedule(dynamic, 1)
  for (int i = 7; i >= 0; --i) {
    const mhns::HoldingLogLines holding(held[i]);
    kLog.Warning(std::to_string(i).c_str(), 1);
    {
      const mhns::HoldingLogLines within(inner[i]);
      kLog.InfoWith(i, "within", 2);
    }
    mhns::g_WriteLog(mhns::MH_LOG_ERROR, nullptr, 0, false, nullptr, 3);
    kLog.Info("", 4);
  }
  kLog.Warning("at once", 5);
  EXPECT_EQ(log.lines(), Lines{"WARNING:----:module(5): at once"});
  EXPECT_FALSE(held[0].empty());
  for (mhns::HeldLogLines& lines : held) lines.Write();
  inner[3].Write();
  Lines expected{"WARNING:----:module(5): at once"};
  for (int i = 0; i < 8; ++i)
    for (const std::string& line :
         {"WARNING:----:module(1): " + std::to_string(i), std::string("INFO   :----:module(4)")})
      expected.push_back(line);
  expected.push_back("INFO   :   3:module(2): within");
  EXPECT_EQ(log.lines(), expected);
  EXPECT_TRUE(held[0].empty());
}

TEST(Guarded, ReportsEachKindOfException) {
  const mhtest::CapturedLog log;
  const auto run = [](void (*thrower)()) {
    return kLog.Guarded(
        "entry", 99L, [&] { return thrower(), 0L; }, 5);
  };
  EXPECT_EQ(run([] {}), 0);
  EXPECT_EQ(run([] { kLog.Throw("step", 3); }), 99);
  EXPECT_EQ(run([] { throw std::runtime_error("standard"); }), 99);
  EXPECT_EQ(run([] { throw std::bad_alloc(); }), 99);
  EXPECT_EQ(run([] { throw 1; }), 99);
  EXPECT_EQ(log.lines(), (Lines{"EXCEPTION:   4:module(3): step", "EXCEPTION:   4:module(5): step",
                                "EXCEPTION:   0:module(5): standard", "EXCEPTION:   0:module(5): bad allocation",
                                "EXCEPTION:  99:module(5): unexpected exception"}));
}

TEST(Exception, IsCountedOnceAndDescribesItself) {
  const long before = MhException::GetCurrentExceptionNumber();
  try {
    MH_VERIFY(before < 0);
    FAIL();
  } catch (const MhException& exception) {
    const MhException copy = exception;  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    EXPECT_EQ(copy.GetErrorCode(), 2);
    EXPECT_STREQ(copy.GetMsg(), "Verification failed: !before < 0");
  }
  EXPECT_EQ(MhException::GetCurrentExceptionNumber(), before + 1);
  EXPECT_STREQ(MhException().GetMsg(), "unexpected exception occurred.");
  EXPECT_STREQ(MhException().GetFile(), "unknown");
}

TEST(ErrorStack, IsKeptAndPrintedOnlyAtADebugLevel) {
  const mhtest::ScratchFolder folder;
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());

  kLog.Push("unseen", 1, "text");
  yx_SetDebugLevel(1);
  mhns::g_ErrorPush(nullptr, 2, nullptr, nullptr, 7);
  mhns::g_ErrorClear("entry", 3, "text", "file", 8);
  yx_SetDebugLevel(0);
  std::filesystem::current_path(home);

  EXPECT_EQ(mhtest::ReadFile(folder / "erutil.stat"),
            "unknown function (2): (no message),[unknown file],[7]\nentry (3): text,[file],[8]\n");
}

TEST(DebugFile, AppendsOnlyWhenADirectoryIsSet) {
  const mhtest::ScratchFolder folder;
  mhns::DebugFileOpen::SetDebugLogDir(folder.path());
  for (int i = 0; i < 2; ++i) mhns::DebugFileOpen("dump.txt").Print("%d\n", i);
  mhns::DebugFileOpen::SetDebugLogDir("");
  EXPECT_EQ(mhns::DebugFileOpen("dump.txt").GetFileP(), nullptr);
  EXPECT_EQ(mhtest::ReadFile(folder / "dump.txt"), "0\n1\n");
}

}  // namespace
