#pragma once

// The log and the error stack. Inside the library, report through mh_util/MhReport.h rather than with these.
//
// The log is off until it has a path or an echo. MH_LOG_FILE_PATH, MH_LOG_WITH_TIME and MH_LOG_WITH_FILENAME are read
// once, when the library is loaded. Lines of several threads stay whole; the settings are changed only while no
// operation runs. Nothing here throws or tells of its own failure.

#include <string>
#include <vector>

#include "mh_export.h"

namespace mhns {

enum MH_LOG_TYPE : int { MH_LOG_INFO = 0, MH_LOG_WARNING = 1, MH_LOG_ERROR = 2, MH_LOG_EXCEPTION = 3 };

/// Appends one line to the log file. `message` and `file` may be null; `code` shows only when `withCode` is set.
MH_API void g_WriteLog(MH_LOG_TYPE type, const char* message, long code, bool withCode, const char* file,
                       int line) noexcept;

/// Sets the log file; an empty path turns it off.
MH_API void g_SetLogFilePath(const char* path);

/// Also sets the options, except those that the environment has decided. `echo` prints each message to stdout.
MH_API void g_SetLogFilePath(const char* path, bool withTime, bool withFileName, bool echo);

/// Whether a log line goes anywhere: the log has a path or an echo.
MH_API bool g_IsLogOn() noexcept;

/// Lines of the log held back, to be written later in the order they came: work done on several threads at once then
/// leaves the log as it would one piece after another.
class MH_API HeldLogLines {
 public:
  /// Writes the lines held, in their order, as `g_WriteLog` does, and forgets them.
  void Write() noexcept;
  bool empty() const noexcept { return m_lines.empty(); }

 private:
  friend void g_WriteLog(MH_LOG_TYPE, const char*, long, bool, const char*, int) noexcept;
  struct Line {
    MH_LOG_TYPE type;
    std::string message, file;
    bool hasMessage, hasFile;
    long code;
    bool withCode;
    int line;
  };
  std::vector<Line> m_lines;
};

/// While it lives, what the thread that made it writes to the log goes to `lines` instead, unless the log is off.
/// Holdings nest: the inner one holds while it lives.
class MH_API HoldingLogLines {
 public:
  explicit HoldingLogLines(HeldLogLines& lines) noexcept;
  ~HoldingLogLines();
  HoldingLogLines(const HoldingLogLines&) = delete;
  HoldingLogLines& operator=(const HoldingLogLines&) = delete;

 private:
  HeldLogLines* m_outer;
};

/// Adds a record to the error stack, provided the kernel's debug level is above 0.
MH_API void g_ErrorPush(const char* function, long code, const char* message, const char* file, int line) noexcept;

/// Empties the error stack. At a debug level above 0 it first adds the record and prints the stack to "./erutil.stat".
MH_API void g_ErrorClear(const char* function, long code, const char* message, const char* file, int line) noexcept;

/// The same two, after a log line with the code.
MH_API void g_ErrorPushWithLogType(MH_LOG_TYPE type, const char* function, long code, const char* message,
                                   const char* file, int line) noexcept;
MH_API void g_ErrorClearWithLogType(MH_LOG_TYPE type, const char* function, long code, const char* message,
                                    const char* file, int line) noexcept;

}  // namespace mhns
