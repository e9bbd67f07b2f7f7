// mh-host stands in for a host application: it owns the meshes, shows progress, cancels, and otherwise only calls the
// library.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include <omp.h>
#include <sys/resource.h>

#include "CommandLine.h"
#include "Files.h"
#include "Job.h"
#include "Terminal.h"
#include "mh_util/MhException.h"
#include "system/System.h"

namespace host {
namespace {

enum ExitCode { kDone = 0, kFailed = 1, kWrongUsage = 2 };

bool st_AsksForHelp(std::string_view word) { return word == "--help" || word == "-h"; }

/// Starts the threads of the parallel loops while memory is plentiful, since the runtime ends the program when it
/// cannot make one later. Under a limit on the address space, only as many as their stacks fit into a small share of
/// it.
void st_StartWorkerThreads() {
  constexpr rlim_t kShareForStacks = 8;
  constexpr rlim_t kDefaultStack = rlim_t{8} << 20;
  rlimit space{}, stack{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    const rlim_t stackSize =
        getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur > 0 ? stack.rlim_cur
                                                                                                      : kDefaultStack;
    const auto fitting = static_cast<int>(std::min<rlim_t>(space.rlim_cur / kShareForStacks / stackSize, 1024));
    omp_set_num_threads(std::clamp(fitting, 1, omp_get_max_threads()));
  }
#pragma omp parallel
  {}
}

void st_RunJob(const Job& job, const Arguments& arguments) {
  CancelOnInterrupt();
  WatchMemory();
  st_StartWorkerThreads();
  if (job.hasOutput && job.writesBody) CheckBodyOutput(arguments.output, job.writesKeywordFile);
  if (job.hasOutput && !job.writesBody) CheckOutput(arguments.output);
  try {
    job.run(arguments);
  } catch (const std::bad_alloc&) {
    throw Failure(arguments.input, "out of memory");
  } catch (const MhException& error) {
    // Some members of the library pass the library's own exception on to their caller, which is not a standard one.
    throw Failure(arguments.input, std::string(error.GetMsg()) + " (" + std::to_string(error.GetErrorCode()) + ")");
  }
}

void st_Run(std::span<const std::string_view> words) {
  if (words.empty()) throw UsageError("no job given");
  const auto found = Jobs().find(words.front());
  if (std::ranges::any_of(words, st_AsksForHelp)) {
    std::fputs((found == Jobs().end() ? HelpForAll() : HelpFor(found->second)).c_str(), stdout);
    return;
  }
  if (found == Jobs().end()) throw UsageError("unknown job " + std::string(words.front()));
  st_RunJob(found->second, ParseArguments(found->second, words.subspan(1)));
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
  // The threads of the parallel loops spin while they wait for work, by default, and so take the cores from the one
  // thread that edits the mesh between the loops: on a busy machine that made small jobs two or three times as slow.
  // The runtime reads its setting only as it starts. A signal that comes meanwhile waits for the job's handler.
  host::HoldInterrupts();
  sys::RestartWithEnvironment("OMP_WAIT_POLICY", "passive", argv);
  try {
    host::st_Run(std::vector<std::string_view>(argv + 1, argv + argc));
    return host::kDone;
  } catch (const host::UsageError& error) {
    std::fprintf(stderr, "mh-host: %s\nSee mh-host --help.\n", error.what());
    return host::kWrongUsage;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mh-host: %s\n", error.what());
    return host::kFailed;
  }
}

/// The STEP translator that model files go through loses a few blocks of its own; the leak check of a sanitized build
/// looks for this function by name, so that a host reading a model file still ends with its own exit code.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libTKernel\nleak:libTKXSBase\nleak:libTKSTEP\n";
}
