#include "mh_polygon/MhExternalProgram.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "kernel/ProcessMeter.h"
#include "mh_util/MhReport.h"
#include "system/Process.h"

namespace mhns {
namespace {

constexpr LogSource kLog("mh_polygon/MhExternalProgram");

/// How long a program that is asked to end may take to tidy up before it is killed.
constexpr std::chrono::milliseconds kGraceToEnd{1000};

using ScratchFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

/// What the program wrote to its error output belongs in the log, not in front of the person at the terminal.
void st_LogErrorOutput(std::FILE* file, const std::string& program) {
  if (!file || std::fflush(file) != 0) return;
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, read);
  if (!text.empty()) kLog.Info((program + " said: " + text).c_str());
}

/// Whether a cancel is asked for, or has already stopped some step of the operation, perhaps on another thread. It
/// calls no observer, so that a launcher that is not asked to pump leaves the host alone.
bool st_IsCancelPending() { return yx_IsCancelWanted() || yx_GetCancelStatus() == YX_CANCEL_ACKNOWLEDGED; }

void st_AcknowledgeCancel() {
  yx_UpdateCancelStatus();
  yx_SetCancelStatus(YX_CANCEL_ACKNOWLEDGED);
}

}  // namespace

bool g_ExecProcess(const std::vector<std::string>& arguments, const std::string& workDirectory, bool pumpProgress,
                   int* exitCodeOut) {
  constexpr std::chrono::milliseconds kPollInterval{100};
  if (exitCodeOut) *exitCodeOut = -1;
  // Once the operation is stopping, a program started now would only hold up the stop.
  if (st_IsCancelPending()) {
    st_AcknowledgeCancel();
    return false;
  }

  const ScratchFile errors(std::tmpfile(), &std::fclose);
  sys::Process child;
  if (!child.Start(arguments, workDirectory, errors ? fileno(errors.get()) : -1)) return false;
  sys::Process::State state = sys::Process::State::kRunning;
  bool stopped = false;
  while ((state = child.Wait(kPollInterval)) == sys::Process::State::kRunning) {
    if (pumpProgress) yx_UpdateShareProgressInfoFromUISide();
    // A program may take long, and a cancel must not wait for it.
    if (st_IsCancelPending()) {
      child.Terminate(kGraceToEnd);
      stopped = true;
    }
  }
  st_LogErrorOutput(errors.get(), arguments.empty() ? std::string() : arguments.front());
  if (stopped) {
    st_AcknowledgeCancel();
    return false;
  }
  if (state == sys::Process::State::kLost) return false;

  // A program killed by a signal has no exit code, and has not succeeded.
  const std::optional<int> exitCode = child.GetExitCode();
  if (!exitCode) return false;
  if (exitCodeOut) *exitCodeOut = *exitCode;
  if (yx_GetCancelStatus() == YX_CANCEL_REQUESTED) {
    yx_SetCancelStatus(YX_CANCEL_ACKNOWLEDGED);
    return false;
  }
  return *exitCode == 0;
}

bool g_ExecProcess(const std::string& commandLine, const std::string& workDirectory, bool pumpProgress) {
  return g_ExecProcess(sys::SplitCommandLine(commandLine), workDirectory, pumpProgress);
}

}  // namespace mhns
