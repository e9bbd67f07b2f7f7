// The nearest point of trimmed faces: the loops of each face are made into polylines in its parameter plane once, so
// that each point is tested against them without rebuilding them.

#include <cmath>
#include <limits>
#include <set>

#include "foundation/TbzMemory.h"
#include "kernel/ErrorStack.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "vector/hx.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;

/// Half the sides of the boxes in which faces are sought, from the first to the last pass.
constexpr double kSearchHalfSizes[] = {0.5, 1, 2, 4, 8};

/// Whether every non-degenerate use of the loop lies on an edge that nothing else uses.
long st_IsFreeLoop(_YX_LOOP* loop, int& isFree) {
  isFree = 1;
  KernelArray<_YX_UVC*> uses;
  if (const long code = yx_GetAllNonDegenUvcInLoop(loop, uses.countOut(), uses.out())) {
    kLog.FailedWith(code, "yx_GetAllNonDegenUvcInLoop");
    return 4;
  }
  for (_YX_UVC* use : uses) {
    _YX_EDGE* edge = nullptr;
    if (const long code = yx_GetUvcEdge(use, &edge)) {
      kLog.FailedWith(code, "yx_GetUvcEdge");
      return 5;
    }
    long count = 0;
    if (const long code = yx_GetEdgeAllUvc(edge, &count, nullptr)) {
      kLog.FailedWith(code, "yx_GetEdgeAllUvc");
      return 6;
    }
    if (count != 1) {
      isFree = 0;
      break;
    }
  }
  return 0;
}

/// Whether (u, v) lies within the loops of the face: inside its outer loops and outside its holes.
long st_CheckUvPntIsInFace(const double* tolerances, const double* uv, const ZarGeomUtil::FacePolyData& prepared,
                           bool skipFreeInnerLoops, bool* inside) {
  return kLog.Guarded("st_CheckUvPntIsInFace", mhns::kUnexpectedException, [&] {
    if (!tolerances || !uv || !inside) return kLog.Error("NULL input", 1);
    *inside = false;
    for (long i = 0; i < prepared.nLoop; ++i) {
      _YX_LOOP* loop = prepared.ppzLoop[i];
      long kind = YX_LOOP_UNKNOWN;
      if (const long code = yx_GetLoopType(loop, &kind)) {
        kLog.FailedWith(code, "yx_GetLoopType");
        return 11L;
      }
      if (kind == YX_LOOP_UNKNOWN) kind = i == 0 ? YX_LOOP_OUTER : YX_LOOP_INNER;
      // A hole bounded by free edges alone is a gap in the data, not in the face.
      if (skipFreeInnerLoops && kind == YX_LOOP_INNER && prepared.piFreeLoop[i] == 1) continue;
      long side = 0;
      if (const long code =
              yx_CheckLoopIncludeUVPnt2(uv, loop, &side, &prepared.pnLoopCurve[i], &prepared.pppzLoopCurve[i])) {
        kLog.FailedWith(code, "yx_CheckLoopIncludeUVPnt2");
        return 12L;
      }
      if ((kind == YX_LOOP_OUTER && side > 0) || (kind == YX_LOOP_INNER && side < 0)) return 0L;
    }
    *inside = true;
    return 0L;
  });
}

/// The nearest point of the edges of the face. Without edges the outputs stay as they were.
long st_CalckDistFromPointToEdgesInFace(const double* point, _YX_FACE* face, double* distance, double* foot) {
  static constexpr const char* kName = "st_CalckDistFromPointToEdgesInFace";
  KernelArray<_YX_EDGE*> edges;
  if (yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out()) != 0) {
    yx_ErrorPush2(kName, 11, "yx_CollectAllEdgeInFace", kLog.module(), __LINE__);
    return 11;
  }
  if (edges.empty()) return 0;
  double best = std::numeric_limits<double>::infinity();
  for (const _YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0) {
      yx_ErrorPush2(kName, 12, "yx_GetEdgeGeometryPtr", kLog.module(), __LINE__);
      return 12;
    }
    Vec3 nearest{};
    double t = 0.0, d = 0.0;
    if (nwCvPrp0(curve, point, nearest, &t, &d) != 0) {
      yx_ErrorPush2(kName, 13, "nwCvPrp0", kLog.module(), __LINE__);
      return 13;
    }
    if (d < best) {
      best = d;
      *distance = d;
      nearest.CopyTo(foot);
    }
  }
  return 0;
}

}  // namespace

long ZarGeomUtil::FacePolyData::Prepare(const double* tolerances, _YX_FACE* face) {
  return kLog.Guarded("FacePolyData::Prepare", mhns::kUnexpectedException, [&] {
    if (!face) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzFace != NULL");
    if (const long code = yx_CreateUVCurveOnFace(tolerances, tolerances[2], face)) {
      kLog.FailedWith(code, "yx_CreateUVCurveOnFace");
      return 2L;
    }
    if (const long code = yx_GetFaceAllLoop(face, &nLoop, &ppzLoop)) {
      kLog.FailedWith(code, "yx_GetFaceAllLoop");
      return 3L;
    }
    if (yx_calloc(nLoop, sizeof(int), &piFreeLoop) != 0) throw std::bad_alloc();
    for (long i = 0; i < nLoop; ++i) {
      if (const long code = st_IsFreeLoop(ppzLoop[i], piFreeLoop[i])) return code;
    }
    if (yx_calloc(nLoop, sizeof(long), &pnLoopCurve) != 0 ||
        yx_calloc(nLoop, sizeof(_nw_curv**), &pppzLoopCurve) != 0) {
      throw std::bad_alloc();
    }
    for (long i = 0; i < nLoop; ++i) {
      if (const long code = yx_CreatePolylineFromLoop(0, ppzLoop[i], &pnLoopCurve[i], &pppzLoopCurve[i])) {
        kLog.FailedWith(code, "yx_CreatePolylineFromLoop");
        return 5L;
      }
    }
    return 0L;
  });
}

void ZarGeomUtil::FacePolyData::Free() {
  if (pppzLoopCurve) {
    for (long i = 0; i < nLoop; ++i) {
      if (!pppzLoopCurve[i]) continue;
      for (long k = 0; k < (pnLoopCurve ? pnLoopCurve[i] : 0); ++k) nwFreNbs(&pppzLoopCurve[i][k]);
      yx_free(&pppzLoopCurve[i]);
    }
    yx_free(&pppzLoopCurve);
  }
  yx_free(&ppzLoop);
  yx_free(&pnLoopCurve);
  yx_free(&piFreeLoop);
}

long ZarGeomUtil::CalcDistFromPointToFace(const double* tolerances, const _YX_FACE* face, const FacePolyData& prepared,
                                          const double* point, bool skipFreeInnerLoops, double* distance, double* foot,
                                          double* uv, bool* inside) {
  return kLog.Guarded("ZarGeomUtil::CalcDistFromPointToFace", mhns::kUnexpectedException, [&] {
    _nf_surf* surface = nullptr;
    if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface)) {
      kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
      return 1L;
    }
    double footUv[2] = {0.0, 0.0};
    Vec3 onSurface{};
    if (nfSfPrp0(surface, point, onSurface, &footUv[0], &footUv[1], distance) > 0) {
      kLog.Failed("nfSfPrp0");
      return 2L;
    }
    onSurface.CopyTo(foot);
    bool isInside = false;
    if (st_CheckUvPntIsInFace(tolerances, footUv, prepared, skipFreeInnerLoops, &isInside) != 0) {
      kLog.Failed("st_CheckUvPntIsInFace");
      return 3L;
    }
    if (uv) std::copy(footUv, footUv + 2, uv);

    if (isInside) {
      // A foot found at the rim of the surface need not be perpendicular; then the edges are the nearer part.
      Vec3 normal{}, onNormal{};
      if (gm_GetVectorsOnSrf(tolerances, surface, footUv, nullptr, nullptr, nullptr, normal) != 0) {
        kLog.Failed("gm_GetVectorsOnSrf");
        return 4L;
      }
      double offNormal = 0.0;
      if (hxVecPtL(tolerances[1], point, onSurface, normal, onNormal, &offNormal) != 0) {
        kLog.Failed("hxVecPtL");
        return 5L;
      }
      if (offNormal > tolerances[2]) isInside = false;
    }
    if (!isInside) {
      if (st_CalckDistFromPointToEdgesInFace(point, const_cast<_YX_FACE*>(face), distance, foot) != 0) {
        kLog.Failed("st_CalckDistFromPointToEdgesInFace");
        return 4L;
      }
      if (uv) {
        Vec3 again{};
        double ignored = 0.0;
        if (nfSfPrp0(surface, foot, again, &uv[0], &uv[1], &ignored) > 0) {
          kLog.Failed("nfSfPrp0");
          return 2L;
        }
      }
    }
    if (inside) *inside = isInside;
    return 0L;
  });
}

long ZarGeomUtil::ProjectPointToFaces(const double* tolerances, _fw_vec point, long* index, _fw_vec* foot, bool* inside,
                                      const std::vector<_YX_FACE*>& faces,
                                      const std::vector<tbx::TbuMinMaxBoxN<3>>& boxes,
                                      const std::vector<FacePolyData>& prepared) {
  return kLog.Guarded("ZarGeomUtil::ProjectPointToFaces", mhns::kUnexpectedException, [&] {
    double best = std::numeric_limits<double>::infinity();
    if (index) *index = -1;
    std::set<std::size_t> tried;
    for (const double halfSize : kSearchHalfSizes) {
      double searchBox[6];
      for (int axis = 0; axis < 3; ++axis) {
        searchBox[axis] = point[axis] - halfSize;
        searchBox[3 + axis] = point[axis] + halfSize;
      }
      for (std::size_t i = 0; i < faces.size(); ++i) {
        if (hxBoxChk(tolerances[0], searchBox, boxes[i].data()) == 0 || !tried.insert(i).second) continue;
        double distance = 0.0;
        Vec3 candidate{};
        bool isInside = false;
        if (CalcDistFromPointToFace(tolerances, faces[i], prepared[i], point.data(), true, &distance, candidate.data(),
                                    nullptr, &isInside) != 0) {
          continue;
        }
        // Of two faces about as near, one whose foot lies inside it is the better.
        const bool tie = std::abs(distance - best) < tolerances[2];
        const bool take = tie && isInside != *inside ? isInside : distance < best;
        if (!take) continue;
        *foot = candidate;
        best = distance;
        if (index) *index = static_cast<long>(i);
        *inside = isInside;
      }
      if (!tried.empty() && *inside && halfSize > best) break;
    }
    return tried.empty() ? -1L : 0L;
  });
}
