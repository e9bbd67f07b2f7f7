#pragma once

// The loop over all cores for a long step that moves the meter and stops for a cancel.

#include <atomic>
#include <cstddef>
#include <thread>

#include "foundation/TbuParallelFor.h"
#include "mh_util/MhProgress.h"

namespace mhns {

/// Calls `body(i)` for every i below `count` on all cores and in no particular order, as `tbx::ParallelFor` does, for
/// a step long enough that the host must see it move and be able to stop it. Only the calling thread reports and
/// polls, since the host's observer is called from one thread at a time: after every `callsPerPoll` of its own calls
/// it moves `progress` to the share of the calls begun on every thread and looks for a cancel. Once it has found one,
/// no call begins; those under way end. A loop in which the calling thread makes fewer than `callsPerPoll` calls, as
/// a short one on many threads, looks for no cancel.
/// @return false when cancelled; otherwise `progress` ends at its whole.
template <class Body>
[[nodiscard]] bool PolledParallelFor(std::size_t count, const Progress& progress, std::size_t callsPerPoll,
                                     const Body& body) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<std::size_t> begun = 0;
  std::atomic<bool> cancelled = false;
  std::size_t callsSincePoll = 0;
  tbx::ParallelFor(count, [&](std::size_t i) {
    if (cancelled.load(std::memory_order_relaxed)) return;
    const std::size_t done = begun.fetch_add(1, std::memory_order_relaxed) + 1;
    if (std::this_thread::get_id() == caller && ++callsSincePoll == callsPerPoll) {
      callsSincePoll = 0;
      if (!progress.Continue(done, count)) {
        cancelled = true;
        return;
      }
    }
    body(i);
  });
  if (cancelled) return false;
  progress.Report(1.0);
  return true;
}

}  // namespace mhns
