#pragma once

// Progress and cancellation, as operations use them.

#include <cstddef>

#include "kernel/ProcessMeter.h"

namespace mhns {

/// Polls. True for a new cancel request, which it acknowledges; one that was acknowledged before does not count.
inline bool CancelRequested() {
  if (yx_UpdateCancelStatus() != YX_CANCEL_REQUESTED) return false;
  yx_SetCancelStatus(YX_CANCEL_ACKNOWLEDGED);
  return true;
}

/// Polls. True also when an earlier or a nested operation has acknowledged the request.
inline bool Cancelled() { return CancelRequested() || yx_GetCancelStatus() == YX_CANCEL_ACKNOWLEDGED; }

/// Moves the sub-meter to a whole percentage, then polls as `Cancelled` does. False when the operation has to stop.
[[nodiscard]] inline bool ReachPercent(int percent) {
  yx_SetProcessMeterSub(percent);
  return !Cancelled();
}

/// Moves the sub-meter to a percentage of a whole pass, with the meter marked in use while it is set. A pass is a long
/// run of steps, such as the reverse pass or a step of the preparation for analysis, whose operations report on the
/// meter too, each from 0 to 100 % of its own and unmarked: the mark tells a host the pass's own reports from theirs.
/// Polls nothing: a step that can stop looks for a cancel itself.
inline void ReportPassPercent(long percent) { ProcessMeterStretch::ReportPassPercent(static_cast<int>(percent)); }

/// The stretch of the process meter that belongs to one operation or one stage of it, which also polls. The default
/// reports nothing.
class Progress : public ProcessMeterStretch {
 public:
  using ProcessMeterStretch::ProcessMeterStretch;
  constexpr Progress() = default;
  constexpr explicit Progress(const ProcessMeterStretch& stretch) : ProcessMeterStretch(stretch) {}

  /// The stretch of a pass, whose reports mark the meter as `ReportPassPercent` does.
  static constexpr Progress OfPass(double startPercent = 0, double spanPercent = 100) {
    return Progress(ProcessMeterStretch::OfPass(startPercent, spanPercent));
  }

  /// The stretch between two fractions of this one, for a stage.
  constexpr Progress Stage(double from, double to) const { return Progress(ProcessMeterStretch::Stage(from, to)); }

  /// Reports, then polls, also when reporting is off. False when the operation has to stop.
  [[nodiscard]] bool Continue(double fraction) const {
    Report(fraction);
    return !Cancelled();
  }

  [[nodiscard]] bool Continue(std::size_t done, std::size_t total) const {
    Report(done, total);
    return !Cancelled();
  }

  /// Polls alone, for a step that cannot tell how far it has come. False when the operation has to stop.
  [[nodiscard]] bool Continue() const { return !Cancelled(); }
};

}  // namespace mhns
