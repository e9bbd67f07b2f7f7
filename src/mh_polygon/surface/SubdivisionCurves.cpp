#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "mh_polygon/MhPointArrays.h"
#include "mh_polygon/surface/SubdivisionSupport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/ProjectCalls.h"
#include "vector/Vec3.h"

namespace {

using mhns::kSubdivisionLog;

constexpr int kMaxRefits = 100;
constexpr int kCubic = 4;
constexpr std::size_t kPassPointRoomPerControlPoint = 10;
/// How far a point inserted in a span may lie from the last pass point, in deviations, before it is kept apart.
constexpr double kInsertedPointSpacing = 3;
constexpr int kAdjustStart = 1, kAdjustEnd = 2;

Vec3 st_Point(const double (*points)[3], int i) { return Vec3::From(points[i]); }

/// A curve that frees itself unless it is handed out.
class OwnedCurve {
 public:
  OwnedCurve() = default;
  explicit OwnedCurve(_nw_curv* curve) : m_curve(curve) {}
  OwnedCurve(const OwnedCurve&) = delete;
  OwnedCurve& operator=(const OwnedCurve&) = delete;
  ~OwnedCurve() { nwFreNbs(&m_curve); }

  _nw_curv* get() const { return m_curve; }
  _nw_curv*& out() { return m_curve; }
  _nw_curv* Release() { return std::exchange(m_curve, nullptr); }
  void Reset(_nw_curv* curve) {
    nwFreNbs(&m_curve);
    m_curve = curve;
  }

 private:
  _nw_curv* m_curve = nullptr;
};

/// Makes the curve ready to be evaluated.
void st_Prepare(const _nw_curv* curve) {
  int prepared = 1;
  if (yc_CheckNbcPolynomial(curve, &prepared) == 0 && prepared == 0) nwStPlcv(curve);
}

/// The first knot of each pass point of a curve through `count` points.
bool st_PassKnot(const _nw_curv* curve, int pointIndex, double& t) {
  int order = 0;
  return yc_GetNbcOrder(curve, &order) == 0 && yc_GetNbcKnot(curve, order - 1 + pointIndex, &t) == 0;
}

/// Sets the resolution for a scope.
class LoweredResolution {
 public:
  LoweredResolution(MhwSubdivision& surface, double limit) : m_surface(surface), m_saved(surface.GetResolution()) {
    surface.SetResolution(std::min(m_saved, limit));
  }
  LoweredResolution(const LoweredResolution&) = delete;
  LoweredResolution& operator=(const LoweredResolution&) = delete;
  ~LoweredResolution() { m_surface.SetResolution(m_saved); }

 private:
  MhwSubdivision& m_surface;
  double m_saved;
};

/// Appends a pass point with its parameter. One within `tolerance` of the last takes its place, except that the first
/// point is never replaced.
void st_AddPassPoint(double tolerance, const double point[3], double parameter, std::vector<double>& points,
                     std::vector<double>& parameters) {
  if (!kSubdivisionLog.Assert(points.size() == 3 * parameters.size())) return;
  if (!parameters.empty()) {
    const Vec3 last = Vec3::From(&points[points.size() - 3]);
    if (Distance(last, Vec3::From(point)) <= tolerance) {
      if (parameters.size() == 1) return;
      std::copy(point, point + 3, points.end() - 3);
      parameters.back() = parameter;
      return;
    }
  }
  points.insert(points.end(), point, point + 3);
  parameters.push_back(parameter);
}

/// Every few of `count` points, the first and the last always among them.
bool st_ThinOutPassPoints(int count, const double (*points)[3], int& thinnedCount, std::vector<double>& thinned) {
  if (count < 3) return false;
  const int step = std::max(count / 50, 2);
  thinned.clear();
  thinned.reserve(3 * static_cast<std::size_t>(count / step) + 30);
  thinnedCount = 0;
  for (int i = 0; i < count; i += step) {
    const int taken = i > 0 && i + step >= count ? count - 1 : i;
    thinned.insert(thinned.end(), points[taken], points[taken] + 3);
    ++thinnedCount;
  }
  return true;
}

/// Replaces `fitted` by the spline through points given as x, y, z each.
bool st_FitThrough(MhwSubdivision& surface, const double* tol, const std::vector<double>& coordinates,
                   const double* startTangent, const double* endTangent, OwnedCurve& fitted) {
  _nw_curv* next = nullptr;
  if (!surface.CreateCurveFromPassPoint(tol, static_cast<int>(coordinates.size() / 3),
                                        reinterpret_cast<const double(*)[3]>(coordinates.data()), startTangent,
                                        endTangent, next)) {
    return kSubdivisionLog.Failed("CreateCurveFromPassPoint");
  }
  fitted.Reset(next);
  st_Prepare(fitted.get());
  return true;
}

}  // namespace

bool MhwSubdivision::CreateCurveFromPassPoint(const double* tol, int count, const double (*points)[3],
                                              const double* startTangent, const double* endTangent, _nw_curv*& curve) {
  if (count < 2 || !points || !tol) return kSubdivisionLog.Failed("");
  const auto usable = [&](const double* tangent) {
    if (!tangent) return false;
    if (Length(Vec3::From(tangent)) >= tol[0]) return true;
    kSubdivisionLog.Warning("Tangent vector is too short...");
    return false;
  };
  const bool hasStart = usable(startTangent), hasEnd = usable(endTangent);

  const auto thinned = [&](int& thinnedCount, std::vector<double>& coordinates) {
    return st_ThinOutPassPoints(count, points, thinnedCount, coordinates) && thinnedCount >= 2;
  };
  // The output is written only on success: what it held may be the caller's.
  OwnedCurve made;
  const auto handOut = [&] {
    curve = made.Release();
    return true;
  };

  if (hasStart || hasEnd) {
    const double share = count <= 2 ? 1.2 : 2.4;
    const Vec3 firstLeg = st_Point(points, 1) - st_Point(points, 0);
    const Vec3 lastLeg = st_Point(points, count - 1) - st_Point(points, count - 2);
    Vec3 startDerivative = hasStart ? share * Length(firstLeg) * Vec3::From(startTangent) : share * firstLeg;
    Vec3 endDerivative = hasEnd ? share * Length(lastLeg) * Vec3::From(endTangent) : share * lastLeg;
    // Between two points the end without a tangent takes the natural condition: no bending there.
    if (count == 2 && !hasStart) startDerivative = 1.5 * (firstLeg - endDerivative / 3);
    if (count == 2 && !hasEnd) endDerivative = 1.5 * (firstLeg - startDerivative / 3);
    const double derivatives[6] = {startDerivative.x, startDerivative.y, startDerivative.z,
                                   endDerivative.x,   endDerivative.y,   endDerivative.z};
    if (nwNbPspt(tol, 3, kCubic, count, points, derivatives, &made.out()) == 0) return handOut();
    kSubdivisionLog.Warning("nwNbPspt");
    int thinnedCount = 0;
    std::vector<double> coordinates;
    if (!thinned(thinnedCount, coordinates) ||
        nwNbPspt(tol, 3, kCubic, thinnedCount, coordinates.data(), derivatives, &made.out()) != 0) {
      return kSubdivisionLog.Failed("nwNbPspt");
    }
    return handOut();
  }

  const int order = std::min(count, kCubic);
  const long result = nwNbPspt(tol, 0, order, count, points, nullptr, &made.out());
  if (result == 0) return handOut();
  kSubdivisionLog.Warning(mhns::Format("nwNbPspt %ld", result).c_str());
  int thinnedCount = 0;
  std::vector<double> coordinates;
  if (!thinned(thinnedCount, coordinates) ||
      nwNbPspt(tol, 0, std::min(order, thinnedCount), thinnedCount, coordinates.data(), nullptr, &made.out()) != 0) {
    return kSubdivisionLog.Failed("nwNbPspt");
  }
  return handOut();
}

bool MhwSubdivision::CreateCurveOnSuraface(const double* tol, double deviation, _nw_curv* curve,
                                           const double* startTangent, const double* endTangent, _nw_curv*& result,
                                           CreateCurveResult& status) {
  status = kCurveIterationLimit;
  // Written so that a deviation that is not a number is refused too: no distance would exceed it.
  if (!curve || !tol || !(deviation >= 0)) return kSubdivisionLog.Failed("");
  const LoweredResolution resolution(*this, deviation);

  // The knots of the given curve that lie apart are its first pass parameters.
  int order = 0, controlPoints = 0;
  if (yc_GetNbcOrder(curve, &order) != 0 || yc_GetNbcNumCpt(curve, &controlPoints) != 0) {
    return kSubdivisionLog.Failed("");
  }
  std::vector<double> parameters;
  for (int index = order - 1; index <= controlPoints; ++index) {
    double knot = 0;
    if (yc_GetNbcKnot(curve, index, &knot) != 0) return kSubdivisionLog.Failed("");
    if (parameters.empty() || knot >= parameters.back() + tol[1]) parameters.push_back(knot);
  }

  const auto surfacePoint = [&](const _nw_curv* on, double t, Vec3& onCurve, Vec3& onSurface) {
    if (nwGtPtVc(tol, 0, t, on, onCurve) != 0) return kSubdivisionLog.Failed("nwGtPtVc");
    if (!CalcClosestPointOnSurface(onCurve.data(), onSurface.data())) return kSubdivisionLog.Failed("");
    return true;
  };

  OwnedCurve fitted;  // The curve of the present iteration, unless that is the given one.
  std::size_t fittedPassPoints = 0;
  for (int iteration = 0;; ++iteration) {
    const _nw_curv* present = iteration == 0 ? curve : fitted.get();
    st_Prepare(present);
    std::vector<double> passPoints, passParameters;
    passPoints.reserve(3 * kPassPointRoomPerControlPoint * static_cast<std::size_t>(controlPoints));
    passParameters.reserve(kPassPointRoomPerControlPoint * static_cast<std::size_t>(controlPoints));
    bool isChanged = false;
    double previousT = 0;
    for (std::size_t j = 0; j < parameters.size(); ++j) {
      double t = parameters[j];
      if (iteration > 0 && !st_PassKnot(present, static_cast<int>(j), t)) return kSubdivisionLog.Failed("");
      Vec3 onCurve, passPoint;
      if (iteration == 0) {
        if (!surfacePoint(present, t, onCurve, passPoint)) return false;
        isChanged = isChanged || Distance(onCurve, passPoint) > deviation;
      } else if (nwGtPtVc(tol, 0, t, present, passPoint) != 0) {
        return kSubdivisionLog.Failed("nwGtPtVc");
      }

      if (j > 0) {
        // A span that leaves the surface gets a pass point of the given curve at its middle.
        const double middle = (previousT + t) / 2;
        for (const double probe : {middle, (middle + previousT) / 2, (middle + t) / 2}) {
          Vec3 probeOnCurve, probeOnSurface;
          if (!surfacePoint(present, probe, probeOnCurve, probeOnSurface)) return false;
          if (Distance(probeOnCurve, probeOnSurface) <= deviation) continue;
          isChanged = true;
          const double givenMiddle = (parameters[j - 1] + parameters[j]) / 2;
          Vec3 givenOnCurve, inserted;
          if (!surfacePoint(curve, givenMiddle, givenOnCurve, inserted)) return false;
          st_AddPassPoint(kInsertedPointSpacing * deviation, inserted.data(), givenMiddle, passPoints, passParameters);
          break;
        }
      }
      st_AddPassPoint(deviation, passPoint.data(), parameters[j], passPoints, passParameters);
      previousT = t;
    }

    const bool isSettled = !isChanged || (iteration > 0 && passParameters.size() <= fittedPassPoints);
    if (isSettled) {
      result = iteration == 0 ? curve : fitted.Release();
      status = kCurveConverged;
      return true;
    }
    if (iteration > kMaxRefits) {
      result = fitted.Release();
      return true;
    }
    if (!st_FitThrough(*this, tol, passPoints, startTangent, endTangent, fitted)) return false;
    fittedPassPoints = passParameters.size();
    parameters = std::move(passParameters);
  }
}

bool MhwSubdivision::CreateCurveOnSuraface(const double* tol, double deviation, double fitTolerance, int smoothCount,
                                           int count, const double (*points)[3], const double* startTangent,
                                           const double* endTangent, _nw_curv*& result, CreateCurveResult& status,
                                           int mode, double smoothWeight, bool projectFirst, bool projectLast) {
  if (!tol || !points || count < 0) return kSubdivisionLog.Failed("");
  if (mode == 0 || mode == 1) {
    std::vector<double> smoothed;
    const double* rows = &points[0][0];
    long rowCount = count;
    if (mode == 0) {
      mhns::g_SmoothPointArray(count, points, true, smoothWeight, smoothed);
      rows = smoothed.data();
      rowCount = static_cast<long>(smoothed.size() / 3);
    }
    const double tolerances[3] = {tol[0], tol[1], fitTolerance};
    OwnedCurve approximation;
    if (gm_ApproximatePointsByCubicSplineCurve(tolerances, rowCount, rows, &approximation.out()) != 0) {
      return kSubdivisionLog.Failed("gm_ApproximatePointsByCubicSplineCurve");
    }
    result = approximation.Release();
    return true;
  }

  if (count <= 1 || !(deviation >= 0) || !(fitTolerance >= 0)) return kSubdivisionLog.Failed("");
  const LoweredResolution resolution(*this, deviation);
  const auto project = [&](Vec3& point) { return CalcClosestPointOnSurface(Vec3(point).data(), point.data()); };

  std::vector<Vec3> row(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    row[i] = st_Point(points, i);
    if ((i == 0 && !projectFirst) || (i == count - 1 && !projectLast)) continue;
    if (!project(row[i])) return kSubdivisionLog.Failed("");
  }

  // Each pass moves an inner point halfway towards where its neighbours would put it; the last pass lays it back on
  // the surface.
  for (int pass = 0; pass < smoothCount; ++pass) {
    std::vector<Vec3> smoothed = row;
    for (int i = 1; i + 1 < count; ++i) {
      const double before = Distance(row[i], row[i - 1]), after = Distance(row[i], row[i + 1]);
      const double sum = before + after;
      if (sum > tol[1]) smoothed[i] = (after * row[i - 1] + before * row[i + 1]) / (2 * sum) + row[i] / 2;
      if (pass == smoothCount - 1 && !project(smoothed[i])) return kSubdivisionLog.Failed("");
    }
    row = std::move(smoothed);
  }

  const int firstCount = count <= 20 ? 2 : 4;
  const int step = (count - 1) / (firstCount - 1);
  std::vector<int> indices;
  for (int i = 0; i < count; i += step) indices.push_back(i);
  if (indices.back() != count - 1) indices.back() = count - 1;

  OwnedCurve fitted;
  CreateCurveResult reached = kCurveConverged;
  for (int iteration = 0;; ++iteration) {
    std::vector<Vec3> passPoints;
    for (const int index : indices) {
      if (passPoints.empty() || Distance(passPoints.back(), row[index]) >= fitTolerance) {
        passPoints.push_back(row[index]);
      } else if (passPoints.size() >= 2) {
        passPoints.back() = row[index];
      }
    }
    if (passPoints.size() == 1) passPoints.push_back(row[indices.back()]);
    std::vector<double> coordinates;
    for (const Vec3& point : passPoints) coordinates.insert(coordinates.end(), {point.x, point.y, point.z});
    if (!st_FitThrough(*this, tol, coordinates, startTangent, endTangent, fitted)) return false;

    // Where the points between two pass points stray from the curve, the middle one becomes a pass point too.
    bool isRefined = false;
    std::vector<int> refinedIndices;
    for (std::size_t j = 0; j < indices.size(); ++j) {
      refinedIndices.push_back(indices[j]);
      if (j + 1 == indices.size()) break;
      const int a = indices[j], b = indices[j + 1];
      for (int i = a + 1; i < b; ++i) {
        Vec3 foot;
        double t = 0, distance = 0;
        if (nwCvPrp0(fitted.get(), row[i], foot, &t, &distance) != 0) return kSubdivisionLog.Failed("nwCvPrp0");
        if (distance <= fitTolerance) continue;
        isRefined = true;
        if (const int middle = (a + b) / 2; middle != a && middle != b) refinedIndices.push_back(middle);
        break;
      }
    }
    if (!isRefined) break;
    if (iteration >= kMaxRefits) {
      reached = kCurveIterationLimit;
      break;
    }
    indices = std::move(refinedIndices);
  }

  // Ends that stay as given: the curve is bent to pass through them.
  for (const auto& [isKept, end, given] : {std::tuple(!projectFirst, kAdjustStart, st_Point(points, 0)),
                                           std::tuple(!projectLast, kAdjustEnd, st_Point(points, count - 1))}) {
    if (!isKept) continue;
    _nw_curv* bent = nullptr;
    if (ftCvPtF4(fitted.get(), end, given, 0, tol, &bent) != 0) {
      kSubdivisionLog.Warning("ftCvPtF4");
      continue;
    }
    fitted.Reset(bent);
  }
  result = fitted.Release();
  status = reached;
  return true;
}
