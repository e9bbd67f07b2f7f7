// Two curves brought onto one order and one set of simple inner knots, as surfaces between them need.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/NurbsHelpers.h"

namespace {

using mhns::FailedAs;
using mhns::kGeomUtilLog;

constexpr const char* kAdjustName = "ZarGeomUtil::Adjust2Curve";

struct st_Knots {
  int order = 0;
  std::vector<double> values;

  std::size_t innerBegin() const { return static_cast<std::size_t>(order); }
  std::size_t innerEnd() const { return values.size() - static_cast<std::size_t>(order); }
};

long st_ReadKnots(const _nw_curv* curve, st_Knots& knots) {
  int count = 0, knotCount = 0;
  if (const long code = nwGetInt(curve, &knots.order, &count, &knotCount)) return FailedAs(20, code, "nwGetInt");
  knots.values.assign(static_cast<std::size_t>(knotCount), 0.0);
  if (const long code = nwGetDbl(curve, nullptr, knots.values.data())) return FailedAs(21, code, "nwGetDbl");
  return 0;
}

/// The inner knots of both curves, each kept only when it lies more than `eps` beyond the last one kept and inside
/// the range by more than `eps`.
std::vector<double> st_MergeKnots(double eps, const st_Knots& first, const st_Knots& second) {
  std::vector<double> candidates;
  for (const st_Knots* knots : {&first, &second}) {
    for (std::size_t i = knots->innerBegin(); i < knots->innerEnd(); ++i) {
      const double t = knots->values[i];
      if (eps < t && t < 1 - eps) candidates.push_back(t);
    }
  }
  std::ranges::sort(candidates);
  std::vector<double> merged;
  double last = 0;
  for (const double t : candidates) {
    if (t - last > eps) merged.push_back(last = t);
  }
  return merged;
}

/// The value of the set nearest to `t`; the smaller of two as near.
double st_Nearest(const std::vector<double>& values, double t) {
  double nearest = values.front();
  for (const double value : values) {
    if (std::abs(value - t) < std::abs(nearest - t)) nearest = value;
  }
  return nearest;
}

long st_RemoveInnerKnots(const double* tolerances, const st_Knots& knots, _nw_curv* curve) {
  for (std::size_t i = knots.innerBegin(); i < knots.innerEnd(); ++i) {
    int multiplicity = 0;
    if (const long code = nwRmvNt(tolerances, knots.values[i], &multiplicity, curve)) {
      return FailedAs(30, code, "nwRmvNt");
    }
  }
  return 0;
}

/// Moves the inner knots of the curve onto the merged set, then inserts and removes until each value of the set is a
/// simple knot. Moving a knot changes the shape a little; inserting none does.
long st_TakeKnots(const double* tolerances, const std::vector<double>& merged, st_Knots& knots, _nw_curv* curve) {
  for (std::size_t i = knots.innerBegin(); i < knots.innerEnd(); ++i) {
    knots.values[i] = st_Nearest(merged, knots.values[i]);
  }
  if (const long code = nwSetDbl(curve, nullptr, knots.values.data())) return FailedAs(40, code, "nwSetDbl");

  std::map<double, int> insertions, removals;
  for (const double value : merged) {
    int multiplicity = 0;
    if (const long code = nwSchMnt(tolerances, value, curve, &multiplicity)) return FailedAs(41, code, "nwSchMnt");
    if (multiplicity == 0) insertions[value] += 1;
    if (multiplicity >= 2) removals[value] += multiplicity - 1;
  }
  for (const auto& [value, times] : insertions) {
    for (int k = 0; k < times; ++k) {
      int multiplicity = 0;
      if (const long code = nwInsNt(tolerances, value, &multiplicity, curve)) return FailedAs(42, code, "nwInsNt");
    }
  }
  for (const auto& [value, times] : removals) {
    for (int k = 0; k < times; ++k) {
      int multiplicity = 0;
      if (const long code = nwRmvNt(tolerances, value, &multiplicity, curve)) return FailedAs(43, code, "nwRmvNt");
    }
  }
  return 0;
}

}  // namespace

long ZarGeomUtil::Adjust2Curve(const double* tolerances, double knotTol, double maxSpanLength, const _nw_curv* curve1,
                               const _nw_curv* curve2, _nw_curv** adjusted1, _nw_curv** adjusted2) {
  return kGeomUtilLog.Guarded(kAdjustName, 99L, [&]() -> long {
    const double eps = knotTol > 0 ? knotTol : tolerances[1];

    tbx::TbmAutoNwCurvPtr curves[2];
    const _nw_curv* inputs[2] = {curve1, curve2};
    for (int i = 0; i < 2; ++i) {
      if (const long code = mhns::st_PrepareNbcForAdjust2Curve(tolerances, inputs[i], curves[i].Out())) {
        kGeomUtilLog.Clear(mhns::MH_LOG_ERROR, kAdjustName, code, "st_PrepareNbcForAdjust2Curve");
        return 1 + i;
      }
    }

    int orders[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      if (const long code = yc_GetNbcOrder(curves[i].Get(), &orders[i])) return FailedAs(10, code, "yc_GetNbcOrder");
    }
    if (orders[1] < orders[0]) {
      if (const long code = nwDupNbs(tolerances, orders[0], curves[1].Get())) return FailedAs(11, code, "nwDupNbs");
    } else if (orders[0] < orders[1]) {
      if (const long code = nwDupNbs(tolerances, orders[1], curves[0].Get())) return FailedAs(12, code, "nwDupNbs");
    }
    for (auto& curve : curves) yx_NormalizeCurve(curve.Get());

    st_Knots knots[2];
    for (int i = 0; i < 2; ++i) {
      if (const long code = st_ReadKnots(curves[i].Get(), knots[i])) return code;
    }
    const std::vector<double> merged = st_MergeKnots(eps, knots[0], knots[1]);
    for (int i = 0; i < 2; ++i) {
      const long code = merged.empty() ? st_RemoveInnerKnots(tolerances, knots[i], curves[i].Get())
                                       : st_TakeKnots(tolerances, merged, knots[i], curves[i].Get());
      if (code) return code;
    }

    if (maxSpanLength > 2 * eps) {
      _nw_curv* pair[2] = {curves[0].Get(), curves[1].Get()};
      if (const long code = mhns::st_InsertKnotForLargeSegment(tolerances, maxSpanLength, pair)) {
        return FailedAs(50, code, "st_InsertKnotForLargeSegment");
      }
    }
    *adjusted1 = curves[0].Detach();
    *adjusted2 = curves[1].Detach();
    return 0;
  });
}

long ZarGeomUtil::Adjust2Curve(const double* tolerances, const _nw_curv* curve1, const _nw_curv* curve2,
                               _nw_curv** adjusted1, _nw_curv** adjusted2) {
  return Adjust2Curve(tolerances, -1.0, -1.0, curve1, curve2, adjusted1, adjusted2);
}
