#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseSettings.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarEdgeSequence.h"

// The faces of one base region, fitted by the base-surface builder from its trimmed mesh and its loops.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

/// A region without loops needs this many triangles for its surface to be fitted.
constexpr std::size_t kFewestTrianglesWithoutLoops = 100;
constexpr double kLargestErrorRatio = 0.5;

}  // namespace

long MhwReverseUtil::CreateBaseSurfaceFromBaseRegion(const double* /*tolerances*/, double gapTolerance,
                                                     const MhwReverseSettings& settings, MhwReverseData& model,
                                                     long regionIndex) {
  return kLog.Guarded("CreateBaseSurfaceFromBaseRegion", mhns::kUnexpectedException, [&]() -> long {
    MhwBaseRegion& region = model.ModifyBaseRegion(static_cast<int>(regionIndex));
    // A region that carries no mesh of its own has nothing to fit.
    tbx::TbmTriangleSet* mesh = region.m_pWDMTNew.GetData();
    const std::size_t triangles = mesh ? static_cast<std::size_t>(mesh->GetValidTriangleCount()) : 0;
    if (triangles == 0) return kLog.Error("invalid input");
    if (region.GetBoundaryEdgeIDDirArrayArray().empty() && triangles < kFewestTrianglesWithoutLoops) {
      return kLog.Error("invalid input");
    }

    std::vector<std::vector<ZarEdgeSequence>> loops;
    TransformBoundaryEdgeLoop2EdgeSequenceArray(region, model.GetBoundaryEdgeArray(), loops);

    std::vector<_fw_vec> filletEnds;
    std::vector<_fw_vec> corners;
    double offsetTolerance = -1.0;
    if (const long code =
            CollectFilletInfo(model, region, model.GetBoundaryEdgeArray(), filletEnds, corners, offsetTolerance)) {
      kLog.FailedWith(code, "MhwReverseUtil::CollectFilletInfo");
      return 1L;
    }
    if (offsetTolerance < 0.0) offsetTolerance = model.GetTolOffset();
    kLog.Info(mhns::Format("CalcOffsetTol = %.20lf", offsetTolerance).c_str());

    // A share of the fits that may miss, as a fraction; anything that is not a number allows none.
    const double ratio = settings.m_dAnalyticMaxErrorPercent / 100.0;
    const double errorRatio = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, kLargestErrorRatio);

    MhwBaseSurface::SurfaceTypeFlags flags;
    flags.m_bPlane = settings.m_bBaseSurfaceTypeFlag0;
    flags.m_bCylinder = settings.m_abBaseSurfaceTypeFlag[0];
    flags.m_bCone = settings.m_abBaseSurfaceTypeFlag[1];
    flags.m_bSphere = settings.m_abBaseSurfaceTypeFlag[2];
    flags.m_bSwept = true;
    flags.m_bFreeForm = true;

    MhwBaseSurface builder(mesh, loops, region.GetID(), filletEnds, corners, model.GetAverageEdgeLength(),
                           model.GetRadiusToCalcCurvature(), settings.m_dThresholdFilletRadius,
                           settings.m_nCurvatureValueType, settings.m_dCurvatureRadiusRatio, false,
                           settings.m_bExtractSharpEdge, true, false, true, flags, gapTolerance, errorRatio, false);
    builder.SetTolGap(gapTolerance);
    builder.SetTolOffset(offsetTolerance);
    const bool built = builder.DoExecute();

    // The builder may have split the loops' kernel edges, whether it succeeded or not.
    UpdateBoundaryEdgeLoopByEdgeSequenceArray(builder.GetZarEdgeSequenceArrayArray(), region,
                                              model.ModifyBoundaryEdgeArray());
    if (!built) return kLog.Error("MhwBaseSurface::DoExecute");

    region.m_pWDMTNew.Reset();
    region.SetZarFaceArray(builder.GetZarFaceArray(), builder.GetFailedFaceCount());
    return 0L;
  });
}
