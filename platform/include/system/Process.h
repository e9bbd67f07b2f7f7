#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mh_export.h"

namespace sys {

/// Splits a command line at blanks. Double quotes group blanks into one argument and are dropped; no other character
/// is special, so nothing is expanded, redirected or chained.
MH_API std::vector<std::string> SplitCommandLine(std::string_view commandLine);

/// A child process. It ends by itself or through `Terminate`: the destructor waits for it to end.
class MH_API Process {
 public:
  enum class State { kRunning, kEnded, kLost };

  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  /// Starts `arguments[0]` directly, without a shell, in `workDirectory` (empty: the current one) and with the caller's
  /// environment. A relative program path is taken from the caller's directory, a bare name from PATH. The child's
  /// standard input and output are closed off; its error output goes to the open file `errorOutput`, or stays the
  /// caller's when that is negative.
  /// @return false when the program or the directory is missing, or this object still has a running child.
  bool Start(const std::vector<std::string>& arguments, const std::string& workDirectory, int errorOutput = -1);

  /// Asks a running child to end, and kills it when it has not ended within `grace`. Returns once it has ended.
  void Terminate(std::chrono::milliseconds grace);

  /// Waits until the child ends or the time is up. `kLost` means that no child was started or the wait failed.
  State Wait(std::chrono::milliseconds timeout);

  /// The exit code of a child that has ended by itself; nothing while it runs or after a signal has killed it.
  std::optional<int> GetExitCode() const { return m_exitCode; }

 private:
  void Reap(bool block);

  int m_id = -1;
  State m_state = State::kLost;
  std::optional<int> m_exitCode;
};

}  // namespace sys
