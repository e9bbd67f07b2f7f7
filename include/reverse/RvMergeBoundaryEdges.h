#pragma once

#include "mh_export.h"

class MhwReverseData;

/// Finds, around every boundary vertex, pairs of boundary edges that run along one curve to the same far vertex and
/// merges each pair into the edge of the lower id, which takes over the fillet or vertex-blend side of the other.
class MH_API RvMergeBoundaryEdges {
 public:
  /// Two edges pair when they have one kernel edge each, the same type (and border edge, for Border edges), sides of
  /// different rank (fillet or vertex blend above base region above undefined), and curves that nowhere lie further
  /// than `distance` apart. An edge with two or more such partners, or in two pairs, is left alone, and so are two
  /// edges that run the same way.
  /// @return 0, whatever was merged; 99 after an exception.
  static long MergeDuplicatedBoundaryEdges(const double* tolerances, double distance, MhwReverseData& model);
};
