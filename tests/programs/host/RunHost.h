#pragma once

// Runs mh-host as a user would.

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

/// Writes the shape as PLY. @return the file's path.
std::string WritePly(const ScratchFolder& folder, const std::string& name, const Shape& shape);
/// Empty when the file cannot be read.
Shape ReadPly(const std::string& path);

}  // namespace mhtest
