#pragma once

// What the sources of the subdivision evaluator share.

#include <vector>

#include "mh_polygon/MhwSubdivision.h"
#include "mh_util/MhReport.h"

namespace mhns {

inline constexpr LogSource kSubdivisionLog("mh_polygon/MhwSubdivision");

/// The deepest level whose grid coordinates an int can hold.
inline constexpr int kDeepestSubdivisionLevel = 30;

inline bool IsAddressableLevel(int level) { return 0 <= level && level <= kDeepestSubdivisionLevel; }

/// The neighbours of a refined vertex, as a walk around it finds them.
struct SubdivisionFan {
  MhwSubdivision::SdVertex canonicalCenter;
  std::vector<MhwSubdivision::SdVertex> forward, backward;
  bool open = true;

  std::size_t size() const { return forward.size() + backward.size(); }
};

}  // namespace mhns
