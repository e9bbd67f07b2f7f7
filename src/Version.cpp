#include "mh_util/MhVersion.h"

const char* mhns::g_GetVersion() { return MH_VERSION; }
