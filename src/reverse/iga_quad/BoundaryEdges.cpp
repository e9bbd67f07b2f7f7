// The boundary of a region made ready for the quad layout.

#include "reverse/iga_quad/BoundaryEdges.h"

#include <cstdint>
#include <memory>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "vector/Vec3.h"

namespace mhns::iga_quad {

namespace {

constexpr mhns::LogSource kLog("reverse/IgaAutoQuadrangulation");

/// Where breaking a closed curve is tried, in its parameter.
constexpr double kMiddleParameter = 0.5;

/// Open or closed, as the kernel tells it; 1 and 2 are the closed states. -1 when it cannot tell.
long st_ClosedState(const double* tolerances, const _nw_curv* curve, int* state) {
  *state = -1;
  return gm_CheckNbcOpnCls(tolerances, tolerances[2], curve, state);
}

bool st_IsClosedState(int state) { return state == 1 || state == 2; }

}  // namespace

long st_DivideCurve(const double* tolerances, double gap, const _nw_curv* curve, GR_DIR direction,
                    std::vector<_nw_curv*>& halves) {
  return kLog.Guarded("st_DivideCurve", mhns::kUnexpectedException, [&]() -> long {
    halves.clear();
    int acceptable = 0;
    if (const long code = gm_CheckResultOfBreakingNbc(tolerances, gap, curve, kMiddleParameter, &acceptable)) {
      kLog.FailedWith(code, "gm_CheckResultOfBreakingNbc");
      return 1L;
    }
    if (acceptable == 0) return -1L;

    const double breakTolerances[2] = {gap, tolerances[1]};
    int refused = 0;
    _nw_curv* first = nullptr;
    _nw_curv* second = nullptr;
    const long code = nwBrkNb4(breakTolerances, kMiddleParameter, curve, &refused, &first, &second);
    tbx::TbmAutoNwCurvPtr head(first), tail(second);
    if (code > 0) {
      kLog.FailedWith(code, "nwBrkNb4");
      return 2L;
    }
    if (refused != 0 || !head || !tail) return -1L;
    if (const long normalised = yx_NormalizeCurve(head.Get())) {
      kLog.FailedWith(normalised, "yx_NormalizeCurve");
      return 3L;
    }
    if (const long normalised = yx_NormalizeCurve(tail.Get())) {
      kLog.FailedWith(normalised, "yx_NormalizeCurve");
      return 4L;
    }
    if (direction == YX_DIR_FORWARD) {
      halves = {head.Detach(), tail.Detach()};
    } else {
      halves = {tail.Detach(), head.Detach()};
    }
    return 0L;
  });
}

long st_ModifyBoundaryGeometryInLoop(const double* tolerances, MhQuadFaceGenerator::InputBoundary& boundary,
                                     std::size_t loop) {
  return kLog.Guarded("st_ModifyBoundaryGeometryInLoop", mhns::kUnexpectedException, [&]() -> long {
    std::vector<_nw_curv*>& curves = boundary.vvBndCurve.at(loop);
    std::vector<GR_DIR>& directions = boundary.vvBndCurveDir.at(loop);
    if (curves.size() != directions.size()) {
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !nCurve == nBnd");
    }
    std::vector<_nw_curv*> newCurves;
    std::vector<GR_DIR> newDirections;
    for (std::size_t k = 0; k < curves.size(); ++k) {
      int state = -1;
      if (const long code = st_ClosedState(tolerances, curves[k], &state)) {
        kLog.FailedWith(code, "gm_CheckNbcOpnCls");
        state = -1;
      }
      if (st_IsClosedState(state)) {
        std::vector<_nw_curv*> halves;
        if (const long code = st_DivideCurve(tolerances, tolerances[2], curves[k], directions[k], halves)) {
          kLog.FailedWith(code, "st_DivideCurve");
        }
        if (halves.size() == 2) {
          nwFreNbs(&curves[k]);
          newCurves.insert(newCurves.end(), halves.begin(), halves.end());
          newDirections.insert(newDirections.end(), 2, directions[k]);
          continue;
        }
      }
      newCurves.push_back(curves[k]);
      newDirections.push_back(directions[k]);
    }
    curves = std::move(newCurves);
    directions = std::move(newDirections);
    return 0L;
  });
}

long st_ModifyBoundaryGeometry(const double* tolerances, MhQuadFaceGenerator::InputBoundary& boundary) {
  return kLog.Guarded("st_ModifyBoundaryGeometry", mhns::kUnexpectedException, [&]() -> long {
    for (std::size_t loop = 0; loop < boundary.vvBndCurve.size(); ++loop) {
      if (const long code = st_ModifyBoundaryGeometryInLoop(tolerances, boundary, loop)) {
        kLog.FailedWith(code, "st_ModifyBoundaryGeometryInLoop");
        return 11L;
      }
    }
    return 0L;
  });
}

long st_CreateBoundaryZarEdges(const double* tolerances, MhQuadFaceGenerator::InputBoundary& boundary, _YX_BODY* body,
                               std::vector<_YX_EDGE*>* edges) {
  return kLog.Guarded("st_CreateBoundaryZarEdges", mhns::kUnexpectedException, [&]() -> long {
    if (edges) edges->clear();
    if (!boundary.vvBndID.empty()) return kLog.Error("!vviID.empty()", 1L);

    for (std::size_t loop = 0; loop < boundary.vvBndCurve.size(); ++loop) {
      const std::vector<_nw_curv*>& curves = boundary.vvBndCurve[loop];
      const std::vector<GR_DIR>& directions = boundary.vvBndCurveDir.at(loop);
      const std::size_t count = curves.size();

      // The junctions: where each curve begins when the loop is walked.
      std::vector<_YX_VERTEX*> vertices(count, nullptr);
      for (std::size_t k = 0; k < count; ++k) {
        Vec3 start, end;
        if (const long code = gm_GetNbcTerminals(tolerances, curves[k], 0, start, end)) {
          kLog.FailedWith(code, "gm_GetNbcTerminals");
          return 11L;
        }
        const Vec3 junction = directions.at(k) == YX_DIR_FORWARD ? start : end;
        if (const long code =
                yx_AddVertex(NextElementIndex(body, YX_VERTEX_TYPE), 0, 1, 1, 0, 0, junction, &vertices[k])) {
          kLog.FailedWith(code, "yx_AddVertex");
          return 12L;
        }
      }

      std::vector<std::int32_t> ids;
      for (std::size_t k = 0; k < count; ++k) {
        const long index = NextElementIndex(body, YX_EDGE_TYPE);
        int rational = -1;
        if (const long code = yc_GetNbcRational(curves[k], &rational)) {
          kLog.FailedWith(code, "yc_GetNbcRational");
          return 13L;
        }
        int state = -1;
        if (const long code = st_ClosedState(tolerances, curves[k], &state)) {
          kLog.FailedWith(code, "gm_CheckNbcOpnCls");
          return 13L;
        }
        _YX_EDGE* edge = nullptr;
        if (const long code = yx_AddEdge(index, 0, 1, 1, 0, 0, 2, 1, st_IsClosedState(state) ? 1 : 0, 0,
                                         rational != 0 ? 1 : 0, -1, -1, -1, nullptr, nullptr, curves[k], &edge)) {
          kLog.FailedWith(code, "yx_AddEdge");
          return 13L;
        }
        if (edges) edges->push_back(edge);
        _YX_VERTEX* from = vertices[k];
        _YX_VERTEX* to = vertices[(k + 1) % count];
        if (directions[k] == YX_DIR_AGAINST) std::swap(from, to);
        if (const long code = yx_AttachVertexToEdge(edge, from, to)) {
          kLog.FailedWith(code, "yx_AttachVertexToEdge");
          return 14L;
        }
        ids.push_back(static_cast<std::int32_t>(index));
      }
      boundary.vvBndID.push_back(std::move(ids));
    }
    return 0L;
  });
}

}  // namespace mhns::iga_quad
