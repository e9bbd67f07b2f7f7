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

bool g_GetPointCodAtADistanceFromPlane(tbx::TbmTriangleSet* mesh, long long vertex, DisplacedPoints& cache,
                                       const double* normal, const double* origin, const double& clearance,
                                       double* point) {
  if (!mesh || !normal || !origin || !point) return kLog.Failed(nullptr);
  if (cache.Find(vertex, point)) return true;
  if (!mesh->GetVertexCoord(vertex, point)) return kLog.Failed(nullptr);
  cache.Displace(vertex, normal, origin, clearance, point);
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
