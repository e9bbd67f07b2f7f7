#include <cmath>
#include <string>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/base_surface/BaseSurfaceStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
constexpr long kOnSurface = 2;

/// Adds one loop of directed edges to the face. @return 0; 1 a kernel call failed or an edge is gone; 12 no edge.
long st_AddLoop(_YX_TSUR* tsur, long faceId, long loopId, const ZarEdgeSequence& sequence) {
  if (sequence.IsEmpty()) return kLog.Error("loop has no edge!", 12);
  _YX_LOOP* loop = nullptr;
  if (const long code = yx_addlop(faceId, loopId, &loop)) {
    kLog.FailedWith(code, "yx_addlop");
    return 1;
  }
  for (const ZarEdgeDir& directed : sequence) {
    _YX_EDGE* edge = directed.GetEdge();
    if (edge == nullptr) return kLog.Error("null edge", 1);
    _YX_UVC* use = nullptr;
    if (const long code = yx_adduv2(tsur, edge, 0, directed.m_dir, -1, -1, -1, -1, nullptr, nullptr, &use)) {
      kLog.FailedWith(code, "yx_adduv2");
      return 1;
    }
    if (const long code = yx_atlpuv2(loop, use)) {
      kLog.FailedWith(code, "yx_atlpuv2");
      return 1;
    }
  }
  return 0;
}

}  // namespace

namespace mhns::base_surface {

long OrderLoopsInFace(_YX_FACE* face) {
  return kLog.Guarded("st_OrderLoopsInFace", 99L, [&]() -> long {
    constexpr const char* kName = "st_OrderLoopsInFace";
    const auto pushed = [&](long code, const char* what, long result) {
      kLog.Push(kName, code, what);
      return result;
    };
    KernelArray<_YX_LOOP*> loops;
    if (const long code = yx_GetFaceAllLoop(face, loops.countOut(), loops.out()))
      return pushed(code, "yx_GetFaceAllLoop", 1L);
    if (loops.empty()) return 0L;

    // The outer loop encloses the most; the first of equal ones.
    std::size_t outer = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      double area = 0.0;
      if (const long code = yx_cllpar(kOnSurface, loops[i], &area)) {
        kLog.Clear(MH_LOG_WARNING, kName, code, "yx_cllpar");
        continue;
      }
      if (std::abs(area) > largest) {
        largest = std::abs(area);
        outer = i;
      }
    }
    for (std::size_t i = 0; i < loops.size(); ++i) {
      const bool isOuter = i == outer;
      if (const long code = yx_SetLoopType(loops[i], isOuter ? YX_LOOP_OUTER : YX_LOOP_INNER)) {
        kLog.Push(kName, code, "yx_SetLoopType");
        return isOuter ? 5L : 6L;
      }
    }

    std::size_t wrongSigns = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      long kind = -1;
      if (const long code = yx_GetLoopType(loops[i], &kind)) return pushed(code, "yx_GetLoopType", 10L);
      double area = 0.0;
      if (const long code = yx_cllpar(kOnSurface, loops[i], &area)) {
        kLog.Clear(MH_LOG_WARNING, kName, code, "yx_cllpar");
        continue;
      }
      const bool wrong = kind == YX_LOOP_INNER ? area > 0.0 : area < 0.0;
      if (!wrong) continue;
      const std::string message = std::string(kind == YX_LOOP_INNER ? "Invalid area of inner loop ( dArea = "
                                                                    : "Invalid area of outer loop ( dArea = ") +
                                  std::to_string(area) + " )";
      kLog.WarningWith(static_cast<long>(i), message.c_str());
      ++wrongSigns;
    }
    if (wrongSigns != 0 && wrongSigns == loops.size()) {
      kLog.Info("Transposing Surface.");
      _YX_TSUR* tsur = nullptr;
      if (const long code = yx_GetFaceTSur(face, &tsur)) return pushed(code, "yx_GetFaceTSur", 20L);
      if (const long code = yx_TransposeSurface(tsur)) kLog.Clear(MH_LOG_WARNING, kName, code, "yx_TransposeSurface");
    }
    if (const long code = yx_SetFaceFirstLoop(face, loops[outer])) return pushed(code, "yx_SetFaceFirstLoop", 30L);
    return 0L;
  });
}

long CreateSurfaceWithBoundaryLoop(const _nf_surf* surface, const std::vector<ZarEdgeSequence>& loops,
                                   std::vector<_YX_FACE*>& faces) {
  double tolerances[3] = {1e-5, 1e-12, 0.005};
  yx_GetTol(tolerances);
  if (surface == nullptr) return kLog.Error("st_CreateSurfaceWithBoundaryLoop() : pzNbf == NULL", 10);

  _YX_SURFACE* kernelSurface = nullptr;
  if (const long code = yx_cresrf(0, 0, 1, -1, 0, surface, &kernelSurface)) {
    kLog.FailedWith(code, "yx_cresrf");
    return 1;
  }
  long tsurId = 0;
  yx_mxtsid2(&tsurId);
  _YX_TSUR* tsur = nullptr;
  if (const long code = yx_cretsr(tsurId + 1, kernelSurface, &tsur)) {
    kLog.FailedWith(code, "yx_cretsr");
    return 2;
  }
  long faceId = 0;
  yx_mxfcid2(&faceId);
  ++faceId;
  _YX_FACE* face = nullptr;
  if (const long code =
          yx_addfac(-1, tsurId + 1, faceId, 0, 0, 1, 1, 0, MhwReverseData::GetBaseRegionFaceColor(), &face)) {
    kLog.FailedWith(code, "yx_addfac");
    return 1;
  }
  faces.push_back(face);
  if (loops.empty()) return kLog.Error("no loop!", 10);

  long loopId = 0;
  yx_mxlpid2(&loopId);
  for (const ZarEdgeSequence& sequence : loops) {
    if (const long code = st_AddLoop(tsur, faceId, ++loopId, sequence)) return code;
  }
  if (const long code = yx_CreateRoughUVCurveOnFace2(tolerances, face, 0)) {
    kLog.FailedWith(code, "yx_CreateRoughUVCurveOnFace2");
    return 1;
  }

  // Loops that make several separate regions make as many faces.
  long groups = 0, innerCount = 0;
  if (const long code = yx_ClassifyLoopsInFace(face, &groups, &innerCount, nullptr, nullptr)) {
    kLog.FailedWith(code, "yx_ClassifyLoopsInFace");
    return 1;
  }
  if (groups > 1) {
    KernelArray<_YX_FACE*> divided;
    if (const long code = yx_DivideFaceByLoops(face, divided.countOut(), divided.out())) {
      kLog.FailedWith(code, "yx_DivideFaceByLoops");
      return 1;
    }
    if (const long code = yx_delfac(0, face)) {
      kLog.FailedWith(code, "yx_delfac");
      return 1;
    }
    faces.assign(divided.begin(), divided.end());
  }
  for (_YX_FACE* made : faces) {
    if (const long code = OrderLoopsInFace(made)) {
      kLog.Clear(MH_LOG_ERROR, "st_CreateSurfaceWithBoundaryLoop", code, "st_OrderLoopsInFace");
      return 1;
    }
  }
  return 0;
}

}  // namespace mhns::base_surface
