#pragma once

#include "mh_export.h"

namespace tbx {
class TbmTriangleSet;
}
class MhwReverseData;

/// Repairs the boundary-edge network where fillets or vertex blends with topological errors left crossing edges and
/// base-region sides without a region behind: those edges and the edges of the fillets and vertex blends beside them
/// are cut at their crossings and where one ends on another, duplicates are merged, every piece becomes a new
/// boundary edge with base regions on both sides, and the cut edges go, their fillets and vertex blends becoming
/// base-region sides. The regions themselves are made afterwards by the base-region extraction.
class MH_API RvRecoverBaseSurface {
 public:
  /// @param mesh the mesh on which the boundary edges' polylines lie.
  /// @return 0; 1 when a stage fails, with what earlier stages did kept in the model; -1 when cancelled, which it polls
  ///         for as it merges duplicate edges; 99 after an exception.
  static long DoExecute(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model);
};
