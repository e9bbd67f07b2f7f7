#pragma once

// The person at the terminal: what they see of a running job, and how they stop it.

#include <string>

#include "kernel/ProcessMeter.h"

namespace host {

/// From now on Ctrl-C asks the library to cancel. The third one ends the program at once.
void CancelOnInterrupt();

/// Throws Failure, naming `file`, if Ctrl-C has been pressed.
void StopIfInterrupted(const std::string& file);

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
