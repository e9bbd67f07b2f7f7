// Curves and edges of a loop moved onto the implicit surface that stands in for the missing part of a scan.

#include <set>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/filling/LoopFaces.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");

using EdgeSet = std::set<_YX_EDGE*, HandleLess>;
using VertexSet = std::set<_YX_VERTEX*, HandleLess>;

}  // namespace

long st_GetNbcSampleParameters(const double* tolerances, const _nw_curv* curve, long perSpan,
                               std::vector<long>* spanIndices, std::vector<double>* parameters) {
  if (!parameters) {
    kLog.Push("st_GetNbcSampleParameters", 1, "NULL pointer");
    return 1;
  }
  if (perSpan < 1) return 2;
  long knotCount = 0;
  KernelArray<double> knots;
  if (gr_GetNbcKnots(tolerances[1], curve, &knotCount, knots.out()) != 0 || knotCount < 1) return 11;

  std::vector<double> values;
  std::vector<long> spans;
  values.reserve(static_cast<std::size_t>((knotCount - 1) * perSpan + 1));
  for (long i = 0; i + 1 < knotCount; ++i) {
    const double a = knots.data()[i], b = knots.data()[i + 1];
    const double step = (b - a) / static_cast<double>(perSpan);
    const long count = i + 2 == knotCount ? perSpan + 1 : perSpan;
    double running = a;
    for (long k = 0; k < count; ++k) {
      values.push_back(running > b ? b : running);
      spans.push_back(i);
      running += step;
    }
  }
  if (values.empty()) {
    // A curve with a single distinct knot value: its one parameter.
    values.push_back(knots.data()[0]);
    spans.push_back(0);
  }
  values.back() = knots.data()[knotCount - 1];
  *parameters = std::move(values);
  if (spanIndices) *spanIndices = std::move(spans);
  return 0;
}

long st_ProjectCrvOntoImplicitSrf(const double* tolerances, const _nw_curv* curve, const MhImplicitSurface* implicit,
                                  _nw_curv** projected) {
  constexpr const char* kFunction = "st_ProjectCrvOntoImplicitSrf";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    int rational = 0;
    if (const long code = gr_CheckNbcRational(tolerances, tolerances[1], curve, &rational)) {
      kLog.Push(kFunction, code, "gr_CheckNbcRational");
      return 1L;
    }
    int order = 4;
    if (const long code = yc_GetNbcOrder(curve, &order)) {
      kLog.Push(kFunction, code, "yc_GetNbcOrder");
      return 2L;
    }
    // A rational curve bends more between its knots than its order shows.
    const long perSpan = rational ? 3L * order : static_cast<long>(order);
    std::vector<double> parameters;
    if (const long code = st_GetNbcSampleParameters(tolerances, curve, perSpan, nullptr, &parameters)) {
      kLog.Push(kFunction, code, "st_GetNbcSampleParameters");
      return 3L;
    }
    std::vector<double> points;
    points.reserve(4 * parameters.size());
    for (const double t : parameters) {
      Vec3 point;
      if (const long code = yx_gtptvc(tolerances, 0, t, curve, point)) {
        kLog.Push(kFunction, code, "yx_gtptvc");
        return 6L;
      }
      Vec3 onSurface;
      if (const long code = implicit->project(tolerances[1], tolerances[0], point, &onSurface)) {
        kLog.Push(kFunction, code, "project");
        return 7L;
      }
      points.insert(points.end(), {onSurface.x, onSurface.y, onSurface.z, 1.0});
    }
    tbx::TbmAutoNwCurvPtr spline, approximation;
    if (const long code = gm_InterpolatePointByCubicSpline(static_cast<long>(parameters.size()), points.data(),
                                                           parameters.data(), spline.Out())) {
      kLog.Push(kFunction, code, "gm_InterpolatePointByCubicSpline");
      return 8L;
    }
    if (const long code = mcApNb36(tolerances, spline.Get(), approximation.Out())) {
      kLog.Push(kFunction, code, "mcApNb36");
      return 9L;
    }
    double inputLength = 0.0, outputLength = 0.0;
    if (const long code = nwLenNbs(tolerances, 0.0, 1.0, curve, &inputLength)) {
      kLog.Push(kFunction, code, "nwLenNbs");
      return 10L;
    }
    if (const long code = nwLenNbs(tolerances, 0.0, 1.0, approximation.Get(), &outputLength)) {
      kLog.Push(kFunction, code, "nwLenNbs");
      return 11L;
    }
    // A projection that runs off far along the surface is worse than the curve where it was.
    if (inputLength > 1.0 && outputLength > 10.0 * inputLength) {
      kLog.Warning("Bad projection of dividing curve to S");
      return nwCpyNbs(curve, projected);
    }
    *projected = approximation.Detach();
    return 0L;
  });
}

long st_ProjectEdgeOntoImplicitSrf(const double* tolerances, _YX_EDGE* edge, const MhImplicitSurface* implicit) {
  constexpr const char* kFunction = "st_ProjectEdgeOntoImplicitSrf";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    _nw_curv* geometry = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &geometry)) {
      kLog.Push(kFunction, code, "yx_GetEdgeGeometryPtr");
      return 10L;
    }
    tbx::TbmAutoNwCurvPtr projection;
    if (const long code = st_ProjectCrvOntoImplicitSrf(tolerances, geometry, implicit, projection.Out())) {
      kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_ProjectCrvOntoImplicitSrf");
      if (const long copied = nwCpyNbs(geometry, projection.Out())) {
        kLog.Push(kFunction, copied, "nwCpyNbs");
        return 11L;
      }
    }
    _YX_VERTEX *startVertex = nullptr, *endVertex = nullptr;
    if (const long code = yx_GetEdgeVertices(edge, &startVertex, &endVertex)) {
      kLog.Push(kFunction, code, "yx_GetEdgeVertices");
      return 20L;
    }
    Vec3 start, end;
    if (const long code = yx_GetVertexGeometry(startVertex, start) | yx_GetVertexGeometry(endVertex, end)) {
      kLog.Push(kFunction, code, "yx_GetVertexGeometry");
      return 21L;
    }
    tbx::TbmAutoNwCurvPtr fitted;
    if (const long code = yx_ftcvvx2(tolerances, projection.Get(), start, end, 1, fitted.Out())) {
      kLog.Push(kFunction, code, "yx_ftcvvx2");
      return 22L;
    }
    _YX_CURVE* edgeCurve = nullptr;
    if (const long code = yx_GetEdgeCurve(edge, &edgeCurve)) {
      kLog.Push(kFunction, code, "yx_GetEdgeCurve");
      return 23L;
    }
    if (const long code = yx_ReplaceCurveGeometry(edgeCurve, fitted.Get())) {
      kLog.Push(kFunction, code, "yx_ReplaceCurveGeometry");
      return 24L;
    }
    return 0L;
  });
}

long st_ProjectInnerEdgeOntoImplicitSrf(const double* tolerances, const std::vector<ZarEdgeSequence>& loops,
                                        const MhImplicitSurface* implicit) {
  constexpr const char* kFunction = "st_ProjectInnerEdgeOntoImplicitSrf";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    // Edges that no loop of the model uses yet were made inside the hole; the others bound it and stay.
    EdgeSet innerEdges;
    VertexSet ends;
    for (const ZarEdgeSequence& loop : loops) {
      for (const ZarEdgeDir& directed : loop) {
        _YX_EDGE* edge = directed.GetEdge();
        KernelArray<_YX_UVC*> uses;
        if (const long code = yx_GetEdgeAllUvc(edge, uses.countOut(), uses.out())) {
          kLog.FailedWith(code, "yx_GetEdgeAllUvc");
          return 2L;
        }
        if (!uses.empty()) continue;
        _YX_VERTEX *start = nullptr, *end = nullptr;
        if (const long code = yx_GetEdgeVertices(edge, &start, &end)) {
          kLog.FailedWith(code, "yx_GetEdgeVertices");
          return 3L;
        }
        innerEdges.insert(edge);
        ends.insert(start);
        ends.insert(end);
      }
    }
    VertexSet innerVertices;
    for (_YX_VERTEX* vertex : ends) {
      KernelArray<_YX_EDGE*> edges;
      if (const long code = yx_GetVertexAllEdge(vertex, edges.countOut(), edges.out())) {
        kLog.FailedWith(code, "yx_GetVertexAllEdge");
        return 4L;
      }
      bool inner = true;
      for (_YX_EDGE* edge : edges) inner = inner && innerEdges.contains(edge);
      if (inner) innerVertices.insert(vertex);
    }
    for (_YX_VERTEX* vertex : innerVertices) {
      Vec3 position, projected;
      if (const long code = yx_GetVertexGeometry(vertex, position)) {
        kLog.FailedWith(code, "yx_GetVertexGeometry");
        return 5L;
      }
      if (const long code = implicit->project(tolerances[1], tolerances[0], position, &projected)) {
        kLog.FailedWith(code, "project");
        return 6L;
      }
      if (const long code = yx_ReplaceVertexGeometry(vertex, projected)) {
        kLog.FailedWith(code, "yx_ReplaceVertexGeometry");
        return 7L;
      }
    }
    for (_YX_EDGE* edge : innerEdges) {
      if (const long code = st_ProjectEdgeOntoImplicitSrf(tolerances, edge, implicit)) {
        kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_ProjectEdgeOntoImplicitSrf");
      }
    }
    return 0L;
  });
}

}  // namespace mhns::filling
