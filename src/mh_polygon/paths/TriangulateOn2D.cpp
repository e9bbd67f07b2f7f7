#include "mh_polygon/paths/TriangulateOn2D.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <vector>

#include "kernel/Delaunay.h"
#include "kernel/ErrorStack.h"
#include "kernel/Memory.h"
#include "kernel/OvTriangulate.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"

namespace {

using Polygon = std::span<const Vec2>;

long st_Fail(long code, const char* message, int line = __builtin_LINE()) {
  yx_ErrorPush2("yx_TriangulateOn2D", code, message, mhns::kUtilityLog.module(), line);
  return code;
}

std::vector<Vec2> st_ScaledToUnitSquare(const double* coordinates, int count, double shortestExtent) {
  std::vector<Vec2> points(count);
  Box3 box;
  for (Vec2& point : points) {
    point = {coordinates[0], coordinates[1]};
    box.Add({point.x, point.y, 0.0});
    coordinates += 2;
  }
  for (const size_t axis : {0, 1}) {
    const double extent = box.extent()[axis];
    for (Vec2& point : points) point[axis] = (point[axis] - box.min[axis]) / (extent > shortestExtent ? extent : 1.0);
  }
  return points;
}

/// An empty polygon holds every point.
long st_CheckPnt(const double* tolerances, Polygon polygon, const Vec2& point, bool& isInside) {
  constexpr int kLinearOrder = 2;
  constexpr int kInside = -1;
  isInside = true;
  if (polygon.empty()) return 0;

  const int count = static_cast<int>(polygon.size());
  std::vector<double> controlPoints;
  std::vector<double> knots{0.0};
  for (int i = 0; i <= count; ++i) {
    controlPoints.insert(controlPoints.end(), {polygon[i % count].x, polygon[i % count].y, 0.0, 1.0});
    knots.push_back(static_cast<double>(i) / count);
  }
  knots.push_back(1.0);
  tbx::TbmAutoNwCurvPtr outline;
  if (const long code = nwStNURB(kLinearOrder, count + 1, controlPoints.data(), knots.data(), outline.Out()))
    return code;

  const _nw_curv* curves[] = {outline.Get()};
  int place = kInside;
  const long code = gm_xwLioChk(tolerances, point.data(), 1, curves, &place);
  isInside = place == kInside;
  return code;
}

/// A point inside the polygon: the mean of its corners, or else the middle of a diagonal.
long st_GetPoint(const double* tolerances, Polygon polygon, Vec2& seed) {
  constexpr long kNoSeed = 33;
  if (polygon.empty()) return 1;
  bool isInside = false;
  seed = std::accumulate(polygon.begin(), polygon.end(), Vec2{}) / static_cast<double>(polygon.size());
  if (const long code = st_CheckPnt(tolerances, polygon, seed, isInside)) return code;
  for (size_t i = 0; i < polygon.size() && !isInside; ++i) {
    for (size_t j = i + 2; j < polygon.size() && !isInside; ++j) {
      seed = 0.5 * (polygon[i] + polygon[j]);
      if (const long code = st_CheckPnt(tolerances, polygon, seed, isInside)) return code;
    }
  }
  return isInside ? 0 : kNoSeed;
}

long st_FindHoleSeeds(const double* tolerances, const std::vector<Polygon>& loops, std::vector<Vec2>& seeds) {
  if (loops.size() < 2) return 0;
  bool isEnclosed = loops[1].empty();
  for (size_t i = 0; i < loops[1].size() && !isEnclosed; ++i) {
    if (st_CheckPnt(tolerances, loops[0], loops[1][i], isEnclosed) != 0) return st_Fail(14, "st_CheckPnt");
  }
  if (!isEnclosed) return st_Fail(15, "invalid loop direction");
  for (size_t i = 1; i < loops.size(); ++i) {
    if (st_GetPoint(tolerances, loops[i], seeds.emplace_back()) != 0) return st_Fail(17, "st_GetPoint");
  }
  return 0;
}

}  // namespace

long yx_TriangulateOn2D(const double* tolerances, int pointCount, const double* points, int loopCount,
                        const int* loopSizes, const int* loopPoints, int* triangleCount, int** triangles) {
  if (!triangleCount || !triangles) return st_Fail(11, "NULL input");
  *triangleCount = 0;
  *triangles = nullptr;
  if (!tolerances || !points || pointCount < 1 || !loopSizes || !loopPoints) return st_Fail(11, "NULL input");

  std::vector<Vec2> scaled = st_ScaledToUnitSquare(points, pointCount, tolerances[1]);
  std::vector<Polygon> loops;
  std::vector<delaunay::Segment> segments;
  for (int loop = 0, start = 0; loop < loopCount; start += loopSizes[loop++]) {
    if (loopSizes[loop] < 0 || loopSizes[loop] > pointCount - start) return st_Fail(11, "NULL input");
    loops.push_back(Polygon(scaled).subspan(start, loopSizes[loop]));
    delaunay::AppendLoop(std::span(loopPoints + start, loopSizes[loop]), segments);
  }
  std::vector<Vec2> seeds;
  if (const long code = st_FindHoleSeeds(tolerances, loops, seeds)) return code;

  const OvTriangulateRecord in{.points = scaled.front().data(),
                               .pointCount = pointCount,
                               .segments = segments.empty() ? nullptr : segments.front().data(),
                               .segmentCount = static_cast<int>(segments.size()),
                               .holes = seeds.empty() ? nullptr : seeds.front().data(),
                               .holeCount = static_cast<int>(seeds.size())};
  OvTriangulateRecord out;
  const mhns::ScopeExit release([&] { out.ForEachArray([](auto*& array) { yx_free(&array); }); });
  if (OvTriangulate("zPQ", &in, &out, nullptr) != 0) return st_Fail(21, "OvTriangulate");
  if (out.pointCount != pointCount) {
    return st_Fail(22, "The number of vertex has been changed (may be self-intersecting loop)");
  }
  *triangleCount = out.triangleCount;
  *triangles = std::exchange(out.triangles, nullptr);
  return 0;
}
