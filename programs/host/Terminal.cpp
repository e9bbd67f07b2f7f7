#include "Terminal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "Job.h"
#include "system/System.h"

namespace host {
namespace {

constexpr int kBarWidth = 50;
/// How many presses of Ctrl-C are taken as a request rather than an order.
constexpr int kPatientInterrupts = 2;

std::atomic<int> st_interrupts = 0;

void st_OnInterrupt(int signal) {
  std::signal(signal, ++st_interrupts < kPatientInterrupts ? st_OnInterrupt : SIG_DFL);
  yx_RequestCancel();
}

}  // namespace

void CancelOnInterrupt() { std::signal(SIGINT, st_OnInterrupt); }

void StopIfInterrupted(const std::string& file) {
  if (st_interrupts > 0) throw Failure(file, "cancelled");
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
