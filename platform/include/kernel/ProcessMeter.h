#pragma once

// Progress and cancellation of long operations. The library reports and polls; the host watches and cancels.
// Without a host everything here is a few loads and stores, cheap enough to call for every element.

#include <cstddef>

#include "mh_export.h"

/// The values of the cancel status.
enum : int {
  YX_CANCEL_NONE = 0,
  YX_CANCEL_REQUESTED = 1,
  YX_CANCEL_ACKNOWLEDGED = 2,  ///< An operation has stopped for it. Stays until the host resets it.
};

// The host's side.

class MH_API ProcessObserver {
 public:
  virtual ~ProcessObserver() = default;
  /// A meter has changed. Both are percentages: of the whole job, and of the running operation.
  virtual void OnProgress(int /*mainPercent*/, int /*subPercent*/) {}
  /// An operation is about to look for a cancel request.
  virtual void OnPoll() {}
};

/// Installs the one observer, or none for null. It is called from whichever thread reports, never from two at once.
/// @return the observer it replaces.
MH_API ProcessObserver* yx_SetProcessObserver(ProcessObserver* observer);

/// Asks the running operation to stop at its next poll. Safe from any thread and from a signal handler.
MH_API void yx_RequestCancel();

/// Forgets any request, acknowledged or not, and zeroes the meters.
MH_API void yx_ResetProcessMeter();

// The library's side.

MH_API void yx_SetProcessMeterMain(int percent);
MH_API void yx_SetProcessMeterSub(int percent);

/// Says whether the meter is in use. The flags are kept for hosts to read; reports arrive either way.
MH_API void yx_ActivateProcessMeterMain(int active);
MH_API void yx_ActivateProcessMeterSub(int active);
MH_API bool yx_IsProcessMeterMainActive();
MH_API bool yx_IsProcessMeterSubActive();

/// The stretch of the sub-meter that one operation, or one step of it, fills: a fraction of its work reports as the
/// percentage that far from `startPercent` over `spanPercent` more. A pass, a long run of steps whose operations report
/// on the sub-meter too, each from 0 to 100 % of its own and unmarked, marks the meter in use while it sets it: the
/// mark tells a host the pass's own reports from theirs. The default reports nothing.
class ProcessMeterStretch {
 public:
  constexpr ProcessMeterStretch() = default;
  constexpr explicit ProcessMeterStretch(bool enabled, double startPercent = 0, double spanPercent = 100)
      : m_enabled(enabled), m_start(startPercent), m_span(spanPercent) {}

  /// The stretch of a pass, whose reports mark the meter.
  static constexpr ProcessMeterStretch OfPass(double startPercent = 0, double spanPercent = 100) {
    ProcessMeterStretch pass(true, startPercent, spanPercent);
    pass.m_pass = true;
    return pass;
  }

  /// Sets the sub-meter to a percentage of a pass, with the meter marked in use while it is set.
  static void ReportPassPercent(int percent) {
    yx_ActivateProcessMeterSub(1);
    yx_SetProcessMeterSub(percent);
    yx_ActivateProcessMeterSub(0);
  }

  constexpr bool enabled() const { return m_enabled; }
  constexpr double start() const { return m_start; }
  constexpr double span() const { return m_span; }

  /// The stretch between two fractions of this one, for a step; it reports as this one does.
  constexpr ProcessMeterStretch Stage(double from, double to) const {
    ProcessMeterStretch stage(m_enabled, m_start + from * m_span, (to - from) * m_span);
    stage.m_pass = m_pass;
    return stage;
  }

  /// A fraction outside 0 to 1 reports the nearer end, so that a step never reports outside its stretch.
  void Report(double fraction) const {
    const double percent = m_start + (fraction < 0 ? 0 : fraction > 1 ? 1 : fraction) * m_span;
    if (!m_enabled || !(percent >= 0 && percent < 1e9)) return;
    if (m_pass) {
      ReportPassPercent(static_cast<int>(percent));
    } else {
      yx_SetProcessMeterSub(static_cast<int>(percent));
    }
  }

  void Report(std::size_t done, std::size_t total) const {
    Report(total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total));
  }

 private:
  bool m_enabled = false;
  bool m_pass = false;
  double m_start = 0;
  double m_span = 100;
};

/// Takes over a pending request of the host, and returns the status.
MH_API int yx_UpdateCancelStatus();

/// The same, for code that only waits and leaves the answer to its caller.
MH_API void yx_UpdateShareProgressInfoFromUISide();

/// The status as last updated or set; a request still pending does not show.
MH_API int yx_GetCancelStatus();
/// Whether a cancel has been asked for and not yet acknowledged: pending or taken over. Unlike an update it leaves the
/// request where it is and calls no observer, for code that waits on something other than itself.
MH_API bool yx_IsCancelWanted();
MH_API void yx_SetCancelStatus(int status);
