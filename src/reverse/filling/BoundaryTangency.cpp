// Tangency of a filling surface to the normals prescribed along its boundary, and the check of a filling.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/FillingSteps.h"
#include "reverse/filling/ScanSurface.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::filling {
namespace {

constexpr LogSource kLog("reverse/MhFillingSurfaceCreator");
/// A surface may stray from a noisy scan that it follows by this many of the scan's errors, where half a knot patch
/// is less: the scan's own points stray from the part by one, and so does what a local fit reads from them.
constexpr double kStrayScanErrors = 2.0;

/// The control net of a surface as the C-style calls give it: rows of constant u, v fastest, four doubles a point.
struct Net {
  int countU = 0, countV = 0, knotCountU = 0, knotCountV = 0;
  std::vector<double> points, knotsU, knotsV;

  double* At(int i, int j) { return points.data() + 4 * (static_cast<std::size_t>(i) * countV + j); }
};

/// @return 0; 1 when the counts cannot be read, 2 when the arrays cannot.
long st_ReadNet(const _nf_surf* surface, Net& net) {
  if (const long code =
          nfGetInt(surface, nullptr, nullptr, &net.countU, &net.countV, &net.knotCountU, &net.knotCountV)) {
    kLog.FailedWith(code, "nfGetInt");
    return 1;
  }
  net.points.resize(4 * static_cast<std::size_t>(net.countU) * net.countV);
  net.knotsU.resize(net.knotCountU);
  net.knotsV.resize(net.knotCountV);
  if (const long code = nfGetDbl(surface, net.points.data(), net.knotsU.data(), net.knotsV.data())) {
    kLog.FailedWith(code, "nfGetDbl");
    return 2;
  }
  return 0;
}

/// The boundaries in the order of the slots: u = 0, u = 1, v = 0, v = 1.
struct Boundary {
  bool alongV;  ///< The boundary runs along v: it is a row of constant u.
  bool atEnd;   ///< At u = 1 or v = 1.
};
constexpr Boundary kBoundaries[4] = {{true, false}, {true, true}, {false, false}, {false, true}};

/// The index of the row or column next to a boundary.
int st_MovedLine(const Net& net, const Boundary& boundary) {
  const int count = boundary.alongV ? net.countU : net.countV;
  return boundary.atEnd ? count - 2 : 1;
}

/// The control points of the line next to a boundary, four doubles each.
std::vector<double> st_CopyLine(Net& net, const Boundary& boundary) {
  const int line = st_MovedLine(net, boundary);
  const int length = boundary.alongV ? net.countV : net.countU;
  std::vector<double> points(4 * static_cast<std::size_t>(length));
  for (int k = 0; k < length; ++k) {
    const double* point = boundary.alongV ? net.At(line, k) : net.At(k, line);
    std::copy(point, point + 4, points.begin() + 4 * k);
  }
  return points;
}

void st_WriteLine(Net& net, const Boundary& boundary, const std::vector<double>& points) {
  const int line = st_MovedLine(net, boundary);
  const int length = boundary.alongV ? net.countV : net.countU;
  for (int k = 0; k < length; ++k) {
    double* point = boundary.alongV ? net.At(line, k) : net.At(k, line);
    std::copy(points.begin() + 4 * k, points.begin() + 4 * k + 4, point);
  }
}

/// The point of the surface on a boundary at the parameter `t` along it.
long st_BoundaryPoint(const double* tolerances, const _nf_surf* surface, const Boundary& boundary, double t,
                      Vec3& point) {
  const double across = boundary.atEnd ? 1.0 : 0.0;
  return boundary.alongV ? yx_sfvect(tolerances, 0, across, t, surface, point)
                         : yx_sfvect(tolerances, 0, t, across, surface, point);
}

/// Recomputes the line next to a boundary curve: its ends and end tangents stay, and at each inner breakpoint it
/// passes at the offset of the old line projected onto the plane of the prescribed normal.
long st_UpdateBCurveCpt(const double* tolerances, const _nw_curv* boundaryCurve, const _nw_curv* normalCurve,
                        long count, const double* line, long knotCount, const double* knots,
                        std::vector<double>& newLine) {
  constexpr const char* kFunction = "st_UpdateBCurveCpt";
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    if (count + 4 != knotCount)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !nCptB + 4 == nKnotB");
    tbx::TbmAutoNwCurvPtr lineCurve;
    if (const long code = nwStNURB(4, static_cast<int>(count), line, knots, lineCurve.Out())) {
      kLog.FailedWith(code, "nwStNURB");
      return 1L;
    }

    std::vector<Vec3> points(count - 2);
    Vec3 startTangent, endTangent;
    if (const long code = yx_gtptvc(tolerances, 1, 0.0, lineCurve.Get(), points.front(), startTangent)) {
      kLog.FailedWith(code, "yx_gtptvc");
      return 2L;
    }
    if (const long code = yx_gtptvc(tolerances, 1, 1.0, lineCurve.Get(), points.back(), endTangent)) {
      kLog.FailedWith(code, "yx_gtptvc");
      return 3L;
    }
    // The interpolation takes the end derivatives per end span.
    startTangent *= knots[4] - knots[3];
    endTangent *= knots[count] - knots[count - 1];

    for (long i = 4; i < count; ++i) {
      const double t = knots[i];
      Vec3 normal, onLine, onBoundary;
      if (const long code = yx_gtptvc(tolerances, 0, t, normalCurve, normal)) {
        kLog.FailedWith(code, "yx_gtptvc");
        return 3L;
      }
      if (const long code = yx_gtptvc(tolerances, 0, t, lineCurve.Get(), onLine)) {
        kLog.FailedWith(code, "yx_gtptvc");
        return 4L;
      }
      if (const long code = yx_gtptvc(tolerances, 0, t, boundaryCurve, onBoundary)) {
        kLog.FailedWith(code, "yx_gtptvc");
        return 5L;
      }
      const Vec3 offset = onLine - onBoundary;
      Vec3 projected;
      if (const long code = g_ProjectVectorOnPlane(tolerances[1], offset.data(), normal.data(), projected.data())) {
        kLog.Push(kFunction, code, "g_ProjectVectorOnPlane");
        return 6L;
      }
      points[i - 3] = onBoundary + projected;
    }

    tbx::TbmAutoNwCurvPtr fitted;
    if (const long code = ZarGeomUtil::mcCrNbCv(tolerances, count - 2, points.data(), knots + 3, startTangent,
                                                endTangent, fitted.Out())) {
      kLog.FailedWith(code, "st_mcCrNbCv");
      return 10L;
    }
    newLine.assign(4 * static_cast<std::size_t>(count), 0.0);
    if (const long code = nwGetDbl(fitted.Get(), newLine.data(), nullptr)) {
      kLog.FailedWith(code, "nwGetDbl");
      return 11L;
    }
    return 0L;
  });
}

/// One fit of the lines next to the flagged boundaries, in the order of the slots: a later slot reads the net as the
/// earlier ones left it.
long st_FitSurfaceBoundaryG1(const double* tolerances, const _nw_curv* const normalCurves[4], const _nf_surf* surface,
                             const bool flags[4], _nf_surf** fitted) {
  Net net;
  if (const long code = st_ReadNet(surface, net)) return code;
  for (int slot = 0; slot < 4; ++slot) {
    if (!flags[slot]) continue;
    const Boundary& boundary = kBoundaries[slot];
    _nw_curv* boundaryCurve = nullptr;  // lent by the surface
    if (const long code = yc_GetNbfBndCrv(surface, slot + 1, &boundaryCurve)) {
      kLog.FailedWith(code, "yc_GetNbfBndCrv");
      return 1;
    }
    const std::vector<double> line = st_CopyLine(net, boundary);
    const long count = boundary.alongV ? net.countV : net.countU;
    const long knotCount = boundary.alongV ? net.knotCountV : net.knotCountU;
    const double* knots = boundary.alongV ? net.knotsV.data() : net.knotsU.data();
    std::vector<double> newLine;
    if (const long code = st_UpdateBCurveCpt(tolerances, boundaryCurve, normalCurves[slot], count, line.data(),
                                             knotCount, knots, newLine)) {
      kLog.Clear(MH_LOG_ERROR, "st_FitSurfaceBoundaryG1", code, "st_UpdateBCurveCpt");
      return 2;
    }
    st_WriteLine(net, boundary, newLine);
  }
  if (const long code =
          nfStNURB(4, 4, net.countU, net.countV, net.points.data(), net.knotsU.data(), net.knotsV.data(), fitted)) {
    kLog.FailedWith(code, "nfStNURB");
    return 20;
  }
  return 0;
}

/// How far the surface's crossing direction misses the plane of the normal, in degrees.
double st_Deviation(double zero, const Vec3& onBoundary, const Vec3& onLine, const Vec3& normal) {
  const Vec3 across = onLine - onBoundary;
  return std::fabs(90.0 - hxVecAng(zero, across, normal) * kDegreesPerRadian);
}

}  // namespace

long st_CheckBoundaryG1(const double* tolerances, double thresholdDegrees, const _nw_curv* const normalCurves[4],
                        const _nf_surf* surface, const bool flags[4], std::vector<double>& parametersU,
                        std::vector<double>& parametersV) {
  Net net;
  if (const long code = st_ReadNet(surface, net)) return code;

  // The two directions are alike: the boundaries v = 0, v = 1 are sampled along u, then u = 0, u = 1 along v.
  std::vector<double> found[2];
  for (int direction = 0; direction < 2; ++direction) {
    const int firstSlot = direction == 0 ? 2 : 0;
    tbx::TbmAutoNwCurvPtr lines[2];
    for (int side = 0; side < 2; ++side) {
      const Boundary& boundary = kBoundaries[firstSlot + side];
      const std::vector<double> line = st_CopyLine(net, boundary);
      const int count = boundary.alongV ? net.countV : net.countU;
      const double* knots = boundary.alongV ? net.knotsV.data() : net.knotsU.data();
      if (const long code = nwStNURB(4, count, line.data(), knots, lines[side].Out())) {
        kLog.FailedWith(code, "nwStNURB");
        return 1;
      }
    }
    const std::vector<double>& knots = direction == 0 ? net.knotsU : net.knotsV;
    const int knotCount = direction == 0 ? net.knotCountU : net.knotCountV;
    for (int i = 3; i <= knotCount - 5; ++i) {
      for (int k = 1; k <= 2; ++k) {
        const double t = (1.0 - k / 3.0) * knots[i] + (k / 3.0) * knots[i + 1];
        for (int side = 0; side < 2; ++side) {
          const int slot = firstSlot + side;
          if (!flags[slot]) continue;
          Vec3 onBoundary, onLine, normal;
          if (const long code = st_BoundaryPoint(tolerances, surface, kBoundaries[slot], t, onBoundary)) {
            kLog.FailedWith(code, "yx_sfvect");
            return 21;
          }
          if (const long code = yx_gtptvc(tolerances, 0, t, lines[side].Get(), onLine)) {
            kLog.FailedWith(code, "yx_gtptvc");
            return 21;
          }
          if (const long code = yx_gtptvc(tolerances, 0, t, normalCurves[slot], normal)) {
            kLog.FailedWith(code, "yx_gtptvc");
            return 21;
          }
          // A parameter found on the first boundary is not tested again on the second.
          if (st_Deviation(tolerances[1], onBoundary, onLine, normal) > thresholdDegrees) {
            found[direction].push_back(t);
            break;
          }
        }
      }
    }
  }
  parametersU = std::move(found[0]);
  parametersV = std::move(found[1]);
  return 0;
}

long st_RefineSurfaceBoundaryG1(const double* tolerances, double thresholdDegrees,
                                const _nw_curv* const normalCurves[4], const _nf_surf* surface, const bool flags[4],
                                _nf_surf** refined) {
  constexpr int kRefinements = 2;
  constexpr bool kAllBoundaries[4] = {true, true, true, true};
  tbx::TbmAutoNfSurfPtr fitted;
  if (const long code = st_FitSurfaceBoundaryG1(tolerances, normalCurves, surface, kAllBoundaries, fitted.Out())) {
    kLog.FailedWith(code, "st_FitSurfaceBoundaryG1");
    return 21;
  }
  for (int pass = 0; pass < kRefinements; ++pass) {
    std::vector<double> parametersU, parametersV;
    if (const long code = st_CheckBoundaryG1(tolerances, thresholdDegrees, normalCurves, fitted.Get(), flags,
                                             parametersU, parametersV)) {
      kLog.FailedWith(code, "st_CheckBoundaryG1");
      return 22;
    }
    if (parametersU.empty() && parametersV.empty()) break;
    // Each missing parameter becomes a breakpoint, at which the next fit holds the lines too.
    tbx::TbmAutoNfSurfPtr work(fitted.Detach());
    for (int direction = 1; direction <= 2; ++direction) {
      for (const double t : direction == 1 ? parametersU : parametersV) {
        int multiplicity = 0;
        if (const long code = nfInsNt(tolerances, direction, t, &multiplicity, work.Get())) {
          kLog.FailedWith(code, "nfInsNt");
          return 23;
        }
      }
    }
    if (const long code = st_FitSurfaceBoundaryG1(tolerances, normalCurves, work.Get(), flags, fitted.Out())) {
      kLog.FailedWith(code, "st_FitSurfaceBoundaryG1");
      return 21;
    }
  }
  *refined = fitted.Detach();
  return 0;
}

long st_ValidateFillSurface(const double* tolerances, long count, const _nw_curv* const* curves,
                            const _nf_surf* surface, const MhImplicitSurface* reference, bool& good) {
  good = true;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  Vec3 lowest{kInfinity, kInfinity, kInfinity}, highest{-kInfinity, -kInfinity, -kInfinity};
  for (long k = 0; k < count; ++k) {
    Vec3 low, high;
    if (nwBoxNbs2(tolerances, curves[k], 3, low, high) != 0) continue;
    lowest = Min(lowest, low);
    highest = Max(highest, high);
  }
  const double diagonal = Distance(lowest, highest);
  const Vec3 centre = 0.5 * (lowest + highest);

  int countU = 0, countV = 0, knotCountU = 0, knotCountV = 0;
  if (const long code = nfGetInt(surface, nullptr, nullptr, &countU, &countV, &knotCountU, &knotCountV)) {
    kLog.FailedWith(code, "nfGetInt");
    return 10;
  }
  // A net that flies apart shows in its inner points.
  for (int i = 1; i <= countU - 2; ++i) {
    for (int j = 1; j <= countV - 2; ++j) {
      Vec3 point;
      if (const long code = yc_GetNbfCptOrd(tolerances[1], surface, i, j, point)) {
        kLog.FailedWith(code, "yc_GetNbfCptOrd");
        return 11;
      }
      if (Distance(point, centre) > 2.0 * diagonal) {
        good = false;
        return 0;
      }
    }
  }
  if (reference == nullptr) return 0;

  std::vector<double> knotsU(knotCountU), knotsV(knotCountV);
  if (const long code = nfGetDbl(surface, nullptr, knotsU.data(), knotsV.data())) {
    kLog.FailedWith(code, "nfGetDbl");
    return 20;
  }
  const auto* scan = dynamic_cast<const ScanFollowingSurface*>(reference);
  const double scanAllowance = scan ? kStrayScanErrors * scan->ScanError() : 0.0;
  for (int i = 3; i <= knotCountU - 5; ++i) {
    for (int j = 3; j <= knotCountV - 5; ++j) {
      const double ua = knotsU[i], ub = knotsU[i + 1], va = knotsV[j], vb = knotsV[j + 1];
      Vec3 corners[4];
      const double cornerParameters[4][2] = {{ua, va}, {ua, vb}, {ub, va}, {ub, vb}};
      for (int c = 0; c < 4; ++c) {
        if (const long code =
                yx_sfvect(tolerances, 0, cornerParameters[c][0], cornerParameters[c][1], surface, corners[c])) {
          kLog.FailedWith(code, "yx_sfvect");
          return 21;
        }
      }
      const double longestSide = std::max({Distance(corners[0], corners[1]), Distance(corners[2], corners[3]),
                                           Distance(corners[0], corners[2]), Distance(corners[1], corners[3])});
      // The samples cover the quarter of the patch at its first corner.
      for (int p = 0; p <= 2; ++p) {
        for (int q = 0; q <= 2; ++q) {
          Vec3 sample;
          if (const long code =
                  yx_sfvect(tolerances, 0, ua + p * (ub - ua) / 4, va + q * (vb - va) / 4, surface, sample)) {
            kLog.FailedWith(code, "yx_sfvect");
            return 22;
          }
          if (std::fabs(reference->ValueAt(sample)) > std::max(longestSide / 2, scanAllowance)) {
            good = false;
            return 0;
          }
        }
      }
    }
  }
  return 0;
}

}  // namespace mhns::filling
