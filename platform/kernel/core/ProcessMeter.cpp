#include "kernel/ProcessMeter.h"

#include <atomic>
#include <mutex>

namespace {

struct Meter {
  std::atomic<int> percent = 0;
  std::atomic<bool> active = false;
};

Meter st_main;
Meter st_sub;
// The cancel status and a request that no poll has taken over yet share one word, so that every change of the two is
// a single atomic step: a poll that turns the request into the status, a reset and a new request by the host, and a
// reader of another thread each see both as they stood together. Kept apart, a poll left over from an earlier
// operation could take back a request that the host made after its reset, and a reader could find neither.
constexpr int kStatusMask = 0x3;
constexpr int kRequestPending = 0x4;
std::atomic<int> st_cancel = YX_CANCEL_NONE;
static_assert(std::atomic<int>::is_always_lock_free, "a request is made from a signal handler");
std::atomic<ProcessObserver*> st_observer = nullptr;
std::recursive_mutex st_observerLock;

template <class Notification>
void st_Notify(Notification notify) {
  if (!st_observer.load(std::memory_order_relaxed)) return;
  const std::lock_guard lock(st_observerLock);
  if (ProcessObserver* observer = st_observer) notify(*observer);
}

void st_SetMeter(Meter& meter, int percent) {
  if (meter.percent.load(std::memory_order_relaxed) == percent) return;
  meter.percent = percent;
  st_Notify([](ProcessObserver& observer) { observer.OnProgress(st_main.percent, st_sub.percent); });
}

}  // namespace

ProcessObserver* yx_SetProcessObserver(ProcessObserver* observer) {
  const std::lock_guard lock(st_observerLock);
  return st_observer.exchange(observer);
}

void yx_RequestCancel() { st_cancel.fetch_or(kRequestPending); }

void yx_ResetProcessMeter() {
  st_cancel = YX_CANCEL_NONE;
  st_main.percent = 0;
  st_sub.percent = 0;
}

void yx_SetProcessMeterMain(int percent) { st_SetMeter(st_main, percent); }
void yx_SetProcessMeterSub(int percent) { st_SetMeter(st_sub, percent); }
void yx_ActivateProcessMeterMain(int active) { st_main.active = active != 0; }
void yx_ActivateProcessMeterSub(int active) { st_sub.active = active != 0; }
bool yx_IsProcessMeterMainActive() { return st_main.active; }
bool yx_IsProcessMeterSubActive() { return st_sub.active; }

int yx_UpdateCancelStatus() {
  st_Notify([](ProcessObserver& observer) { observer.OnPoll(); });
  int word = st_cancel;
  int updated = word;
  do {
    if (!(word & kRequestPending)) return word & kStatusMask;
    // A request raises only an idle status: one already acknowledged stays so.
    const int status = word & kStatusMask;
    updated = status == YX_CANCEL_NONE ? YX_CANCEL_REQUESTED : status;
  } while (!st_cancel.compare_exchange_weak(word, updated));
  return updated;
}

void yx_UpdateShareProgressInfoFromUISide() { yx_UpdateCancelStatus(); }
int yx_GetCancelStatus() { return st_cancel & kStatusMask; }
bool yx_IsCancelWanted() {
  const int word = st_cancel;
  const int status = word & kStatusMask;
  return status == YX_CANCEL_REQUESTED || ((word & kRequestPending) && status == YX_CANCEL_NONE);
}
void yx_SetCancelStatus(int status) {
  int word = st_cancel;
  while (!st_cancel.compare_exchange_weak(word, (word & kRequestPending) | (status & kStatusMask))) {
  }
}
