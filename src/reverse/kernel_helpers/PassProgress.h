#pragma once

#include "kernel/ProcessMeter.h"

namespace mhns {

/// Moves the process meter to a percentage of the whole reverse pass, with the meter marked in use while it is set.
/// Polls nothing: a stage that can stop looks for a cancel itself.
inline void ReportPassPercent(long percent) {
  yx_ActivateProcessMeterSub(1);
  yx_SetProcessMeterSub(static_cast<int>(percent));
  yx_ActivateProcessMeterSub(0);
}

}  // namespace mhns
