#pragma once

// The person at the terminal: what they see of a running job, and how they stop it.

#include <cstdio>
#include <string>
#include <string_view>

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

/// Draws the library's process meter on standard error while it lives, if that is a terminal. The meter is that of the
/// running operation, from 0 to 100 %. A job of several operations gives each a stretch of the bar (`Stretch`), which
/// the operation fills as a pass reports on the meter (`mhns::ReportPassPercent`), and from then on the bar never goes
/// back. While one bar lives, another draws nothing, so that a job may show its bar over steps that run their own.
class ProgressBar : public ProcessObserver {
 public:
  ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() override;

  /// The operation that runs next fills the bar from `fromPercent` to `toPercent`; the bar moves to `fromPercent` at
  /// once, unless it stands further already. With `unmarked`, every report fills it, for an operation that reports
  /// its own progress from 0 to 100 % and calls none that report theirs.
  static void Stretch(double fromPercent, double toPercent, bool unmarked = false);

  /// Writes `text` to `stream`, which is standard output or standard error, on a line of its own above the bar.
  static void WriteLine(std::FILE* stream, std::string_view text);

 private:
  void OnProgress(int mainPercent, int subPercent) override;
  void Draw(int percent);

  bool m_drawing = false;
  int m_shownPercent = -1;
  /// Of the stretch that the running operation fills, once a job has given one.
  bool m_stretched = false;
  bool m_unmarked = false;
  double m_from = 0, m_to = 100;
};

}  // namespace host
