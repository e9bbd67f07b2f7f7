#include "ParameterLoops.h"

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "nurbs/Nurbs.h"

namespace mhns {

bool st_LoopClosesInParameters(_YX_LOOP* loop) {
  constexpr double kClosing = 1e-6;
  KernelArray<_YX_UVC*> uses;
  if (yx_GetLoopAllUVc(loop, uses.countOut(), uses.out()) != 0 || uses.empty()) return false;
  Vec3 ends[2];
  for (const int end : {0, 1}) {
    _YX_UVC* use = uses[end == 0 ? 0 : uses.size() - 1];
    long direction = YX_DIR_FORWARD;
    yx_GetUvcDirectionFlag(use, &direction);
    long status = YX_UV_NONE;
    _nw_curv* uvCurve = nullptr;
    if (yx_GetUvc2DCurveGeometryPtr(use, &status, &uvCurve) != 0 || !uvCurve) return false;
    ends[end] = (direction == YX_DIR_FORWARD) == (end == 0) ? uvCurve->start() : uvCurve->end();
  }
  return Distance(ends[0], ends[1]) <= kClosing;
}

}  // namespace mhns
