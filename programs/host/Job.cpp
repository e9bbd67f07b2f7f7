#include "Job.h"

#include <chrono>
#include <cstdio>

#include "Terminal.h"

namespace host {
namespace {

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
  if (!done) throw Failure(file, causeOfFailure);
  Print("seconds", std::chrono::duration<double>(elapsed).count());
}

void Print(std::string_view name, double value) {
  std::printf("%.*s %.10g\n", static_cast<int>(name.size()), name.data(), value);
}

}  // namespace host
