#pragma once

#include <cstdint>

#include "mh_export.h"

class MhRegion;

/// Two neighbouring regions as a candidate for merging. The ids stay readable after a region has been deleted.
struct MH_API MhRegionEdge {
  MhRegionEdge() = default;
  MhRegionEdge(MhRegion* a, MhRegion* b);

  /// By similarity, and within 1e-9 by ids. The tolerance makes this fit for a heap, but not for sorting or a set.
  bool operator<(const MhRegionEdge& o) const;

  MhRegion* first = nullptr;   ///< Would absorb the other.
  MhRegion* second = nullptr;  ///< Would be absorbed.
  double similarity = 0.0;     ///< Dot product of the proxy normals.
  std::uint64_t firstId = 0;
  std::uint64_t secondId = 0;
};
