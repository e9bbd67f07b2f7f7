// The trimmed kernel face of a fillet: its surface from a creator, its front edges laid onto that surface, and one
// loop of its four boundary sequences.

#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/RvCreateFillet.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/fillet_faces/BoundaryRecords.h"
#include "reverse/fillet_faces/EdgeProjection.h"
#include "reverse/fillet_faces/FilletCapture.h"
#include "reverse/kernel_helpers/CurrentBodyScope.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillet");
constexpr const char* kFunction = "CreateZarFilletFace";

/// A side's edges, each used as given.
RvCreateFillet::EdgeUseList st_UsesOf(const ZarEdgeSequence& sequence) {
  RvCreateFillet::EdgeUseList uses;
  uses.reserve(sequence.size());
  for (const ZarEdgeDir& edge : sequence) uses.emplace_back(edge, true);
  return uses;
}

/// Lays each front edge that no face uses yet onto the surface; one on an open border of the mesh becomes the image
/// of a straight parameter segment. A failure leaves that edge as it was.
/// @param fitToEdges set when an edge already has a face, whose shape it keeps.
/// @return false when the faces of an edge cannot be read.
bool st_BringFrontEdgesOntoSurface(const double* tolerances, const RvCreateFillet::FTermBoundaryInfo* fTerminals,
                                   const _nf_surf* surface, bool& fitToEdges) {
  for (int terminal = 0; terminal < 2; ++terminal) {
    const RvCreateFillet::FTermBoundaryInfo& front = fTerminals[terminal];
    for (std::size_t i = 0; i < front.zZarEdgeSequence.size(); ++i) {
      _YX_EDGE* edge = front.zZarEdgeSequence[i].GetEdge();
      if (!edge) continue;
      KernelArray<_YX_FACE*> faces;
      if (yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()) != 0) return kLog.Failed("yx_GetEdgeAllFace");
      if (!faces.empty()) {
        fitToEdges = true;
      } else if (front.vbIsFreeEdge[i]) {
        if (!mhns::fillet::st_SimplifyEdgeOnSurface(tolerances, edge, surface)) {
          kLog.Failed("Failed to simplify FTerminalEdge on surface.");
        }
      } else if (!mhns::fillet::st_ProjectEdgeOnSurface(tolerances, edge, surface)) {
        kLog.Failed("Failed to project FTerminalEdge on surface.");
      }
    }
  }
  return true;
}

/// The shell of the faces beside side 0, else of those beside side 1.
_YX_SHELL* st_ShellOfSides(const RvCreateFillet::RTermBoundaryInfo* rTerminals) {
  for (int side = 0; side < 2; ++side) {
    if (_YX_SHELL* shell = ZarGeomUtil::GetZarShellFromEdges(rTerminals[side].zZarEdgeSequence.EdgeHandles())) {
      return shell;
    }
  }
  return nullptr;
}

/// Attaches a use of each edge to the loop: side 1 forwards, terminal 1 backwards, side 0 backwards, terminal 0
/// forwards. @return 0, or the kernel's code.
long st_AttachLoop(_YX_TSUR* tsur, _YX_LOOP* loop, const RvCreateFillet::EdgeUseList* sides,
                   const RvCreateFillet::FTermBoundaryInfo* fTerminals) {
  const auto attach = [&](const ZarEdgeDir& edge, bool reversed) -> long {
    const ZarEdgeDir directed = reversed ? edge.Reversed() : edge;
    _YX_UVC* use = nullptr;
    if (const long code =
            yx_adduv2(tsur, directed.GetEdge(), 0, directed.m_dir, 0, -1, -1, -1, nullptr, nullptr, &use)) {
      return code;
    }
    return yx_atlpuv2(loop, use);
  };
  // An entry not used as given runs the other way round.
  const auto attachSide = [&](const RvCreateFillet::EdgeUseList& side, bool reversed) -> long {
    const auto step = [&](const std::pair<ZarEdgeDir, bool>& entry) {
      return attach(entry.first, reversed == entry.second);
    };
    if (!reversed) {
      for (auto it = side.begin(); it != side.end(); ++it) {
        if (const long code = step(*it)) return code;
      }
    } else {
      for (auto it = side.rbegin(); it != side.rend(); ++it) {
        if (const long code = step(*it)) return code;
      }
    }
    return 0;
  };
  if (const long code = attachSide(sides[1], false)) return code;
  const std::vector<ZarEdgeDir>& end = fTerminals[1].zZarEdgeSequence.edges();
  for (auto it = end.rbegin(); it != end.rend(); ++it) {
    if (const long code = attach(*it, true)) return code;
  }
  if (const long code = attachSide(sides[0], true)) return code;
  for (const ZarEdgeDir& edge : fTerminals[0].zZarEdgeSequence) {
    if (const long code = attach(edge, false)) return code;
  }
  return 0;
}

/// Whether every edge of the face lies within `tolerance` of its surface; false where one cannot be measured.
bool st_EdgesLieWithin(_YX_FACE* face, double tolerance) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  _nf_surf* surface = nullptr;
  KernelArray<_YX_EDGE*> edges;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || surface == nullptr ||
      yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out()) != 0) {
    return false;
  }
  for (_YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    int exceeds = 0;
    double gap = 0.0, at = 0.0;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 ||
        gm_CheckCurveSurfMaxGap2(tolerances, tolerance, curve, surface, &exceeds, &gap, &at) != 0) {
      return false;
    }
    if (gap > tolerance) return false;
  }
  return true;
}

/// Refits the face's surface to its edges aiming within `tolerance`, for gaps as wide as the short form heals; where
/// `tolerance` is not positive it aims within half the model's gap tolerance, and is the short form itself. A face
/// whose edges all lie within a `tolerance` of its own already is left as it is: a refit has nothing to close there,
/// and on a noisy scan, the one that gives a tolerance, it bent the surface after its rims all the same (the R 10
/// corner of a noisy pocket, whose rims lay within 0.19 mm of it for an aim of 0.26 mm, moved by 0.32 mm inside and
/// read radii of 7.4 to 10.7).
long st_FitSurfaceToEdgesWithin(_YX_FACE* face, double tolerance) {
  if (tolerance > 0.0 && st_EdgesLieWithin(face, tolerance)) return 0;
  double gap = 0.01;
  yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gap);
  return ZarGeomUtil::FitSurfaceToEdges(face, tolerance, ZarGeomUtil::kGapsHealed * gap, false);
}

}  // namespace

bool RvCreateFillet::CreateZarFilletFace(const double* tolerances, bool writeDebugInput, long filletId,
                                         FilletSurfaceCreator& creator, const RTermBoundaryInfo* azRTermBoundary,
                                         const FTermBoundaryInfo* azFTermBoundary, _YX_BODY* body,
                                         std::vector<_YX_FACE*>* faces, std::uint64_t* failedCount) {
  return kLog.Guarded(kFunction, false, [&] {
    MH_VERIFY(azRTermBoundary != NULL);
    MH_VERIFY(azFTermBoundary != NULL);
    for (int i = 0; i < 2; ++i) mhns::fillet::st_CheckBoundaryRecord(azRTermBoundary[i]);
    for (int i = 0; i < 2; ++i) mhns::fillet::st_CheckBoundaryRecord(azFTermBoundary[i]);

    const EdgeUseList sides[2] = {st_UsesOf(azRTermBoundary[0].zZarEdgeSequence),
                                  st_UsesOf(azRTermBoundary[1].zZarEdgeSequence)};
    bool degenerate = false;
    for (int side = 0; side < 2; ++side) {
      if (!sides[side].empty()) continue;
      kLog.Failed(mhns::Format("FilletID=%ld  Degenerated R-terminal [%d]", filletId, side).c_str());
      degenerate = true;
    }
    if (degenerate) return false;
    if (writeDebugInput) mhns::fillet::st_WriteDebugInputVer2Brep(filletId, azRTermBoundary, azFTermBoundary);

    const tbx::TbmAutoNfSurfPtr surface(creator.CreateNbf());
    if (!surface) {
      kLog.Clear(mhns::MH_LOG_ERROR, kFunction, 0, "FilletSurfaceCreator::CreateNbf");
      return false;
    }
    bool fitToEdges = creator.IsRequireHealNbf();

    // The caller's current body is current again on every way out.
    const mhns::CurrentBodyScope currentBody(body);

    long surfaceId = 0;
    yx_mxtsid2(&surfaceId);
    _YX_TSUR* tsur = nullptr;
    if (yx_addsrf2(surfaceId + 1, 0, 0, 1, 0, 3, 1, 0, 0, 0, 0, 0, 0, -1, 3, -1, -1, -1, -1, nullptr, nullptr, nullptr,
                   surface.Get(), &tsur) != 0) {
      return kLog.Failed("");
    }

    if (!st_BringFrontEdgesOntoSurface(tolerances, azFTermBoundary, surface.Get(), fitToEdges)) return false;

    _YX_SHELL* shell = st_ShellOfSides(azRTermBoundary);
    long faceId = 0;
    yx_mxfcid2(&faceId);
    _YX_FACE* face = nullptr;
    if (const long code =
            yx_addfac2(shell, tsur, faceId + 1, 0, 0, 1, 1, 3, MhwReverseData::GetFilletFaceColor(), &face)) {
      kLog.FailedWith(code, "");
      return false;
    }
    // A face that the kernel would not finish is of no use to anyone, and no record would know of it.
    mhns::ScopeExit deleteFace([&] { yx_delfac(0, face); });

    long loopId = 0;
    yx_mxlpid2(&loopId);
    _YX_LOOP* loop = nullptr;
    if (const long code = yx_addlop2(face, loopId + 1, &loop)) {
      kLog.FailedWith(code, "");
      return false;
    }
    yx_SetLoopType(loop, 0);
    if (const long code = st_AttachLoop(tsur, loop, sides, azFTermBoundary)) {
      kLog.FailedWith(code, "");
      return false;
    }
    deleteFace.Dismiss();

    if (yx_CompleteUvcConnectionInFace(face) != 0) kLog.Warning("");
    if (fitToEdges) {
      kLog.Info("Fit a fillet surface to edges.");
      if (const long code = st_FitSurfaceToEdgesWithin(face, creator.GetRefitTolerance())) {
        kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, "FitSurfaceToEdges");
      }
    }

    if (faces) *faces = {face};
    if (failedCount) *failedCount = 0;
    return true;
  });
}
