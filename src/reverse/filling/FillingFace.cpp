// The face of a loop cut into three or four sides: one curve per side from its edges, a normal curve per side whose
// edges all carry one, the filling surface of those, and the face of the loop on it.

#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/LoopFaces.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");

/// Normal curves are joined and approximated with angles in the place of distances: 0.01 degree for a point, and half a
/// degree as the approximation's tolerance.
constexpr double kNormalTolerances[3] = {1.7453292519943296e-4, 1e-12, 8.726646259971648e-3};

/// The inner knots at which a curve may turn a corner, in order.
bool st_GetCornerKnots(const _nw_curv* curve, std::vector<double>& corners) {
  int order = 0, count = 0, knotCount = 0;
  if (nwGetInt(curve, &order, &count, &knotCount) != 0) return false;
  std::vector<double> knots(knotCount);
  if (nwGetDbl(curve, nullptr, knots.data()) != 0) return false;
  corners.clear();
  for (int i = order; i < count;) {
    int multiplicity = 1;
    while (i + multiplicity < count && knots[i + multiplicity] == knots[i]) ++multiplicity;
    if (multiplicity >= order - 1) corners.push_back(knots[i]);
    i += multiplicity;
  }
  return true;
}

/// The parameter at which a joined curve passes from the running curve to the next. The join keeps the corners of
/// both and adds one between them, so it is the first corner after those of the running curve; counting them finds
/// it even where the curve comes back to a point it passed, as a normal does. @return false when it has no such knot.
bool st_FindJoint(const _nw_curv* running, const _nw_curv* joined, double& joint) {
  std::vector<double> before, after;
  if (!st_GetCornerKnots(running, before) || !st_GetCornerKnots(joined, after) || after.size() <= before.size())
    return false;
  joint = after[before.size()];
  return true;
}

/// The first and the last knot of a curve.
bool st_GetRange(const _nw_curv* curve, double& low, double& high) {
  int order = 0, count = 0, knotCount = 0;
  if (nwGetInt(curve, &order, &count, &knotCount) != 0 || knotCount < 2) return false;
  std::vector<double> knots(knotCount);
  if (nwGetDbl(curve, nullptr, knots.data()) != 0) return false;
  low = knots.front();
  high = knots.back();
  return high > low;
}

/// Lays each piece of a joined curve over another interval, from the joints it has to the joints it should have. The
/// pieces meet at knots where the curve may turn a corner, so moving its knots piece by piece leaves every point
/// where it was.
long st_MoveJoints(const std::vector<double>& from, const std::vector<double>& to, tbx::TbmAutoNwCurvPtr& curve) {
  int order = 0, count = 0, knotCount = 0;
  if (const long code = nwGetInt(curve.Get(), &order, &count, &knotCount)) return code;
  std::vector<double> points(4 * static_cast<std::size_t>(count)), knots(knotCount);
  if (const long code = nwGetDbl(curve.Get(), points.data(), knots.data())) return code;
  std::vector<double> source = {knots.front()}, target = {knots.front()};
  source.insert(source.end(), from.begin(), from.end());
  target.insert(target.end(), to.begin(), to.end());
  source.push_back(knots.back());
  target.push_back(knots.back());
  for (double& knot : knots) {
    std::size_t piece = 1;
    while (piece + 1 < source.size() && knot > source[piece]) ++piece;
    const double fraction = (knot - source[piece - 1]) / (source[piece] - source[piece - 1]);
    knot = knot == source[piece] ? target[piece] : target[piece - 1] + fraction * (target[piece] - target[piece - 1]);
  }
  tbx::TbmAutoNwCurvPtr moved;
  if (const long code = nwStNURB(order, count, points.data(), knots.data(), moved.Out())) return code;
  curve = std::move(moved);
  return 0;
}

}  // namespace

long st_GetDirCurve(const _nw_curv* curve, int direction, _nw_curv** copy) {
  return direction == 1 ? nwCpyNbs(curve, copy) : nwRevNbs(curve, copy);
}

long st_ApproximateNCurve(const double* tolerances, const _nw_curv* curve, _nw_curv** approximation) {
  constexpr const char* kFunction = "st_ApproximateNCurve";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    int isShort = 0;
    MH_CHECKED(nwIsShortCurve, tolerances, tolerances[2], curve, 1, 0.0, 1.0, &isShort, nullptr, nullptr);
    if (isShort) {
      Vec3 start, end;
      MH_CHECKED(gm_GetNbcTerminals, tolerances, curve, 0, start, end);
      const long code = gm_CreateLineNbc(start, end, approximation);
      if (code == 0) return 0L;
      kLog.Clear(MH_LOG_WARNING, kFunction, code, "gm_CreateLineNbc");
    }
    MH_CHECKED(mcApNb36, tolerances, curve, approximation);
    return 0L;
  });
}

long st_ExtractCurveForCurveSequence(const double* tolerances, long count, const _nw_curv* const* curves,
                                     const int* directions, bool normalCurves, _nw_curv** curve,
                                     std::vector<double>* joints) {
  constexpr const char* kFunction = "st_ExtractCurveForCurveSequence";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    if (count == 0) kLog.Throw("nCrv == 0");
    tbx::TbmAutoNwCurvPtr running;
    MH_CHECKED(st_GetDirCurve, curves[0], directions[0], running.Out());
    // Where the pieces meet, in the parameters of the running curve; empty once a joint is not found.
    std::vector<double> found;
    bool jointsKnown = joints != nullptr;
    for (long k = 1; k < count; ++k) {
      tbx::TbmAutoNwCurvPtr next, joined;
      MH_CHECKED(st_GetDirCurve, curves[k], directions[k], next.Out());
      MH_CHECKED(gm_ForceToConnect2Nbs, tolerances, running.Get(), next.Get(), joined.Out());
      double joint = 0.0;
      jointsKnown = jointsKnown && st_FindJoint(running.Get(), joined.Get(), joint);
      if (jointsKnown) {
        // The running curve is laid over the part of the joined one before the joint.
        double low = 0.0, high = 1.0, joinedLow = 0.0, joinedHigh = 1.0;
        jointsKnown = st_GetRange(running.Get(), low, high) && st_GetRange(joined.Get(), joinedLow, joinedHigh);
        for (double& earlier : found) earlier = joinedLow + (earlier - low) / (high - low) * (joint - joinedLow);
        found.push_back(joint);
      }
      running = std::move(joined);
    }
    if (joints != nullptr && !jointsKnown) {
      kLog.Warning("the joints of the curves are not known");
      found.clear();
    }
    if (joints != nullptr && !normalCurves) {
      *joints = found;
    } else if (joints != nullptr && jointsKnown && found.size() == joints->size() && found != *joints) {
      if (st_MoveJoints(found, *joints, running) != 0) kLog.Throw("nwStNURB");
    }
    if (count > 1) {
      tbx::TbmAutoNwCurvPtr approximation;
      if (normalCurves) {
        if (const long code = st_ApproximateNCurve(tolerances, running.Get(), approximation.Out())) {
          kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_ApproximateNCurve");
          approximation.Reset();
        }
      } else if (mcApNb36(tolerances, running.Get(), approximation.Out()) != 0) {
        kLog.Throw("mcApNb36");
      }
      if (approximation) running = std::move(approximation);
    }
    *curve = running.Detach();
    return 0L;
  });
}

long st_MakeFillingFace(const std::vector<ZarEdgeSequence>& sides, VertexNormalMap& vertexNormals,
                        st_EdgeCurveMap& edgeNormals, const MhImplicitSurface* implicit, tbx::TbmTriangleSet* mesh,
                        _YX_SHELL* shell, _YX_FACE** face) {
  constexpr const char* kFunction = "st_MakeFillingFace";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    const std::size_t sideCount = sides.size();
    if (sideCount != 3 && sideCount != 4) return 10L;
    *face = nullptr;

    tbx::TbmAutoNwCurvPtr boundaries[4], normals[4];
    const GR_DIR directions[4] = {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD};
    bool sideFlags[4] = {true, true, true, true};

    for (std::size_t i = 0; i < sideCount; ++i) {
      const ZarEdgeSequence& side = sides[i];
      std::vector<const _nw_curv*> edgeCurves, normalCurves;
      std::vector<int> edgeDirections;
      bool conditioned = true;
      for (const ZarEdgeDir& directed : side) {
        edgeDirections.push_back(directed.m_dir);
        _YX_EDGE* edge = directed.GetEdge();
        _nw_curv* edgeCurve = nullptr;
        if (const long code = yx_GetEdgeGeometryPtr(edge, &edgeCurve)) {
          kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
          return 11L;
        }
        edgeCurves.push_back(edgeCurve);
        const auto found = edgeNormals.find(edge);
        normalCurves.push_back(found == edgeNormals.end() ? nullptr : found->second);
        conditioned = conditioned && normalCurves.back();
      }
      const long count = static_cast<long>(edgeCurves.size());
      // The normal curve has to meet its joints where the boundary does, for each value belongs to the point of the
      // boundary at its parameter.
      std::vector<double> joints;
      if (const long code = st_ExtractCurveForCurveSequence(tolerances, count, edgeCurves.data(), edgeDirections.data(),
                                                            false, boundaries[i].Out(), &joints)) {
        kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_ExtractCurveForCurveSequence");
        return 12L;
      }
      if (conditioned) {
        if (const long code = st_ExtractCurveForCurveSequence(kNormalTolerances, count, normalCurves.data(),
                                                              edgeDirections.data(), true, normals[i].Out(), &joints)) {
          kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_ExtractCurveForCurveSequence");
          return 13L;
        }
      }
    }

    // A side along which some edge borders nothing has nothing to be tangent to.
    std::vector<_YX_EDGE*> edges;
    for (std::size_t i = 0; i < sideCount; ++i) {
      for (const ZarEdgeDir& directed : sides[i]) {
        _YX_EDGE* edge = directed.GetEdge();
        edges.push_back(edge);
        KernelArray<_YX_FACE*> faces;
        if (yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()) != 0 || faces.empty()) sideFlags[i] = false;
      }
    }
    if (!shell) shell = ZarGeomUtil::GetZarShellFromEdges(edges);

    _nw_curv* const curves[4] = {boundaries[0].Get(), boundaries[1].Get(), boundaries[2].Get(), boundaries[3].Get()};
    _nw_curv* const normalCurves[4] = {normals[0].Get(), normals[1].Get(), normals[2].Get(), normals[3].Get()};
    tbx::TbmAutoNfSurfPtr surface;
    if (sideCount == 4) {
      if (const long code = MhFillingSurfaceCreator::CalcSurface4Side(curves, normalCurves, directions, sideFlags,
                                                                      implicit, surface.Out())) {
        kLog.FailedWith(code, "MhFillingSurfaceCreator::CalcSurface4Side");
        return 2L;
      }
    } else if (const long code = MhFillingSurfaceCreator::CalcSurface3Side(curves, normalCurves, directions, sideFlags,
                                                                           implicit, mesh, surface.Out())) {
      kLog.FailedWith(code, "MhFillingSurfaceCreator::CalcSurface3Side");
      return 3L;
    }

    ZarEdgeSequence loop = sides[0];
    for (std::size_t i = 1; i < sideCount; ++i) loop.PushBack(sides[i]);
    if (const long code = st_CreateFaceFromLoopAndSurface(loop, surface.Get(), shell, face)) {
      kLog.FailedWith(code, "st_CreateFaceFromLoopAndSurface");
      return 11L;
    }
    if (*face) {
      if (const long code = st_UpdateEdgeNormalCondition4NewFace(*face, vertexNormals, edgeNormals)) {
        kLog.WarningWith(code, "st_UpdateEdgeNormalCondition4NewFace");
      }
    }
    return 0L;
  });
}

}  // namespace mhns::filling
