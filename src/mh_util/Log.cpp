#include "mh_util/MhLog.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "kernel/ErrorStack.h"

namespace mhns {
namespace {

std::optional<bool> st_FlagFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::strtol(value, nullptr, 10) != 0;
}

struct st_LogSettings {
  st_LogSettings() {
    if (const char* value = std::getenv("MH_LOG_FILE_PATH")) path = value;
  }

  std::string path;
  const std::optional<bool> timeFromEnvironment = st_FlagFromEnvironment("MH_LOG_WITH_TIME");
  const std::optional<bool> fileNameFromEnvironment = st_FlagFromEnvironment("MH_LOG_WITH_FILENAME");
  bool withTime = timeFromEnvironment.value_or(false);
  bool withFileName = fileNameFromEnvironment.value_or(true);
  bool echo = false;
};

// Built on first use, since other static initialisers may log, and at load time at the latest.
st_LogSettings& st_Settings() {
  static st_LogSettings settings;
  return settings;
}
[[maybe_unused]] const st_LogSettings& st_settingsAtLoad = st_Settings();

std::mutex st_logLock;

/// Where this thread's lines are held back, if anywhere.
thread_local HeldLogLines* t_held = nullptr;

const char* st_LevelText(MH_LOG_TYPE type) {
  switch (type) {
    case MH_LOG_INFO: return "INFO   ";
    case MH_LOG_WARNING: return "WARNING";
    case MH_LOG_ERROR: return "ERROR  ";
    case MH_LOG_EXCEPTION: return "EXCEPTION";
  }
  return "UNKNOWN";
}

// The caller holds the log's lock, which also guards the buffer of ctime.
void st_WritePrefix(std::FILE* out, MH_LOG_TYPE type, long code, bool withCode) {
  std::fputs(st_LevelText(type), out);
  if (withCode) {
    std::fprintf(out, ":%4ld", code);
  } else {
    std::fputs(":----", out);
  }
  if (st_Settings().withTime) {
    const std::time_t now = std::time(nullptr);
    if (const char* text = std::ctime(&now)) std::fprintf(out, ":%.24s", text);
  }
}

}  // namespace

void g_WriteLog(MH_LOG_TYPE type, const char* message, long code, bool withCode, const char* file, int line) noexcept {
  const st_LogSettings& settings = st_Settings();
  if (settings.path.empty() && !settings.echo) return;

  // An empty text is no text: the line then names only where it comes from.
  if (message && *message == '\0') message = nullptr;
  if (t_held) {
    try {
      t_held->m_lines.push_back(
          {type, message ? message : "", file ? file : "", message != nullptr, file != nullptr, code, withCode, line});
    } catch (...) {
      // Out of memory: the line is lost, as a line that cannot be written is.
    }
    return;
  }
  const std::lock_guard lock(st_logLock);
  // Opened for every line, so that the log is complete whenever and however the process ends.
  if (std::FILE* out = settings.path.empty() ? nullptr : std::fopen(settings.path.c_str(), "a")) {
    if (file && settings.withFileName) {
      st_WritePrefix(out, type, code, withCode);
      std::fprintf(out, ":%s(%d)%s%s\n", file, line, message ? ": " : "", message ? message : "");
    } else if (message) {
      st_WritePrefix(out, type, code, withCode);
      std::fprintf(out, ":Message: %s\n", message);
    }
    std::fclose(out);
  }
  if (settings.echo && message) std::printf("%s\n", message);
}

void HeldLogLines::Write() noexcept {
  for (const Line& held : m_lines)
    g_WriteLog(held.type, held.hasMessage ? held.message.c_str() : nullptr, held.code, held.withCode,
               held.hasFile ? held.file.c_str() : nullptr, held.line);
  m_lines.clear();
}

HoldingLogLines::HoldingLogLines(HeldLogLines& lines) noexcept : m_outer(std::exchange(t_held, &lines)) {}

HoldingLogLines::~HoldingLogLines() { t_held = m_outer; }

bool g_IsLogOn() noexcept {
  const st_LogSettings& settings = st_Settings();
  return !settings.path.empty() || settings.echo;
}

void g_SetLogFilePath(const char* path) { st_Settings().path = path ? path : ""; }

void g_SetLogFilePath(const char* path, bool withTime, bool withFileName, bool echo) {
  g_SetLogFilePath(path);
  st_LogSettings& settings = st_Settings();
  settings.withTime = settings.timeFromEnvironment.value_or(withTime);
  settings.withFileName = settings.fileNameFromEnvironment.value_or(withFileName);
  settings.echo = echo;
}

void g_ErrorPush(const char* function, long code, const char* message, const char* file, int line) noexcept {
  yx_ErrorPush2(function, code, message, file, line);
}

void g_ErrorClear(const char* function, long code, const char* message, const char* file, int line) noexcept {
  yx_ErrorClear2(function, code, message, file, line);
}

void g_ErrorPushWithLogType(MH_LOG_TYPE type, const char* function, long code, const char* message, const char* file,
                            int line) noexcept {
  g_WriteLog(type, message, code, true, file, line);
  g_ErrorPush(function, code, message, file, line);
}

void g_ErrorClearWithLogType(MH_LOG_TYPE type, const char* function, long code, const char* message, const char* file,
                             int line) noexcept {
  g_WriteLog(type, message, code, true, file, line);
  g_ErrorClear(function, code, message, file, line);
}

}  // namespace mhns
