// The four-sided surface through a grid of points on the mesh where the level lines of two smooth fields cross.

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kernel/Bodies.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhMeshParameterizer.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/FillingSteps.h"

namespace {

using namespace mhns::filling;

constexpr mhns::LogSource kLog("reverse/MhFillingSurfaceCreator");
constexpr const char* kFunction = "MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygo";
/// What the fit returns when a cancel stops it.
constexpr long kStopped = 24;

/// A debug file name in the directory.
std::string st_DebugPath(const char* directory, const std::string& name) {
  return std::string(directory != nullptr ? directory : "") + "/" + name;
}

/// Writes points, one "x, y, z" line each, for debugging.
void st_WritePoints(const std::string& path, const std::vector<Vec3>& points) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return;
  for (const Vec3& point : points) std::fprintf(file, "%lf, %lf, %lf\n", point.x, point.y, point.z);
  std::fclose(file);
}

/// Whether a curve must be approximated before it can be made compatible: all but a non-rational cubic with simple
/// inner knots.
bool st_NeedsCubicApproximation(const double* tolerances, const _nw_curv* curve) {
  int order = 0, count = 0, knotCount = 0;
  if (nwGetInt(curve, &order, &count, &knotCount) != 0 || order != 4) return true;
  int rational = 0;
  if (gm_CheckNbcRational(tolerances[1], curve, &rational) != 0 || rational != 0) return true;
  std::vector<double> knots(knotCount);
  if (nwGetDbl(curve, nullptr, knots.data()) != 0) return true;
  for (int i = 4; i < knotCount - 4; ++i) {
    int multiplicity = 1;
    if (nwSchMnt(tolerances, knots[i], curve, &multiplicity) != 0 || multiplicity >= 2) return true;
  }
  return false;
}

/// The four curves as the surface runs (0 and 2 along u, 3 and 1 along v), each a non-rational cubic with simple
/// knots, and opposite ones made compatible.
long st_Adjust4Crv(const double* tolerances, double knotTolerance, double segmentLength, _nw_curv* const curves[4],
                   const GR_DIR directions[4], tbx::TbmAutoNwCurvPtr adjusted[4]) {
  constexpr const char* kSelf = "st_Adjust4Crv";
  return kLog.Guarded(kSelf, mhns::kUnexpectedException, [&]() -> long {
    double shortSpan = 0.01;
    if (const long code = yx_GetModelTolerance(yx_GetModel(), 0, &shortSpan)) {
      kLog.Push(kSelf, code, "yx_GetModelTolerance");
      return 1L;
    }
    shortSpan *= 4;
    tbx::TbmAutoNwCurvPtr working[4];
    for (int k = 0; k < 4; ++k) {
      const bool reversed = (k < 2) != (directions[k] == YX_DIR_FORWARD);
      if (const long code = reversed ? nwRevNbs(curves[k], working[k].Out()) : nwCpyNbs(curves[k], working[k].Out())) {
        kLog.Push(kSelf, code, reversed ? "nwRevNbs" : "nwCpyNbs");
        return reversed ? 2L : 1L;
      }
      int order = 4;
      if (const long code = yc_GetNbcOrder(working[k].Get(), &order)) {
        kLog.Push(kSelf, code, "yc_GetNbcOrder");
        return 10L;
      }
      if (order < 4) {
        if (const long code = nwDupNbs(tolerances, 4, working[k].Get())) {
          kLog.Push(kSelf, code, "nwDupNbs");
          return 11L;
        }
      }
      if (st_NeedsCubicApproximation(tolerances, working[k].Get())) {
        tbx::TbmAutoNwCurvPtr approximation;
        if (const long code = mcApNb36(tolerances, working[k].Get(), approximation.Out())) {
          kLog.Push(kSelf, code, "mcApNb36");
          return 20L;
        }
        working[k] = std::move(approximation);
      }
      tbx::TbmAutoNwCurvPtr resolved;
      if (const long code = st_ApxNbcWithShortSegment(tolerances, shortSpan, working[k].Get(), resolved.Out())) {
        kLog.Clear(mhns::MH_LOG_WARNING, kSelf, code, "st_ApxNbcWithShortSegment");
      } else if (resolved) {
        working[k] = std::move(resolved);
      }
    }
    for (int pair = 0; pair < 2; ++pair) {
      if (const long code =
              ZarGeomUtil::Adjust2Curve(tolerances, knotTolerance, segmentLength, working[pair].Get(),
                                        working[pair + 2].Get(), adjusted[pair].Out(), adjusted[pair + 2].Out())) {
        kLog.Push(kSelf, code, "ZarGeomUtil::Adjust2Curve");
        return 31L + pair;
      }
    }
    return 0L;
  });
}

/// The level lines at the inner knots of the field that is 0 on one side, 1 on the opposite one and follows the
/// curves' parameters along the other two. Only sides' points at mesh vertices hold the field.
/// @return 0; 1 when the field cannot be solved; 2 when a level line is not one polyline; `kStopped` when a cancel
///         stops the solve.
long st_GetContourLines(const double* tolerances, tbx::TbmTriangleSet* mesh, const std::set<int>& triangles,
                        const MhwPolyline& zeroSide, const MhwPolyline& oneSide, const MhwPolyline& firstSide,
                        const _nw_curv* firstCurve, const MhwPolyline& secondSide, const _nw_curv* secondCurve,
                        long knotCount, const double* knots, std::vector<MhwPolyline>& isoCurves, bool debug,
                        const char* debugDirectory, long direction) {
  constexpr double kSolveTolerance = 1e-8;
  const char letter = direction == 0 ? 'u' : 'v';
  MhMeshParameterizer field;
  field.SetTarget(mesh, triangles);
  const auto constrain = [&](const MhwPolyline& side, const _nw_curv* curve, double value) {
    for (const MhwPolygonPoint& point : side) {
      if (!point.simplex().IsVertex()) continue;
      if (curve != nullptr) yx_cvprp0(tolerances, tolerances[2], curve, point.point(), &value);
      field.AddConstraint(point.simplex().index(), value);
    }
  };
  constrain(zeroSide, nullptr, 0.0);
  constrain(oneSide, nullptr, 1.0);
  constrain(firstSide, firstCurve, 0.0);
  constrain(secondSide, secondCurve, 0.0);

  const auto writeField = [&](const char* stage) {
    if (!debug) return;
    field.WriteParameter(st_DebugPath(debugDirectory, mhns::Format("%s_%c.txt", stage, letter)).c_str(), false);
    field.WriteParameter(st_DebugPath(debugDirectory, mhns::Format("%s_%c_vis.txt", stage, letter)).c_str(), true);
  };
  writeField("conatraint");
  field.SetFgmresRelativeTol(kSolveTolerance);
  if (!field.Parameterize(mhns::Progress())) {
    // The solver has polled: the status tells a cancel that it found without a poll more.
    return yx_GetCancelStatus() == YX_CANCEL_ACKNOWLEDGED ? kStopped
                                                          : kLog.Error("MhMeshParameterizer::Parameterize()", 1);
  }
  writeField("result");

  for (long k = 1; k <= knotCount - 2; ++k) {
    std::vector<MhwPolyline> lines;
    field.GetContourLines(tolerances[1], knots[k], lines);
    if (lines.size() != 1) {
      for (std::size_t n = 0; debug && n < lines.size(); ++n) {
        const std::string name = mhns::Format("result_%c_(%lf)_%ld.txt", letter, knots[k], static_cast<long>(n));
        mhns::g_WritePolyline(st_DebugPath(debugDirectory, name).c_str(), lines[n]);
      }
      kLog.FailedWith(static_cast<long>(lines.size()), "vzContPolyLocal.size() != 1");
      return 2;
    }
    isoCurves.push_back(std::move(lines.front()));
  }
  return 0;
}

/// The distinct knots of a curve.
long st_ReadKnots(const double* tolerances, const _nw_curv* curve, std::vector<double>& knots) {
  long count = 0;
  tbx::TbuAutoCallocPtr<double> values;
  if (const long code = gm_GetNbcKnots(tolerances[1], curve, &count, values.Out())) return code;
  knots.assign(values.Get(), values.Get() + count);
  return 0;
}

}  // namespace

long MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon(const double* tolerances, double distance,
                                                            double knotTolerance, double segmentLength,
                                                            double fairingWeight, tbx::TbmTriangleSet* mesh,
                                                            _nw_curv* const* curves, const GR_DIR* directions,
                                                            _nf_surf** surface, bool debug,
                                                            const char* debugDirectory) {
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    const auto fail = [&](long result, long code, const char* what) {
      kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, what);
      return result;
    };
    const auto debugPath = [&](const std::string& name) { return st_DebugPath(debugDirectory, name); };
    // Callers may hand over a region without a mesh.
    if (mesh == nullptr) return fail(1, 0, "pWDMT is NULL");
    if (knotTolerance <= 0) knotTolerance = tolerances[1];
    for (int k = 0; debug && k < 4; ++k) nwDbgNbs(debugPath(mhns::Format("nbc_%d.nbc", k)).c_str(), curves[k]);

    // The border of the region, cut into the four sides.
    std::set<int> triangles;
    for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) triangles.insert(triangle.index());
    std::vector<MhwPolyline> loops;
    if (const long code = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, triangles, loops)) {
      return fail(1, code, "g_CollectFreeEdgeLoopInOneRegion");
    }
    if (loops.size() != 1) return fail(2, 0, "vzPolylineLoop.size() != 1");
    bool closed = true;
    loops.front().IsClosed(distance, closed);
    if (!closed) return fail(3, 0, "vzPolylineLoop.IsClosed == false");
    std::vector<MhwPolyline> sides;
    if (const long code = ZarGeomUtil::ExtractPolylineForEdgeSequence(tolerances, distance, loops.front(), 4, curves,
                                                                      directions, sides)) {
      return fail(4, code, "ZarGeomUtil::ExtractPolylineForEdgeSequence");
    }
    if (sides.size() != 4) return fail(4, 0, "ZarGeomUtil::ExtractPolylineForEdgeSequence");

    tbx::TbmAutoNwCurvPtr adjusted[4];
    if (const long code = st_Adjust4Crv(tolerances, knotTolerance, segmentLength, curves, directions, adjusted)) {
      return fail(5, code, "st_Adjust4Crv");
    }
    for (int k = 0; debug && k < 4; ++k) {
      nwDbgNbs(debugPath(mhns::Format("nbc_adjust_%d.nbc", k)).c_str(), adjusted[k].Get());
    }

    // Each direction needs an inner knot, for an iso-curve at least; one added here comes out again at the end.
    std::vector<double> knots[2];
    bool inserted[2] = {false, false};
    constexpr long kReadFailure[2][2] = {{6, 9}, {11, 14}}, kInsertFailure[2][2] = {{7, 8}, {12, 13}};
    for (int direction = 0; direction < 2; ++direction) {
      if (const long code = st_ReadKnots(tolerances, adjusted[direction].Get(), knots[direction])) {
        return fail(kReadFailure[direction][0], code, "gm_GetNbcKnots");
      }
      if (knots[direction].size() != 2) continue;
      for (int side = 0; side < 2; ++side) {
        int multiplicity = 0;
        if (const long code = nwInsNt(tolerances, 0.5, &multiplicity, adjusted[direction + 2 * side].Get())) {
          return fail(kInsertFailure[direction][side], code, "nwInsNt");
        }
      }
      inserted[direction] = true;
      if (const long code = st_ReadKnots(tolerances, adjusted[direction].Get(), knots[direction])) {
        return fail(kReadFailure[direction][1], code, "gm_GetNbcKnots");
      }
    }
    const std::vector<double>&knotsU = knots[0], &knotsV = knots[1];
    const long countU = static_cast<long>(knotsU.size()), countV = static_cast<long>(knotsV.size());
    for (int k = 0; k < 4; ++k) {
      int order = 0, count = 0;
      const long expected = (k % 2 == 0 ? countU : countV) + 2;
      if (nwGetInt(adjusted[k].Get(), &order, &count) != 0 || order != 4 || count != expected) {
        return fail(70 + k, 1 + k, "Non-cubic or Duplicate knot?");
      }
    }

    // The iso-curves: u runs from side 3 to side 1 with the parameters of curves 0 and 2, v from side 0 to side 2.
    std::vector<MhwPolyline> isoU, isoV;
    if (const long code =
            st_GetContourLines(tolerances, mesh, triangles, sides[3], sides[1], sides[0], adjusted[0].Get(), sides[2],
                               adjusted[2].Get(), countU, knotsU.data(), isoU, debug, debugDirectory, 0)) {
      return code == kStopped ? kStopped : fail(10, code, "st_GetContourLines");
    }
    if (mhns::Cancelled()) return kStopped;
    if (const long code =
            st_GetContourLines(tolerances, mesh, triangles, sides[0], sides[2], sides[3], adjusted[3].Get(), sides[1],
                               adjusted[1].Get(), countV, knotsV.data(), isoV, debug, debugDirectory, 1)) {
      return code == kStopped ? kStopped : fail(15, code, "st_GetContourLines");
    }
    if (debug) {
      MhwMt2Obj(mesh).Write(debugPath("wdmt.obj").c_str(), false);
      for (std::size_t i = 0; i < isoU.size(); ++i) {
        const std::string name = mhns::Format("u_%ld_(%lf).txt", static_cast<long>(i), knotsU[i + 1]);
        mhns::g_WritePolyline(debugPath(name).c_str(), isoU[i]);
      }
      for (std::size_t j = 0; j < isoV.size(); ++j) {
        const std::string name = mhns::Format("v_%ld_(%lf).txt", static_cast<long>(j), knotsV[j + 1]);
        mhns::g_WritePolyline(debugPath(name).c_str(), isoV[j]);
      }
    }
    std::vector<std::set<int>> relatedU(isoU.size()), relatedV(isoV.size());
    for (std::size_t i = 0; i < isoU.size(); ++i) isoU[i].CollectRelatedTriangle(relatedU[i]);
    for (std::size_t j = 0; j < isoV.size(); ++j) isoV[j].CollectRelatedTriangle(relatedV[j]);

    // The pass points: on the curves along the border, at the crossings of the iso-curves inside.
    std::vector<Vec3> passPoints(static_cast<std::size_t>(countU) * countV);
    mhns::PolylineInterference interference(tolerances, mesh);
    const auto pass = [&](long i, long j) -> Vec3& { return passPoints[static_cast<std::size_t>(i) * countV + j]; };
    for (long i = 0; i < countU; ++i) {
      // Each inner pass point crosses two iso-curves along all their length: on a face of a large body, a fit of the
      // rows ran seconds.
      if (mhns::Cancelled()) return kStopped;
      for (long j = 0; j < countV; ++j) {
        const _nw_curv* border = i == 0            ? adjusted[3].Get()
                                 : i == countU - 1 ? adjusted[1].Get()
                                 : j == 0          ? adjusted[0].Get()
                                 : j == countV - 1 ? adjusted[2].Get()
                                                   : nullptr;
        if (border != nullptr) {
          const double t = i == 0 || i == countU - 1 ? knotsV[j] : knotsU[i];
          if (const long code = yx_gtptvc(tolerances, 0, t, border, pass(i, j))) return fail(20, code, "yx_gtptvc");
          continue;
        }
        std::vector<MhwPolygonPoint> crossings;
        std::vector<unsigned long long> segments[2];
        std::vector<bool> onSegment[2];
        if (const long code = interference.Check(isoU[i - 1], relatedU[i - 1], isoV[j - 1], relatedV[j - 1], crossings,
                                                 segments, onSegment)) {
          return fail(21, code, "g_CheckPolylinesInterference");
        }
        if (crossings.empty()) return fail(22, 0, "No intersection between u and v isopara curves");
        for (const MhwPolygonPoint& crossing : crossings) {
          if (Distance(crossing.point(), crossings.front().point()) > distance) return fail(23, 0, "Bad intersection");
        }
        pass(i, j) = crossings.front().point();
      }
    }
    if (debug) st_WritePoints(debugPath("passpnt.txt"), passPoints);

    // Interpolation along u through each column of pass points, then along v through each row of the results; the
    // outer columns and rows are the curves' own control points, so the surface keeps them as its boundary.
    const auto controlPointsOf = [&](const _nw_curv* curve, long count, long failure, std::vector<Vec3>& points) {
      std::vector<double> homogeneous(4 * static_cast<std::size_t>(count));
      if (const long code = nwGetDbl(curve, homogeneous.data(), nullptr)) return fail(failure, code, "nwGetDbl");
      points.resize(count);
      for (long k = 0; k < count; ++k) points[k] = Vec3::From(&homogeneous[4 * k]);
      return 0L;
    };
    const auto interpolate = [&](const std::vector<Vec3>& points, const std::vector<double>& parameters, long failure,
                                 std::vector<Vec3>& controls) {
      const long count = static_cast<long>(points.size());
      Vec3 start{}, end{};
      if (const long code =
              gm_CalcBesselTangentsFromPassingPoints(count, points.data(), parameters.data(), start, end)) {
        return fail(failure, code, "gm_CalcBesselTangentsFromPassingPoints");
      }
      tbx::TbmAutoNwCurvPtr curve;
      if (const long code =
              ZarGeomUtil::mcCrNbCv(tolerances, count, points.data(), parameters.data(), start, end, curve.Out())) {
        return fail(failure + 1, code, "ZarGeomUtil::mcCrNbCv");
      }
      return controlPointsOf(curve.Get(), count + 2, failure + 2, controls);
    };
    std::vector<std::vector<Vec3>> rowPoints(countV);  // column j: the nU + 2 control points along u
    if (const long code = controlPointsOf(adjusted[0].Get(), countU + 2, 31, rowPoints.front())) return code;
    if (const long code = controlPointsOf(adjusted[2].Get(), countU + 2, 32, rowPoints.back())) return code;
    for (long j = 1; j <= countV - 2; ++j) {
      std::vector<Vec3> column(countU);
      for (long i = 0; i < countU; ++i) column[i] = pass(i, j);
      if (const long code = interpolate(column, knotsU, 33, rowPoints[j])) return code;
    }
    if (debug) {
      std::vector<Vec3> all;
      for (long r = 0; r < countU + 2; ++r) {
        for (long j = 0; j < countV; ++j) all.push_back(rowPoints[j][r]);
      }
      st_WritePoints(debugPath("r_pnt.txt"), all);
    }
    std::vector<std::vector<Vec3>> controlRows(countU + 2);
    if (const long code = controlPointsOf(adjusted[3].Get(), countV + 2, 41, controlRows.front())) return code;
    if (const long code = controlPointsOf(adjusted[1].Get(), countV + 2, 42, controlRows.back())) return code;
    for (long r = 1; r <= countU; ++r) {
      std::vector<Vec3> row(countV);
      for (long j = 0; j < countV; ++j) row[j] = rowPoints[j][r];
      if (const long code = interpolate(row, knotsV, 50, controlRows[r])) return code;
    }
    std::vector<double> net;
    std::vector<Vec3> all;
    for (const std::vector<Vec3>& row : controlRows) {
      for (const Vec3& point : row) {
        net.insert(net.end(), {point.x, point.y, point.z, 1.0});
        all.push_back(point);
      }
    }
    if (debug) st_WritePoints(debugPath("cpnt.txt"), all);

    const auto clampedKnots = [](const std::vector<double>& distinct) {
      std::vector<double> clamped = {0.0, 0.0, 0.0};
      clamped.insert(clamped.end(), distinct.begin(), distinct.end());
      clamped.insert(clamped.end(), {1.0, 1.0, 1.0});
      return clamped;
    };
    const std::vector<double> surfaceKnotsU = clampedKnots(knotsU), surfaceKnotsV = clampedKnots(knotsV);
    tbx::TbmAutoNfSurfPtr result;
    if (const long code = nfStNURB(4, 4, static_cast<int>(countU + 2), static_cast<int>(countV + 2), net.data(),
                                   surfaceKnotsU.data(), surfaceKnotsV.data(), result.Out())) {
      return fail(60, code, "nfStNURB");
    }
    if (debug) nfDbgNbf(debugPath("nbf0.nbf").c_str(), result.Get());

    if (fairingWeight > 0) {
      constexpr long kKeepBoundary = 1;
      tbx::TbmAutoNfSurfPtr faired;
      if (const long code = ZarGeomUtil::FairingCubicSplineSurface(tolerances, fairingWeight, result.Get(),
                                                                   kKeepBoundary, faired.Out())) {
        kLog.Clear(mhns::MH_LOG_WARNING, kFunction, code, "ZarGeomUtil::FairingCubicSplineSurface");
      } else {
        result = std::move(faired);
      }
      if (debug) nfDbgNbf(debugPath("nbf0_fair.nbf").c_str(), result.Get());
    }

    // The added knot has to go, whatever that changes.
    const double removal[3] = {tolerances[0], tolerances[1], 1.0};
    if (inserted[0]) {
      int removed = 0;
      tbx::TbmAutoNfSurfPtr reduced;
      if (const long code = yx_RemoveUKnotsFromSurface(removal, result.Get(), &removed, reduced.Out())) {
        return fail(61, code, "yx_RemoveUKnotsFromSurface");
      }
      if (removed != 1) return -1L;
      result = std::move(reduced);
    }
    if (inserted[1]) {
      int removed = 0;
      tbx::TbmAutoNfSurfPtr reduced;
      if (const long code = yx_RemoveVKnotsFromSurface(removal, result.Get(), &removed, reduced.Out())) {
        return fail(62, code, "yx_RemoveVKnotsFromSurface");
      }
      if (removed != 1) return -2L;
      result = std::move(reduced);
    }
    *surface = result.Detach();
    return 0L;
  });
}
