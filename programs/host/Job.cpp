#include "Job.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>

#include "Terminal.h"

namespace host {
namespace {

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
  using Clock = std::chrono::steady_clock;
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

void Print(std::string_view name, double value) {
  std::printf("%.*s %.10g\n", static_cast<int>(name.size()), name.data(), value);
}

}  // namespace host
