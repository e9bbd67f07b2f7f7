#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwPolygonPoint");

/// A ray that runs along the neighbour's edge leaves it at the far end; any other leaves it where it meets it.
MhwPolygonPoint st_LeaveEdge(const MhwPolygonPoint& origin, const MhwPolygonPoint& neighbour) {
  const auto [first, second] = neighbour.simplex().GetEdge().vertices();
  if (origin.simplex() == first) return second;
  if (origin.simplex() == second) return first;
  if (origin.simplex() == neighbour.simplex())
    return origin.parameters()[0] <= neighbour.parameters()[0] ? second : first;
  return neighbour;
}

}  // namespace

long MhwPolygonPoint::Project2FirstRing(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwPolygonPoint neighbour,
                                        MhwPolygonPoint& projected) const {
  const MhSimplex& simplex = neighbour.simplex();
  if (simplex.IsVertex()) {
    projected = neighbour;
    return 0;
  }
  if (simplex.IsEdge() && IsValid()) {
    projected = st_LeaveEdge(*this, neighbour);
    return 0;
  }
  if (!simplex.IsTriangle() || !tolerances) return kLog.Error("invalid input");

  const Vec3 ray = neighbour.point() - m_point;
  const Vec3 beyond = m_point + 2.0 * ray;
  const Vec3 planeNormal = Normalized(Cross(ray, simplex.GetTriangle().normal()), tolerances[1]);
  bool found = false;
  bool onBoundary = false;
  const long code = mhns::g_GetNextPolygonPoint(tolerances, mesh, neighbour, *this, beyond.data(), m_point.data(),
                                                planeNormal.data(), projected, found, onBoundary);
  return code == 0 && found ? 0 : kLog.Error("g_GetNextPolygonPoint");
}
