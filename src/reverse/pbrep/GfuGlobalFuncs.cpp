#include "reverse/GfuGlobalFuncs.h"

#include <atomic>

#include "foundation/TbuException.h"
#include "mh_util/MhReport.h"
#include "reverse/GfuBrepTopology.h"

namespace {
constexpr mhns::LogSource kLog("reverse/GfuLinkedList");

// Shared by every B-rep of the process; atomic, so that B-reps built on several threads still get distinct face ids.
std::atomic<std::int32_t> g_faceIdCounter = 0;
}  // namespace

namespace mhns::gfu {

void Verify(bool holds, const char* message) {
  if (!holds) [[unlikely]]
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, message);
}

bool Check(bool holds) { return kLog.Assert(holds); }

void ClearCurrent(const char* function) noexcept {
  try {
    throw;
  } catch (const tbx::TbuException& exception) {
    tbx::TbuErrorLog::ErrorClear(function, exception.GetObjectId(), exception.GetMsg(), exception.GetFile(),
                                 exception.GetLine());
  } catch (...) {
    tbx::TbuErrorLog::ErrorClear(function, 0, "Unknown exception", __FILE__, __LINE__);
  }
}

std::int32_t NextFaceId() { return ++g_faceIdCounter; }

}  // namespace mhns::gfu
