// Whether one of some kernel edges runs along another.
#include <limits>
#include <vector>

#include "kernel/Queries.h"
#include "mh_util/MhVector.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog = mhns::kGeomUtilLog;
constexpr const char* kDuplicatesName = "ZarGeomUtil::IsIncludeEdgesDuplicatedToOthers";

long st_Failed(long result, long code, const char* callee, int line = __builtin_LINE()) {
  kLog.Push(kDuplicatesName, code, callee, line);
  return result;
}

struct st_EdgeBox {
  double box[6];
  bool isShort = false;
};

}  // namespace

long ZarGeomUtil::IsIncludeEdgesDuplicatedToOthers(const double* tolerances, double distance, long count,
                                                   _YX_EDGE* const* edges, bool* hasDuplicate) {
  kLog.Assert(distance > tolerances[0]);
  if (!hasDuplicate) {
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pbIncludeDuplicated != NULL");
  }
  *hasDuplicate = false;
  return kLog.Guarded(kDuplicatesName, 99L, [&]() -> long {
    // Boxes first, so that only pairs that come near each other are compared along their curves.
    std::vector<st_EdgeBox> boxes(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(edges[i], &curve))
        return st_Failed(10, code, "yx_GetEdgeGeometryPtr");
      Vec3 low, high;
      if (const long code = nwBoxNbs(tolerances, curve, low, high)) return st_Failed(11, code, "nwBoxNbs");
      constexpr double kHuge = std::numeric_limits<double>::max();
      double* box = boxes[i].box;
      for (int axis = 0; axis < 3; ++axis) box[axis] = kHuge, box[axis + 3] = -kHuge;
      mhns::g_ExtendBoundingBox3D(box, low);
      mhns::g_ExtendBoundingBox3D(box, high);
      int isShort = 0;
      if (const long code = nwIsShortCurve(tolerances, distance, curve, 1, 0.0, 1.0, &isShort, nullptr, nullptr)) {
        return st_Failed(12, code, "nwIsShortCurve");
      }
      boxes[i].isShort = isShort != 0;
    }

    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].isShort) continue;
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(edges[i], &curve))
        return st_Failed(20, code, "yx_GetEdgeGeometryPtr");
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        if (boxes[j].isShort || hxBoxChk(distance, boxes[i].box, boxes[j].box) == 0) continue;
        _nw_curv* other = nullptr;
        if (const long code = yx_GetEdgeGeometryPtr(edges[j], &other)) {
          return st_Failed(21, code, "yx_GetEdgeGeometryPtr");
        }
        int liesOn = 0;
        if (const long code = gm_CheckOnNbs(tolerances, distance, curve, other, &liesOn)) {
          return st_Failed(22, code, "gm_CheckOnNbs");
        }
        if (!liesOn) {
          if (const long code = gm_CheckOnNbs(tolerances, distance, other, curve, &liesOn)) {
            return st_Failed(23, code, "gm_CheckOnNbs");
          }
        }
        if (liesOn) {
          *hasDuplicate = true;
          return 0L;
        }
      }
    }
    return 0L;
  });
}
