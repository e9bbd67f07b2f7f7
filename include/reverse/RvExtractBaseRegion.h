#pragma once

#include "mh_export.h"

namespace tbx {
class TbmTriangleSet;
}
class MhwReverseData;

/// Cuts the mesh along the boundary-edge network of the model into regions and gives each region to its owner: a
/// region on the base-region side of its boundary edges becomes a new base region with its loops and a mesh of its own,
/// one on the fillet or vertex-blend side becomes the region mesh of that fillet or vertex blend.
///
/// Where a region's loop does not join up along its boundary edges, the loop is rebuilt between the boundary vertices
/// it passes, with Spring edges along the gaps. The polylines of those new edges lie on the given mesh.
class MH_API RvExtractBaseRegion {
 public:
  /// Works on a copy of `mesh`, which stays as it is, and on whose original the boundary edges' polylines lie.
  /// Replaces the model's list of error regions by the new base regions that border an error-region side.
  /// @param lostCount may be null; set to 0 first and, on success, to the number of regions whose loops failed.
  /// Polls for a cancel between its steps and before each region.
  /// @return 0, also when regions were lost; 1 when the mesh cannot be copied, divided or grouped, with the model
  ///   unchanged; -1 when cancelled, with the regions made so far in the model; 99 after an exception.
  static long DoExecute(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                        long* lostCount = nullptr);
};
