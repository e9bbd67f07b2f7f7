#pragma once

// The steps of the section surface that its source files share. The conventions are those of SectionSurface.h.

#include <vector>

#include "mh_util/MhReport.h"
#include "reverse/fillet_surface/SectionSurface.h"

namespace mhns::fillet {

inline constexpr LogSource kSectionSurfaceLog("reverse/RvCreateFillet");

/// The unit normal of the single face beside the edge of a side point, at the edge's point of its parameter. `found`
/// is false for a point on an extension, a border edge or an edge without exactly one face.
/// @return 0; 1 when the edge, its face or its curve cannot be read; 3 to 5 when evaluating fails.
long st_GetSurfaceNormalAtSectionTerminal(const double* tolerances, const ZarEdgeSequence& side0,
                                          const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                          const std::vector<bool>& borderFlags1, const SectionInfo& section, long side,
                                          bool* found, double* normal);

}  // namespace mhns::fillet
