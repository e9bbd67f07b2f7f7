#include "CommandLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mh_util/MhText.h"

namespace host {
namespace {

constexpr char kGeneralHelp[] = R"(
The extension picks the format: .stl, .ply or .obj for a mesh, .ply or .ptx for points. STL and PLY are written binary.
Results are printed as one "name value" pair a line. Ctrl-C or SIGTERM cancels; OUT is replaced only by a complete
result. Inputs have to be regular files. Exit code: 0 done, 1 failed or cancelled, with one line on standard error,
2 wrong usage.
)";

/// What the option wants, or null when `value` is that.
const char* st_Complaint(Option::Range range, double value) {
  if (!std::isfinite(value)) return "a finite number";
  switch (range) {
    case Option::kAny: return nullptr;
    case Option::kPositive: return value > 0 ? nullptr : "a number above 0";
    case Option::kNotNegative: return value >= 0 ? nullptr : "a number that is not negative";
    case Option::kFraction: return value > 0 && value <= 1 ? nullptr : "a number above 0 and at most 1";
    case Option::kCount:
      return value >= 1 && value <= std::numeric_limits<int>::max() && value == std::floor(value)
                 ? nullptr
                 : "a whole number above 0";
  }
  return nullptr;
}

double st_ParseValue(const Option& option, std::string_view text) {
  double value = 0;
  if (!mhns::ParseNumber(text, value)) throw UsageError(std::string(option.name) + " needs a number");
  return value;
}

/// A number with which the job cannot be done is a failure of the job, not wrong usage.
void st_CheckRanges(const Job& job, const Arguments& arguments) {
  for (const Option& option : job.options) {
    const std::optional<double> value = arguments.option(option.name);
    if (const char* wanted = value ? st_Complaint(option.range, *value) : nullptr) {
      throw Failure(arguments.input, std::string(option.name) + " needs " + wanted);
    }
  }
}

std::string st_Spelling(const Option& option) {
  return std::string(option.name) + ' ' + std::string(option.placeholder);
}

std::string st_Operands(const Job& job) { return std::string(job.input) + (job.hasOutput ? " OUT" : ""); }

}  // namespace

Arguments ParseArguments(const Job& job, std::span<const std::string_view> words) {
  Arguments arguments;
  std::vector<std::string_view> files;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (!word.starts_with("--")) {
      files.push_back(word);
      continue;
    }
    const std::string name(word.substr(0, word.find('=')));
    const auto option = std::ranges::find(job.options, name, &Option::name);
    if (option == job.options.end()) throw UsageError(std::string(job.name) + " has no option " + name);
    const std::string_view value = name != word ? word.substr(name.size() + 1) : ++i < words.size() ? words[i] : "";
    arguments.values[name] = st_ParseValue(*option, value);
  }

  if (files.size() != (job.hasOutput ? 2 : 1)) throw UsageError(std::string(job.name) + " takes " + st_Operands(job));
  for (const Option& option : job.options) {
    if (option.need == Option::kRequired && !arguments.option(option.name)) {
      throw UsageError(std::string(job.name) + " needs " + st_Spelling(option));
    }
  }
  arguments.input = files.front();
  if (job.hasOutput) arguments.output = files.back();
  st_CheckRanges(job, arguments);
  return arguments;
}

std::string HelpFor(const Job& job) {
  std::string help = "mh-host " + std::string(job.name) + ' ' + st_Operands(job);
  for (const Option& option : job.options) {
    help += option.need == Option::kRequired ? ' ' + st_Spelling(option) : " [" + st_Spelling(option) + ']';
  }
  help += "\n    " + std::string(job.summary) + '\n';
  for (const Option& option : job.options) {
    help += mhns::Format("    %-14s %s\n", st_Spelling(option).c_str(), std::string(option.help).c_str());
  }
  return help;
}

std::string HelpForAll() {
  std::string help;
  for (const auto& [name, job] : Jobs()) help += HelpFor(job);
  return help + kGeneralHelp;
}

}  // namespace host
