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
std::atomic<bool> st_requestPending = false;
std::atomic<int> st_cancelStatus = YX_CANCEL_NONE;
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

void yx_RequestCancel() { st_requestPending = true; }

void yx_ResetProcessMeter() {
  st_requestPending = false;
  st_cancelStatus = YX_CANCEL_NONE;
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
  // The status is raised before the request is taken back, so that a poll of another thread that comes later finds
  // one or the other: taken back first, such a poll could find neither and go on as if no cancel had come.
  if (st_requestPending) {
    int idle = YX_CANCEL_NONE;
    st_cancelStatus.compare_exchange_strong(idle, YX_CANCEL_REQUESTED);
    st_requestPending = false;
  }
  return st_cancelStatus;
}

void yx_UpdateShareProgressInfoFromUISide() { yx_UpdateCancelStatus(); }
int yx_GetCancelStatus() { return st_cancelStatus; }
bool yx_IsCancelWanted() {
  const int status = st_cancelStatus;
  return status == YX_CANCEL_REQUESTED || (st_requestPending && status == YX_CANCEL_NONE);
}
void yx_SetCancelStatus(int status) { st_cancelStatus = status; }
