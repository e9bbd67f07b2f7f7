#include "mh_util/MhReport.h"

#include <exception>
#include <new>

namespace mhns {

void LogSource::Throw(const char* what, int line) const { Throw(MhException::MH_GENERAL_ERROR, what, line); }

void LogSource::Throw(MhException::MhErrorCode code, const char* what, int line) const {
  throw MhException(code, what, m_module, line);
}

void LogSource::ReportCaught(Reporter report, const char* function, int line) const noexcept {
  const auto describe = [&](long code, const char* message) {
    report(MH_LOG_EXCEPTION, function, code, message, m_module, line);
  };
  try {
    throw;
  } catch (const MhException& exception) {
    describe(exception.GetErrorCode(), exception.GetMsg());
  } catch (const std::bad_alloc&) {
    describe(0, "bad allocation");
  } catch (const std::exception& exception) {
    describe(0, exception.what());
  } catch (...) {
    describe(kUnexpectedException, "unexpected exception");
  }
}

}  // namespace mhns
