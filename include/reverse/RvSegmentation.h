#pragma once

#include <vector>

#include "mh_export.h"

class MhwReverseData;
class MhwReverseSettings;
class RvResultLog;

/// Splits base regions whose surface is hard to fit into several simpler ones. The mesh of each region is clustered
/// into domains of like curvature direction and normal, the borders between them straightened and made into boundary
/// edges, and every domain becomes a new base region with its own surface. A new region whose surface fails is split
/// again, more finely, up to six times in all. The faces of the new regions are then listed in the regions they came
/// from, finest first, and joined to those regions' boundary edges.
class MH_API RvSegmentation {
 public:
  /// Above 0, writes the loops of every region segmented or stitched and the faces of each segmentation into the debug
  /// directory, and asks the stitching for its dumps.
  static int s_iDebugLevel;

  /// @param surfaceTolerance, settings handed on to the surface of every new region.
  /// @param inputIds the base regions to split; each needs a mesh of its own. An id that names no region is skipped.
  /// @param outputIds gains the ids of all new regions, in the order made, also of those split again.
  /// @param resultLog may be null; otherwise it gains one result for each input region, with its faces as they are
  ///   at the end.
  /// @return 0, also when regions could not be split or fitted (that is logged); -1 when a cancel stops it, which it
  ///   polls for before each region and between the steps of its clustering; 99 after an exception. After either,
  ///   what was made until then stays in the model.
  static long CreateBaseSurfaceBySegmentation(const double* tolerances, double surfaceTolerance,
                                              const MhwReverseSettings& settings, const std::vector<long>& inputIds,
                                              std::vector<long>& outputIds, MhwReverseData& model,
                                              RvResultLog* resultLog);
};
