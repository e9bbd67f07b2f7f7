#include <utility>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarGeomUtil.h"
#include "vector/Angle.h"
#include "vector/hx.h"

// Tangent continuity where consecutive kernel edges of the network meet: along one boundary edge, and from one rim
// edge of a fillet to the next.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using Joint = std::vector<ZarEdgeDir>;

/// A joint that turns more than this is a corner, and stays one.
constexpr double kLargestSmoothedTurnDegrees = 20.0;
constexpr int kProjectionPasses = 3;
/// A projection that more than doubles a curve of more control points than this is not trusted.
constexpr int kFewestCheckedControlPoints = 10;
constexpr double kDefaultGapTolerance = 0.01;
constexpr int kCubicOrder = 4;

long st_Opposite(long direction) { return direction == YX_DIR_FORWARD ? YX_DIR_AGAINST : YX_DIR_FORWARD; }

/// Gives the edge a copy of its curve raised to order 4, and hands that copy back.
long st_IncreaseCurveOrder(const double* tolerances, const _nw_curv* curve, _YX_EDGE* edge,
                           tbx::TbmAutoNwCurvPtr* raised) {
  if (!raised) return kLog.Error("invalid input");
  if (nwCpyNbs(curve, raised->Out()) != 0) return kLog.Error("nwCpyNbs", 2);
  if (nwDupNbs(tolerances, kCubicOrder, raised->Get()) != 0) return kLog.Error("nwDupNbs", 3);
  _YX_CURVE* element = nullptr;
  if (yx_GetEdgeCurve(edge, &element) != 0) return kLog.Error("yx_GetEdgeCurve", 4);
  if (yx_UpdateCurveGeometry(element, raised->Get()) != 0) return kLog.Error("yx_UpdateCurveGeometry", 5);
  return 0;
}

/// The curve with the tangent line imposed at one end. @return 0; 1 when that cannot be done.
long st_ImposeTangent(const double* tolerances, const _nw_curv* curve, long terminal, const Vec3& point,
                      const Vec3& tangent, tbx::TbmAutoNwCurvPtr& adjusted) {
  tbx::TbmAutoNwCurvPtr result;
  if (ZarGeomUtil::MaintainNbcTerminalContinuity(tolerances, curve, terminal, 1, point.data(), tangent.data(), nullptr,
                                                 0.0, result.Out(), nullptr) != 0 ||
      !result) {
    return 1;
  }
  adjusted = std::move(result);
  return 0;
}

/// Moves both ends of the curve onto the given points. @return 0; 1 when that fails.
long st_PinEnds(const double* tolerances, tbx::TbmAutoNwCurvPtr& curve, const Vec3& start, const Vec3& end) {
  for (const int terminal : {1, 2}) {
    tbx::TbmAutoNwCurvPtr fitted;
    if (ftCvPtF5(curve.Get(), terminal, terminal == 1 ? start : end, 0, tolerances, fitted.Out()) != 0) return 1;
    if (fitted) curve = std::move(fitted);
  }
  return 0;
}

long st_MaintainTwoEdgeBoundaryContinuity(const double* tolerances, const Joint& joint) {
  return kLog.Guarded("st_MaintainTwoEdgeBoundaryContinuity", mhns::kUnexpectedException, [&]() -> long {
    if (joint.size() != 2) return kLog.Error("invalid input");
    _YX_EDGE* const edges[2] = {joint[0].GetEdge(), joint[1].GetEdge()};

    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetEdgeAllFace(edges[1], faces.countOut(), faces.out())) {
      kLog.FailedWith(code, "yx_GetEdgeAllFace");
      return 3L;
    }
    if (faces.size() > 1) return 0L;
    double gap = kDefaultGapTolerance;
    yx_GetTolByIndex(0, &gap);
    gap *= 0.5;

    // Curves below cubic are raised in their edges first; the raised copies stand for them from here on.
    const _nw_curv* curves[2] = {nullptr, nullptr};
    tbx::TbmAutoNwCurvPtr raised[2];
    for (int k = 0; k < 2; ++k) {
      _nw_curv* geometry = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(edges[k], &geometry)) {
        kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
        return 3L;
      }
      curves[k] = geometry;
      int order = 0;
      if (yc_GetNbcOrder(geometry, &order) != 0) return kLog.Error("yc_GetNbcOrder", 4);
      if (order < kCubicOrder) {
        if (const long code = st_IncreaseCurveOrder(tolerances, geometry, edges[k], &raised[k])) {
          kLog.FailedWith(code, "st_IncreaseCurveOrder");
          return 5L;
        }
        curves[k] = raised[k].Get();
      }
    }

    Vec3 start[2], end[2], startDerivative[2], endDerivative[2];
    for (int k = 0; k < 2; ++k) {
      if (gm_GetNbcTerminals(tolerances, curves[k], 1, start[k], end[k], startDerivative[k], endDerivative[k]) != 0) {
        return kLog.Error("gm_GetNbcTerminals", 2);
      }
    }
    const Vec3 arriving = joint[0].m_dir == YX_DIR_FORWARD ? endDerivative[0] : -startDerivative[0];
    const long terminal = joint[1].m_dir == YX_DIR_AGAINST ? 1 : 0;
    const Vec3& jointPoint = terminal == 1 ? end[1] : start[1];
    // Compared in the direction of travel: an edge left from its end runs against its own derivative there.
    const Vec3 leaving = terminal == 1 ? -endDerivative[1] : startDerivative[1];
    if (hxVecAng(tolerances[1], arriving, leaving) * kDegreesPerRadian > kLargestSmoothedTurnDegrees) {
      kLog.Info("diff angle is too big");
      return 0L;
    }

    tbx::TbmAutoNwCurvPtr work;
    if (st_ImposeTangent(tolerances, curves[1], terminal, jointPoint, arriving, work) != 0) {
      return kLog.Error("ZarGeomUtil::MaintainNbcTerminalContinuity", 2);
    }

    if (faces.size() == 1) {
      _nf_surf* surface = nullptr;
      if (yx_GetFaceSurfGeometryPtr(faces[0], &surface) != 0) return kLog.Error("yx_GetFaceSurfGeometryPtr", 4);
      for (int pass = 0; pass < kProjectionPasses; ++pass) {
        int exceeds = 0;
        double largestGap = 0.0;
        double where = 0.0;
        if (const long code =
                gm_CheckCurveSurfMaxGap2(tolerances, gap, work.Get(), surface, &exceeds, &largestGap, &where)) {
          kLog.FailedWith(code, "gm_CheckCurveSurfMaxGap2");
          return 5L;
        }
        if (largestGap < gap) break;
        tbx::TbmAutoNwCurvPtr projected;
        if (gm_ProjectCrvOntoSrf(tolerances, work.Get(), surface, nullptr, projected.Out()) != 0 || !projected) {
          return kLog.Error("gm_ProjectCrvOntoSrf", 6);
        }
        if (work->count() > kFewestCheckedControlPoints && projected->count() > 2 * work->count()) {
          kLog.InfoWith(0, "maybe invalid projection");
          return 0L;
        }
        work = std::move(projected);
        if (st_PinEnds(tolerances, work, start[1], end[1]) != 0) return kLog.Error("ftCvPtF5", 7);
        tbx::TbmAutoNwCurvPtr tangent;
        if (st_ImposeTangent(tolerances, work.Get(), terminal, jointPoint, arriving, tangent) != 0) {
          return kLog.Error("ZarGeomUtil::MaintainNbcTerminalContinuity", 8);
        }
        work = std::move(tangent);
        if (pass == kProjectionPasses - 1) {
          tbx::TbmAutoNwCurvPtr last;
          if (gm_ProjectCrvOntoSrf(tolerances, work.Get(), surface, nullptr, last.Out()) != 0) {
            return kLog.Error("gm_ProjectCrvOntoSrf", 9);
          }
          if (last) work = std::move(last);
          if (st_PinEnds(tolerances, work, start[1], end[1]) != 0) return kLog.Error("ftCvPtF5", 7);
        }
      }
    }

    _YX_CURVE* element = nullptr;
    if (yx_GetEdgeCurve(edges[1], &element) != 0) return kLog.Error("yx_GetEdgeCurve", 10);
    if (yx_UpdateCurveGeometry(element, work.Get()) != 0) return kLog.Error("yx_UpdateCurveGeometry", 11);
    return 0L;
  });
}

void st_TreatJoint(const double* tolerances, const Joint& joint) {
  if (st_MaintainTwoEdgeBoundaryContinuity(tolerances, joint) != 0) kLog.Failed("st_MaintainTwoEdgeBoundaryContinuity");
}

}  // namespace

long MhwReverseUtil::MaintainNbcBoundaryContinuityOnBoundaryEdge(const double* tolerances,
                                                                 const MhwReverseData& model) {
  return kLog.Guarded("MaintainNbcBoundaryContinuityOnBoundaryEdge", mhns::kUnexpectedException, [&] {
    const std::vector<MhwReverseData::BoundaryEdge>& edges = model.GetBoundaryEdgeArray();
    for (const MhwReverseData::BoundaryEdge& edge : edges) {
      if (edge.IsInvalid()) continue;
      const std::vector<ZarEdgeDir>& kernelEdges = edge.GetZarEdgeArray();
      for (std::size_t k = 1; k < kernelEdges.size(); ++k)
        st_TreatJoint(tolerances, {kernelEdges[k - 1], kernelEdges[k]});
    }

    for (const MhwFillet& fillet : model.GetFilletArray()) {
      for (long side = 0; side < 2; ++side) {
        const auto& rim = fillet.GetRTerminalEdgeIDPairArray(side);
        for (std::size_t k = 1; k < rim.size(); ++k) {
          const std::vector<ZarEdgeDir>& previous = edges.at(rim[k - 1].first).GetZarEdgeArray();
          const std::vector<ZarEdgeDir>& next = edges.at(rim[k].first).GetZarEdgeArray();
          if (previous.empty() || next.empty()) continue;
          const ZarEdgeDir arriving = rim[k - 1].second
                                          ? previous.back()
                                          : ZarEdgeDir(previous.front().GetEdge(), st_Opposite(previous.front().m_dir));
          const ZarEdgeDir leaving =
              rim[k].second ? next.front() : ZarEdgeDir(next.back().GetEdge(), st_Opposite(next.back().m_dir));
          st_TreatJoint(tolerances, {arriving, leaving});
        }
      }
    }
    return 0L;
  });
}
