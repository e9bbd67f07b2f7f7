#pragma once

// How the library's code reports failure. A source file names its module once,
//
//     constexpr mhns::LogSource kLog("mh_polygon/MhOctree");
//
// and then reports through it; each entry gets the line of the call.

#include <type_traits>

#include "mh_util/MhException.h"
#include "mh_util/MhLog.h"

namespace mhns {

/// What an entry point that returns `long` answers after an exception.
inline constexpr long kUnexpectedException = 99;

class MH_API LogSource {
 public:
  constexpr explicit LogSource(const char* module) : m_module(module) {}

  constexpr const char* module() const { return m_module; }

  /// The soft assertion: logs "MH_ASSERT" unless `holds`, and returns `holds`.
  ///
  ///     if (!kLog.Assert(mesh != nullptr)) return false;
  bool Assert(bool holds, int line = __builtin_LINE()) const {
    if (!holds) [[unlikely]]
      g_WriteLog(MH_LOG_EXCEPTION, "MH_ASSERT", 0, false, m_module, line);
    return holds;
  }

  void Info(const char* message, int line = __builtin_LINE()) const {
    g_WriteLog(MH_LOG_INFO, message, 0, false, m_module, line);
  }

  void Warning(const char* message, int line = __builtin_LINE()) const {
    g_WriteLog(MH_LOG_WARNING, message, 0, false, m_module, line);
  }

  /// Logs information with a code, such as that of a callee whose failure the caller can bear.
  ///
  ///     if (const long code = polyline.Trim(...)) kLog.InfoWith(code, "Trim");
  void InfoWith(long code, const char* what, int line = __builtin_LINE()) const {
    g_WriteLog(MH_LOG_INFO, what, code, true, m_module, line);
  }

  /// The same as a warning.
  void WarningWith(long code, const char* what, int line = __builtin_LINE()) const {
    g_WriteLog(MH_LOG_WARNING, what, code, true, m_module, line);
  }

  /// Logs an error without a code, and returns false.
  ///
  ///     if (!vertex.GetMeanNormal(normal)) return kLog.Failed("GetMeanNormal");
  bool Failed(const char* what, int line = __builtin_LINE()) const {
    g_WriteLog(MH_LOG_ERROR, what, 0, false, m_module, line);
    return false;
  }

  /// The same for a function that answers with a number: logs without a code, and returns `result`.
  long Error(const char* what, long result = 1, int line = __builtin_LINE()) const {
    Failed(what, line);
    return result;
  }

  /// Logs an error with its code, and returns the code.
  long FailedWith(long code, const char* what, int line = __builtin_LINE()) const {
    g_WriteLog(MH_LOG_ERROR, what, code, true, m_module, line);
    return code;
  }

  /// The same, and keeps the error on the error stack under the name of the failing `function`.
  long Push(const char* function, long code, const char* what, int line = __builtin_LINE()) const {
    g_ErrorPushWithLogType(MH_LOG_ERROR, function, code, what, m_module, line);
    return code;
  }

  /// Logs with the code at the level `type`, and closes the error stack under the name of the `function` that gives up
  /// or goes on without the callee; returns the code.
  ///
  ///     if (code != 0) kLog.Clear(MH_LOG_WARNING, "st_SortFirstRings", code, "hxVecUnt");
  long Clear(MH_LOG_TYPE type, const char* function, long code, const char* what, int line = __builtin_LINE()) const {
    g_ErrorClearWithLogType(type, function, code, what, m_module, line);
    return code;
  }

  /// Gives up with a general error. `what` has to be a literal.
  [[noreturn]] void Throw(const char* what, int line = __builtin_LINE()) const;
  [[noreturn]] void Throw(MhException::MhErrorCode code, const char* what, int line = __builtin_LINE()) const;

  /// Runs the body of an entry point. Whatever it throws is reported, and `failure` is returned.
  template <class Result, class Body>
  Result Guarded(const char* function, Result failure, Body&& body, int line = __builtin_LINE()) const {
    try {
      return body();
    } catch (...) {
      ReportCaught(g_ErrorClearWithLogType, function, line);
      return failure;
    }
  }

  /// The same for an entry point without a result.
  template <class Body>
  requires std::is_invocable_v<Body>
  void Guarded(const char* function, Body&& body, int line = __builtin_LINE()) const {
    try {
      body();
    } catch (...) {
      ReportCaught(g_ErrorClearWithLogType, function, line);
    }
  }

  /// Like `Guarded`, but leaves the report on the error stack for a caller further out.
  template <class Result, class Body>
  Result GuardedKeepingStack(const char* function, Result failure, Body&& body, int line = __builtin_LINE()) const {
    try {
      return body();
    } catch (...) {
      ReportCaught(g_ErrorPushWithLogType, function, line);
      return failure;
    }
  }

  /// Runs the body of an inner routine. Whatever it throws is added to the error stack, and passes on.
  template <class Body>
  decltype(auto) Traced(const char* function, Body&& body, int line = __builtin_LINE()) const {
    try {
      return body();
    } catch (...) {
      ReportCaught(g_ErrorPushWithLogType, function, line);
      throw;
    }
  }

 private:
  using Reporter = void (*)(MH_LOG_TYPE, const char*, long, const char*, const char*, int);

  /// Only inside a handler.
  void ReportCaught(Reporter report, const char* function, int line) const noexcept;

  const char* m_module;
};

}  // namespace mhns

/// Throws a failed verification, quoting the condition, unless it holds. Needs the file's `kLog`.
#define MH_VERIFY(...) \
  ((__VA_ARGS__) ? void() : kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !" #__VA_ARGS__))

/// Calls a platform function that answers 0 for success, and throws with its name otherwise. Needs the file's `kLog`.
#define MH_CHECKED(function, ...) (function(__VA_ARGS__) == 0 ? void() : kLog.Throw(#function))
