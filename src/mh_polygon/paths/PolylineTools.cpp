#include <algorithm>

#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "nurbs/AnalyticCalls.h"
#include "nurbs/Holders.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

/// A position on a stretch of a polyline, which stays at the last index once it is there.
struct Cursor {
  bool IsAtEnd() const { return index == last; }
  Vec3 point() const { return PointAt(index); }
  Vec3 next() const { return PointAt(IsAtEnd() ? index : index + 1); }
  Vec3 PointAt(size_t i) const { return i < polyline.size() ? polyline[i].point() : Vec3{}; }

  const MhwPolyline& polyline;
  size_t index;
  size_t last;
};

}  // namespace

long g_PushBackPolygonPointToPolyline(const double* tolerances, tbx::TbmTriangleSet* mesh, int dimension, long index,
                                      const double* point, MhwPolyline& polyline) {
  const MhSimplex simplex(mesh, static_cast<int>(index), dimension);
  double parameters[2] = {};
  const bool isPlaced = point ? simplex.CalcPointParam(tolerances, point, parameters) == 0 : simplex.IsVertex();
  if (!isPlaced) return kLog.Error("MhSimplex::CalcPointParam");
  polyline.PushBack(simplex, parameters[0], parameters[1], point);
  return 0;
}

long g_CalcRoughSignedAreaInsidePolylineLoop(const double* tolerances, MhwNearestPointFinder&,
                                             tbx::TbmTriangleSet* mesh, const MhwPolyline& loop, double* area) {
  if (!kLog.Assert(tolerances && area)) return 1;
  std::set<int> triangles;
  loop.CollectRelatedTriangle(triangles);
  if (triangles.size() < 3) return kLog.Error("vzRefPnt.size() < 3");

  std::vector<Vec3> centres;
  Vec3 upwards{};
  for (const int index : triangles) {
    const MhwTriangleP triangle(mesh, index);
    centres.push_back(triangle.centre());
    upwards += triangle.ComputedNormal();
  }

  tbx::TbmAutoNfGeomPtr plane;
  if (const long code = gm_CalcPlaneFromPoints(tolerances, std::ssize(centres), centres.data(), plane.Out())) {
    kLog.FailedWith(code, "gm_CalcPlaneFromPoints");
    return 2;
  }
  Vec3 normal{};
  if (const long code = yc_GetPlaneAll(plane.Get(), nullptr, nullptr, nullptr, normal)) {
    kLog.FailedWith(code, "yc_GetPlaneAll");
    return 3;
  }
  if (loop.size() < 3) return kLog.Error("nPnt < 3", 4);

  const Vec3 apex = loop.front().point();
  Vec3 areaVector{};
  for (size_t i = 1; i + 1 < loop.size(); ++i)
    areaVector += 0.5 * Cross(loop[i].point() - apex, loop[i + 1].point() - apex);
  *area = Dot(areaVector, Dot(normal, upwards) > 0.0 ? normal : -normal);
  return 0;
}

long g_CalcCloseSegmentPair(const double* tolerances, double distance, tbx::TbmTriangleSet*,
                            const MhwPolyline* polylines, const size_t* firstIndices, const size_t* lastIndices) {
  if (!kLog.Assert(tolerances && polylines && firstIndices && lastIndices)) return 1;
  if (firstIndices[0] >= lastIndices[0] || firstIndices[1] >= lastIndices[1]) return kLog.Error("invalid input");

  Cursor a{polylines[0], firstIndices[0], lastIndices[0]};
  Cursor b{polylines[1], firstIndices[1], lastIndices[1]};
  while (!a.IsAtEnd() || !b.IsAtEnd()) {
    const double afterStepOfA = Distance(a.next(), b.point());
    const double afterStepOfB = Distance(a.point(), b.next());
    const bool movesB = a.IsAtEnd() || (afterStepOfA >= afterStepOfB && !b.IsAtEnd());
    Cursor& moved = movesB ? b : a;
    const Cursor& other = movesB ? a : b;
    ++moved.index;
    if (std::min(afterStepOfA, afterStepOfB) <= distance) continue;

    double gap = 0.0;
    if (gm_CalcDistFromPointToLine2(tolerances[1], other.point(), other.next(), moved.point(), nullptr, nullptr,
                                    nullptr, &gap) != 0) {
      kLog.Failed("gm_CalcDistFromPointToLine2");
    }
    if (gap > distance) return kLog.Error("gap exists!", 0);
  }
  return 0;
}

}  // namespace mhns
