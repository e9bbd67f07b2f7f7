#pragma once

#include <atomic>

#include "mh_export.h"

/// What the library's own code throws. It does not derive from std::exception: entry points tell the two apart.
///
/// Constructing one logs it, so a throw leaves a trace even when it is swallowed; copies are silent. The texts are
/// not copied and have to outlive the exception.
class MH_API MhException {
 public:
  enum MhErrorCode : int {
    MH_ASSERTION_FAILED = 1,
    MH_VERIFICATION_FAILED = 2,
    MH_UNEXPECTED = 3,
    MH_GENERAL_ERROR = 4,
    MH_INCONSISTENT_OPERATION = 5,
  };

  explicit MhException(MhErrorCode code = MH_UNEXPECTED, const char* message = nullptr, const char* file = nullptr,
                       int line = 0);
  MhException(const MhException&) = default;
  MhException& operator=(const MhException&) = default;
  virtual ~MhException();

  MhErrorCode GetErrorCode() const { return m_code; }
  /// The message, or a description of the code when none was given.
  const char* GetMsg() const { return m_message; }
  const char* GetFile() const { return m_file; }
  int GetLine() const { return m_line; }

  /// How many have been constructed since the library was loaded.
  static long GetCurrentExceptionNumber();

 private:
  static std::atomic<long> s_nException;

  MhErrorCode m_code;
  const char* m_message;
  const char* m_file;
  int m_line;
};
