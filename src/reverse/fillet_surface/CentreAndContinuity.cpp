// Two corrections of the sections before they are skinned: centre points moved onto one fair curve, and section
// curves dropped whose shape jumps against their neighbours.

#include <cmath>
#include <limits>

#include "foundation/TbzMemory.h"
#include "kernel/Memory.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/fillet_surface/SectionSteps.h"

namespace mhns::fillet {

namespace {

const LogSource& kLog = kSectionSurfaceLog;

/// The centre curve may stray from the centre points by this share of the trace step.
constexpr double kCentreDeviationShare = 0.1;
/// Without a radius, a section plane looks for the centre curve within this many trace steps of its centre.
constexpr double kCentreSearchSteps = 2.5;
/// A section curve conflicts with a neighbour when its inner control points move this many times more than its ends.
constexpr double kConflictRatio = 5.0;

double st_CalcSectionCenterDistance(const std::vector<SectionInfo>& sections, long i, long j) {
  return Distance(Vec3::From(sections[i].m_adCenter), Vec3::From(sections[j].m_adCenter));
}

/// The distances between corresponding control points of two curves: the nearer and the farther of the two ends,
/// and the farthest inner one. Each output may be null.
/// @return 0; 99 after an exception, also for curves with different counts of control points.
long st_Calc2NbcCptDifference(double tolerance, const _nw_curv* a, const _nw_curv* b, double* nearestEnd,
                              double* farthestEnd, double* farthestInner) {
  return kLog.Guarded("st_Calc2NbcCptDifference", 99L, [&] {
    int count = 0, countB = 0;
    MH_CHECKED(yc_GetNbcNumCpt, a, &count);
    MH_CHECKED(yc_GetNbcNumCpt, b, &countB);
    MH_VERIFY(count == countB);
    double nearest = std::numeric_limits<double>::infinity(), farthest = 0.0, inner = 0.0;
    for (int k = 0; k < count; ++k) {
      Vec3 pointA{}, pointB{};
      MH_CHECKED(yc_GetNbcCptOrd, tolerance, a, k, pointA.data());
      MH_CHECKED(yc_GetNbcCptOrd, tolerance, b, k, pointB.data());
      const double distance = Distance(pointA, pointB);
      if (k == 0 || k == count - 1) {
        nearest = std::min(nearest, distance);
        farthest = std::max(farthest, distance);
      } else {
        inner = std::max(inner, distance);
      }
    }
    if (nearestEnd) *nearestEnd = nearest;
    if (farthestEnd) *farthestEnd = farthest;
    if (farthestInner) *farthestInner = inner;
    return 0L;
  });
}

}  // namespace

bool st_CalcSmoothedCenter(const double* tolerances, double traceStep, const std::vector<SectionInfo>& sections,
                           std::vector<Vec3>& centres) {
  return kLog.Guarded("st_CalcSmoothedCenter", false, [&] {
    centres.clear();
    std::vector<Vec3> points;
    points.reserve(sections.size());
    for (const SectionInfo& section : sections) points.push_back(Vec3::From(section.m_adCenter));

    tbx::TbmAutoNwCurvPtr fair;
    if (!ZarGeomUtil::CreateCurveOnSurface(tolerances, kCentreDeviationShare * traceStep,
                                           static_cast<int>(points.size()), points.data(), fair.Out(),
                                           ZarGeomUtil::kSmoothPointsFirst, traceStep)) {
      return kLog.Failed("CreateCurveOnSurface");
    }
    tbx::TbmAutoNwCurvPtr lengthened;
    if (const long code = gm_ExtendCurveByLength(tolerances, fair.Get(), 3, traceStep, lengthened.Out())) {
      kLog.FailedWith(code, "gm_ExtendCurveByLength");
      return false;
    }

    std::vector<Vec3> found;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const SectionInfo& section = sections[i];
      const double reach = section.m_dRadius > tolerances[2] ? section.m_dRadius : kCentreSearchSteps * traceStep;
      tbx::TbmAutoNfGeomPtr plane;
      if (const long code = st_CreatePlane(tolerances, section.m_adCenter, section.m_adPlaneNormal, plane.Out())) {
        kLog.FailedWith(code, "st_CreatePlane");
        return false;
      }
      KernelArray<_it_point> crossings;
      if (const long code =
              itPlnCrv(tolerances, plane.Get(), lengthened.Get(), crossings.countOut(), crossings.out())) {
        kLog.FailedWith(code, "itPlnCrv");
        return false;
      }
      std::vector<Vec3> near;
      for (const _it_point& crossing : crossings) {
        if (Distance(crossing.point, Vec3::From(section.m_adCenter)) < reach) near.push_back(crossing.point);
      }
      if (near.size() != 1) {
        kLog.WarningWith(static_cast<long>(i), "vzInt.size() != 1");
        return false;
      }
      found.push_back(near.front());
    }
    centres = std::move(found);
    return true;
  });
}

long st_ChooseContinuousSectionCurveSet(const double* tolerances, double traceStep, bool smooth, int count,
                                        _nw_curv* const* curves, const std::vector<SectionInfo>& sections, int** keep) {
  const char* const kName = "st_ChooseContinuousSectionCurveSet";
  return kLog.Guarded(kName, 99L, [&] {
    MH_VERIFY(sections.size() == static_cast<std::size_t>(count));
    const auto difference = [&](long i, long j, double* nearestEnd, double* farthestEnd, double* farthestInner) {
      MH_CHECKED(st_Calc2NbcCptDifference, tolerances[1], curves[i], curves[j], nearestEnd, farthestEnd, farthestInner);
    };
    const auto reference = [&](long i, long j, double farthestEnd) {
      return smooth ? std::max(farthestEnd, st_CalcSectionCenterDistance(sections, i, j)) : farthestEnd;
    };

    // Each inner curve scores how much more its inner control points move than its ends against the curves within
    // a trace step of it.
    std::vector<double> score(count, 0.0);
    for (long i = 1; i + 1 < count; ++i) {
      for (const long step : {1L, -1L}) {
        for (long j = i + step; j >= 0 && j < count; j += step) {
          double nearestEnd = 0.0, farthestEnd = 0.0, farthestInner = 0.0;
          difference(i, j, &nearestEnd, &farthestEnd, &farthestInner);
          if (nearestEnd > traceStep) break;
          const double ref = std::max(reference(i, j, farthestEnd), tolerances[0]);
          if (farthestInner > ref) score[i] += farthestInner / ref;
        }
      }
    }

    // Of two kept neighbours that conflict, the one with the higher score goes; on a tie the one examined.
    std::vector<bool> kept(count, true);
    for (bool changed = true; changed;) {
      changed = false;
      for (long i = 1; i + 1 < count; ++i) {
        if (!kept[i]) continue;
        long below = i - 1, above = i + 1;
        while (!kept[below]) --below;
        while (!kept[above]) ++above;
        for (const long neighbour : {below, above}) {
          double farthestEnd = 0.0, farthestInner = 0.0;
          difference(i, neighbour, nullptr, &farthestEnd, &farthestInner);
          if (!(farthestInner > kConflictRatio * reference(i, neighbour, farthestEnd))) continue;
          changed = true;
          if (score[neighbour] > score[i]) {
            MH_VERIFY(0 < neighbour && neighbour < count - 1);
            kept[neighbour] = false;
            continue;
          }
          kept[i] = false;
          break;
        }
      }
    }

    int* flags = tbx::TbzCallocMemory<int>(count);
    for (long i = 0; i < count; ++i) flags[i] = kept[i] ? 1 : 0;
    *keep = flags;
    return 0L;
  });
}

}  // namespace mhns::fillet
