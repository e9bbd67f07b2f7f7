// One trimmed kernel face for a face of a polygon B-rep: a surface fitted to the region, then the face, its loops and
// the uses of the kernel edges that its edges already carry.

#include <set>
#include <string>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Brep.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhMeshFiles.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/Holders.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/RvCreateRegionFaceUtil.h"
#include "reverse/RvPbrepApi.h"
#include "reverse/ZarAutoTempElement.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateRegionFaceUtil");

using mhns::RvPbrepApi;

/// A loop is cut into sides where it turns by more than this, in degrees.
constexpr double kSideDegrees = 15.0;
/// The four-sided fit: how near the iso-curves must meet.
constexpr double kKnotTolerance = 0.001;
/// The element kinds of the body's largest indices: surfaces, loops and faces.
constexpr long kSurfaceKind = 4, kLoopKind = 5, kFaceKind = 6;

long st_CreateQuadSurface(long debugLevel, const std::string& debugDirectory, mhns::RvPbrepFace* face,
                          tbx::TbmTriangleSet* mesh, _nf_surf** surface) {
  constexpr const char* kFunction = "st_CreateQuadSurface";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    *surface = nullptr;
    double tolerances[3];
    yx_GetTol(tolerances);
    double tol0 = 0.01;
    yx_GetTolByIndex(0, &tol0);
    if (mesh == nullptr) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pRegionWDMT != NULL");
    std::vector<mhns::RvPbrepLoop*> loops;
    RvPbrepApi::GetFaceAllLoop(face, &loops);
    if (loops.size() != 1) return -1L;

    std::vector<_YX_EDGE*> edges;
    std::vector<mhns::RvPbrepTEdge*> uses;
    RvPbrepApi::GetLoopAllTEdge(loops[0], &uses);
    for (mhns::RvPbrepTEdge* use : uses) {
      const ZarEdgeSequence kernelEdges = RvPbrepApi::GetEdgeZarEdges(RvPbrepApi::GetTEdgeEdge(use));
      if (kernelEdges.IsEmpty()) return kLog.Error("zZarEdges.IsEmpty()", 1L);
      for (const ZarEdgeDir& directed : kernelEdges) edges.push_back(directed.GetEdge());
    }
    if (edges.empty()) return kLog.Error("vpzEdge.empty()", 2L);
    std::set<_YX_VERTEX*> corners;
    for (_YX_EDGE* edge : edges) {
      _YX_VERTEX *start = nullptr, *end = nullptr;
      if (const long code = yx_GetEdgeVertices(edge, &start, &end))
        return kLog.FailedWith(code, "yx_GetEdgeVertices"), 3L;
      for (_YX_VERTEX* vertex : {start, end}) {
        if (ZarGeomUtil::GetVertexSeparateFlag(vertex)) corners.insert(vertex);
      }
    }
    std::vector<ZarEdgeSequence> sides;
    if (const long code = ZarGeomUtil::ExtractBoundaryFromLoop(tolerances, tol0, kSideDegrees, kSideDegrees,
                                                               _fw_vec{0, 0, 0}, static_cast<long>(edges.size()),
                                                               edges.data(), corners, &sides, nullptr, nullptr)) {
      return kLog.FailedWith(code, "ExtractBoundaryFromLoop"), 10L;
    }
    if (sides.size() != 4) return -2L;
    tbx::TbmAutoNwCurvPtr curves[4];
    for (int k = 0; k < 4; ++k) {
      if (const long code = ZarGeomUtil::ExtractCurveForEdgeSequence(tolerances, sides[k], curves[k].Out())) {
        return kLog.FailedWith(code, "ExtractCurveForEdgeSequence"), 7L;
      }
    }
    _nw_curv* const curvePointers[4] = {curves[0].Get(), curves[1].Get(), curves[2].Get(), curves[3].Get()};
    const GR_DIR directions[4] = {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD};
    const long code = MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon(
        tolerances, tol0, kKnotTolerance, -1.0, -1.0, mesh, curvePointers, directions, surface, debugLevel >= 2,
        debugDirectory.c_str());
    if (code == 0) return 0L;
    kLog.FailedWith(code, "CalcSurfaceFrom4CrvAndPolygon");
    const long id = RvPbrepApi::GetFaceIDInProcess(face);
    if (debugLevel >= 2 && !debugDirectory.empty()) {
      for (long k = 0; k < 4; ++k) {
        nwDbgNbs((debugDirectory + "/" + mhns::Format("R%ld_bnd_%ld.nbc", id, k)).c_str(), curvePointers[k]);
      }
      mhns::g_SaveMultiTriangle((debugDirectory + "/" + mhns::Format("R%ld.wdmt", id)).c_str(), mesh);
    }
    return 20L;
  });
}

long st_CreateOneBaseSurface(long debugLevel, const std::string& debugDirectory, long regionId, double gapTolerance,
                             tbx::TbmTriangleSet* mesh, bool analytic, bool freeForm, _nf_surf** surface) {
  return kLog.Guarded("st_CreateOneBaseSurface", mhns::kUnexpectedException, [&]() -> long {
    if (mesh == nullptr) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pWDMT != NULL");
    if (surface == nullptr) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !ppzNbf != NULL");
    MhwBaseSurface::SurfaceTypeFlags flags;
    flags.m_bPlane = flags.m_bCylinder = flags.m_bCone = flags.m_bSphere = flags.m_bSwept = analytic;
    flags.m_bFreeForm = freeForm;
    std::vector<unsigned long> triangles;
    for (const int triangle : mesh->Triangles()) triangles.push_back(static_cast<unsigned long>(triangle));
    const long code = MhwBaseSurface::CreateSurfaceFromPolygon(flags, gapTolerance, mesh, triangles, surface);
    if (*surface) return 0L;
    kLog.FailedWith(code, mhns::Format("CreateSurfaceFromPolygon() dTolGap=(%lf)", gapTolerance).c_str());
    if (debugLevel >= 2 && !debugDirectory.empty()) {
      mhns::g_SaveMultiTriangle((debugDirectory + "/" + mhns::Format("R%ld.wdmt", regionId)).c_str(), mesh);
    }
    return 1L;
  });
}

long st_CreateSurface(long debugLevel, const std::string& debugDirectory, mhns::RvPbrepFace* face,
                      tbx::TbmTriangleSet* mesh, _nf_surf** surface) {
  constexpr const char* kFunction = "st_CreateSurface";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    const long id = RvPbrepApi::GetFaceIDInProcess(face);
    if (debugLevel >= 2) kLog.Info(mhns::Format("Creating quad surface ... R[%ld]", id).c_str());
    tbx::TbmAutoNfSurfPtr made;
    if (const long code = st_CreateQuadSurface(debugLevel, debugDirectory, face, mesh, made.Out())) {
      kLog.WarningWith(code, "CreateQuadSurface failed; retry using trimmed surface");
    }
    if (made.Get()) {
      *surface = made.Detach();
      return 0L;
    }
    if (debugLevel >= 2) kLog.Info(mhns::Format("Creating n-sided surface ... R[%ld]", id).c_str());
    if (const long code =
            st_CreateOneBaseSurface(debugLevel, debugDirectory, id, -1.0, mesh, false, true, made.Out())) {
      kLog.FailedWith(code, "CreateOneBaseSurface");
    }
    if (made.Get()) {
      *surface = made.Detach();
      return 0L;
    }
    kLog.Push(kFunction, 10, mhns::Format("R[%ld] : Failed to create surface", id).c_str());
    return 10L;
  });
}

long st_CreateFaceTopology(mhns::RvPbrepFace* pbrepFace, const _nf_surf* surface, _YX_BODY* body, _YX_FACE** face) {
  return kLog.Guarded("st_CreateFaceTopology", mhns::kUnexpectedException, [&]() -> long {
    *face = nullptr;
    if (surface == nullptr) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzFaceNbf != NULL");
    std::vector<mhns::RvPbrepLoop*> loops;
    RvPbrepApi::GetFaceAllLoop(pbrepFace, &loops);
    int type = -1;
    yc_GetNbfType(surface, &type);
    _YX_TSUR* kernelSurface = nullptr;
    if (const long code = yx_CreateSrf(NextElementIndex(body, kSurfaceKind), 0, 0, 1, -1, 3, type, -1, -1, -1, -1, -1,
                                       -1, -1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, surface, &kernelSurface)) {
      return kLog.FailedWith(code, "yx_CreateSrf"), 60L;
    }
    ZarAutoTempElement<_YX_FACE*> held;
    if (const long code = yx_addfac2(nullptr, kernelSurface, NextElementIndex(body, kFaceKind), 1, 0, 1, 1, 3,
                                     ZarGeomUtil::GetRandomColor(), held.Out())) {
      return kLog.FailedWith(code, "yx_addfac2"), 61L;
    }
    for (mhns::RvPbrepLoop* loop : loops) {
      _YX_LOOP* kernelLoop = nullptr;
      if (const long code = yx_addlop2(held.Get(), NextElementIndex(body, kLoopKind), &kernelLoop)) {
        return kLog.FailedWith(code, "yx_addlop2"), 62L;
      }
      std::vector<mhns::RvPbrepTEdge*> uses;
      RvPbrepApi::GetLoopAllTEdge(loop, &uses);
      for (mhns::RvPbrepTEdge* use : uses) {
        mhns::RvPbrepEdge* edge = RvPbrepApi::GetTEdgeEdge(use);
        ZarEdgeSequence kernelEdges = RvPbrepApi::GetEdgeZarEdges(edge);
        if (kernelEdges.IsEmpty()) return kLog.FailedWith(RvPbrepApi::GetEdgeID(edge), "zZarEdges.IsEmpty()"), 63L;
        if (RvPbrepApi::GetTEdgeDirection(use) == YX_DIR_AGAINST) kernelEdges.Reverse();
        for (const ZarEdgeDir& directed : kernelEdges) {
          _YX_UVC* edgeUse = nullptr;
          if (const long code = yx_adduv2(kernelSurface, directed.GetEdge(), 0, directed.m_dir, -1, -1, -1, -1, nullptr,
                                          nullptr, &edgeUse)) {
            return kLog.FailedWith(code, "yx_adduv2"), 64L;
          }
          if (const long code = yx_atlpuv2(kernelLoop, edgeUse)) return kLog.FailedWith(code, "yx_atlpuv2"), 65L;
        }
      }
    }
    *face = held.Detach();
    return 0L;
  });
}

}  // namespace

long RvCreateRegionFaceUtil::CreateOneZarFace(long debugLevel, const std::string& debugDirectory,
                                              mhns::RvPbrepFace* pbrepFace, tbx::TbmTriangleSet* mesh, _YX_BODY* body,
                                              _YX_FACE** face) {
  constexpr const char* kFunction = "RvCreateRegionFaceUtil::CreateOneZarFace";
  if (face) *face = nullptr;
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    tbx::TbmAutoNfSurfPtr surface;
    if (st_CreateSurface(debugLevel, debugDirectory, pbrepFace, mesh, surface.Out()) != 0) {
      return kLog.Push(kFunction, 10, "st_CreateSurface"), 10L;
    }
    _YX_FACE* made = nullptr;
    if (st_CreateFaceTopology(pbrepFace, surface.Get(), body, &made) != 0) {
      return kLog.Push(kFunction, 20, "st_CreateFaceTopology"), 20L;
    }
    if (made == nullptr) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzFace != NULL");
    if (face) *face = made;
    return 0L;
  });
}
