#pragma once

// The library calls the platform's loop over all cores by its own name.

#include "foundation/TbuParallelFor.h"

namespace mhns {

using tbx::ParallelFor;

}  // namespace mhns
