// The cuts between base patches: a kernel edge along each patch's parent constraint, preferably an isoparametric curve
// of the patch surface on which that surface is divided, the patch surface made tangent to its parent's along it, and
// the faces' edges healed where the cuts meet the loops.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Fit.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/base_surface/BasePatches.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

std::int32_t st_OtherPatch(const st_BoundaryConstraint& constraint, std::int32_t patch) {
  return constraint.m_iBasePatchId1 == patch ? constraint.m_iBasePatchId2 : constraint.m_iBasePatchId1;
}

/// Parameters from 0 to 1 in proportion to the length along the points; even steps where they have no length.
///
/// A path across the mesh has its points a hair apart where it passes by a vertex and an edge length apart elsewhere.
/// A cubic through them at even steps has to slow almost to a stop over the short legs and overshoot the long ones
/// to keep its curvature, so that it runs back and forth along the path and its face's loop crosses itself.
std::vector<double> st_LengthParameters(const std::vector<MhwPolygonPoint>& points) {
  std::vector<Vec3> at;
  for (const MhwPolygonPoint& point : points) at.push_back(point.point());
  if (std::any_of(at.begin(), at.end(), [&](const Vec3& p) { return p != at.front(); }))
    return nurbs::ChordParameters(at);
  const std::size_t n = points.size();
  std::vector<double> parameters(n, 0.0);
  for (std::size_t i = 1; i < n; ++i) parameters[i] = static_cast<double>(i) / static_cast<double>(n - 1);
  return parameters;
}

}  // namespace

namespace mhns::base_surface {

long ChooseEffectiveSideFromDividedNbf(const double* tolerances, double tolGapMax, const _nf_surf* surface,
                                       const double uv[2][2], bool alongV, const Vec3& foot, const st_BasePatch& patch,
                                       double averageEdgeLength, tbx::TbmTriangleSet* mesh, bool* keepFirstHalf) {
  constexpr const char* kName = "st_ChooseEffectiveSideFromDividedNbf";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    *keepFirstHalf = false;
    Vec3 point[2], du[2], dv[2], normal[2];
    for (int i = 0; i < 2; ++i)
      if (gm_GetVectorsOnSrf(tolerances, surface, uv[i], point[i], du[i], dv[i], normal[i]) != 0)
        return kLog.Error("gm_GetVectorsOnSrf", 5);
    const Vec3 meanNormal = 0.5 * (normal[0] + normal[1]);
    Vec3 side;
    if (hxVecUnt(tolerances[1], alongV ? Cross(dv[0], meanNormal) : Cross(meanNormal, du[0]), side) != 0)
      return kLog.Error("hxVecUnt", 6);
    Vec3 ends[2] = {alongV ? -1.0 * dv[0] : -1.0 * du[0], alongV ? dv[1] : du[1]};
    for (Vec3& end : ends)
      if (const long code = hxVecUnt(tolerances[1], end, end)) kLog.Clear(MH_LOG_WARNING, kName, code, "hxVecUnt");
    std::set<int> vertices;
    for (const std::int32_t t : patch.m_viTriangleId) {
      MhwVertexP corners[3];
      if (!MhwTriangleP(mesh, t).GetVertices(corners)) {
        kLog.Failed("GetVertices");
        continue;
      }
      for (const MhwVertexP& corner : corners) vertices.insert(corner.index());
    }
    long positive = 0, negative = 0;
    double smallest = 0.0, largest = 0.0, smallestBeyond = 0.0, largestBeyond = 0.0;
    for (const int index : vertices) {
      const Vec3 v = MhwVertexP(mesh, index).point();
      const double s = Dot(v - foot, side);
      (s >= 0.0 ? positive : negative) += 1;
      smallest = std::min(smallest, s);
      largest = std::max(largest, s);
      if (Dot(v - point[0], ends[0]) >= averageEdgeLength || Dot(v - point[1], ends[1]) >= averageEdgeLength) {
        if (s < 0.0) smallestBeyond = std::min(smallestBeyond, s);
        if (s > 0.0) largestBeyond = std::max(largestBeyond, s);
      }
    }
    bool usable = true;
    if (positive < negative) {
      *keepFirstHalf = true;
      usable = !(largest > 5.0 * averageEdgeLength || largestBeyond > tolGapMax);
    } else {
      usable = !(std::abs(smallest) > 5.0 * averageEdgeLength || std::abs(smallestBeyond) > tolGapMax);
    }
    return usable ? 0L : -1L;
  });
}

long CreateCuttingCurveAlongBoundaryConstraint(const double* tolerances, double tolGapMax, double averageEdgeLength,
                                               tbx::TbmTriangleSet* mesh, st_BasePatch& patch,
                                               const std::vector<st_BoundaryConstraint>& constraints,
                                               const std::set<std::int64_t>& rebuiltCurveConstraints,
                                               const std::vector<_nw_curv*>& curves, const _nf_surf* surface) {
  constexpr const char* kName = "st_CreateCuttingCurveAlongBoundaryConstraint";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    const std::int32_t c = patch.m_iUseConstraintId;
    if (patch.m_bRoot || patch.m_bSurfaceFailed || rebuiltCurveConstraints.contains(c)) return 0L;
    if (c < 0) return kLog.Error("invalid topology", 1);
    if (c >= static_cast<std::int32_t>(constraints.size())) return kLog.Error("invalid base patch topology", 1);
    if (surface == nullptr) return kLog.Error("invalid topology", 1);
    const st_BoundaryConstraint& constraint = constraints[static_cast<std::size_t>(c)];
    Vec3 foot;
    double footUv[2] = {}, distance = 0.0;
    if (const long code = gm_ProjectPntOntoSrf(tolerances, tolerances[0], surface, constraint.m_zDirectedVertex.point(),
                                               0, foot, footUv, &distance, nullptr))
      return kLog.FailedWith(code, "gm_ProjectPntOntoSrf"), 1L;
    double uv[2][2] = {};
    for (int i = 0; i < 2; ++i) {
      Vec3 terminalFoot;
      const Vec3 terminal = MhwVertexP(mesh, constraint.m_aiVertexId[i]).point();
      if (const long code = gm_ProjectPntOntoSrf(tolerances, tolerances[0], surface, terminal, 0, terminalFoot, uv[i],
                                                 &distance, nullptr))
        return kLog.FailedWith(code, "gm_ProjectPntOntoSrf"), static_cast<long>(2 + i);
    }
    const bool alongV = std::abs(uv[0][1] - uv[1][1]) > std::abs(uv[0][0] - uv[1][0]);
    bool keepFirstHalf = false;
    const long side = ChooseEffectiveSideFromDividedNbf(tolerances, tolGapMax, surface, uv, alongV, foot, patch,
                                                        averageEdgeLength, mesh, &keepFirstHalf);
    if (side > 0) {
      kLog.Clear(MH_LOG_ERROR, kName, side, "st_ChooseEffectiveSideFromDividingNbf");
      return 5L;
    }
    bool divide = side == 0;
    const int across = alongV ? 0 : 1;
    int k = uv[1][across] > uv[0][across] ? 0 : 1;
    if (keepFirstHalf) k = 1 - k;
    const double u = uv[k][0], v = uv[k][1];
    tbx::TbmAutoNwCurvPtr iso[2];
    if (const long code = nfNbsUvv(surface, 1, u, iso[0].Out())) return kLog.FailedWith(code, "nfNbsUvv"), 11L;
    if (const long code = nfNbsUvv(surface, 2, v, iso[1].Out())) return kLog.FailedWith(code, "nfNbsUvv"), 12L;
    tbx::TbmAutoNfSurfPtr halves[2];
    const int base = alongV ? 1 : 3;
    patch.m_iCutDirection = alongV ? 0 : 1;
    if (const long code =
            nfBrkNbf(tolerances, alongV ? 0 : 1, alongV ? u : v, surface, halves[0].Out(), halves[1].Out()))
      return kLog.FailedWith(code, "nfBrkNbf"), alongV ? 13L : 14L;
    if (!halves[0] || !halves[1])
      return kLog.Error("exceptional case at st_CreateCuttingCurveAlongBoundaryConstraint", 15);
    tbx::TbmAutoNwCurvPtr cut(iso[alongV ? 0 : 1].Detach());
    bool rejected = false;
    for (const MhwPolygonPoint* end :
         {&constraint.m_zPolyline.points().front(), &constraint.m_zPolyline.points().back()}) {
      double t = 0.0, gap = 0.0;
      Vec3 onCurve;
      if (const long code = yx_cvprp0(tolerances, tolerances[2], cut.Get(), end->point(), &t, onCurve, &gap))
        kLog.FailedWith(code, "yx_cvprp0"), gap = 0.0;
      if (gap > 2.0 * averageEdgeLength) {
        char text[256];
        std::snprintf(text, sizeof(text), "Patch[%d] isoparametric curve is far from constraint [%ld]",
                      static_cast<int>(patch.m_iId), static_cast<long>(c));
        kLog.Warning(text);
        rejected = true;
        break;
      }
    }
    for (std::size_t i = 0; !rejected && i < curves.size(); ++i) {
      double gap = 0.0;
      if (const long code = gm_CalcDistBetweenTwoNbc2(tolerances, averageEdgeLength, curves[i], cut.Get(), 0, &gap)) {
        kLog.FailedWith(code, "gm_CalcDistBetweenTwoNbc2");
        rejected = true;
      } else if (gap < averageEdgeLength) {
        rejected = true;
      }
    }
    if (rejected) {
      const std::vector<MhwPolygonPoint>& points = constraint.m_zPolyline.points();
      const std::size_t n = points.size();
      const std::vector<double> parameters = st_LengthParameters(points);
      std::vector<double> weighted;
      for (const MhwPolygonPoint& point : points) {
        const Vec3 p = point.point();
        weighted.insert(weighted.end(), {p.x, p.y, p.z, 1.0});
      }
      if (const long code =
              gm_InterpolatePointByCubicSpline(static_cast<long>(n), weighted.data(), parameters.data(), cut.Out()))
        return kLog.FailedWith(code, "gm_InterpolatePointByCubicSpline"), 16L;
      divide = false;
    }
    _nf_surf* kept = nullptr;
    if (!keepFirstHalf) {
      patch.m_iCutSide = base;
      if (divide) kept = halves[1].Detach();
    } else {
      tbx::TbmAutoNwCurvPtr reversed;
      if (const long code = nwRevNbs(cut.Get(), reversed.Out())) return kLog.FailedWith(code, "nwRevNbs"), 17L;
      cut = std::move(reversed);
      patch.m_iCutSide = base + 1;
      if (divide) kept = halves[0].Detach();
    }
    if (kept != nullptr) {
      yx_NormalizeSurface(kept);
      patch.m_zNbf.SetData(kept);
    }
    patch.m_bIsoCut = divide;
    _YX_CURVE* kernelCurve = nullptr;
    if (const long code = yx_crecrv(0, 1, 1, 0, 0, 0, 0, cut.Get(), &kernelCurve))
      return kLog.FailedWith(code, "yx_crecrv"), 21L;
    long largestId = 0;
    yx_mxegid2(&largestId);
    _YX_EDGE* edge = nullptr;
    if (const long code = yx_creedg(largestId + 1, kernelCurve, &edge)) return kLog.FailedWith(code, "yx_creedg"), 22L;
    patch.m_iCutEdgeId = static_cast<std::int32_t>(largestId + 1);
    return 0L;
  });
}

long InsNt2Nbf(const double* tolerances, const _nf_surf* surface, int parts, int direction, _nf_surf** refined) {
  KernelArray<double> knots;
  if (gm_GetNbfKnots(tolerances[1], surface, direction, knots.countOut(), knots.out()) != 0)
    return kLog.Error("gm_GetNbfKnots", 1);
  tbx::TbmAutoNfSurfPtr copy;
  if (nfCpyNbf(surface, copy.Out()) != 0) return kLog.Error("nfCpyNbf", 1);
  for (std::size_t j = 0; j + 1 < knots.size(); ++j) {
    for (int i = 1; i < parts; ++i) {
      int multiplicity = 0;
      if (nfInsNt(tolerances, direction + 1, knots[j] + (knots[j + 1] - knots[j]) * i / parts, &multiplicity,
                  copy.Get()) != 0)
        return kLog.Error("nfInsNt", 1);
    }
  }
  if (refined) *refined = copy.Detach();
  return 0;
}

long MaintainBoundaryContinuityAlongEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, const st_BasePatch& patch,
                                         const st_BoundaryConstraint& constraint, const _nf_surf* surface,
                                         const _nf_surf* parentSurface, _nf_surf** adjusted) {
  _nw_curv* boundary = nullptr;
  if (const long code = yc_GetNbfBndCrv(surface, patch.m_iCutSide, &boundary))
    return kLog.FailedWith(code, "yc_GetNbfBndCrv"), 1;
  yc_PrepareNbcPolynomial(boundary);
  double t[2] = {};
  long codes = 0;
  for (int i = 0; i < 2; ++i)
    codes = codes * 100 +
            yx_cvprp0(tolerances, tolerances[2], boundary, MhwVertexP(mesh, constraint.m_aiVertexId[i]).point(), &t[i]);
  if (codes != 0) return kLog.FailedWith(codes, "yx_cvprp0"), 2;
  if (t[0] > t[1]) std::swap(t[0], t[1]);
  if (const long code = ZarGeomUtil::MaintainNbfBoundaryContinuity(tolerances, parentSurface, surface, patch.m_iCutSide,
                                                                   0.5 * (t[0] + t[1]), adjusted))
    return kLog.FailedWith(code, "ZarGeomUtil::MaintainNbfBoundaryContinuity"), 5;
  return 0;
}

long ModifyBaseSurfaceForG1Continuity(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                      const std::vector<st_BoundaryConstraint>& constraints,
                                      const std::set<std::int64_t>& rebuiltCurveConstraints,
                                      std::vector<st_BasePatch>& patches, st_BasePatch& patch) {
  const std::int32_t c = patch.m_iUseConstraintId;
  if (patch.m_bRoot || patch.m_bSurfaceFailed || !patch.m_bIsoCut || rebuiltCurveConstraints.contains(c) || c < 0 ||
      c >= static_cast<std::int32_t>(constraints.size()) || constraints[static_cast<std::size_t>(c)].m_bSharpEdge)
    return 0;
  const st_BoundaryConstraint& constraint = constraints[static_cast<std::size_t>(c)];
  const std::int32_t q = st_OtherPatch(constraint, patch.m_iId);
  if (q < 0 || q >= static_cast<std::int32_t>(patches.size()) || patch.m_zNbf.IsEmpty() ||
      patches[static_cast<std::size_t>(q)].m_zNbf.IsEmpty())
    return -1;
  tbx::TbmAutoNfSurfPtr copy;
  if (nfCpyNbf(patch.m_zNbf.GetData(), copy.Out()) != 0) return kLog.Error("nfCpyNbf", 1);
  // Fine along the cut, so that the boundary can follow the parent; one more knot per span across it.
  const int alongCut = patch.m_iCutDirection == 0 ? 1 : 0;
  for (const auto& [parts, direction] : {std::pair(32, alongCut), std::pair(2, patch.m_iCutDirection)}) {
    tbx::TbmAutoNfSurfPtr refined;
    if (InsNt2Nbf(tolerances, copy.Get(), parts, direction, refined.Out()) != 0) return kLog.Error("st_InsNt2Nbf", 1);
    copy = std::move(refined);
  }
  tbx::TbmAutoNfSurfPtr adjusted;
  if (MaintainBoundaryContinuityAlongEdge(tolerances, mesh, patch, constraint, copy.Get(),
                                          patches[static_cast<std::size_t>(q)].m_zNbf.GetData(), adjusted.Out()) != 0)
    return kLog.Error("st_MaintainBoundaryContinuityAlongEdge", 2);
  const double halved[3] = {tolerances[0], tolerances[1], 0.5 * tolerances[2]};
  int removed = 0;
  tbx::TbmAutoNfSurfPtr reduced;
  if (adjusted) {
    const bool vKnots = patch.m_iCutDirection == 0;
    if ((vKnots ? yx_RemoveVKnotsFromSurface : yx_RemoveUKnotsFromSurface)(halved, adjusted.Get(), &removed,
                                                                           reduced.Out()) != 0)
      return kLog.Error(vKnots ? "yx_RemoveVKnotsFromSurface" : "yx_RemoveUKnotsFromSurface", 1);
  }
  if (removed >= 1 && reduced) {
    patch.m_zNbf.SetData(reduced.Detach());
  } else if (adjusted) {
    patch.m_zNbf.SetData(adjusted.Detach());
  }
  _YX_EDGE* edge = nullptr;
  if (yx_ckegid(patch.m_iCutEdgeId, &edge) != 0 || edge == nullptr) return kLog.Error("yx_ckegid", 1);
  const bool atEnd = patch.m_iCutSide == 2 || patch.m_iCutSide == 4;
  tbx::TbmAutoNwCurvPtr boundary;
  if (nfNbsUvv(patch.m_zNbf.GetData(), patch.m_iCutDirection == 0 ? 1 : 2, atEnd ? 1.0 : 0.0, boundary.Out()) != 0)
    return kLog.Error("nfNbsUvv", 1);
  _YX_CURVE* kernelCurve = nullptr;
  if (yx_GetEdgeCurve(edge, &kernelCurve) != 0 || yx_ReplaceCurveGeometry(kernelCurve, boundary.Get()) != 0)
    return kLog.Error("yx_ReplaceCurveGeometry", 1);
  return 0;
}

long HealBoundaryEdgeTerminals(const double* tolerances, const st_BasePatch& patch) {
  constexpr const char* kName = "st_HealBoundaryEdgeTerminals";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    for (_YX_EDGE* cutEdge : patch.m_vpCutEdge) {
      if (cutEdge == nullptr) continue;
      _YX_VERTEX* ends[2] = {nullptr, nullptr};
      if (const long code = yx_GetEdgeVertices(cutEdge, &ends[0], &ends[1]))
        kLog.Clear(MH_LOG_WARNING, kName, code, "yx_GetEdgeVertices");
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(cutEdge, &curve); code != 0 || curve == nullptr) {
        kLog.Clear(MH_LOG_WARNING, kName, code, "yx_GetEdgeGeometryPtr");
        continue;
      }
      Vec3 terminals[2];
      if (const long code = gm_GetNbcTerminals(tolerances, curve, 0, terminals[0], terminals[1]))
        return kLog.Push(kName, code, "gm_GetNbcTerminals"), 11L;
      for (int i = 0; i < 2; ++i) {
        if (ends[i] == nullptr) continue;
        KernelArray<_YX_EDGE*> atVertex;
        if (const long code = yx_GetVertexAllEdge(ends[i], atVertex.countOut(), atVertex.out()))
          kLog.Clear(MH_LOG_WARNING, kName, code, "yx_GetVertexAllEdge");
        if (atVertex.size() != 3) continue;
        if (const long code = yx_ReplaceVertexGeometry(ends[i], terminals[i]))
          kLog.Clear(MH_LOG_WARNING, kName, code, "yx_ReplaceVertexGeometry");
        std::vector<_YX_EDGE*> others;
        for (_YX_EDGE* other : atVertex)
          if (other != cutEdge) others.push_back(other);
        if (others.size() != 2) continue;
        for (_YX_EDGE* other : others) {
          _nw_curv* otherCurve = nullptr;
          if (const long code = yx_GetEdgeGeometryPtr(other, &otherCurve); code != 0 || otherCurve == nullptr) {
            kLog.Clear(MH_LOG_WARNING, kName, code, "yx_GetEdgeGeometryPtr");
            continue;
          }
          _YX_VERTEX *start = nullptr, *end = nullptr;
          if (const long code = yx_GetEdgeVertices(other, &start, &end))
            kLog.Clear(MH_LOG_WARNING, kName, code, "yx_GetEdgeVertices");
          const int which = start == ends[i] ? 1 : end == ends[i] ? 2 : 0;
          tbx::TbmAutoNwCurvPtr bent;
          if (const long code = ftCvPtF5(otherCurve, which, terminals[i], 0, tolerances, bent.Out())) {
            kLog.Clear(MH_LOG_WARNING, kName, code, "ftCvPtF5");
            continue;
          }
          _YX_CURVE* kernelCurve = nullptr;
          if (const long code = yx_GetEdgeCurve(other, &kernelCurve))
            return kLog.Push(kName, code, "yx_GetEdgeCurve"), 21L;
          if (const long code = yx_ReplaceCurveGeometry(kernelCurve, bent.Get()))
            return kLog.Push(kName, code, "yx_ReplaceCurveGeometry"), 22L;
        }
      }
    }
    return 0L;
  });
}

long CheckSmallSurface(const double* tolerances, _YX_FACE* face, double threshold, const _nf_surf* surface,
                       bool* passes) {
  *passes = true;
  _YX_LOOP* loop = nullptr;
  if (yx_GetFaceFirstLoop(face, &loop) != 0 || loop == nullptr) return 0;
  KernelArray<_YX_UVC*> uses;
  if (yx_GetAllElement(loop, 3, uses.countOut(), uses.out()) != 0) return 0;
  ZarEdgeSequence sequence;
  for (_YX_UVC* use : uses) {
    _YX_EDGE* edge = nullptr;
    long direction = YX_DIR_FORWARD;
    yx_GetUvcEdge(use, &edge);
    yx_GetUvcDirectionFlag(use, &direction);
    sequence.AddEdge({edge, direction});
  }
  bool accepted = true;
  double point[3] = {}, gap = 0.0;
  if (CheckLoopOnDividedSurf(tolerances, threshold, {sequence}, surface, &accepted, point, &gap) != 0) return 0;
  if (!accepted) {
    *passes = false;
    char text[256];
    std::snprintf(text, sizeof(text), "Small surface : loop at (%lf, %lf, %lf); gap = (%lf) > Threshold (%lf)",
                  point[0], point[1], point[2], gap, threshold);
    kLog.Failed(text);
  }
  return 0;
}

void HealFaceEdgeSurfGap(double tolGap, _YX_FACE* face, const std::vector<_YX_FACE*>& faces, bool keepBoundaryEdge) {
  constexpr const char* kName = "st_HealFaceEdgeSurfGap";
  double modelTolerance = 0.01;
  if (yx_GetModelTolerance(yx_GetModel(), 0, &modelTolerance) != 0) modelTolerance = 0.01;
  const double distance = std::max(100.0 * modelTolerance, tolGap);
  if (const long code = ZarGeomUtil::FitSurfaceToEdges(face, -1.0, distance, false))
    kLog.Clear(MH_LOG_WARNING, kName, code, "ZarGeomUtil::FitSurfaceToEdges");
  if (keepBoundaryEdge) return;
  std::set<_YX_FACE*, HandleLess> others;
  for (_YX_FACE* other : faces)
    if (other != face) others.insert(other);
  if (const long code = ProjectFaceEdgeOntoSurface(distance, face, others))
    kLog.Clear(MH_LOG_WARNING, kName, code, "st_ProjectFaceEdgeOntoSurface");
}

}  // namespace mhns::base_surface
