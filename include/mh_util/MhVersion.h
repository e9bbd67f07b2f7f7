#pragma once

#include "mh_export.h"

namespace mhns {

/// The version of the loaded library, as "major.minor.patch".
MH_API const char* g_GetVersion();

}  // namespace mhns
