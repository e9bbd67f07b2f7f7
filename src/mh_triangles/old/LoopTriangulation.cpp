#include "mh_triangles/old/LoopTriangulation.h"

#include <algorithm>

#include "mh_triangles/old/Support.h"
#include "mh_util/COvDelaunay.h"
#include "mh_util/MhScopeExit.h"

namespace mhns::legacy {
namespace {

constexpr LogSource kLog("mh_triangles/old/MhTrianglesSeparater");

/// The unit direction from which the loop encloses the largest area.
Vec3 st_MeanNormal(const std::vector<Vec3>& loop) {
  Vec3 sum{};
  Vec3 largest{};
  for (std::size_t i = 2; i < loop.size(); ++i) {
    const Vec3 wedge = Cross(loop[i - 1] - loop[0], loop[i] - loop[0]);
    sum += wedge;
    if (SquaredLength(wedge) > SquaredLength(largest)) largest = wedge;
  }
  // The halves of a figure of eight cancel, though it has a plane.
  return Normalized(Length(sum) > kZeroLength * Length(largest) ? sum : largest);
}

/// The polygon of the parameters as a closed chain of segments.
void st_DescribePolygon(const std::vector<Vec2>& parameters, COvDelaunay::triangulateio& polygon) {
  const int count = static_cast<int>(parameters.size());
  polygon.pointCount = polygon.segmentCount = count;
  polygon.points = new double[2 * parameters.size()];
  polygon.pointAttributes = new double[parameters.size()];
  polygon.segments = new int[2 * parameters.size()];
  for (int i = 0; i < count; ++i) {
    polygon.points[2 * i] = parameters[i].x;
    polygon.points[2 * i + 1] = parameters[i].y;
    polygon.pointAttributes[i] = i;
    polygon.segments[2 * i] = i;
    polygon.segments[2 * i + 1] = (i + 1) % count;
  }
}

/// Whether a triangle of loop points turns against the loop. All triangles of one triangulation turn alike, and one
/// that follows the loop meets its corners in rising order but for one step.
bool st_RunsAgainstLoop(const std::array<std::size_t, 3>& triangle) {
  const auto [a, b, c] = triangle;
  return (a < b) + (b < c) + (c < a) == 1;
}

}  // namespace

LoopSurface TriangulateLoop(const std::vector<Vec3>& loop, const std::vector<Vec2>& parameters) {
  if (loop.empty()) kLog.Throw("non-exists-boundary");
  MH_VERIFY(parameters.size() == loop.size());

  COvDelaunay::triangulateio polygon, result;
  g_InitDelaunay(&polygon);
  g_InitDelaunay(&result);
  const ScopeExit release([&] {
    g_FreeDelaunay(&polygon);
    g_FreeDelaunay(&result);
  });
  st_DescribePolygon(parameters, polygon);
  try {
    COvDelaunay().triangulate("", &polygon, &result, nullptr);
  } catch (...) {
    kLog.Throw("delaunay");
  }
  if (result.pointCount != polygon.pointCount) kLog.Throw("delaunay_cross");
  // With any other count the cap would have a gap.
  if (result.triangleCount != polygon.pointCount - 2 || result.triangleCount == 0) kLog.Throw("delaunay");

  LoopSurface surface{loop, std::vector<std::array<std::size_t, 3>>(result.triangleCount)};
  const int* corners = result.triangles;
  for (std::array<std::size_t, 3>& triangle : surface.triangles) {
    std::copy_n(corners, 3, triangle.begin());
    corners += 3;
  }
  if (st_RunsAgainstLoop(surface.triangles.front())) {
    for (std::array<std::size_t, 3>& triangle : surface.triangles) std::swap(triangle[0], triangle[2]);
  }
  return surface;
}

std::vector<Vec2> MeanPlaneParameters(const std::vector<Vec3>& loop) {
  if (loop.empty()) return {};
  const Vec3 normal = st_MeanNormal(loop);
  const Vec3 uAxis = Normalized(Cross(normal, std::abs(normal.x) < 0.5 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}));
  const Vec3 vAxis = Cross(normal, uAxis);
  std::vector<Vec2> parameters;
  for (const Vec3& point : loop) parameters.push_back({Dot(point - loop[0], uAxis), Dot(point - loop[0], vAxis)});
  return parameters;
}

LoopSurface FanLoop(const std::vector<Vec3>& loop) {
  LoopSurface surface{loop, {}};
  Vec3 sum{};
  for (std::size_t i = 0; i < loop.size(); ++i) {
    sum += loop[i];
    surface.triangles.push_back({i, (i + 1) % loop.size(), loop.size()});
  }
  surface.points.push_back(sum / loop.size());
  return surface;
}

}  // namespace mhns::legacy
