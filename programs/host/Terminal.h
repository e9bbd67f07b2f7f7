#pragma once

// The person at the terminal: what they see of a running job, and how they stop it.

#include <string>

#include "kernel/ProcessMeter.h"

namespace host {

/// From now on Ctrl-C or SIGTERM asks the library to cancel, and the third one ends the program at once, removing the
/// file being written. A write beyond a limit on the size of files fails instead of ending the program.
void CancelOnInterrupt();

/// Keeps Ctrl-C and SIGTERM waiting, also across a new start of the program, until CancelOnInterrupt lets them in.
void HoldInterrupts();

/// Throws Failure, naming `file`, if Ctrl-C has been pressed or SIGTERM received.
void StopIfInterrupted(const std::string& file);

/// The file that an interrupt which ends the program at once has to remove; none for an empty path.
void SetFileToRemoveOnInterrupt(const std::string& path);

/// Draws the library's process meter on standard error while it lives, if that is a terminal.
class ProgressBar : public ProcessObserver {
 public:
  ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() override;

 private:
  void OnProgress(int mainPercent, int subPercent) override;

  int m_shownPercent = -1;
};

}  // namespace host
