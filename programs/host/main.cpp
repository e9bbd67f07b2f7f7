// mh-host stands in for a host application: it owns the meshes, shows progress, cancels, and otherwise only calls the
// library.
#include <algorithm>
#include <cstdio>
#include <new>

#include "CommandLine.h"
#include "Files.h"
#include "Job.h"
#include "Terminal.h"

namespace host {
namespace {

enum ExitCode { kDone = 0, kFailed = 1, kWrongUsage = 2 };

bool st_AsksForHelp(std::string_view word) { return word == "--help" || word == "-h"; }

void st_RunJob(const Job& job, const Arguments& arguments) {
  CancelOnInterrupt();
  if (job.hasOutput) CheckOutput(arguments.output);
  try {
    job.run(arguments);
  } catch (const std::bad_alloc&) {
    throw Failure(arguments.input, "out of memory");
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
