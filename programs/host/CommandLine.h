#pragma once

#include <span>
#include <string>
#include <string_view>

#include "Job.h"

namespace host {

/// Reads the words after the job's name. Options may stand anywhere, as "--name value" or "--name=value".
/// Throws UsageError, or Failure for a number outside its range.
Arguments ParseArguments(const Job& job, std::span<const std::string_view> words);

/// The usage line of a job, what it does, and its options.
std::string HelpFor(const Job& job);
std::string HelpForAll();

}  // namespace host
