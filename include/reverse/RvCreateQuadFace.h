#pragma once

// Faces for base regions that get no base surface of their own: each is covered by the filling faces of the cells of
// a cross-field quad layout.

#include <vector>

#include "foundation/TbuRefCountPtr.h"
#include "mh_export.h"

class MhwBaseRegion;
class MhwRecoverPatch;
class MhwReverseData;
class MhwReverseInternalSettings;
class RvResultLog;
struct _YX_FACE;

/// Every member is static and catches what its callees throw.
class MH_API RvCreateQuadFace {
 public:
  /// Fills the listed base regions in order and gives each its faces; one with more loops than the settings'
  /// limit is left alone. Regions without faces are appended to `failedIds`, the recovery patches of cells left
  /// without faces to `patches`. With a result log, every listed region counts as a result of base recovery.
  /// Asks whether the job is cancelled before each region and after the last.
  /// @return 0, also when regions failed; -1 when cancelled, with the regions before filled, the others untouched and
  ///         no result logged; 99 after an exception.
  static long CreateFaceForBaseRecoveryRegions(long, double gapTolerance, const std::vector<long>& ids,
                                               MhwReverseData& model, RvResultLog* resultLog,
                                               const MhwReverseInternalSettings& settings,
                                               std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>& patches,
                                               std::vector<long>& failedIds);
  /// Fills one base region under a keeper of its boundary edges, which takes the faces away again unless some were
  /// made. Each output may be null; the vectors are replaced. Nothing is written unless true.
  /// @return true when a face was made.
  static bool CreateQuadFaceFromBaseRegion(const MhwReverseInternalSettings& settings, double gapTolerance,
                                           MhwReverseData& model, const MhwBaseRegion& baseRegion,
                                           std::vector<_YX_FACE*>* faces, unsigned long long* ngCount,
                                           std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>* patches);
};
