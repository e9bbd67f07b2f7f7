#include "mh_polygon/quality/Records.h"

#include "mh_util/MhReport.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

}  // namespace

bool BeginRepair(bool withProgress, const double* progressStep, double* progressValue) {
  if (withProgress && kLog.Assert(progressStep && progressValue)) {
    Progress(true, *progressValue).Report(0.0);
    *progressValue += *progressStep;
  }
  return !Cancelled();
}

}  // namespace mhns::quality
