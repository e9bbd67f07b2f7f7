#include "Job.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "Terminal.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> st_outOfMemory = false;

[[noreturn]] void st_OnOutOfMemory() {
  st_outOfMemory = true;
  throw std::bad_alloc();
}

std::map<std::string_view, Job>& st_Table() {
  static std::map<std::string_view, Job> table;
  return table;
}

}  // namespace

const std::map<std::string_view, Job>& Jobs() { return st_Table(); }

JobEntry::JobEntry(const Job& job) { st_Table().emplace(job.name, job); }

void RunTimed(const std::string& file, const std::string& causeOfFailure, const std::function<bool()>& work) {
  const Clock::time_point start = Clock::now();
  const bool done = [&] {
    const ProgressBar bar;
    return work();
  }();
  const auto elapsed = std::chrono::round<std::chrono::microseconds>(Clock::now() - start);

  StopIfInterrupted(file);
  // The library answers an allocation that failed as any other failure.
  if (!done) throw Failure(file, st_outOfMemory ? "out of memory" : causeOfFailure);
  Print("seconds", std::chrono::duration<double>(elapsed).count());
}

void WatchMemory() { std::set_new_handler(st_OnOutOfMemory); }

Stages::Stages(std::vector<Stage> stages) : m_stages(std::move(stages)) {
  for (const Stage& stage : m_stages) m_totalWeight += stage.weight;
}

Stages::Timer::Timer(const Stages& stages, std::string_view name, bool printed)
    : m_name(name), m_printed(printed), m_exceptions(std::uncaught_exceptions()), m_start(Clock::now()) {
  double before = 0;
  const auto stage = std::ranges::find(stages.m_stages, name, &Stage::name);
  for (auto earlier = stages.m_stages.begin(); earlier != stage; ++earlier) before += earlier->weight;
  const bool known = stage != stages.m_stages.end();
  const double weight = known ? stage->weight : 0;
  const double share = stages.m_totalWeight > 0 ? 100 / stages.m_totalWeight : 0;
  ProgressBar::Stretch(before * share, (before + weight) * share, known && stage->unmarked);
}

Stages::Timer::~Timer() {
  if (!m_printed || std::uncaught_exceptions() > m_exceptions) return;
  Print("seconds_" + std::string(m_name), std::chrono::duration<double>(Clock::now() - m_start).count());
}

void Print(std::string_view name, double value) {
  char line[64];
  std::snprintf(line, sizeof line, " %.10g", value);
  ProgressBar::WriteLine(stdout, std::string(name) + line);
}

}  // namespace host
