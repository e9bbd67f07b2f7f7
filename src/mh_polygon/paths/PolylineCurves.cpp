#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "mh_polygon/MhPointArrays.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwPolyline");

// How the kernel shows the edge of a polyline.
constexpr long kLayer = 0;
constexpr long kVisible = 1;
constexpr long kSelectable = 1;
constexpr long kColour = 8;
constexpr long kLineStyle = 0;
constexpr long kLineWidth = 2;

/// The curve of order 2 through the points. A point that adds no length is left out: it would repeat a knot.
long st_CreateLinearCurve(const MhwPolyline& polyline, _nw_curv** curve) {
  std::vector<double> controlPoints;
  std::vector<double> knots = {0.0};
  double length = 0.0;
  for (size_t i = 0; i < polyline.size(); ++i) {
    const Vec3& point = polyline[i].point();
    if (i > 0) length += Distance(polyline[i - 1].point(), point);
    if (i > 0 && length == knots.back()) continue;
    controlPoints.insert(controlPoints.end(), {point.x, point.y, point.z, 1.0});
    knots.push_back(length);
  }
  if (!(length > 0.0)) return 1;

  knots.push_back(length);
  for (double& knot : knots) knot /= length;
  return nwStNURB(2, static_cast<int>(knots.size()) - 2, controlPoints.data(), knots.data(), curve);
}

/// The coordinates of the points; with `onlyInTriangles`, without the inner ones that lie on vertices and edges.
std::vector<double> st_CollectCoordinates(const MhwPolyline& polyline, bool onlyInTriangles) {
  std::vector<double> coordinates;
  for (size_t i = 0; i < polyline.size(); ++i) {
    const bool isInner = i > 0 && i + 1 < polyline.size();
    if (onlyInTriangles && isInner && !polyline[i].simplex().IsTriangle()) continue;
    const auto [x, y, z] = polyline[i].point();
    coordinates.insert(coordinates.end(), {x, y, z});
  }
  return coordinates;
}

}  // namespace

long MhwPolyline::CreateEdge(_YX_EDGE*& edge) const {
  if (empty()) return kLog.Error("MhwPolyline::CalcLength");
  tbx::TbmAutoNwCurvPtr curve;
  if (st_CreateLinearCurve(*this, curve.Out()) != 0) return kLog.Error("nwStNURB", 2);

  long largestId = 0;
  yx_mxegid(&largestId);
  _YX_EDGE* created = nullptr;
  if (yx_AddEdge(largestId + 1, kLayer, kVisible, kSelectable, kColour, kLineStyle, kLineWidth, 2, 0, 1, 0, -1, -1, -1,
                 nullptr, nullptr, curve.Get(), &created) != 0) {
    return kLog.Error("yx_AddEdge", 3);
  }
  edge = created;
  return 0;
}

long MhwPolyline::CreateNbc(const double* tolerances, _nw_curv** curve, bool smooth, bool keepAllPoints, bool atSpacing,
                            double spacing) const {
  if (!curve) {
    kLog.FailedWith(0, "GetPointAt()");
    return 1;
  }
  if (empty()) return kLog.Error("No data in Polyline", 2);
  if (size() == 1) kLog.Warning("Size 1 Polyline");

  std::vector<double> coordinates = st_CollectCoordinates(*this, smooth && !keepAllPoints);
  if (smooth) {
    const std::vector<double> rough = coordinates;
    mhns::g_SmoothPointArray(static_cast<int>(rough.size() / 3), reinterpret_cast<const double(*)[3]>(rough.data()),
                             atSpacing, spacing, coordinates);
  }

  tbx::TbmAutoNwCurvPtr fitted;
  const long code =
      gm_ApproximatePointsByCubicSplineCurve(tolerances, std::ssize(coordinates) / 3, coordinates.data(), fitted.Out());
  if (code > 0) {
    kLog.FailedWith(code, "gm_ApproximatePointsByCubicSplineCurve");
    return 3;
  }
  if (code < 0) {
    kLog.FailedWith(code, "gm_ApproximatePointsByCubicSplineCurve : point array is degenerated!");
    if (const long lineCode = gm_CreateLineNbc(front().point(), back().point(), fitted.Out())) {
      kLog.FailedWith(lineCode, "gm_CreateLineNbc");
      return 13;
    }
  }
  *curve = fitted.Detach();
  return 0;
}
