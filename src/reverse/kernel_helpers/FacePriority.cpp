// Which of two faces a point that both share is projected onto.

#include "kernel/Bodies.h"
#include "kernel/ErrorStack.h"
#include "kernel/Queries.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;

/// Planes first, then the other analytic surfaces, then the rest.
long st_PriorityOfType(int type) {
  switch (type) {
    case 1: return 3;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7: return 2;
    case 6: return 1;
    default: return 0;
  }
}

long st_GetNbfTypePriority(const _nf_surf* surface, long* priority) {
  static constexpr const char* kName = "st_GetNbfTypePriority";
  if (!priority) {
    yx_ErrorPush2(kName, 1, "NULL pointer", kLog.module(), __LINE__);
    return 1;
  }
  *priority = 0;
  int type = -1;
  if (yc_GetNbfType(surface, &type) != 0) {
    yx_ErrorPush2(kName, 11, "yc_GetNbfType", kLog.module(), __LINE__);
    return 11;
  }
  *priority = st_PriorityOfType(type);
  return 0;
}

long st_CompareNbfType(const _nf_surf* first, const _nf_surf* second, long* comparison) {
  static constexpr const char* kName = "st_CompareNbfType";
  if (!comparison) {
    yx_ErrorPush2(kName, 1, "NULL pointer", kLog.module(), __LINE__);
    return 1;
  }
  long priorities[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    if (st_GetNbfTypePriority(k == 0 ? first : second, &priorities[k]) != 0) {
      yx_ErrorPush2(kName, 11 + k, "st_GetNbfTypePriority", kLog.module(), __LINE__);
      return 11 + k;
    }
  }
  *comparison = priorities[0] > priorities[1] ? 1 : priorities[0] < priorities[1] ? -1 : 0;
  return 0;
}

long st_AddEdgeLengthToLoopLength(void* use, void* data) {
  static constexpr const char* kName = "st_AddEdgeLengthToLoopLength";
  auto* length = static_cast<double*>(data);
  if (!length) {
    yx_ErrorPush2(kName, 1, "NULL pointer", kLog.module(), __LINE__);
    return 1;
  }
  _YX_EDGE* edge = nullptr;
  if (yx_GetUvcEdge(static_cast<_YX_UVC*>(use), &edge) != 0) {
    yx_ErrorPush2(kName, 11, "yx_GetUvcEdge", kLog.module(), __LINE__);
    return 11;
  }
  _YX_CURVE* curve = nullptr;
  if (yx_GetEdgeCurve(edge, &curve) != 0) {
    yx_ErrorPush2(kName, 12, "yx_GetEdgeCurve", kLog.module(), __LINE__);
    return 12;
  }
  double edgeLength = 0.0;
  if (yx_clcvln(curve, &edgeLength) != 0) {
    yx_ErrorPush2(kName, 13, "yx_clcvln", kLog.module(), __LINE__);
    return 13;
  }
  *length += edgeLength;
  return 0;
}

long st_AddLoopLengthToFaceLength(void* loop, void* data) {
  return yx_DoForAllWithData(loop, YX_ALL_LOOP_UVC, st_AddEdgeLengthToLoopLength, 1, data);
}

/// The length of all loops of the face, holes included; an edge used twice counts twice.
long st_CalcLoopLength(const _YX_FACE* face, double* length) {
  *length = 0.0;
  return yx_DoForAllWithData(face, YX_ALL_LOOP, st_AddLoopLengthToFaceLength, 1, length);
}

}  // namespace

long ZarGeomUtil::IsPriorFaceForProjection(const _YX_FACE* face, const _YX_FACE* other, bool* isPrior) {
  return kLog.Guarded("MhwReverseUtil::IsPriorFaceForProjection", mhns::kUnexpectedException, [&] {
    *isPrior = true;
    _nf_surf* surfaces[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
      if (const long code = yx_GetFaceSurfGeometryPtr(k == 0 ? face : other, &surfaces[k])) {
        kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
        return 1L;
      }
    }
    long comparison = 0;
    if (st_CompareNbfType(surfaces[0], surfaces[1], &comparison) != 0) return kLog.Error("st_CompareNbfType", 1);
    if (comparison != 0) {
      *isPrior = comparison > 0;
      return 0L;
    }
    double lengths[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
      if (st_CalcLoopLength(k == 0 ? face : other, &lengths[k]) != 0) return kLog.Error("st_CalcLoopLength", 2 + k);
    }
    *isPrior = lengths[0] > lengths[1];
    return 0L;
  });
}
