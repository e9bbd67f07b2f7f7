#include "Terminal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>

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

namespace {

/// The bar that draws, if any; with the lock, whoever touches what it shows.
ProgressBar* st_drawingBar = nullptr;
std::mutex st_barLock;

}  // namespace

ProgressBar::ProgressBar() {
  {
    const std::lock_guard lock(st_barLock);
    if (st_drawingBar || !sys::IsErrorOutputTerminal()) return;
    st_drawingBar = this;
    m_drawing = true;
  }
  yx_SetProcessObserver(this);
}

ProgressBar::~ProgressBar() {
  if (!m_drawing) return;
  yx_SetProcessObserver(nullptr);
  const std::lock_guard lock(st_barLock);
  st_drawingBar = nullptr;
  if (m_shownPercent >= 0) std::fputs("\r\x1B[K", stderr);
}

void ProgressBar::Stretch(double fromPercent, double toPercent, bool unmarked) {
  const std::lock_guard lock(st_barLock);
  ProgressBar* const bar = st_drawingBar;
  if (!bar) return;
  bar->m_stretched = true;
  bar->m_unmarked = unmarked;
  bar->m_from = std::clamp(fromPercent, 0.0, 100.0);
  bar->m_to = std::clamp(toPercent, bar->m_from, 100.0);
  bar->Draw(static_cast<int>(bar->m_from));
}

void ProgressBar::WriteLine(std::FILE* stream, std::string_view text) {
  const std::lock_guard lock(st_barLock);
  ProgressBar* const bar = st_drawingBar;
  const bool shown = bar && bar->m_shownPercent >= 0;
  if (shown) std::fputs("\r\x1B[K", stderr);
  std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data());
  // Seen as it happens also where the output goes to a file or a pipe.
  std::fflush(stream);
  if (!shown) return;
  const int percent = bar->m_shownPercent;
  bar->m_shownPercent = -1;
  bar->Draw(percent);
}

void ProgressBar::OnProgress(int mainPercent, int subPercent) {
  const std::lock_guard lock(st_barLock);
  // Within a stretch, only the reports of a pass fill it: the operations that the pass calls report from 0 to 100 %
  // of their own, again and again.
  if (m_stretched && !m_unmarked && mainPercent <= 0 && !yx_IsProcessMeterSubActive()) return;
  // Only jobs of several operations move the main meter.
  const int operation = std::clamp(mainPercent > 0 ? mainPercent : subPercent, 0, 100);
  Draw(static_cast<int>(m_from + (m_to - m_from) * operation / 100));
}

void ProgressBar::Draw(int percent) {
  if (m_stretched) percent = std::max(percent, m_shownPercent);
  if (percent == m_shownPercent) return;
  m_shownPercent = percent;
  const std::string filled(percent * kBarWidth / 100, '#');
  std::fprintf(stderr, "\r[%-*s] %3d%%", kBarWidth, filled.c_str(), percent);
}

}  // namespace host
