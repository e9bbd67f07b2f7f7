#pragma once

// What a job of mh-host is. Each family of jobs has a source file of its own, which enters its jobs in the table:
//
//     const JobEntry kOffset({
//         .name = "offset",
//         .summary = "Moves the surface along its normals.",
//         .options = {{"--distance", "D", "how far; negative is inwards", Option::kAny, Option::kRequired}},
//         .run = st_Offset,
//     });

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// An option with a number for its value.
struct Option {
  enum Range { kAny, kPositive, kNotNegative, kFraction, kCount };
  enum Need { kOptional, kRequired };

  std::string_view name;
  std::string_view placeholder;
  std::string_view help;
  Range range = kPositive;
  Need need = kOptional;
};

/// The command line of a job. The options are in their ranges, and the required ones are there.
struct Arguments {
  std::string input;
  std::string output;
  std::map<std::string, double, std::less<>> values;

  std::optional<double> option(std::string_view name) const {
    const auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional(found->second);
  }
};

struct Job {
  std::string_view name;
  std::string_view summary;
  /// How the usage line names the input.
  std::string_view input = "IN";
  bool hasOutput = true;
  /// The output is a body (STEP) rather than a mesh.
  bool writesBody = false;
  /// The body may be written as a keyword file of NURBS shell patches instead, for an output ending in .k.
  bool writesKeywordFile = false;
  std::vector<Option> options;
  /// Throws Failure when the job cannot be done.
  void (*run)(const Arguments& arguments) = nullptr;
};

/// All jobs, by name.
const std::map<std::string_view, Job>& Jobs();

/// Enters a job in the table when the program starts.
struct JobEntry {
  explicit JobEntry(const Job& job);
};

/// Ends the program with exit code 1.
struct Failure : std::runtime_error {
  Failure(const std::string& file, const std::string& cause) : std::runtime_error(file + ": " + cause) {}
};

/// Ends the program with exit code 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Runs the work of a job under the progress bar, and prints how many seconds it took. Throws Failure, naming `file`,
/// when it was cancelled or answers false.
void RunTimed(const std::string& file, const std::string& causeOfFailure, const std::function<bool()>& work);

/// The stages of a job of several operations. Each fills a stretch of the progress bar, as long as its weight's share
/// of the weights of all, and those that are timed print their seconds as `seconds_NAME` as they end, so that the
/// lines come as the job goes. A job runs its stages in the order given and may leave some out: the bar then jumps
/// their stretch.
class Stages {
 public:
  struct Stage {
    std::string_view name;
    double weight = 1;
    /// Whether every report of the meter fills the stage's stretch, not only those of a pass: for an operation that
    /// reports its own progress and calls none that report theirs.
    bool unmarked = false;
  };

  explicit Stages(std::vector<Stage> stages);

  /// Runs `work` as the stage `name`, and prints its seconds unless it throws. @return what `work` returns.
  template <class Work>
  decltype(auto) Run(std::string_view name, Work&& work) {
    const Timer timer(*this, name, true);
    return work();
  }

  /// As `Run`, for an operation that times its own steps: no line is printed.
  template <class Work>
  decltype(auto) RunUntimed(std::string_view name, Work&& work) {
    const Timer timer(*this, name, false);
    return work();
  }

 private:
  /// Gives the stage its stretch as it begins, and prints its seconds as it ends, unless an exception ends it.
  class Timer {
   public:
    Timer(const Stages& stages, std::string_view name, bool printed);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

   private:
    std::string_view m_name;
    bool m_printed;
    int m_exceptions;
    std::chrono::steady_clock::time_point m_start;
  };

  std::vector<Stage> m_stages;
  double m_totalWeight = 0;
};

/// From now on an allocation that fails is noted before it throws, so that a failure of the library, which answers
/// such an allocation like any other fault, can be told as what it is.
void WatchMemory();

/// Prints one line of the result.
void Print(std::string_view name, double value);

}  // namespace host
