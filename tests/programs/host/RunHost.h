#pragma once

// Runs mh-host as a user would.

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "support/Environment.h"
#include "support/Shapes.h"

namespace mhtest {

struct HostResult {
  int exitCode = -1;  ///< -1 when a signal ended the program.
  std::string output;
  std::string errors;
  /// The "name value" lines of the output.
  std::map<std::string, double> values;
};

HostResult RunHost(std::vector<std::string> arguments);

/// What RunHostWithin limits.
enum class Limited { kAddressSpace, kFileSize };

/// Runs it as above with its address space, or the size of each file that it writes, limited to so many bytes, as
/// `ulimit` limits them; the limit holds for the program alone.
HostResult RunHostWithin(Limited limited, std::size_t bytes, std::vector<std::string> arguments);

/// How soon a job has to stop once asked; the sanitizers slow everything down several times.
#ifdef __SANITIZE_ADDRESS__
inline constexpr double kSecondsToStop = 8;
#else
inline constexpr double kSecondsToStop = 2;
#endif

/// A signal that the program gets once it has run for a while, unless it has ended by then.
struct Interruption {
  int signal;
  std::chrono::milliseconds after;
  /// The name of a line of the output that the program has to have printed first, from when the time runs; none for
  /// the time from when it takes signals over.
  std::string afterLine = {};
};

/// Runs it as above, and tells how long it took to end after the signal; 0 when it ended before.
HostResult RunHost(std::vector<std::string> arguments, const Interruption& interruption, double& secondsAfterSignal);

/// Writes the shape as PLY. @return the file's path.
std::string WritePly(const ScratchFolder& folder, const std::string& name, const Shape& shape);
/// Empty when the file cannot be read.
Shape ReadPly(const std::string& path);

}  // namespace mhtest
