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

  /// Walks round `center` from its neighbour `start` into this fan, which should be fresh.
  bool Walk(const MhwSubdivision& surface, bool ignoreJudge, const MhwSubdivision::SdVertex& center,
            const MhwSubdivision::SdVertex& start) {
    return surface.GetAllVertexAroundVertex(ignoreJudge, center, start, canonicalCenter, forward, backward, open);
  }
};

/// Which corner of its triangle a grid point of size `size` is: 0, 1 or 2; -1 for none.
inline int CornerOfGridPoint(const MhwSubdivision::SdVertex& vertex, int size) {
  if (vertex.GetM() == 0) return vertex.GetK() == 0 ? 0 : vertex.GetK() == size ? 1 : -1;
  return vertex.GetK() == size && vertex.GetM() == size ? 2 : -1;
}

}  // namespace mhns
