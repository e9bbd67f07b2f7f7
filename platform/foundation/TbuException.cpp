#include "foundation/TbuException.h"

#include <atomic>
#include <exception>

namespace tbx {
namespace {

constexpr std::size_t kMaxChainLength = 64;
constexpr const char* kUnknownException = "Unknown exception";

std::atomic<TbuErrorLog::Handler> s_handler{nullptr};
thread_local std::vector<TbuErrorLog::Record> s_chain;

const char* st_OrEmpty(const char* text) { return text != nullptr ? text : ""; }

/// Calls `report` with the identifier and the text of the exception being handled.
template <class Report>
void st_ReportCurrentException(Report report, const char* function, const std::source_location& where) {
  const int line = static_cast<int>(where.line());
  try {
    throw;
  } catch (const TbuException& exception) {
    report(function, exception.GetObjectId(), exception.GetMsg(), where.file_name(), line);
  } catch (const std::exception& exception) {
    report(function, 0, exception.what(), where.file_name(), line);
  } catch (...) {
    report(function, 0, kUnknownException, where.file_name(), line);
  }
}

}  // namespace

TbuException::TbuException(long objectId, std::string message, const char* file, int line)
    : m_objectId(objectId), m_message(std::move(message)), m_file(st_OrEmpty(file)), m_line(line) {}

TbuException::~TbuException() = default;

void TbuErrorLog::ErrorPush(const char* function, long id, const char* message, const char* file, int line) noexcept {
  try {
    if (s_chain.size() == kMaxChainLength) s_chain.erase(s_chain.begin());
    s_chain.push_back({st_OrEmpty(function), id, st_OrEmpty(message), st_OrEmpty(file), line});
  } catch (const std::bad_alloc&) {
    // Losing the record is better than replacing the failure that it reports.
  }
}

void TbuErrorLog::ErrorClear(const char* function, long id, const char* message, const char* file, int line) noexcept {
  ErrorPush(function, id, message, file, line);
  const std::vector<Record> chain = std::exchange(s_chain, {});
  try {
    if (const Handler handler = s_handler) handler(chain);
  } catch (...) {
    // Chains end in destructors, which nothing may leave.
  }
}

void TbuErrorLog::PushCurrentException(const char* function, std::source_location where) noexcept {
  st_ReportCurrentException(ErrorPush, function, where);
}

void TbuErrorLog::ClearCurrentException(const char* function, std::source_location where) noexcept {
  st_ReportCurrentException(ErrorClear, function, where);
}

void TbuErrorLog::SetHandler(Handler handler) noexcept { s_handler = handler; }

void TbuRethrow(const char* function, std::source_location where) {
  try {
    throw;
  } catch (const TbuException&) {
    TbuErrorLog::PushCurrentException(function, where);
    throw;
  } catch (const std::exception& exception) {
    throw TbuRuntimeError(exception.what(), where);
  } catch (...) {
    throw TbuRuntimeError(kUnknownException, where);
  }
}

}  // namespace tbx
