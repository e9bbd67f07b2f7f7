// The faces of one base region: fitted as a base surface, filled like a vertex blend, or made of quad faces.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Tolerance.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvAutoBoundaryEdgeMaintainer.h"
#include "reverse/RvCreateQuadFace.h"
#include "reverse/RvCreateRegionFaceUtil.h"
#include "reverse/RvDebugLog.h"
#include "reverse/RvRegion.h"
#include "reverse/RvResultLog.h"
#include "reverse/ZarNoteBuilder.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// The numbers that the filling of an error region hands on; the filling reads none of them.
constexpr double kFillingParam[3] = {10.0, 100.0, 1.5};

/// Fits the base surface of the region and makes its trimmed faces. `faces` is replaced by the faces made, `patches`
/// gains the recovery patches of the parts left without faces, and the boundary edges take the kernel edges that the
/// fit split. @param ok whether the fit made faces. @return false when the fillets round the region cannot be
/// gathered or after an exception.
bool st_CreateBaseSurfaceFromBaseRegion(const MhwReverseData& data, const MhwReverseSettings& settings,
                                        double analyticTolGap, double meanEdgeLength, double analyticMaxErrorRatio,
                                        double tolGap, double maxGap, const MhwBaseRegion& region,
                                        std::vector<_YX_FACE*>& faces,
                                        std::vector<MhwReverseData::BoundaryEdge>& boundaryEdges,
                                        std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>& patches, bool* ok) {
  *ok = false;
  return kLog.Guarded("st_CreateBaseSurfaceFromBaseRegion", false, [&]() -> bool {
    std::vector<std::vector<ZarEdgeSequence>> loops;
    MhwReverseUtil::TransformBoundaryEdgeLoop2EdgeSequenceArray(region, boundaryEdges, loops);

    std::vector<_fw_vec> filletEnds;
    std::vector<_fw_vec> filletCorners;
    double offsetTolerance = -1.0;
    if (MhwReverseUtil::CollectFilletInfo(data, region, boundaryEdges, filletEnds, filletCorners, offsetTolerance)) {
      return kLog.Failed("MhwReverseUtil::CollectFilletInfo");
    }
    if (offsetTolerance < 0.0) offsetTolerance = data.GetTolOffset();
    kLog.Info(mhns::Format("CalcOffsetTol = %.20lf  AnalyticTol = %.20lf", offsetTolerance, analyticTolGap).c_str());

    MhwBaseSurface::SurfaceTypeFlags flags;
    flags.m_bPlane = settings.m_bBaseSurfaceTypeFlag0;
    flags.m_bCylinder = settings.m_abBaseSurfaceTypeFlag[0];
    flags.m_bCone = settings.m_abBaseSurfaceTypeFlag[1];
    flags.m_bSphere = settings.m_abBaseSurfaceTypeFlag[2];
    flags.m_bSwept = true;
    flags.m_bFreeForm = true;
    flags.m_bConeOption = true;

    tbx::TbmTriangleSet* mesh = region.m_pWDMTNew.GetData();
    MhwBaseSurface surface(
        mesh, loops, region.GetID(), filletEnds, filletCorners, meanEdgeLength, data.GetRadiusToCalcCurvature(),
        settings.m_dThresholdFilletRadius, settings.m_nCurvatureValueType, settings.m_dCurvatureRadiusRatio, false,
        settings.m_bExtractSharpEdge, true, true, false, flags, analyticTolGap, analyticMaxErrorRatio, false);
    surface.SetTolGap(tolGap);
    surface.SetTolOffset(offsetTolerance);
    surface.SetTolGapMax(maxGap);
    *ok = surface.DoExecute();

    // Failed or not, the fit may have split the loops' kernel edges and left faces and patches behind.
    MhwReverseUtil::UpdateBoundaryEdgeLoopByEdgeSequenceArray(surface.GetZarEdgeSequenceArrayArray(), region,
                                                              boundaryEdges);
    patches.insert(patches.end(), surface.GetRecoverPatches().begin(), surface.GetRecoverPatches().end());
    faces = surface.GetZarFaceArray();
    return true;
  });
}

/// Fills a region of one loop with filling faces, keeping its boundary edges on the kernel edges of the new faces.
/// Each output may be null. @return false for another number of loops, when the filling fails, or when failed faces
/// are not allowed and the filling made none or left a free edge inside.
bool st_CreateVertexBlendSurfaceFromBaseRegion(const MhwReverseInternalSettings& settings, MhwReverseData& data,
                                               const MhwBaseRegion& baseRegion, std::vector<_YX_FACE*>* facesOut,
                                               std::uint64_t* failedOut) {
  if (baseRegion.GetBoundaryEdgeIDDirArrayArray().size() != 1) return false;
  return kLog.Guarded("st_CreateVertexBlendSurfaceFromBaseRegion", false, [&]() -> bool {
    RvRegion region;
    if (const long code = RvCreateRegionFaceUtil::CreateRegionFromBaseRegion(baseRegion, true, &region)) {
      kLog.Clear(mhns::MH_LOG_ERROR, "st_CreateVertexBlendSurfaceFromBaseRegion", code,
                 "RvCreateRegionFaceUtil::CreateRegionFromBaseRegion");
      return false;
    }
    if (MhwBaseSurface::s_bWriteDebugInput && !MhwBaseSurface::s_strDebugLogDir.empty()) {
      const std::string path =
          MhwBaseSurface::s_strDebugLogDir + "/input" + std::to_string(baseRegion.GetID()) + ".obj";
      MhwMt2Obj(region.m_pMesh.GetData()).Write(path.c_str(), false);
    }

    const bool allowFailedFace = settings.GetBoolOption(MhwReverseInternalSettings::ERROR_REGION_VB_ALLOW_FAILED_FACE);
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    MH_VERIFY(region.m_vLoops.size() == 1);

    mhns::RvAutoBoundaryEdgeMaintainer maintainer;
    maintainer.Initialize(data, region.m_vLoops);

    const std::string name = "ER" + std::to_string(region.GetID());
    const mhns::RvDebugLog debugLog(static_cast<std::int32_t>(MhwVertexBlend::s_DebugLevel),
                                    MhwVertexBlend::s_strDebugLogDir);
    std::vector<_YX_FACE*> faces;
    unsigned long long failed = 0;
    unsigned long long recovered = 0;
    if (RvCreateRegionFaceUtil::CreateFillingFaces(tolerances, debugLog, name, data, region, kFillingParam[0],
                                                   kFillingParam[1], kFillingParam[2], settings, &faces, &failed,
                                                   &recovered)) {
      if (mhns::Cancelled()) return false;
      kLog.Throw("RvCreateRegionFaceUtil::CreateFillingFaces");
    }
    maintainer.PostCreateFaces(faces);
    kLog.Info(("st_CreateVertexBlendSurfaceFromBaseRegion(" + name + "): CreatedFace(" + std::to_string(faces.size()) +
               "), FailedFace(" + std::to_string(failed) + ")" + "[Recovred(" + std::to_string(recovered) + ")]")
                  .c_str());
    if (!allowFailedFace) {
      // The faces are not committed, so the maintainer takes them away again.
      if (faces.empty()) return kLog.Failed("No face created.");
      if (maintainer.HasInnerFreeEdgeInFaces(faces)) return kLog.Failed("There are some faces failed.");
    }
    if (facesOut) *facesOut = faces;
    if (failedOut) *failedOut = failed;
    maintainer.CommitFaces();
    return true;
  });
}

}  // namespace

bool MhwReverse::CreateBaseSurfaceFromBaseRegion(
    double analyticTolGap, double meanEdgeLength, double analyticMaxErrorRatio, double tolGap, double maxGap,
    BaseRegionMode mode, const mhns::DebugFileOpen& mosaic, RvResultLog::RegionType regionType, RvResultLog* resultLog,
    MhwBaseRegion& region, std::vector<MhwReverseData::BoundaryEdge>* boundaryEdges, RecoverPatchList* patches,
    RecoverPatchList* patchesLater, std::vector<long>* failed, std::vector<long>* failedLater) {
  kLog.Assert(patches && patchesLater && failed && failedLater);
  const long id = region.GetID();
  kLog.Info(mhns::Format("CreateBaseSurfaceFromBaseRegion( BaseRegionID = %ld )", id).c_str());

  RvAutoRegionResult result(resultLog, regionType);
  std::vector<_YX_FACE*> faces;
  std::uint64_t ngCount = 0;
  bool ok = false;
  switch (mode) {
    case BASE_REGION: {
      const std::size_t patchesBefore = patches ? patches->size() : 0;
      RecoverPatchList scratch;
      RecoverPatchList& madePatches = patches ? *patches : scratch;
      std::vector<MhwReverseData::BoundaryEdge>& edges =
          boundaryEdges ? *boundaryEdges : m_reverseData.ModifyBoundaryEdgeArray();
      if (!st_CreateBaseSurfaceFromBaseRegion(m_reverseData, m_settings, analyticTolGap, meanEdgeLength,
                                              analyticMaxErrorRatio, tolGap, maxGap, region, faces, edges, madePatches,
                                              &ok)) {
        return kLog.Failed("st_CreateBaseSurfaceFromBaseRegion");
      }
      if (!ok) {
        kLog.Assert(faces.empty());
        if (failed) failed->push_back(id);
      } else {
        ngCount = madePatches.size() - patchesBefore;
      }
      break;
    }
    case ERROR_REGION_VERTEX_BLEND:
      ok = st_CreateVertexBlendSurfaceFromBaseRegion(m_internalSettings, m_reverseData, region, &faces, &ngCount);
      if (!ok) {
        if (failed) failed->push_back(id);
        kLog.Failed("st_CreateVertexBlendSurfaceFromBaseRegion");
      }
      break;
    case ERROR_REGION_QUAD_FACE: {
      const std::int32_t skipRecovery =
          m_internalSettings.GetIntOption(MhwReverseInternalSettings::SKIP_QUAD_FACE_RECOVERY);
      RecoverPatchList quadPatches;
      unsigned long long quadNg = 0;
      ok = RvCreateQuadFace::CreateQuadFaceFromBaseRegion(m_internalSettings, tolGap, m_reverseData, region, &faces,
                                                          &quadNg, &quadPatches);
      ngCount = quadNg;
      if (!ok) {
        if (failedLater) failedLater->push_back(id);
        kLog.Failed("RvCreateQuadFace::CreateQuadFaceFromBaseRegion");
      } else if ((skipRecovery & 2) == 0 && patchesLater) {
        patchesLater->insert(patchesLater->end(), quadPatches.begin(), quadPatches.end());
      }
      break;
    }
    default: return false;
  }

  if (ok) region.SetZarFaceArray(faces, ngCount);

  if (MhwBaseSurface::s_bWriteDebugInput) {
    // A label beside the region's mesh, tied to its faces, to find the region in the model.
    mhns::ZarNoteBuilder note("BaseRegion:" + std::to_string(id));
    note.SetGeometryByPolygonSet(region.m_pWDMTNew.GetData());
    for (_YX_FACE* face : faces) {
      if (_W3_ELEMENT* element = mhns::ZarNoteBuilder::GetElementFromBrepElement(face)) {
        note.relatedElements().push_back(element);
      }
    }
    note.Create();
  }

  if (ok && region.m_pWDMTNew.GetData()) region.m_pWDMTNew.Reset();
  mosaic.Print("%ld, %ld\n", id, static_cast<long>(faces.size()));

  if (ok) {
    result.Commit(faces, ngCount);
  } else {
    result.Commit({}, 0);
  }
  return true;
}
