// The fillet surface skinned through the curves of its used sections, and rebuilt with more sections until it meets
// its sides (G0) and joins the faces beside them tangentially (G1).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/TbzMemory.h"
#include "kernel/Queries.h"
#include "mh_util/MhDebugFile.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/fillet_surface/SectionSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::fillet {

namespace {

const LogSource& kLog = kSectionSurfaceLog;

/// The share of the gap tolerance within which the surface has to meet its sides.
constexpr double kGapShareOfTolerance = 0.5;
/// Each retry loop may run twice as many rounds as the queue had sections.
constexpr std::size_t kRoundsPerSection = 2;
/// The share of the sorted known opening angles at which the smoothing is decided.
constexpr double kAnglePercentile = 0.75;
constexpr double kSmoothingAngleDegrees = 60.0;
constexpr double kTangentTurnDegrees = 45.0;
constexpr double kControlPolygonTurnDegrees = 150.0;
constexpr std::size_t kMessageSize = 256;
/// Two used sections whose step along one side is under this share of their step along the other cross the fillet
/// askew to each other, and a cubic skin through them may turn its rim back between them.
constexpr double kAskewStepShare = 0.5;

std::vector<SectionInfo> st_UsedSections(const SectionInfoQueue& sections) {
  std::vector<SectionInfo> used;
  for (const SectionInfo& section : sections) {
    if (section.m_bUse) used.push_back(section);
  }
  return used;
}

/// Whether the sections advance along the fillet and their curves turn at most 45 degrees from one to the next at
/// either side.
bool st_ValidateSectionArray(const double* tolerances, const std::vector<double>& parameters,
                             const std::vector<Vec3>& tangents0, const std::vector<Vec3>& tangents1) {
  for (std::size_t k = 0; k + 1 < parameters.size(); ++k) {
    if (parameters[k + 1] - parameters[k] < tolerances[1]) return false;
  }
  for (const std::vector<Vec3>* tangents : {&tangents0, &tangents1}) {
    for (std::size_t k = 1; k < tangents->size(); ++k) {
      if (ToDegrees(hxVecAng(tolerances[1], (*tangents)[k - 1].data(), (*tangents)[k].data())) > kTangentTurnDegrees) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

long st_ValidateSurface(const double* tolerances, const _nf_surf* surface, bool& valid) {
  int orderU = 0, orderV = 0, countU = 0, countV = 0;
  if (const long code = nfGetInt(surface, &orderU, &orderV, &countU, &countV)) {
    kLog.FailedWith(code, "nfGetInt");
    return 10;
  }
  for (const int row : {0, countU - 1}) {
    for (int j = 1; j + 1 < countV; ++j) {
      Vec3 points[3];
      for (int k = 0; k < 3; ++k) {
        if (const long code = yc_GetNbfCptOrd(tolerances[1], surface, row, j - 1 + k, points[k].data())) {
          kLog.FailedWith(code, "yc_GetNbfCptOrd");
          return 11 + k;
        }
      }
      const Vec3 before = points[1] - points[0], after = points[2] - points[1];
      const double angle = ToDegrees(hxVecAng(tolerances[1], before.data(), after.data()));
      if (angle > kControlPolygonTurnDegrees) {
        char message[kMessageSize];
        std::snprintf(message, sizeof message, "--- fillet >Bad Cpt at (%lf, %lf, %lf) angle = (%lf) ---", points[1].x,
                      points[1].y, points[1].z, angle);
        kLog.Warning(message);
        valid = false;
        return 0;
      }
    }
  }
  return 0;
}

namespace {

/// Gives every inner knot of every curve the mean of the curves' middle knots; the control points stay.
/// @return 0; 11 to 15 when a knot vector cannot be read or written.
long st_UnifyInnerKnots(const double* tolerances, const std::vector<_nw_curv*>& curves) {
  double sum = 0.0;
  for (_nw_curv* curve : curves) {
    int order = 0, count = 0, knotCount = 0;
    if (const long code = nwGetInt(curve, &order, &count, &knotCount)) {
      kLog.FailedWith(code, "nwGetInt");
      return 11;
    }
    std::vector<double> knots(knotCount);
    if (const long code = nwGetDbl(curve, nullptr, knots.data())) {
      kLog.FailedWith(code, "nwGetDbl");
      return 12;
    }
    sum += knots[knotCount / 2];
  }
  const double middle = sum / static_cast<double>(curves.size());
  for (_nw_curv* curve : curves) {
    int order = 0, count = 0, knotCount = 0;
    if (const long code = nwGetInt(curve, &order, &count, &knotCount)) {
      kLog.FailedWith(code, "nwGetInt");
      return 13;
    }
    std::vector<double> knots(knotCount);
    if (const long code = nwGetDbl(curve, nullptr, knots.data())) {
      kLog.FailedWith(code, "nwGetDbl");
      return 14;
    }
    for (double& knot : knots) {
      if (knot > tolerances[1] && knot < 1.0 - tolerances[1]) knot = middle;
    }
    if (const long code = nwSetDbl(curve, nullptr, knots.data())) {
      kLog.FailedWith(code, "nwSetDbl");
      return 15;
    }
  }
  return 0;
}

/// Owns the section curves of one build.
struct SectionCurves {
  std::vector<_nw_curv*> curves;
  ~SectionCurves() {
    for (_nw_curv*& curve : curves) nwFreNbs(&curve);
  }
};

/// Whether more than three quarters of the sections with a known opening angle open wider than 60 degrees.
bool st_NeedsSmoothing(std::vector<double> angles, long* percentileAngle) {
  if (angles.empty()) return false;
  std::sort(angles.begin(), angles.end());
  const double angle = angles[static_cast<std::size_t>(kAnglePercentile * static_cast<double>(angles.size()))];
  *percentileAngle = static_cast<long>(angle);
  return angle > kSmoothingAngleDegrees;
}

/// One build: the terminal normals, the centre line, a curve across each used section, and the surface through them.
/// @return 0 with a surface whose validity `valid` tells; 1, 2, 11 to 15, 21, 22, 30, 31, 99 when a step fails.
long st_CreateSurfaceFromSectionArray(const double* tolerances, double traceStep, const ZarEdgeSequence& side0,
                                      const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                      const std::vector<bool>& borderFlags1, std::vector<SectionInfo>& used,
                                      double filletRadius, bool& valid, _nf_surf** surface) {
  const char* const kName = "st_CreateSurfaceFromSectionArray";
  return kLog.Guarded(kName, 99L, [&] {
    valid = true;
    const long count = static_cast<long>(used.size());
    std::vector<double> angles;
    for (long i = 0; i < count; ++i) {
      if (const long code = st_PrepareSectionInfoTerminalNormals(tolerances, side0, side1, borderFlags0, borderFlags1,
                                                                 used, i, false, nullptr, nullptr)) {
        kLog.Clear(MH_LOG_ERROR, kName, code, "st_PrepareSectionInfoTerminalNormals");
        return 1L;
      }
      if (used[i].m_dAngle > tolerances[0]) angles.push_back(used[i].m_dAngle);
    }
    if (const long code = st_PrepareTerminalNormalsOfSectionInfoFarFromSectionWithNormal(tolerances, used, traceStep)) {
      kLog.Clear(MH_LOG_ERROR, kName, code, "st_PrepareTerminalNormalsOfSectionInfoFarFromSectionWithNormal");
      return 2L;
    }

    long percentileAngle = 0;
    const bool smooth = st_NeedsSmoothing(angles, &percentileAngle);
    if (smooth) {
      kLog.InfoWith(percentileAngle, "Fillet angle check");
      std::vector<Vec3> centres;
      if (st_CalcSmoothedCenter(tolerances, traceStep, used, centres)) {
        for (long i = 0; i < count; ++i) centres[i].CopyTo(used[i].m_adCenter);
      } else {
        kLog.Warning("st_CalcSmoothedCenter() == false");
      }
    }

    SectionCurves sectionCurves;
    std::vector<double> parameters;
    std::vector<Vec3> tangents0, tangents1;
    for (long i = 0; i < count; ++i) {
      _nw_curv* curve = nullptr;
      Vec3 tangents[2];
      if (const long code = st_CreateSectionCurve(tolerances, side0, side1, borderFlags0, borderFlags1, used, i,
                                                  filletRadius, smooth, &curve, tangents)) {
        kLog.FailedWith(code, "st_CreateSectionCurve");
        return 1L;
      }
      sectionCurves.curves.push_back(curve);
      tangents0.push_back(tangents[0]);
      tangents1.push_back(tangents[1]);
      parameters.push_back(used[i].m_dLengthRatio);
    }

    if (const long code = st_UnifyInnerKnots(tolerances, sectionCurves.curves)) return code;
    if (!st_ValidateSectionArray(tolerances, parameters, tangents0, tangents1)) {
      kLog.FailedWith(0, "invalid section array");
      return 21L;
    }

    tbx::TbuAutoCallocPtr<int> keep;
    if (const long code = st_ChooseContinuousSectionCurveSet(tolerances, traceStep, smooth, static_cast<int>(count),
                                                             sectionCurves.curves.data(), used, keep.Out())) {
      kLog.Clear(MH_LOG_ERROR, kName, code, "st_ChooseContinuousSectionCurveSet");
      return 22L;
    }
    std::vector<const _nw_curv*> keptCurves;
    std::vector<double> keptParameters;
    for (long i = 0; i < count; ++i) {
      if (keep[i] == 0) continue;
      keptCurves.push_back(sectionCurves.curves[i]);
      keptParameters.push_back(parameters[i]);
    }
    if (const long code = gm_InterpolateCurvesByCubicSpline(static_cast<long>(keptCurves.size()), keptCurves.data(),
                                                            keptParameters.data(), surface)) {
      kLog.FailedWith(code, "gm_InterpolateCurvesByCubicSpline");
      return 30L;
    }
    if (const long code = st_ValidateSurface(tolerances, *surface, valid)) {
      kLog.FailedWith(code, "st_ValidateSurface");
      nfFreNbf(surface);
      return 31L;
    }
    return 0L;
  });
}

/// A new build once the queue has more used sections than the last one; else `valid` false and nothing built.
/// @return 0; 2 when the build fails.
long st_ReCreateSurfaceFromSectionArray(const double* tolerances, double traceStep, const ZarEdgeSequence& side0,
                                        const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                        const std::vector<bool>& borderFlags1, std::size_t& usedCount,
                                        const SectionInfoQueue& sections, double filletRadius, bool& valid,
                                        _nf_surf** surface) {
  std::vector<SectionInfo> used = st_UsedSections(sections);
  if (used.size() <= usedCount) {
    valid = false;
    return 0;
  }
  usedCount = used.size();
  if (const long code = st_CreateSurfaceFromSectionArray(tolerances, traceStep, side0, side1, borderFlags0,
                                                         borderFlags1, used, filletRadius, valid, surface)) {
    kLog.FailedWith(code, "st_CreateSurfaceFromSectionArray");
    return 2;
  }
  if (!valid) kLog.WarningWith(0, "st_CreateSurfaceFromSectionArray");
  return 0;
}

/// The share of the shorter of the steps along the two sides from one section to the next over the longer; 1 where
/// neither side moves.
double st_SideStepShare(const SectionInfo& before, const SectionInfo& after) {
  double steps[2];
  for (int side = 0; side < 2; ++side) {
    steps[side] = std::abs(after.m_azSidePoint[side].m_dLength - before.m_azSidePoint[side].m_dLength);
  }
  const double longer = std::max(steps[0], steps[1]);
  return longer > 0.0 ? std::min(steps[0], steps[1]) / longer : 1.0;
}

/// Takes out of the surface one of the two used neighbours that lie most askew to each other: where the step along one
/// side is the least share of the step along the other, under `kAskewStepShare`. Of the two, the one goes whose
/// neighbours are then the less askew; an end section stays, its neighbour giving way instead.
/// @return false when no two used sections are that askew, or when only the two ends are used.
bool st_DropAskewSection(SectionInfoQueue& sections) {
  std::vector<std::size_t> usedAt;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].m_bUse) usedAt.push_back(i);
  }
  if (usedAt.size() < 3) return false;
  double least = kAskewStepShare;
  std::size_t askew = usedAt.size();
  for (std::size_t k = 0; k + 1 < usedAt.size(); ++k) {
    const double share = st_SideStepShare(sections[usedAt[k]], sections[usedAt[k + 1]]);
    if (!(share < least)) continue;
    least = share;
    askew = k;
  }
  if (askew == usedAt.size()) return false;
  // Without the section at `k`, its neighbours step from one to the other at this share.
  const auto shareWithout = [&](std::size_t k) {
    return st_SideStepShare(sections[usedAt[k - 1]], sections[usedAt[k + 1]]);
  };
  const std::size_t last = usedAt.size() - 1;
  std::size_t drop = askew + 1;
  if (drop == last || (askew > 0 && shareWithout(askew) > shareWithout(drop))) drop = askew;
  sections[usedAt[drop]].m_bUse = false;
  return true;
}

/// The side edge that the surface misses by most, and where.
struct WorstGap {
  double gap = 0.0;
  long side = 0;
  long edge = -1;
  double parameter = 0.5;
  _nw_curv* curve = nullptr;
};

/// @return 0; 4 or 5 when an edge cannot be read or measured.
long st_FindWorstSideGap(const double* tolerances, double gapTolerance, const ZarEdgeSequence& side0,
                         const ZarEdgeSequence& side1, const _nf_surf* surface, WorstGap* worst) {
  *worst = {};
  for (long side = 0; side < 2; ++side) {
    const ZarEdgeSequence& edges = side == 0 ? side0 : side1;
    for (long e = 0; e < edges.CountEdge(); ++e) {
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(edges.GetDirectedEdge(e).GetEdge(), &curve)) {
        kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
        return 4;
      }
      int exceeds = 0;
      double gap = 0.0, at = 0.0;
      if (const long code = gm_CheckCurveSurfMaxGap2(tolerances, gapTolerance, curve, surface, &exceeds, &gap, &at)) {
        kLog.FailedWith(code, "gm_CheckCurveSurfMaxGap2");
        return 5;
      }
      if (gap > worst->gap) *worst = {gap, side, e, at, curve};
    }
  }
  return 0;
}

}  // namespace

long st_CreateFilletSurface(const double* tolerances, double dTol, double traceStep, const ZarEdgeSequence& side0,
                            const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                            const std::vector<bool>& borderFlags1, SectionInfoQueue& sections, bool check,
                            _nw_curv* const* extensions, _nf_surf** surface, double roundRadius) {
  ScopedSideCache cache;
  const double gapTolerance = kGapShareOfTolerance * dTol;
  const std::size_t rounds = kRoundsPerSection * sections.size();

  tbx::TbmAutoNfSurfPtr current;
  std::vector<SectionInfo> used;
  // Sections added from here on carry no radius of the trace's, so the fillet's radius is read once.
  const double filletRadius =
      st_GetFilletTracedRadius(tolerances, side0, side1, borderFlags0, borderFlags1,
                               std::vector<SectionInfo>(sections.begin(), sections.end()), roundRadius);
  bool valid = true;
  // A rim that turns back is most often where two used sections lie askew, close along one side and not along the
  // other; one of them gives way and the surface is built again.
  do {
    current.Reset();
    used = st_UsedSections(sections);
    if (const long code = st_CreateSurfaceFromSectionArray(tolerances, traceStep, side0, side1, borderFlags0,
                                                           borderFlags1, used, filletRadius, valid, current.Out())) {
      kLog.FailedWith(code, "st_CreateSurfaceFromSectionArray");
      return 1;
    }
  } while (!valid && st_DropAskewSection(sections));
  if (!valid) {
    kLog.Failed("Invalid initial surface !!");
    return 50;
  }
  if (!check) {
    *surface = current.Detach();
    return 0;
  }
  std::size_t usedCount = used.size();

  const auto rebuild = [&](bool& rebuilt) {
    tbx::TbmAutoNfSurfPtr next;
    if (const long code =
            st_ReCreateSurfaceFromSectionArray(tolerances, traceStep, side0, side1, borderFlags0, borderFlags1,
                                               usedCount, sections, filletRadius, rebuilt, next.Out())) {
      kLog.FailedWith(code, "st_ReCreateSurfaceFromSectionArray");
      return 10L;
    }
    if (rebuilt) current = std::move(next);
    return 0L;
  };
  const auto insert = [&](const _nw_curv* curve, long side, long edge, double parameter) {
    if (const long code =
            st_InsertSectionInfo(tolerances, dTol, side0, side1, extensions, curve, side, edge, parameter, &sections)) {
      kLog.FailedWith(code, "st_InsertSectionInfo");
    }
  };

  // Positional continuity: a section goes in where the surface misses a side by most.
  bool metG0 = false;
  for (std::size_t round = 0; round < rounds; ++round) {
    WorstGap worst;
    if (const long code = st_FindWorstSideGap(tolerances, gapTolerance, side0, side1, current.Get(), &worst)) {
      return code;
    }
    if (worst.gap < gapTolerance) {
      metG0 = true;
      break;
    }
    insert(worst.curve, worst.side, worst.edge, worst.parameter);
    bool rebuilt = false;
    if (const long code = rebuild(rebuilt)) return code;
    if (!rebuilt) break;
  }

  bool sideGap = false;
  if (const long code = st_CheckRCurveSideSurfaceMaxGap(tolerances, gapTolerance, side0, side1, &sideGap)) {
    kLog.FailedWith(code, "st_CheckRCurveSideSurfaceMaxGap");
    return 11;
  }
  if (sideGap) kLog.WarningWith(0, "Exists SideSurface Gap!");

  if (!metG0 || sideGap) {
    kLog.Info(" *** G0 NG... *** ");
  } else {
    // Tangent continuity: sections go in at every sample where the surface meets a neighbouring face at an angle.
    NotG1Samples samples;
    bool metG1 = false, invalid = false;
    for (std::size_t round = 0; round < rounds; ++round) {
      samples.clear();
      if (const long code = st_CheckG1ContinuityAlongFilletSides(tolerances, side0, side1, borderFlags0, borderFlags1,
                                                                 current.Get(), &samples)) {
        kLog.FailedWith(code, "st_CheckG1ContinuityAlongFilletSides");
        return 3;
      }
      if (samples.size() == 0) {
        kLog.Info(" *** G1 OK! *** ");
        metG1 = true;
        break;
      }
      const std::size_t before = sections.size();
      for (std::size_t k = 0; k < samples.size(); ++k) {
        insert(samples.curves[k], samples.sides[k], samples.edges[k], samples.parameters[k]);
      }
      const std::string progress = "----- try " + std::to_string(round) + ", gapsize " +
                                   std::to_string(samples.size()) + ", before " + std::to_string(before) + ", after " +
                                   std::to_string(sections.size()) + " -----";
      kLog.Info(progress.c_str());
      bool rebuilt = false;
      if (const long code = rebuild(rebuilt)) return code;
      if (!rebuilt) {
        kLog.Info("invalid surface");
        invalid = true;
        break;
      }
    }
    if (!metG1) {
      const DebugFileOpen file("NotG1SamplePnt.txt");
      for (const Vec3& point : samples.points) file.Print("%lf, %lf, %lf\n", point.x, point.y, point.z);
      kLog.Failed(invalid ? " *** NOT G1 BY NOT VALID *** " : " *** NOT G1 MAX ITERATION *** ");
    }
  }

  *surface = current.Detach();
  return 0;
}

}  // namespace mhns::fillet
