// Faces for base regions of the recovery and error kinds, each covered by the filling faces of a quad layout's cells.

#include <string>
#include <vector>

#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/RvAutoBoundaryEdgeMaintainer.h"
#include "reverse/RvCreateQuadFace.h"
#include "reverse/RvCreateRegionFaceUtil.h"
#include "reverse/RvRegion.h"
#include "reverse/RvResultLog.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateQuadFace");

/// The debug level of the region filling when the base surfaces write their inputs.
constexpr long kInputDebugLevel = 2;

}  // namespace

bool RvCreateQuadFace::CreateQuadFaceFromBaseRegion(const MhwReverseInternalSettings& settings, double gapTolerance,
                                                    MhwReverseData& model, const MhwBaseRegion& baseRegion,
                                                    std::vector<_YX_FACE*>* faces, unsigned long long* ngCount,
                                                    std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>* patches) {
  constexpr const char* kFunction = "RvCreateQuadFace::CreateQuadFaceFromBaseRegion";
  return kLog.Guarded(kFunction, false, [&]() -> bool {
    RvRegion region;
    if (const long code = RvCreateRegionFaceUtil::CreateRegionFromBaseRegion(baseRegion, false, &region)) {
      kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, "RvCreateRegionFaceUtil::CreateRegionFromBaseRegion");
      return false;
    }
    kLog.Info(mhns::Format("Converted : Error / Recover BaseRegion [%ld] => R[%ld]", baseRegion.GetID(), region.GetID())
                  .c_str());
    const long debugLevel = MhwBaseSurface::s_bWriteDebugInput ? kInputDebugLevel : 0;

    // The keeper takes the faces away again on every way out unless they are committed.
    mhns::RvAutoBoundaryEdgeMaintainer maintainer;
    maintainer.Initialize(model, region.m_vLoops);
    std::vector<_YX_FACE*> made;
    unsigned long long failedCells = 0;
    std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>> recovery;
    if (const long code = RvCreateRegionFaceUtil::CreateMultiLoopFillingFaces(
            debugLevel, gapTolerance, settings, region, model, baseRegion.GetID(), &made, &failedCells, &recovery)) {
      kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, "RvCreateRegionFaceUtil::CreateMultiLoopFillingFaces");
      return false;
    }
    maintainer.PostCreateFaces(made);
    kLog.Info(mhns::Format("RvCreateQuadFace::CreateQuadFaceFromBaseRegion(R%ld): CreatedFace(%zu), FailedFace(%llu)",
                           region.GetID(), made.size(), failedCells)
                  .c_str());
    if (made.empty()) return false;
    maintainer.CommitFaces();
    if (faces) *faces = made;
    if (ngCount) *ngCount = failedCells;
    if (patches) patches->swap(recovery);
    return true;
  });
}

long RvCreateQuadFace::CreateFaceForBaseRecoveryRegions(long, double gapTolerance, const std::vector<long>& ids,
                                                        MhwReverseData& model, RvResultLog* resultLog,
                                                        const MhwReverseInternalSettings& settings,
                                                        std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>& patches,
                                                        std::vector<long>& failedIds) {
  constexpr const char* kFunction = "RvCreateQuadFace::CreateFaceForBaseRecoveryRegions";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    const long loopLimit = settings.GetIntOption(MhwReverseInternalSettings::QUAD_FACE_LOOP_NUM_UB);
    const std::vector<long> worklist = ids;
    for (const long id : worklist) {
      // A region of a fine mesh can take long, and one that fails can too.
      if (mhns::Cancelled()) return -1L;
      kLog.Info(mhns::Format("CreateFaceForOneBaseRecoveryRegion R[%ld]...", id).c_str());
      const long loops =
          static_cast<long>(model.GetBaseRegion(static_cast<int>(id)).GetBoundaryEdgeIDDirArrayArray().size());
      if (loopLimit >= 1 && loops > loopLimit) {
        kLog.Clear(mhns::MH_LOG_WARNING, kFunction, loops, "avoid a region with too many loops");
        failedIds.push_back(id);
        continue;
      }
      std::vector<_YX_FACE*> faces;
      unsigned long long ngCount = 0;
      std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>> regionPatches;
      // A copy: the filling edits the model, whose arrays a reference into them would not survive.
      const MhwBaseRegion baseRegion = model.GetBaseRegion(static_cast<int>(id));
      if (CreateQuadFaceFromBaseRegion(settings, gapTolerance, model, baseRegion, &faces, &ngCount, &regionPatches)) {
        model.ModifyBaseRegion(static_cast<int>(id)).SetZarFaceArray(faces, ngCount);
        patches.insert(patches.end(), regionPatches.begin(), regionPatches.end());
      } else {
        kLog.Clear(mhns::MH_LOG_WARNING, kFunction, 0, "CreateQuadFaceFromBaseRegion");
        failedIds.push_back(id);
      }
    }
    if (mhns::Cancelled()) return -1L;
    if (resultLog) {
      for (const long id : worklist) {
        const MhwBaseRegion& baseRegion = model.GetBaseRegion(static_cast<int>(id));
        RvAutoRegionResult result(resultLog, RvResultLog::BaseRecoveryQF);
        result.Commit(baseRegion.GetZarFaceArray(), baseRegion.GetFailedFaceCount());
      }
    }
    return 0L;
  });
}
