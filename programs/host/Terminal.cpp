#include "Terminal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

#include <signal.h>
#include <unistd.h>

#include "Job.h"
#include "system/System.h"

namespace host {
namespace {

constexpr int kBarWidth = 50;
/// How many interrupts are taken as a request rather than an order.
constexpr int kPatientInterrupts = 2;
constexpr int kCancellingSignals[] = {SIGINT, SIGTERM};

std::atomic<int> st_interrupts = 0;

/// Read by the handler, which may neither allocate nor lock: a fixed buffer, and a flag that says it is complete.
char st_fileToRemove[4096];
std::atomic<bool> st_hasFileToRemove = false;

void st_OnInterrupt(int signal) {
  if (++st_interrupts <= kPatientInterrupts) {
    yx_RequestCancel();
    return;
  }
  if (st_hasFileToRemove) unlink(st_fileToRemove);
  // Ends as the signal would have, so that whoever sent it sees that it worked.
  std::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void CancelOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = st_OnInterrupt;
  action.sa_flags = SA_RESTART;  // A read or write that the signal interrupts goes on.
  sigemptyset(&action.sa_mask);
  for (const int signal : kCancellingSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kCancellingSignals) sigaction(signal, &action, nullptr);
  pthread_sigmask(SIG_UNBLOCK, &action.sa_mask, nullptr);
  // The write that goes beyond the limit fails, and the job fails with it.
  std::signal(SIGXFSZ, SIG_IGN);
}

void HoldInterrupts() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kCancellingSignals) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void StopIfInterrupted(const std::string& file) {
  if (st_interrupts > 0) throw Failure(file, "cancelled");
}

void SetFileToRemoveOnInterrupt(const std::string& path) {
  st_hasFileToRemove = false;
  if (path.empty() || path.size() >= sizeof st_fileToRemove) return;
  std::copy(path.begin(), path.end(), st_fileToRemove);
  st_fileToRemove[path.size()] = '\0';
  st_hasFileToRemove = true;
}

ProgressBar::ProgressBar() {
  if (sys::IsErrorOutputTerminal()) yx_SetProcessObserver(this);
}

ProgressBar::~ProgressBar() {
  yx_SetProcessObserver(nullptr);
  if (m_shownPercent >= 0) std::fputs("\r\x1B[K", stderr);
}

void ProgressBar::OnProgress(int mainPercent, int subPercent) {
  // Only jobs of several operations move the main meter.
  const int percent = std::clamp(mainPercent > 0 ? mainPercent : subPercent, 0, 100);
  if (percent == m_shownPercent) return;
  m_shownPercent = percent;
  const std::string filled(percent * kBarWidth / 100, '#');
  std::fprintf(stderr, "\r[%-*s] %3d%%", kBarWidth, filled.c_str(), percent);
}

}  // namespace host
