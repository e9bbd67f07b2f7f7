#pragma once

// Progress and cancellation of long operations. The library reports and polls; the host watches and cancels.
// Without a host everything here is a few loads and stores, cheap enough to call for every element.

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
