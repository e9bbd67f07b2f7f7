#pragma once

// What the face builder and the Make operations check of the boundary records.

#include "reverse/RvCreateFillet.h"

namespace mhns::fillet {

/// @throws MhException when a per-edge list does not have one entry for each kernel edge.
void st_CheckBoundaryRecord(const RvCreateFillet::RTermBoundaryInfo& zInfo);
void st_CheckBoundaryRecord(const RvCreateFillet::FTermBoundaryInfo& zInfo);

}  // namespace mhns::fillet
