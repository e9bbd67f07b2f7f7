// Edge curves and side curves whose knot spans are the segments of the edges.

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga/FourSidedSteps.h"
#include "reverse/kernel_helpers/RowInterpolation.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaReplace4SidedFaceSurface");

/// An insert point becomes a knot of this many more: with the simple knot already there, the curve may turn there.
constexpr int kInsertTimes = 2;

/// Moves the first and the last of an edge's division points onto the edge's vertices. The curve of an edge may end
/// a little apart from its vertex, within the distance at which points coincide, and the curves of two edges that
/// meet there then end apart: the sides of a face built from them miss each other at the corner, so the face's
/// surface does not end on its edges, and the corners of the faces round the vertex lie apart by as much. The new
/// curves all end at the one point. An end no farther from its vertex than a rounding error stays where it is.
/// @return 0; 14 when a vertex cannot be read.
long st_EndAtVertices(const double* tolerances, _YX_EDGE* edge, std::vector<Vec3>& points) {
  _YX_VERTEX *start = nullptr, *end = nullptr;
  if (yx_GetEdgeStartVertex(edge, &start) != 0 || yx_GetEdgeEndVertex(edge, &end) != 0 || !start || !end) return 14;
  Vec3 vertices[2] = {};
  if (yx_GetVertexGeometry(start, vertices[0]) != 0 || yx_GetVertexGeometry(end, vertices[1]) != 0) return 14;
  for (auto [point, vertex] : {std::pair{&points.front(), vertices[0]}, std::pair{&points.back(), vertices[1]}}) {
    if (Distance(*point, vertex) > tolerances[YX_TOL_ZERO]) *point = vertex;
  }
  return 0;
}

/// The Bessel estimate of an end tangent turned into the given unit direction, unless that direction points back
/// against the way the points run. A curve fitted from a scan may end in a hook far smaller than a segment, whose
/// direction is then no direction of the edge: the new curve would take it over at the length of a whole segment,
/// run back along itself and loop round the corner.
Vec3 st_Directed(const Vec3& bessel, const Vec3& direction) {
  return Dot(bessel, direction) > 0 ? direction * Length(bessel) : bessel;
}

/// The end tangents of a curve through the points, directed like the given unit directions and as long as the Bessel
/// estimate. @return 21 when the estimate fails.
long st_DirectedEndTangents(const std::vector<Vec3>& points, const std::vector<double>& parameters,
                            const Vec3& startDirection, const Vec3& endDirection, Vec3& start, Vec3& end) {
  Vec3 besselStart{}, besselEnd{};
  if (gm_CalcBesselTangentsFromPassingPoints(static_cast<long>(points.size()), points.data(), parameters.data(),
                                             besselStart, besselEnd) != 0)
    return 21;
  start = st_Directed(besselStart, startDirection);
  end = st_Directed(besselEnd, endDirection);
  return 0;
}

}  // namespace

long mhns::iga::EdgeIndex(_YX_EDGE* edge) {
  long index = -1;
  if (!edge || yx_getidx(mhns::g_GetObjectHandle(edge), &index) != 0) return -1;
  return index;
}

long mhns::iga::st_GetEdgePointsByParam(const double* tolerances, _YX_EDGE* edge, long direction, long n,
                                        std::vector<Vec3>& points) {
  _nw_curv* curve = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) return 1;
  tbx::TbmAutoNwCurvPtr working;
  if (direction == YX_DIR_FORWARD) {
    if (nwCpyNbs(curve, working.Out()) != 0) return 2;
  } else if (nwRevNbs(curve, working.Out()) != 0) {
    return 3;
  }
  for (long i = 0; i <= n; ++i) {
    Vec3 point{};
    const double t = n > 0 ? static_cast<double>(i) / static_cast<double>(n) : 0.0;
    if (yx_gtptvc(tolerances, 0, t, working.Get(), point) != 0) return 4;
    points.push_back(point);
  }
  return 0;
}

long mhns::iga::st_GetBoundaryCurve(const double* const tolerances, const ZarEdgeSequence& side,
                                    std::map<long, long>& numSeg, _nw_curv** curve) {
  long total = 0;
  for (const ZarEdgeDir& directed : side) total += numSeg[EdgeIndex(directed.GetEdge())];
  // A side without segments gives no curve: its single point has no parameter.
  if (total < 1) return 11;
  const std::vector<double> parameters = UniformParameters(total);

  // Consecutive edges share their joint, which is taken from the edge that starts there.
  std::vector<Vec3> points;
  points.reserve(total + 1);
  for (long k = 0; k < side.CountEdge(); ++k) {
    _YX_EDGE* edge = side[k].GetEdge();
    const long n = numSeg[EdgeIndex(edge)];
    std::vector<Vec3> edgePoints;
    if (st_GetEdgePointsByParam(tolerances, edge, side[k].m_dir, n, edgePoints) != 0) return 10;
    if (k + 1 < side.CountEdge()) edgePoints.pop_back();
    points.insert(points.end(), edgePoints.begin(), edgePoints.end());
  }

  Vec3 startDirection{}, endDirection{};
  side.GetTerminalTangentDir(tolerances, 0, startDirection.data());
  side.GetTerminalTangentDir(tolerances, 1, endDirection.data());
  hxVecUnt(tolerances[1], startDirection, startDirection);
  hxVecUnt(tolerances[1], endDirection, endDirection);
  Vec3 start{}, end{};
  if (const long code = st_DirectedEndTangents(points, parameters, startDirection, endDirection, start, end))
    return code;
  if (ZarGeomUtil::mcCrNbCv(tolerances, total + 1, points.data(), parameters.data(), start, end, curve) != 0) return 22;
  return 0;
}

long IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(const double* const tolerances, _YX_EDGE* edge, long numSeg,
                                                   std::vector<long>& insertPoints) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::ReplaceEdgeCurve", mhns::kUnexpectedException, [&]() -> long {
    if (numSeg < 1) return 1;
    std::vector<Vec3> points;
    if (mhns::iga::st_GetEdgePointsByParam(tolerances, edge, YX_DIR_FORWARD, numSeg, points) != 0) return 10;
    const std::vector<double> parameters = mhns::UniformParameters(numSeg);
    if (const long code = st_EndAtVertices(tolerances, edge, points)) return code;

    _nw_curv* old = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &old) != 0 || !old) return 11;
    if (yc_SetNbcType(old, 0) != 0) return 12;
    Vec3 startPoint{}, endPoint{}, startDirection{}, endDirection{};
    if (gm_GetNbcTerminals(tolerances, old, 1, startPoint, endPoint, startDirection, endDirection) != 0) return 13;
    hxVecUnt(tolerances[1], startDirection, startDirection);
    hxVecUnt(tolerances[1], endDirection, endDirection);

    Vec3 start{}, end{};
    if (const long code = st_DirectedEndTangents(points, parameters, startDirection, endDirection, start, end))
      return code;
    tbx::TbmAutoNwCurvPtr curve;
    if (ZarGeomUtil::mcCrNbCv(tolerances, numSeg + 1, points.data(), parameters.data(), start, end, curve.Out()) != 0)
      return 22;
    for (const long position : insertPoints) {
      tbx::TbmAutoNwCurvPtr refined;
      const double knot = static_cast<double>(position) / static_cast<double>(numSeg);
      if (nwInsNts(tolerances, knot, kInsertTimes, curve.Get(), refined.Out()) != 0 || !refined) return 30;
      curve = std::move(refined);
    }
    if (yc_SetNbcType(curve.Get(), 0) != 0) return 31;
    if (yx_ReplaceEdgeGeometry(edge, curve.Get()) != 0) return 32;
    return 0L;
  });
}
