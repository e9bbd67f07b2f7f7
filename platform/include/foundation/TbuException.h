#pragma once

#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "mh_export.h"

namespace tbx {

/// Base of the foundation's exceptions. It is deliberately no `std::exception`: entry points report the two kinds with
/// different codes.
class MH_API TbuException {
 public:
  TbuException(long objectId, std::string message, const char* file, int line);
  virtual ~TbuException();

  /// Identifies the object that failed; 0 when the failure concerns none in particular.
  long GetObjectId() const { return m_objectId; }
  const char* GetMsg() const { return m_message.c_str(); }
  const char* GetFile() const { return m_file.c_str(); }
  int GetLine() const { return m_line; }

 private:
  long m_objectId;
  std::string m_message;
  std::string m_file;
  int m_line;
};

/// A failed call or a broken condition, named by its message.
class MH_API TbuRuntimeError : public TbuException {
 public:
  TbuRuntimeError(std::string message, const char* file, int line) : TbuException(0, std::move(message), file, line) {}
  explicit TbuRuntimeError(std::string message, std::source_location where = std::source_location::current())
      : TbuRuntimeError(std::move(message), where.file_name(), static_cast<int>(where.line())) {}
};

/// Traces a failure on its way up the calls. Each thread has its own chain of records. Nothing here throws.
class MH_API TbuErrorLog {
 public:
  struct Record {
    std::string function;
    long id = 0;
    std::string message;
    std::string file;
    int line = 0;
  };
  using Handler = void (*)(const std::vector<Record>& chain);

  /// Adds a record to the chain. A chain that nobody ends keeps only its latest records.
  static void ErrorPush(const char* function, long id, const char* message, const char* file, int line) noexcept;

  /// Adds a last record, hands the chain to the handler, if there is one, and empties it.
  static void ErrorClear(const char* function, long id, const char* message, const char* file, int line) noexcept;

  /// `ErrorPush` and `ErrorClear` for the exception being handled; call them inside a `catch` block only.
  static void PushCurrentException(const char* function,
                                   std::source_location where = std::source_location::current()) noexcept;
  static void ClearCurrentException(const char* function,
                                    std::source_location where = std::source_location::current()) noexcept;

  /// Sets the function that receives every finished chain; null drops them.
  static void SetHandler(Handler handler) noexcept;
};

/// Passes the exception being handled on as a `TbuException`. One of that kind is recorded under `function` and thrown
/// again; any other is replaced by a `TbuRuntimeError` with its text. Call it inside a `catch` block only.
[[noreturn]] MH_API void TbuRethrow(const char* function, std::source_location where = std::source_location::current());

/// Runs `body` and lets only a `TbuException` out of it, as `TbuRethrow` describes.
template <class Body>
decltype(auto) TbuGuarded(const char* function, Body&& body,
                          std::source_location where = std::source_location::current()) {
  try {
    return body();
  } catch (...) {
    TbuRethrow(function, where);
  }
}

}  // namespace tbx
