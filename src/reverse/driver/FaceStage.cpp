// The face stage of the driver: the faces of every base region, the recovery of the regions left without faces, the
// fillet and vertex-blend faces, one volume and shell for all of them, and the repairs of the body's topology.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvCreateQuadFace.h"
#include "reverse/RvResultLog.h"
#include "reverse/RvSegmentation.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/driver/DriverStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

using namespace mhns::driver_stages;
using Options = MhwReverseInternalSettings;

/// A base region waiting for its faces, the way they are to be made and the kind of result it counts as.
struct RegionItem {
  long regionId;
  MhwReverse::BaseRegionMode mode;
  RvResultLog::RegionType type;
};

/// The mean length of the mesh's edges; 1 for a mesh without any.
double st_MeanEdgeLength(const MhwMultiTriangle& mesh) {
  double sum = 0.0;
  long count = 0;
  for (const MhwEdgeP edge : mesh.edges()) {
    if (!edge.IsValid()) continue;
    sum += edge.CalcLength();
    ++count;
  }
  return count > 0 ? sum / static_cast<double>(count) : 1.0;
}

/// Logs how many faces of the body lie on planes, cylinders and cones.
void st_LogSurfaceTypes(_YX_BODY* body) {
  KernelArray<_YX_FACE*> faces;
  yx_GetAllElement(body, YX_ALL_FACE, faces.countOut(), faces.out());
  long counts[4] = {};
  for (_YX_FACE* face : faces) {
    _nf_surf* surface = nullptr;
    int type = -1;
    if (yx_GetFaceSurfGeometryPtr(face, &surface) == 0 && surface) yc_GetNbfType(surface, &type);
    if (type >= 1 && type <= 3) ++counts[type];
    ++counts[0];
  }
  kLog.Info(mhns::Format("### Surface Type ### Plane (%ld) Cylinder (%ld) Cone (%ld) ALL (%ld)", counts[1], counts[2],
                         counts[3], counts[0])
                .c_str());
}

/// One new volume of one new shell in the body, holding every face of the body. @return false when the volume or
/// the shell cannot be made.
bool st_GatherFacesInOneShell(_YX_BODY* body) {
  long volumeId = 0;
  yx_mxvlid2(&volumeId);
  ++volumeId;
  const std::string name = mhns::Format("Vol%ld", volumeId);
  _YX_VOLUME* volume = nullptr;
  if (yx_addvol2(body, volumeId, 0, 1, 1, -1, -1.0, -1.0, name.c_str(), &volume) != 0) {
    return kLog.Failed(nullptr);
  }
  long shellId = 0;
  yx_mxshid2(&shellId);
  ++shellId;
  _YX_SHELL* shell = nullptr;
  if (yx_addshl2(volume, shellId, -1, &shell) != 0) return kLog.Failed(nullptr);
  KernelArray<_YX_FACE*> faces;
  yx_GetAllElement(body, YX_ALL_FACE, faces.countOut(), faces.out());
  for (_YX_FACE* face : faces) {
    _YX_TFACE* use = nullptr;
    if (yx_addtfc(face, shell, 1, &use) != 0) kLog.Failed(nullptr);
  }
  return true;
}

}  // namespace

bool MhwReverse::MakeBrepFace(const double* tol, _YX_BODY* body, PerformanceChecker& checker) {
  return kLog.Guarded("MhwReverse::MakeFace", false, [&]() -> bool {
    MhwReverseData& data = m_reverseData;
    const Options& options = m_internalSettings;
    const bool debugEach = options.GetBoolOption(Options::BASE_SURF_DEBUG_EACH);
    const std::int32_t layerDebug = options.GetIntOption(Options::SET_LAYER_DEBUG);
    const std::int32_t filteringId = options.GetIntOption(Options::BASE_FILTERING_ID);
    std::int32_t errorRegionMode = options.GetIntOption(Options::ERROR_REGION_MODE);
    const bool quadMode = options.GetBoolOption(Options::SEG_QUAD_MODE);
    const std::int32_t skipQuadRecovery = options.GetIntOption(Options::SKIP_QUAD_FACE_RECOVERY);

    RvResultLog resultLog;
    kLog.Info("Generate BaseRegion Start");
    const mhns::DebugFileOpen mosaic("BaseRegion_Mosaic.csv");
    mosaic.Print("BaseRegionID, FaceNum\n");

    // Tolerances from the mesh and its noise.
    const double meanEdge = st_MeanEdgeLength(*data.GetMultiTriangle());
    double noise = 0.0;
    if (const long code = EstimateNoiseFromBaseRegion(data, &noise)) {
      kLog.FailedWith(code, "EstimateNoiseFromBaseRegion");
    }
    double tolGap = data.GetTolGap();
    if (tol[0] > data.GetTolGap()) tolGap = std::clamp(3.0 * noise, 0.1 * meanEdge, meanEdge);
    const double maxGap = std::min(15.0 * noise, 2.0 * meanEdge);
    double analyticTolGap = tolGap;
    double analyticRatio = 0.05;
    if (m_settings.m_bUseGivenAnalyticTol) {
      analyticTolGap = m_settings.m_dAnalyticTolGap;
      analyticRatio = std::clamp(m_settings.m_dAnalyticMaxErrorPercent * 0.01, 0.0, 0.5);
    }
    {
      const mhns::DebugFileOpen info("Basic_Info.txt");
      info.Print("Noise = %lf, TolGap =%lf, TolGap(analytic) = %lf, MaxErrorRatio(analytic) = %lf MaxGap = %lf\n",
                 noise, tolGap, analyticTolGap, analyticRatio, maxGap);
      info.Print("Noise / MeanEdgeLength = %lf\n", noise / meanEdge);
    }

    // Regions fitted now, and error regions whose faces wait for the second pass.
    errorRegionMode = options.GetIntOption(Options::ERROR_REGION_MODE);
    const long loopLimit = options.GetIntOption(Options::QUAD_FACE_LOOP_NUM_UB);
    std::vector<RegionItem> passes[2];
    for (const MhwBaseRegion& region : data.GetBaseRegionArray()) {
      if (!st_IsErrorRegionToCreateLater(tol, errorRegionMode, loopLimit, data, region)) {
        passes[0].push_back({region.GetID(), BASE_REGION, RvResultLog::BaseRegion});
      } else {
        const RvResultLog::RegionType type = errorRegionMode == ERROR_REGION_VERTEX_BLEND ? RvResultLog::ErrorRegionVB
                                             : errorRegionMode == ERROR_REGION_QUAD_FACE
                                                 ? RvResultLog::ErrorRegionQF
                                                 : RvResultLog::ErrorRegionUnknown;
        passes[1].push_back({region.GetID(), static_cast<BaseRegionMode>(errorRegionMode), type});
      }
    }

    RecoverPatchList patches, patchesLater;
    std::vector<long> failed, failedLater;
    const std::vector<MhwReverseData::BoundaryEdge::Type> edgeTypes = {
        MhwReverseData::BoundaryEdge::Border, MhwReverseData::BoundaryEdge::Fterminal,
        MhwReverseData::BoundaryEdge::Rterminal, MhwReverseData::BoundaryEdge::Spring};
    if (!data.IsPartialReverseMode()) {
      const auto regionCount = static_cast<long>(data.GetBaseRegionArray().size());
      long done = 0;
      for (int pass = 0; pass < 2; ++pass) {
        for (const RegionItem& item : passes[pass]) {
          mhns::ReportPassPercent(40 + 30 * done / std::max(regionCount, 1L));
          if (filteringId >= 0 && filteringId != item.regionId) continue;
          // Every region polls, also one that fails: a region of a fine mesh can take minutes.
          if (mhns::Cancelled()) return false;
          MhwBaseRegion& region = data.ModifyBaseRegion(static_cast<int>(item.regionId));
          if (!CreateBaseSurfaceFromBaseRegion(analyticTolGap, meanEdge, analyticRatio, tolGap, maxGap, item.mode,
                                               mosaic, item.type, &resultLog, region, &data.ModifyBoundaryEdgeArray(),
                                               &patches, &patchesLater, &failed, &failedLater)) {
            continue;
          }
          ++done;
          if (debugEach) st_DumpModel(mhns::Format("BaseRegion_%ld.wnf", item.regionId));
        }
        if (pass == 0) {
          if (const long code = MhwReverseUtil::RecalcEdge(tol, edgeTypes, data, false, true, {})) {
            if (mhns::Cancelled()) return false;
            kLog.Clear(mhns::MH_LOG_WARNING, "MhwReverse::MakeFace", code, "MhwReverseUtil::RecalcEdge");
          }
        }
      }
    }

    for (const long id : failed) kLog.Info(mhns::Format("FailedBaseRegion : %ld", id).c_str());
    for (const tbx::TbuRefCountPtr<MhwRecoverPatch>& patch : patches) {
      if (!kLog.Assert(static_cast<bool>(patch))) continue;
      kLog.Info(mhns::Format("RecoverPatch : RegionID = %ld, PatchID = %ld", static_cast<long>(patch->m_nRegionID),
                             static_cast<long>(patch->m_nPatchID))
                    .c_str());
    }

    // The regions left without faces, and the parts of regions, become quad faces where they can.
    if (quadMode) {
      std::vector<long> newIds;
      CreateBaseRegionsFromRecoverPatches(tol, data, resultLog, patches, &newIds);
      patches.clear();
      failed.insert(failed.end(), newIds.begin(), newIds.end());
      kLog.Info("*** CreateFaceForBaseRecoveryRegions ...");
      st_DumpModel("BeforeRecoverQF.wnf");
      RecoverPatchList quadPatches;
      std::vector<long> stillFailed;
      if (RvCreateQuadFace::CreateFaceForBaseRecoveryRegions(2, tolGap, failed, data, &resultLog, options, quadPatches,
                                                             stillFailed)) {
        if (mhns::Cancelled()) return false;
        kLog.Failed("RvCreateQuadFace::CreateFaceForBaseRecoveryRegions");
      }
      if ((skipQuadRecovery & 1) == 0) patches = quadPatches;
      failed = stillFailed;
      kLog.Info("*** CreateFaceForBaseRecoveryRegions End");
    }
    patches.insert(patches.end(), patchesLater.begin(), patchesLater.end());
    failed.insert(failed.end(), failedLater.begin(), failedLater.end());
    patchesLater.clear();
    failedLater.clear();

    // What is still left is cut into simpler regions.
    if (options.GetBoolOption(Options::SKIP_SEGMENTATION)) {
      patches.clear();
    } else {
      std::vector<long> newIds;
      CreateBaseRegionsFromRecoverPatches(tol, data, resultLog, patches, &newIds);
      patches.clear();
      failed.insert(failed.end(), newIds.begin(), newIds.end());
      kLog.Info("*** CreateBaseSurfaceBySegmentation ...");
      st_DumpModel("BeforeRecoverSeg.wnf");
      std::vector<long> segmented;
      if (RvSegmentation::CreateBaseSurfaceBySegmentation(tol, tolGap, m_settings, failed, segmented, data,
                                                          &resultLog)) {
        if (mhns::Cancelled()) return false;
        kLog.Failed("RvSegmentation::CreateBaseSurfaceBySegmentation");
      }
      data.SetSegmentBaseRegionId(segmented);
      kLog.Info("*** CreateBaseSurfaceBySegmentation End");
    }

    if (layerDebug >= 0) st_SetErrorAndSegmentFaceLayer(resultLog);
    st_DetectBaseFaceAbsence(data);
    st_DumpModel("AfterBaseSurface.wnf");
    if (options.GetBoolOption(Options::STOP_AFTER_BASE_SURF)) return true;

    // The edges between the base faces, made to fit them.
    MhwReverseUtil::CalcFilletMinArcLength(tol, data);
    std::set<_YX_FACE*> locked;
    for (const RvResultLog::RegionType type : {RvResultLog::ErrorRegionQF, RvResultLog::BaseRecoveryQF}) {
      std::vector<_YX_FACE*> faces;
      resultLog.GetRegionFaces(type, &faces);
      locked.insert(faces.begin(), faces.end());
    }
    MhwReverseUtil::RecalcEdge(tol, edgeTypes, data, options.GetBoolOption(Options::RECALC_EDGE_ON_SEGMENT_BASE_REGION),
                               !quadMode && errorRegionMode != ERROR_REGION_QUAD_FACE, locked);
    if (mhns::Cancelled()) return false;
    MhwReverseUtil::MaintainNbcBoundaryContinuityOnBoundaryEdge(tol, data);
    mhns::ReportPassPercent(70);
    checker.Check("Make base region surface");
    st_LogSurfaceTypes(body);
    st_DumpModel("AfterRecalcInt.wnf");
    if (const long code =
            st_FitSurfaceToEdgesForErrorAndSegmentFaces(data, errorRegionMode == ERROR_REGION_QUAD_FACE)) {
      if (mhns::Cancelled()) return false;
      kLog.FailedWith(code, "st_FitSurfToEdgesForErrorAndSegmentFaces");
    }
    st_DumpModel("AfterFitBaseSurf.wnf");
    if (options.GetBoolOption(Options::STOP_AFTER_BASE_SURF2)) return true;

    if (!st_GatherFacesInOneShell(body)) return false;
    kLog.Info("Generate BaseRegion End");
    st_DumpModel("Wnf_After_MakeBaseRegion.wnf");

    kLog.Info("Generate Fillet Start");
    if (!data.CreateZarFilletFaceAll(tol, body, options, 75, 80, &resultLog)) return false;
    kLog.Info("Generate Fillet End");
    mhns::ReportPassPercent(90);
    MhwReverseUtil::RecalcFilletFTerminalEdge(tol, data);
    st_DumpModel("Wnf_After_ReMakeFillet.wnf");
    checker.Check("Make fillet surface");

    if (!options.GetBoolOption(Options::SKIP_VB)) {
      kLog.Info("Generate VertexBlend Start");
      if (!data.ModifyZarVertexBlendFaceAll(tol, options, 80, 100, &resultLog)) {
        if (mhns::Cancelled()) return false;
        return kLog.Failed(nullptr);
      }
      kLog.Info("Generate VertexBlend End");
      mhns::ReportPassPercent(95);
    }
    if (layerDebug >= 0) {
      st_SetFilletFaceLayer(data);
      st_SetVertexBlendFaceLayer(data);
    }

    // Topology repairs.
    if (!data.AttachSpFilletAll(m_settings.m_dThresholdFilletRadius, m_settings.m_adFilletRegionParam[2])) return false;
    if (data.IsPartialReverseMode()) MhwReverseUtil::RemoveUnnecessaryBorderEdge(data);
    if (const long code = yx_UnstitchNonManifoldEdgesAllInBody(body)) {
      kLog.InfoWith(code, "yx_UnstitchNonManifoldEdgesAllInBody");
    }
    if (const long code = yx_SplitVertexByLoopsInBody(body)) kLog.InfoWith(code, "yx_SplitVertexByLoopsInBody");
    if (options.GetBoolOption(Options::STITCH_EDGE_AT_LAST)) {
      st_UnmarkStitchedEdges(body, data);
      st_StitchFreeEdges(data, 0.5 * data.GetAverageEdgeLength());
    }
    data.ClearStitchEdges();
    checker.Check("Make vertex blend surface");
    if (const long grown = st_GrowSurfacesOverTheirEdges(body)) {
      kLog.Info(mhns::Format("Surfaces grown over their edges: %ld", grown).c_str());
    }
    if (!st_CreateAllUVCurve()) return kLog.Failed(nullptr);
    if (const long removed = st_RemoveFacesThatEncloseNothing(body, data)) {
      kLog.Info(mhns::Format("Faces that enclose nothing removed: %ld", removed).c_str());
    }
    if (const long slitted = st_RemoveSlitsFromFaces(body, data.GetAverageEdgeLength())) {
      kLog.Info(mhns::Format("Faces whose cracks were closed: %ld", slitted).c_str());
    }
    if (const long cut = st_CutSpikesOfLoops(body, data.GetAverageEdgeLength())) {
      kLog.Info(mhns::Format("Spikes cut from loops: %ld", cut).c_str());
      if (!st_CreateAllUVCurve()) return kLog.Failed(nullptr);
    }
    checker.Check("Modify fillet and vertex blend 2 : st_CreateAllUVCurve");

    if (m_settings.m_bRemoveSpFilletAtEnd) {
      if (const long code = ZarGeomUtil::RemoveSpFilletAll(body, m_settings.m_dRemoveSpFilletRadius)) {
        kLog.WarningWith(code, "RemoveSpFilletAll");
      }
    }
    if (options.GetBoolOption(Options::CHECK_EDGE_SURF_GAP)) resultLog.CheckEdgeSurfaceGapInFaces(body);
    resultLog.WriteLog();
    return true;
  });
}
