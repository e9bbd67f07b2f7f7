#include <algorithm>
#include <limits>

#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr int kMaxPlaneMoves = 11;
constexpr double kShortestWayToCentroid = 1e-12;
/// The share of the way from a corner to the centroid that replaces a step beyond the centroid.
constexpr double kCappedStep = 0.8;

/// Puts the plane's origin `step` inside the triangle, from the corner that is nearest to the plane.
bool st_MovePlaneIntoTriangle(const MhwTriangleP& triangle, const Vec3& normal, double step, Vec3& origin) {
  const std::array<Vec3, 3> corners = triangle.points();
  const Vec3 nearest = std::ranges::min(
      corners, {}, [&](const Vec3& corner) { return std::abs(st_CalcSignedDistFromPlane(corner, origin, normal)); });
  const Vec3 inwards = (corners[0] + corners[1] + corners[2]) / 3.0 - nearest;
  const double length = Length(inwards);
  if (length < kShortestWayToCentroid) return kLog.Failed(nullptr);
  origin = nearest + (step > length ? kCappedStep : step / length) * inwards;
  return true;
}

}  // namespace

namespace {

/// The cached point of the vertex, if it has one.
bool st_FindDisplaced(const DisplacedPoints& cache, long long vertex, double* point) {
  const double* cached = cache.find(vertex);
  if (!cached) return false;
  std::copy(cached, cached + 3, point);
  return true;
}

/// The largest height that rounding alone gives a point in the plane: the plane's point is often a vertex that came
/// through arithmetic, such as the foot of a line on a triangle, which leaves it an ulp or so off the vertex. The
/// sign of that residue says nothing of the shape but depends on where the part lies, and decides on which side the
/// vertex goes; so within this much of the plane a vertex counts as in it.
double st_RoundingOfHeight(const Vec3& point, const Vec3& origin) {
  constexpr double kUlps = 16.0;
  const double magnitude = std::max({std::abs(point.x), std::abs(point.y), std::abs(point.z), std::abs(origin.x),
                                     std::abs(origin.y), std::abs(origin.z)});
  return kUlps * std::numeric_limits<double>::epsilon() * magnitude;
}

/// Moves `point`, the vertex's own, off the plane when it lies too near, and keeps the moved one.
void st_Displace(long long vertex, DisplacedPoints& cache, const double* normal, const double* origin, double clearance,
                 double* point) {
  double height = st_CalcSignedDistFromPlane(Vec3::From(point), Vec3::From(origin), Vec3::From(normal));
  if (std::abs(height) > 2.0 * clearance) return;
  if (std::abs(height) <= st_RoundingOfHeight(Vec3::From(point), Vec3::From(origin))) height = 0.0;

  const double shift = (height >= 0.0 ? clearance : -clearance) - 0.5 * height;
  (Vec3::From(point) + shift * Vec3::From(normal)).CopyTo(point);
  cache.insert(vertex, point);
}

}  // namespace

bool g_GetPointCodAtADistanceFromPlane(tbx::TbmTriangleSet* mesh, long long vertex, DisplacedPoints& cache,
                                       const double* normal, const double* origin, const double& clearance,
                                       double* point) {
  if (!mesh || !normal || !origin || !point) return kLog.Failed(nullptr);
  if (st_FindDisplaced(cache, vertex, point)) return true;
  if (!mesh->GetVertexCoord(vertex, point)) return kLog.Failed(nullptr);
  st_Displace(vertex, cache, normal, origin, clearance, point);
  return true;
}

bool g_GetPointCodAtADistanceFromPlane(const float* vertexPoint, long long vertex, DisplacedPoints& cache,
                                       const double* normal, const double* origin, const double& clearance,
                                       double* point) {
  if (!vertexPoint || !normal || !origin || !point) return kLog.Failed(nullptr);
  if (st_FindDisplaced(cache, vertex, point)) return true;
  Vec3::From(vertexPoint).CopyTo(point);
  st_Displace(vertex, cache, normal, origin, clearance, point);
  return true;
}

bool g_FindCrossEdgeForRefDir(const MhwMultiTriangle& mesh, const double* origin, const double* normal, int triangle,
                              const double* direction, double zeroTolerance, double clearance, int& edge, double& ratio,
                              double* point, DisplacedPoints& cache) {
  const MhwTriangleP handle = mesh.triangle(triangle);
  if (!handle || !origin || !normal || !direction || !point) return kLog.Failed(nullptr);
  Vec3 planePoint = Vec3::From(origin);
  const auto displacedHeight = [&](const MhwVertexP& vertex) {
    Vec3 displaced{};
    g_GetPointCodAtADistanceFromPlane(mesh.container(), vertex.index(), cache, normal, planePoint.data(), clearance,
                                      displaced.data());
    return st_CalcSignedDistFromPlane(displaced, planePoint, Vec3::From(normal));
  };

  for (int moves = 0;; ++moves) {
    constexpr double kNoCrossing = std::numeric_limits<double>::lowest();
    double bestScore = kNoCrossing;
    for (const MhwEdgeP& side : handle.edges()) {
      const double first = displacedHeight(side.vertices()[0]);
      const double second = displacedHeight(side.vertices()[1]);
      if (first * second > 0.0) continue;
      if (std::min(std::abs(first), std::abs(second)) < zeroTolerance) return kLog.Failed(nullptr);

      const double crossingRatio = std::abs(first) / (std::abs(first) + std::abs(second));
      const Vec3 crossing = side.PointAt(crossingRatio);
      if (const double score = Dot(crossing - planePoint, Vec3::From(direction)); score > bestScore) {
        bestScore = score;
        edge = side.index();
        ratio = crossingRatio;
        crossing.CopyTo(point);
      }
    }
    if (bestScore > kNoCrossing) return true;

    cache.clear();
    if (moves == kMaxPlaneMoves) return false;
    if (!st_MovePlaneIntoTriangle(handle, Vec3::From(normal), moves * moves * clearance, planePoint)) return false;
  }
}

}  // namespace mhns
