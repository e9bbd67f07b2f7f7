// Curves and surfaces made ready for the adjustment of two curves, and one step of the fairing of a grid.

#include "foundation/TbzMemory.h"
#include "kernel/Memory.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/NurbsHelpers.h"
#include "vector/Vec3.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;

}  // namespace

bool mhns::st_HasShortKnotSpan(double minSpan, const _nw_curv* curve) {
  int order = 0, count = 0, knotCount = 0;
  MH_CHECKED(nwGetInt, curve, &order, &count, &knotCount);
  // Knots order - 1 to count bound the spans of the range.
  double previous = 0.0;
  for (int index = order - 1; index <= count; ++index) {
    double knot = 0.0;
    MH_CHECKED(yc_GetNbcKnot, curve, index, &knot);
    if (index > order - 1 && knot < previous + minSpan) return true;
    previous = knot;
  }
  return false;
}

long mhns::st_PrepareNbcForAdjust2Curve(const double* tolerances, const _nw_curv* curve, _nw_curv** prepared) {
  static constexpr const char* kName = "st_PrepareNbcForAdjust2Curve";
  return kLog.Guarded(kName, kUnexpectedException, [&] {
    if (!prepared) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !ppzNbcMod != NULL");
    *prepared = nullptr;
    const double minSpan = tolerances[1];

    int rational = 0;
    if (const long code = gm_CheckNbcRational(minSpan, curve, &rational)) {
      kLog.Push(kName, code, "gm_CheckNbcRational");
      return 1L;
    }
    bool approximate = rational != 0;
    if (!approximate && st_HasShortKnotSpan(minSpan, curve)) {
      // Knot removal only tells whether the spans can be cured; the curve is then kept as it is.
      int removed = 0;
      tbx::TbmAutoNwCurvPtr reduced;
      if (const long code = yx_RemoveKnotsFromCurve(tolerances, curve, &removed, reduced.Out())) {
        kLog.Clear(MH_LOG_WARNING, kName, code, "yx_RemoveKnotsFromCurve");
        approximate = true;
      } else {
        approximate = removed == 0 || !reduced || st_HasShortKnotSpan(minSpan, reduced.Get());
      }
    }

    if (approximate) {
      if (const long code = mcApNb36(tolerances, curve, prepared)) {
        kLog.Push(kName, code, "mcApNb36");
        return 11L;
      }
    } else if (const long code = nwCpyNbs(curve, prepared)) {
      kLog.Push(kName, code, "nwCpyNbs");
      return 10L;
    }
    return 0L;
  });
}

long mhns::st_InsertKnotForLargeSegment(const double* tolerances, double maxLength, _nw_curv* curves[2]) {
  return kLog.Guarded("st_InsertKnotForLargeSegment", kUnexpectedException, [&] {
    KernelArray<double> knots;
    if (const long code = gm_GetNbcKnots(tolerances[1], curves[0], knots.countOut(), knots.out())) {
      kLog.FailedWith(code, "gm_GetNbcKnots");
      return 1L;
    }
    std::vector<double> inserted;
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
      const double from = knots[k], to = knots[k + 1];
      double longest = 0.0;
      for (int c = 0; c < 2; ++c) {
        double length = 0.0;
        if (const long code = nwLenNbs2(tolerances, from, to, curves[c], &length)) {
          kLog.FailedWith(code, "nwLenNbs2");
          return 2L;
        }
        longest = std::max(longest, length);
      }
      if (longest <= maxLength) continue;
      const int parts = static_cast<int>(longest / maxLength);
      for (int s = 1; s < parts; ++s) {
        const double share = static_cast<double>(s) / parts;
        inserted.push_back((1.0 - share) * from + share * to);
      }
    }
    for (const double value : inserted) {
      for (int c = 0; c < 2; ++c) {
        int multiplicity = -1;
        if (const long code = nwInsNt(tolerances, value, &multiplicity, curves[c])) {
          kLog.FailedWith(code, "nwInsNt");
          return 3L;
        }
      }
    }
    return 0L;
  });
}

long mhns::st_CalcFairedPointOnSurface(const double* tolerances, const std::vector<std::vector<double>>& grid,
                                       const std::vector<double>& parametersU, const std::vector<double>& parametersV,
                                       std::size_t i, std::size_t j, const double* derivatives, double* point) {
  const std::vector<double>& u = parametersU;
  const std::vector<double>& v = parametersV;
  if (i == 0 || i + 1 >= u.size()) return kLog.Error("invalid input", 1);
  if (j == 0 || j + 1 >= v.size()) return kLog.Error("invalid input", 2);
  if (u[i] - u[i - 1] < tolerances[1] || u[i + 1] - u[i] < tolerances[1]) return kLog.Error("invalid input", 3);
  if (v[j] - v[j - 1] < tolerances[1] || v[j + 1] - v[j] < tolerances[1]) return kLog.Error("invalid input", 4);

  const double a = 1.0 / (u[i] - u[i - 1]), b = 1.0 / (u[i + 1] - u[i]);
  const double c = 1.0 / (v[j] - v[j - 1]), e = 1.0 / (v[j + 1] - v[j]);
  const auto at = [&](std::size_t iu, std::size_t iv) { return Vec3::From(&grid[iv][4 * iu]); };
  const auto d = [&](int k) { return Vec3::From(derivatives + 3 * k); };
  const Vec3 weighted = 2 * a * a * a * at(i - 1, j) + 2 * b * b * b * at(i + 1, j) + 2 * c * c * c * at(i, j - 1) +
                        2 * e * e * e * at(i, j + 1) + a * a * d(0) + (a * a - b * b) * d(1) - b * b * d(2) +
                        c * c * d(3) + (c * c - e * e) * d(4) - e * e * d(5);
  (weighted / (2 * (a * a * a + b * b * b + c * c * c + e * e * e))).CopyTo(point);
  return 0;
}

long mhns::st_OrientedCubicCopy(const double* tolerances, const _nw_curv* curve, bool reversed, _nw_curv** copy,
                                const LogSource* log) {
  const auto fail = [&](long code, const char* what, long result) {
    if (log) log->FailedWith(code, what);
    return result;
  };
  constexpr int kCubicOrder = 4;
  tbx::TbmAutoNwCurvPtr made;
  if (const long code = reversed ? nwRevNbs(curve, made.Out()) : nwCpyNbs(curve, made.Out()); code != 0 || !made)
    return reversed ? fail(code, "nwRevNbs", 3) : fail(code, "nwCpyNbs", 2);
  int order = kCubicOrder;
  if (const long code = yc_GetNbcOrder(curve, &order)) return fail(code, "yc_GetNbcOrder", 10);
  if (order < kCubicOrder) {
    if (const long code = nwDupNbs(tolerances, kCubicOrder, made.Get())) return fail(code, "nwDupNbs", 10);
  }
  *copy = made.Detach();
  return 0;
}
