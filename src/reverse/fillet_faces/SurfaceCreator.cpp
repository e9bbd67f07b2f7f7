// The makers of a fillet's surface: the template that every maker follows.

#include "mh_util/MhReport.h"
#include "reverse/RvCreateFillet.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillet");

}  // namespace

RvCreateFillet::FilletSurfaceCreator::~FilletSurfaceCreator() = default;

_nf_surf* RvCreateFillet::FilletSurfaceCreator::CreateNbf() {
  return kLog.Guarded("FilletSurfaceCreator::CreateNbf", static_cast<_nf_surf*>(nullptr), [&] {
    OnInitializeOutput();
    return OnCreateNbf();
  });
}

void RvCreateFillet::FilletSurfaceCreator::OnInitializeOutput() { m_bFitSurfaceToEdges = false; }
