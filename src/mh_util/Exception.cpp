#include "mh_util/MhException.h"

#include "mh_util/MhLog.h"

namespace {

const char* st_DefaultMessage(MhException::MhErrorCode code) {
  switch (code) {
    case MhException::MH_ASSERTION_FAILED: return "assertion failed";
    case MhException::MH_VERIFICATION_FAILED: return "verification failed";
    case MhException::MH_UNEXPECTED: return "unexpected exception occurred.";
    case MhException::MH_GENERAL_ERROR: return "general error";
    case MhException::MH_INCONSISTENT_OPERATION: return "inconsistent operation";
  }
  return "unknown message";
}

}  // namespace

std::atomic<long> MhException::s_nException = 0;

MhException::MhException(MhErrorCode code, const char* message, const char* file, int line)
    : m_code(code),
      m_message(message ? message : st_DefaultMessage(code)),
      m_file(file ? file : "unknown"),
      m_line(line) {
  ++s_nException;
  mhns::g_ErrorPush("MhException", code, m_message, file, line);
  mhns::g_ErrorClearWithLogType(mhns::MH_LOG_EXCEPTION, "MhException", code, message, file, line);
}

MhException::~MhException() = default;

long MhException::GetCurrentExceptionNumber() { return s_nException; }
