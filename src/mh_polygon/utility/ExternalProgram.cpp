#include "mh_polygon/MhExternalProgram.h"

#include <chrono>

#include "kernel/ProcessMeter.h"
#include "system/Process.h"

namespace mhns {

bool g_ExecProcess(const std::vector<std::string>& arguments, const std::string& workDirectory, bool pumpProgress) {
  constexpr std::chrono::milliseconds kPollInterval{100};

  sys::Process child;
  if (!child.Start(arguments, workDirectory)) return false;
  sys::Process::State state = sys::Process::State::kRunning;
  while ((state = child.Wait(kPollInterval)) == sys::Process::State::kRunning) {
    if (pumpProgress) yx_UpdateShareProgressInfoFromUISide();
  }
  if (state == sys::Process::State::kLost) return false;

  // A program killed by a signal has no exit code, and has not succeeded.
  const std::optional<int> exitCode = child.GetExitCode();
  if (!exitCode) return false;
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
