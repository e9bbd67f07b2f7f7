// Front edges of a fillet brought onto its surface.

#include "reverse/fillet_faces/EdgeProjection.h"

#include <vector>

#include "kernel/Editing.h"
#include "kernel/Healing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "vector/hx.h"

namespace mhns::fillet {
namespace {

constexpr LogSource kLog("reverse/RvCreateFillet");

/// The foot of a point on the surface as a point (u, v, 0) of the parameter plane.
bool st_ParameterPointOf(const _nf_surf* surface, const Vec3& point, Vec3& uv) {
  Vec3 foot;
  double distance = 0.0;
  int status = 0;
  if (nfSfPrp0(surface, point, foot, &uv.x, &uv.y, &distance, &status) > 0) return false;
  uv.z = 0.0;
  return true;
}

/// The tangent at an end foot, laid into the surface's tangent plane there and made unit; the raw derivative when
/// nothing of it lies in the plane. @return 0, or the code of the failing step.
long st_EndTangentInSurface(const double* tolerances, const _nf_surf* surface, double u, double v, Vec3& tangent) {
  constexpr const char* kFunction = "st_ProjectCurveOntoFarSurface";
  const double uv[2] = {u, v};
  Vec3 normal;
  if (const long code = nfGetVectorsOnSrf(tolerances, surface, uv, 1, nullptr, nullptr, nullptr, &normal)) {
    kLog.Push(kFunction, code, "nfGetVectorsOnSrf");
    return 16;
  }
  Vec3 unitNormal;
  if (const long code = hxVecUnt(tolerances[1], normal, unitNormal)) {
    kLog.Push(kFunction, code, "hxVecUnt");
    return 17;
  }
  const Vec3 inPlane = tangent - Dot(tangent, unitNormal) * unitNormal;
  Vec3 unit;
  if (const long code = hxVecUnt(tolerances[1], inPlane, unit)) {
    kLog.Clear(MH_LOG_WARNING, kFunction, code, "hxVecUnt");
  } else {
    tangent = unit;
  }
  return 0;
}

}  // namespace

bool st_SimplifyEdgeOnSurface(const double* tolerances, _YX_EDGE* edge, const _nf_surf* surface) {
  if (!edge || !surface) return kLog.Failed("");
  _nw_curv* oldCurve = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &oldCurve) != 0) return kLog.Failed("");
  _YX_VERTEX* ends[2] = {nullptr, nullptr};
  if (yx_GetEdgeVertices(edge, &ends[0], &ends[1]) != 0) return kLog.Failed("");

  Vec3 uvEnds[2];
  for (int end = 0; end < 2; ++end) {
    Vec3 point;
    if (yx_GetVertexGeometry(ends[end], point) != 0) return kLog.Failed("");
    if (!st_ParameterPointOf(surface, point, uvEnds[end])) return kLog.Failed("");
  }

  tbx::TbmAutoNwCurvPtr line;
  tbx::TbmAutoNwCurvPtr image;
  tbx::TbmAutoNwCurvPtr approximation;
  if (gm_CreateLineNbc(uvEnds[0], uvEnds[1], line.Out()) != 0) return kLog.Failed("");
  if (yx_CalculateUV3DGeometryFromUV(tolerances, line.Get(), surface, image.Out()) != 0) return kLog.Failed("");
  if (mcApNb36(tolerances, image.Get(), approximation.Out()) != 0) return kLog.Failed("");
  if (const long code = yx_ReplaceEdgeGeometry(edge, approximation.Get())) {
    kLog.FailedWith(code, "");
    return false;
  }
  return true;
}

bool st_ProjectEdgeOnSurface(const double* tolerances, _YX_EDGE* edge, const _nf_surf* surface) {
  constexpr const char* kFunction = "st_ProjectEdgeOnSurface";
  if (!edge || !surface) return kLog.Failed("");
  _nw_curv* curve = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) {
    kLog.Warning("");
    return false;
  }

  const auto failed = [](long code) {
    kLog.FailedWith(code, "");
    return false;
  };
  double start = 0.0;
  double end = 0.0;
  if (const long code = yc_GetNbcStartParam(curve, &start)) return failed(code);
  if (const long code = yc_GetNbcEndParam(curve, &end)) return failed(code);
  Vec3 startPoint;
  Vec3 endPoint;
  if (const long code = nwGtPtVc(tolerances, 0, start, curve, startPoint)) return failed(code);
  if (const long code = nwGtPtVc(tolerances, 0, end, curve, endPoint)) return failed(code);

  int liesOn = 0;
  if (const long code = gm_CheckCurveOnSurf(tolerances, curve, surface, nullptr, &liesOn)) return failed(code);
  if (liesOn) return true;

  tbx::TbmAutoNwCurvPtr projected;
  if (const long code = st_ProjectCurveOntoFarSurface(tolerances, curve, surface, projected.Out())) {
    kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_ProjectCurveOntoFarSurface");
    if (const long direct = gm_ProjectCrvOntoSrf(tolerances, curve, surface, nullptr, projected.Out())) {
      kLog.Clear(MH_LOG_ERROR, kFunction, direct, "gm_ProjectCrvOntoSrf");
      return false;
    }
  } else if (projected && hl_CurveDoublesBack(tolerances, *projected) && !hl_CurveDoublesBack(tolerances, *curve)) {
    // The curve through the feet of the knots leaves each end along the edge's tangent laid into the surface. Where
    // those tangents lie across the way that the feet go, or against it, that curve bulges out or sets off backwards,
    // and its projection can run back over itself where the edge does not: the edge would loop in the face's
    // parameters. The direct projection of the edge takes its place where that one does not turn back; where it fails
    // or turns back too, the projection of the feet stays.
    tbx::TbmAutoNwCurvPtr direct;
    if (const long code = gm_ProjectCrvOntoSrf(tolerances, curve, surface, nullptr, direct.Out())) {
      kLog.InfoWith(code, "gm_ProjectCrvOntoSrf");
    } else if (!direct || hl_CurveDoublesBack(tolerances, *direct)) {
      kLog.Info("The projections of an edge through the feet of its knots and directly both turn back on themselves");
    } else {
      kLog.Info("The projection of the feet of an edge's knots turns back on itself; the edge is projected directly");
      projected = std::move(direct);
    }
  }

  if (const long code = gm_CheckCurveOnSurf(tolerances, projected.Get(), surface, nullptr, &liesOn)) {
    return failed(code);
  }
  if (!liesOn) {
    tbx::TbmAutoNwCurvPtr exact;
    if (const long code = st_CreateUv3DForNbc(tolerances, projected.Get(), surface, exact.Out())) {
      kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_CreateUv3DForNbc");
    } else {
      projected = std::move(exact);
    }
  }

  // The edge has to go on meeting its vertices.
  tbx::TbmAutoNwCurvPtr startPinned;
  tbx::TbmAutoNwCurvPtr pinned;
  if (const long code = ftCvPtF4(projected.Get(), 1, startPoint, 0, tolerances, startPinned.Out())) {
    return failed(code);
  }
  if (const long code = ftCvPtF4(startPinned.Get(), 2, endPoint, 0, tolerances, pinned.Out())) return failed(code);
  if (const long code = yx_ReplaceEdgeGeometry(edge, pinned.Get())) return failed(code);
  return true;
}

long st_ProjectCurveOntoFarSurface(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface,
                                   _nw_curv** projected) {
  constexpr const char* kFunction = "st_ProjectCurveOntoFarSurface";
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    KernelArray<double> knots;
    if (const long code = gm_GetNbcKnots(tolerances[1], curve, knots.countOut(), knots.out())) {
      kLog.Push(kFunction, code, "gm_GetNbcKnots");
      return 10;
    }
    const long knotCount = static_cast<long>(knots.size());
    MH_VERIFY(knotCount >= 2);

    // The feet of the knot points, with the end derivatives of the curve.
    std::vector<Vec3> feet(static_cast<std::size_t>(knotCount));
    std::vector<double> footU(feet.size());
    std::vector<double> footV(feet.size());
    Vec3 tangents[2];
    for (long i = 0; i < knotCount; ++i) {
      const bool atEnd = i == 0 || i == knotCount - 1;
      Vec3 point;
      Vec3 derivative;
      if (const long code = yx_gtptvc(tolerances, atEnd ? 1 : 0, knots[i], curve, point,
                                      atEnd ? Vec3Out(derivative) : Vec3Out(nullptr))) {
        kLog.Push(kFunction, code, "yx_gtptvc");
        return 11;
      }
      if (i == 0) tangents[0] = derivative;
      if (i == knotCount - 1) tangents[1] = derivative;
      double distance = 0.0;
      int status = 0;
      if (const long code = nfSfPrp0(surface, point, feet[i], &footU[i], &footV[i], &distance, &status); code > 0) {
        kLog.Push(kFunction, code, "nfSfPrp0");
        return 15;
      }
    }
    const std::size_t last = feet.size() - 1;
    for (int end = 0; end < 2; ++end) {
      const std::size_t at = end == 0 ? 0 : last;
      if (const long code = st_EndTangentInSurface(tolerances, surface, footU[at], footV[at], tangents[end])) {
        return code;
      }
    }

    // Each end tangent as long as the chord of its end span, the length that the interpolation takes.
    const double chords[2] = {Distance(feet[0], feet[1]), Distance(feet[last], feet[last - 1])};
    for (int end = 0; end < 2; ++end) {
      const double dLen = Length(tangents[end]);
      MH_VERIFY(tolerances[1] < dLen);
      tangents[end] = tangents[end] * (chords[end] / dLen);
    }

    std::vector<double> parameters(feet.size(), 0.0);
    double total = 0.0;
    for (std::size_t i = 1; i < feet.size(); ++i) parameters[i] = total += Distance(feet[i - 1], feet[i]);
    MH_VERIFY(total > tolerances[1]);
    for (double& parameter : parameters) parameter /= total;

    tbx::TbmAutoNwCurvPtr interpolated;
    if (const long code = ZarGeomUtil::mcCrNbCv(tolerances, knotCount, feet.data(), parameters.data(), tangents[0],
                                                tangents[1], interpolated.Out())) {
      kLog.Push(kFunction, code, "mcCrNbCv");
      return 30;
    }
    tbx::TbmAutoNwCurvPtr result;
    if (const long code = gm_ProjectCrvOntoSrf(tolerances, interpolated.Get(), surface, nullptr, result.Out())) {
      kLog.Clear(MH_LOG_ERROR, kFunction, code, "gm_ProjectCrvOntoSrf");
      return 31;
    }
    if (projected) *projected = result.Detach();
    return 0;
  });
}

long st_CreateUv3DForNbc(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface, _nw_curv** result) {
  constexpr const char* kFunction = "st_CreateUv3DForNbc";
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    tbx::TbmAutoNwCurvPtr parameterCurve;
    tbx::TbmAutoNwCurvPtr image;
    tbx::TbmAutoNwCurvPtr approximation;
    if (const long code = yx_CalculateUvcForNbc(tolerances, curve, surface, parameterCurve.Out())) {
      kLog.Push(kFunction, code, "yx_CalculateUvcForNbc");
      return 1;
    }
    if (const long code = yx_CalculateUV3DGeometryFromUV(tolerances, parameterCurve.Get(), surface, image.Out())) {
      kLog.Push(kFunction, code, "yx_CalculateUV3DGeometryFromUV");
      return 2;
    }
    if (const long code = mcApNb36(tolerances, image.Get(), approximation.Out())) {
      kLog.Push(kFunction, code, "mcApNb36");
      return 3;
    }
    *result = approximation.Detach();
    return 0;
  });
}

}  // namespace mhns::fillet
