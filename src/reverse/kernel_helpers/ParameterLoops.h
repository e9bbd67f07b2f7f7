#pragma once

// Loops of faces in the parameter plane of their surface.

#include "kernel/Brep.h"

namespace mhns {

/// Whether the loop's curves in the parameter plane end where they start. A loop that goes round a closed surface
/// ends a period away and bounds nothing there by itself; a loop without such curves is not known to close.
bool st_LoopClosesInParameters(_YX_LOOP* loop);

}  // namespace mhns
