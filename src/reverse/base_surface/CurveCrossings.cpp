// Where a cutting curve meets one edge curve: by repeated closest distances on parts of the cutting curve, or, along
// the seam of a closed surface, by the kernel's near crossings refined on the curves and by planes across the seam.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/Memory.h"
#include "mh_util/MhReport.h"
#include "nurbs/AnalyticCalls.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/base_surface/CuttingCurveStages.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
/// The room for the kernel's near crossings of a seam and one edge.
constexpr int kSeamCandidates = 100;

/// Whether `edge` at `t` lies within `tolerance` of a point of the crossings found before; a point that cannot be
/// evaluated counts as `failedIsSame`.
bool st_IsKnownCrossing(const double* tolerances, const _nw_curv* edge,
                        const std::vector<mhns::base_surface::CurveCrossing>& crossings, const Vec3& point,
                        double tolerance, bool failedIsSame) {
  for (const auto& [s, t] : crossings) {
    Vec3 known;
    if (yx_gtptvc(tolerances, 0, t, edge, known) != 0) {
      if (failedIsSame) return true;
      continue;
    }
    if (Distance(known, point) < tolerance) return true;
  }
  return false;
}

}  // namespace

namespace mhns::base_surface {

long CollectIntersectionTwoNbcRecursive(const double* tolerances, double threshold, double relativeThreshold,
                                        const _nw_curv* cut, double low, double high, const _nw_curv* edge,
                                        std::vector<CurveCrossing>& crossings) {
  const double margin = tolerances[0];
  double distance = 0.0, s = 0.0, t = 0.0;
  if (gm_CalcDistBetweenTwoNbc(tolerances, cut, edge, nullptr, &distance, &s, &t) != 0)
    return kLog.Error("gm_CalcDistBetweenTwoNbc", 1);
  if (distance > threshold) return 0;
  Vec3 onEdge;
  if (yx_gtptvc(tolerances, 0, t, edge, onEdge) != 0) return kLog.Error("yx_gtptvc", 2);
  if (!st_IsKnownCrossing(tolerances, edge, crossings, onEdge, margin, false) && low + margin <= s &&
      s <= high - margin)
    crossings.emplace_back(s, t);
  // A window of at least two margins round the place, so that a part that ends at a place is never the part again.
  const double window = std::max(1.1 * relativeThreshold, 2.0 * margin + 1e-12);
  const double below = s - window, above = s + window;
  tbx::TbmAutoNwCurvPtr lower, upper;
  if (below > low + margin) uvPrtCv1(tolerances, low, below, cut, lower.Out());
  if (high - margin > above) uvPrtCv1(tolerances, above, high, cut, upper.Out());
  long failed = 0;
  if (lower)
    failed |= CollectIntersectionTwoNbcRecursive(tolerances, threshold, relativeThreshold, lower.Get(), low, below,
                                                 edge, crossings);
  if (upper)
    failed |= CollectIntersectionTwoNbcRecursive(tolerances, threshold, relativeThreshold, upper.Get(), above, high,
                                                 edge, crossings);
  if (failed != 0) return kLog.Error("st_CollectIntersectionTwoNbcRecursive", 2);
  return 0;
}

long InsKnot(const double* tolerances, const _nw_curv* curve, _nw_curv** refined) {
  KernelArray<double> knots;
  if (gm_GetNbcKnots(tolerances[1], curve, knots.countOut(), knots.out()) != 0) return kLog.Error("gm_GetNbcKnots", 11);
  tbx::TbmAutoNwCurvPtr copy;
  Vec3 previousPoint{}, previousDerivative{};
  for (std::size_t i = 0; i < knots.size(); ++i) {
    Vec3 point, derivative;
    if (yx_gtptvc(tolerances, 1, knots[i], curve, point, derivative) != 0) return kLog.Error("yx_gtptvc", 21);
    if (i > 0) {
      const double middle = 0.5 * (knots[i - 1] + knots[i]);
      Vec3 middlePoint, middleDerivative;
      if (yx_gtptvc(tolerances, 1, middle, curve, middlePoint, middleDerivative) != 0)
        return kLog.Error("yx_gtptvc", 22);
      double first = 0.0, second = 0.0;
      if (hxVecRad(tolerances[1], previousDerivative, middleDerivative, &first) != 0) return kLog.Error("hxVecRad", 23);
      if (hxVecRad(tolerances[1], middleDerivative, derivative, &second) != 0) return kLog.Error("hxVecRad", 24);
      const int pieces = 1 + static_cast<int>((first + second) / (std::numbers::pi / 6.0));
      const double chord = Distance(previousPoint, middlePoint) + Distance(middlePoint, point);
      if (pieces > 1 && chord > 0.1 * pieces) {
        if (!copy && nwCpyNbs(curve, copy.Out()) != 0) return kLog.Error("nwCpyNbs", 41);
        const double step = (knots[i] - knots[i - 1]) / pieces;
        if (step > tolerances[1]) {
          for (int j = 1; j < pieces; ++j) {
            int multiplicity = 0;
            if (nwInsNt(tolerances, knots[i - 1] + j * step, &multiplicity, copy.Get()) != 0)
              return kLog.Error("nwInsNt", 51);
          }
        }
      }
    }
    previousPoint = point;
    previousDerivative = derivative;
  }
  if (copy) *refined = copy.Detach();
  return 0;
}

long CreatePlane(const double* tolerances, const double point[3], const double normal[3], _nf_geom** plane) {
  if (plane == nullptr) return 1;
  Vec3 n;
  if (hxVecUnt(tolerances[1], Vec3{normal[0], normal[1], normal[2]}, n) != 0) return 11;
  constexpr Vec3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 a;
  bool found = false;
  for (const Vec3& axis : kAxes) {
    if (hxVecUnt(tolerances[1], Cross(axis, n), a) == 0) {
      found = true;
      break;
    }
  }
  if (!found) return 12;
  const Vec3 b = Cross(n, a);
  return yc_CreatePlane(Vec3{point[0], point[1], point[2]}, a, b, n, 0.0, 1.0, 0.0, 1.0, plane);
}

long RefineSeamIntersectionByPlane(const double* tolerances, const _nf_surf* surface, const _nw_curv* seam,
                                   const _nw_curv* edge, double record[10], double* moved) {
  if (!tolerances || !surface || !seam || !edge || !record || !moved) return kLog.Error("NULL pointer", 1);
  *moved = 0.0;
  int closedU = -1, closedV = -1;
  if (gm_CheckNbfOpnClsForDiv(tolerances, surface, &closedU, &closedV) != 0)
    return kLog.Error("gm_CheckNbfOpnClsForDiv", 2);
  if (closedU == 1 && closedV == 1) return kLog.Error("surface is closed in both directions", 3);
  if (closedU != 1 && closedV != 1) return kLog.Error("surface is not closed", 4);
  // The seam's own parameter stands for the surface parameter along the seam.
  const bool alongV = closedU == 1;
  const double u = alongV ? 0.0 : record[6], v = alongV ? record[6] : 0.0;
  Vec3 seamPoint, direction;
  if (yx_sfvect(tolerances, alongV ? 1 : 2, u, v, surface, seamPoint, direction, direction) != 0)
    return kLog.Error("yx_sfvect", 11);
  tbx::TbmAutoNfGeomPtr plane;
  const double origin[3] = {seamPoint.x, seamPoint.y, seamPoint.z};
  const double normal[3] = {direction.x, direction.y, direction.z};
  if (CreatePlane(tolerances, origin, normal, plane.Out()) != 0) return kLog.Error("st_CreatePlane", 12);
  long count = 0;
  KernelArray<_it_point> found;
  const int unbounded = 1;
  if (itPlnCrv(tolerances, plane.Get(), edge, &count, found.out(), &unbounded) != 0) return kLog.Error("itPlnCrv", 21);
  if (count < 1) return -2;
  const Vec3 oldOnEdge{record[3], record[4], record[5]};
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < static_cast<std::size_t>(count); ++i)
    if (Distance(found.data()[i].point, oldOnEdge) < Distance(found.data()[nearest].point, oldOnEdge)) nearest = i;
  const double t = found.data()[nearest].t;
  Vec3 onEdge;
  if (yx_gtptvc(tolerances, 0, t, edge, onEdge) != 0) return kLog.Error("yx_gtptvc", 31);
  double s = 0.0, distance = 0.0;
  Vec3 foot;
  if (yx_cvprp1(tolerances, tolerances[0], seam, onEdge, record[6], &s, foot, &distance) != 0)
    return kLog.Error("yx_cvprp1", 32);
  *moved = Distance(Vec3{record[0], record[1], record[2]}, foot);
  const double values[10] = {foot.x, foot.y, foot.z, onEdge.x, onEdge.y, onEdge.z, s, t, 0.0, distance};
  std::copy(values, values + 10, record);
  return 0;
}

long CollectIntersectionBetweenSeamAndCurve(const double* tolerances, double threshold, const _nf_surf* surface,
                                            const _nw_curv* seam, const _nw_curv* edge,
                                            std::vector<CurveCrossing>& crossings) {
  tbx::TbmAutoNwCurvPtr refined;
  if (InsKnot(tolerances, seam, refined.Out()) != 0) kLog.Failed("st_InsKnot");
  double candidates[kSeamCandidates][2] = {};
  int count = kSeamCandidates;
  if (gm_ItNbNb(tolerances, threshold, refined ? refined.Get() : seam, edge, &count, candidates) != 0)
    return kLog.Error("gm_ItNbNb", 1);
  for (int k = 0; k < count; ++k) {
    double record[10] = {};
    if (gr_itCCbisrach(tolerances, seam, edge, candidates[k][0], candidates[k][1], record) != 0) {
      kLog.Failed("gr_itCCbisrach");
      continue;
    }
    if (record[9] > threshold) continue;
    if (surface) {
      double moved = 0.0;
      if (RefineSeamIntersectionByPlane(tolerances, surface, seam, edge, record, &moved) != 0 || record[9] > threshold)
        continue;
      for (int again = 0; again < 5 && record[9] > tolerances[0] && moved > tolerances[2]; ++again)
        RefineSeamIntersectionByPlane(tolerances, surface, seam, edge, record, &moved);
    }
    if (st_IsKnownCrossing(tolerances, edge, crossings, Vec3{record[3], record[4], record[5]}, tolerances[2], true))
      continue;
    crossings.emplace_back(record[6], record[7]);
  }
  return 0;
}

}  // namespace mhns::base_surface
