#include "support/Environment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "mh_util/MhLog.h"

namespace mhtest {

ScopedVariable::ScopedVariable(const char* name, const char* value) : m_name(name) {
  if (const char* old = std::getenv(name)) m_old = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedVariable::~ScopedVariable() {
  if (m_old) {
    setenv(m_name, m_old->c_str(), 1);
  } else {
    unsetenv(m_name);
  }
}

ScratchFolder::ScratchFolder() : m_path(std::filesystem::temp_directory_path() / "mh-test-XXXXXX") {
  if (!mkdtemp(m_path.data())) throw std::runtime_error("cannot create " + m_path);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchFolder::Write(const std::string& name, std::string_view content) const {
  std::ofstream(*this / name, std::ios::binary) << content;
  return *this / name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool CopyWithComment(const std::string& from, const std::string& to, std::size_t commentSize) {
  std::string text = ReadFile(from);
  const std::size_t data = text.find("DATA;\n");
  if (data == text.npos) return false;
  std::string comment;
  while (comment.size() < commentSize) comment += std::string(79, 'x') + '\n';
  text.insert(data + 6, "/* " + comment + " */\n");
  return static_cast<bool>(std::ofstream(to, std::ios::binary) << text);
}

CapturedLog::CapturedLog() { mhns::g_SetLogFilePath((m_folder / "log").c_str(), false, true, false); }

CapturedLog::~CapturedLog() { mhns::g_SetLogFilePath("", false, true, false); }

std::vector<std::string> CapturedLog::lines() const {
  std::vector<std::string> lines;
  std::ifstream in(m_folder / "log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool CapturedLog::Contains(std::string_view text) const {
  return ReadFile(m_folder / "log").find(text) != std::string::npos;
}

Host::Host(long cancelAtPoll) : m_cancelAtPoll(cancelAtPoll) {
  yx_ResetProcessMeter();
  yx_SetProcessObserver(this);
}

Host::~Host() {
  yx_SetProcessObserver(nullptr);
  yx_ResetProcessMeter();
}

void Host::OnProgress(int /*mainPercent*/, int subPercent) {
  m_percentages.push_back(subPercent);
  if (yx_IsProcessMeterSubActive()) m_passPercentages.push_back(subPercent);
}

void Host::OnPoll() {
  if (m_polls++ == m_cancelAtPoll) yx_RequestCancel();
}

std::vector<long> PollsToCancelAt(const std::function<void()>& run) {
  long polls = 0;
  {
    const Host host;
    run();
    polls = host.polls();
  }
  if (polls == 0) return {};
  return {0, polls / 2, polls - 1};
}

}  // namespace mhtest

/// Open CASCADE's STEP translator loses a few blocks of its own. The leak sanitizer looks for this function by name.
extern "C" MH_API const char* __lsan_default_suppressions() {
  return "leak:libTKernel\nleak:libTKXSBase\nleak:libTKSTEP\n";
}
