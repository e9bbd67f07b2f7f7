// Shots are first placed one by one against those before them, and then all moved together by Gauss-Newton steps, which
// spread the error that the placing has gathered along a chain or round a loop.

#include <Eigen/Cholesky>
#include <algorithm>
#include <map>
#include <span>

#include "mh_polygon/MhBestFit.h"
#include "mh_polygon/utility/RigidTransform.h"

namespace mhns {
namespace {

using Shot = ShotPoints::value_type;
using Shots = std::span<const Shot>;
using Transforms = std::vector<WMatrix4>;

/// A small turn about three axes, then a shift along them.
constexpr int kFreedoms = 6;

/// Whether three or more sources stray farther from a line than the tolerance.
bool st_SpanAPlane(const std::vector<PointPair>& pairs, double tolerance) {
  if (pairs.empty()) return false;
  const auto farthestFrom = [&](const Vec3& point) {
    return std::ranges::max(pairs, {}, [&](const PointPair& pair) { return Distance(pair.source, point); }).source;
  };
  const Vec3 end = farthestFrom(pairs.front().source);
  const Vec3 axis = Normalized(farthestFrom(end) - end);
  return std::ranges::any_of(
      pairs, [&](const PointPair& pair) { return Length(Rejected(pair.source - end, axis)) > tolerance; });
}

/// Starting with one shot, keeps adding the one that shares most points with those that are placed.
std::optional<Transforms> st_PlaceInTurn(Shots shots, size_t first, double tolerance) {
  Transforms transforms(shots.size());
  std::vector<bool> isPlaced(shots.size());
  std::map<int, Vec3> placedPoints;
  for (size_t next = first, placedCount = 1; placedCount < shots.size(); ++placedCount) {
    isPlaced[next] = true;
    for (const auto& [id, point] : shots[next]) placedPoints.emplace(id, transforms[next].TransformPoint(point));

    std::vector<PointPair> most;
    for (size_t shot = 0; shot < shots.size(); ++shot) {
      if (isPlaced[shot]) continue;
      std::vector<PointPair> shared;
      for (const auto& [id, point] : shots[shot]) {
        if (const auto found = placedPoints.find(id); found != placedPoints.end())
          shared.push_back({point, found->second});
      }
      if (shared.size() <= most.size() || !st_SpanAPlane(shared, tolerance)) continue;
      most = std::move(shared);
      next = shot;
    }
    const std::optional<WMatrix4> transform = st_CalcRigidTransformBySVD(most, false);
    if (!transform) return std::nullopt;
    transforms[next] = *transform;
  }
  return transforms;
}

/// A point as one shot sees it, in the common frame.
struct Sighting {
  /// How the point follows a small motion of its shot.
  Eigen::Matrix<double, 3, kFreedoms> Derivative() const {
    const Vec3 arm = point - pivot;
    Eigen::Matrix<double, 3, kFreedoms> derivative;
    derivative << 0, arm.z, -arm.y, 1, 0, 0, -arm.z, 0, arm.x, 0, 1, 0, arm.y, -arm.x, 0, 0, 0, 1;
    return derivative;
  }

  Eigen::Index firstUnknown;
  Vec3 point;
  Vec3 pivot;
};

Vec3 st_Centroid(const Shot& shot) {
  Vec3 sum{};
  for (const auto& [id, point] : shot) sum += point;
  return sum / static_cast<double>(shot.size());
}

/// The motions of all shots about their centroids that best gather the sightings. Shot 0 holds the frame still.
Eigen::VectorXd st_SolveMotions(Shots shots, const Transforms& transforms) {
  std::map<int, std::vector<Sighting>> sightingsOf;
  for (Eigen::Index shot = 0; shot < std::ssize(shots); ++shot) {
    const Vec3 pivot = transforms[shot].TransformPoint(st_Centroid(shots[shot]));
    for (const auto& [id, point] : shots[shot]) {
      sightingsOf[id].push_back({kFreedoms * shot, transforms[shot].TransformPoint(point), pivot});
    }
  }

  // The squared distances from the mean add up to those between all pairs, over the number of sightings.
  const Eigen::Index unknowns = kFreedoms * std::ssize(shots);
  Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(unknowns, unknowns);
  Eigen::VectorXd motions = Eigen::VectorXd::Zero(unknowns);
  for (const auto& [id, sightings] : sightingsOf) {
    for (const Sighting& own : sightings) {
      const Eigen::Matrix<double, kFreedoms, 3> pull =
          own.Derivative().transpose() / static_cast<double>(sightings.size());
      for (const Sighting& other : sightings) {
        if (other.firstUnknown == own.firstUnknown) continue;
        const Vec3 gap = other.point - own.point;
        normal.block<kFreedoms, kFreedoms>(own.firstUnknown, own.firstUnknown) += pull * own.Derivative();
        normal.block<kFreedoms, kFreedoms>(own.firstUnknown, other.firstUnknown) -= pull * other.Derivative();
        motions.segment<kFreedoms>(own.firstUnknown) += pull * Eigen::Vector3d(gap.x, gap.y, gap.z);
      }
    }
  }
  const Eigen::Index free = unknowns - kFreedoms;
  motions.tail(free) =
      Eigen::MatrixXd(normal.bottomRightCorner(free, free)).ldlt().solve(Eigen::VectorXd(motions.tail(free)));
  motions.head<kFreedoms>().setZero();
  return motions;
}

/// @return how far a point of the shot has moved at most.
double st_Move(const Shot& shot, const double* motion, WMatrix4& transform) {
  const WMatrix4 before = transform;
  const Vec3 pivot = before.TransformPoint(st_Centroid(shot));
  transform.Translate(-pivot).RotateX(motion[0]).RotateY(motion[1]).RotateZ(motion[2]);
  transform.Translate(pivot + Vec3::From(motion + 3));
  double farthest = 0.0;
  for (const auto& [id, point] : shot) {
    farthest = std::max(farthest, Distance(before.TransformPoint(point), transform.TransformPoint(point)));
  }
  return farthest;
}

bool st_RefineTogether(Shots shots, int iterationLimit, double threshold, Transforms& transforms) {
  for (int iteration = 0; iteration < iterationLimit && shots.size() > 1; ++iteration) {
    const Eigen::VectorXd motions = st_SolveMotions(shots, transforms);
    if (!motions.allFinite()) return false;
    double farthest = 0.0;
    for (size_t shot = 1; shot < shots.size(); ++shot) {
      farthest = std::max(farthest, st_Move(shots[shot], motions.data() + kFreedoms * shot, transforms[shot]));
    }
    if (farthest <= threshold) break;
  }
  return true;
}

}  // namespace
}  // namespace mhns

long MhCalcMatrixForBestfitAllPolygons::CalcTranslateMatrixRefPoint(const double* tolerances, int shotCount,
                                                                    const mhns::ShotPoints& points,
                                                                    std::vector<WMatrix4>& transforms,
                                                                    int iterationLimit, double threshold, bool, bool) {
  if (!tolerances || shotCount < 0 || shotCount > std::ssize(points)) return 1;
  const mhns::Shots shots(points.data(), shotCount);
  if (std::ranges::all_of(shots, std::ranges::empty)) return 1;

  // A shot may share too little with any other one, and yet enough with several: so each is tried as the first.
  std::optional<mhns::Transforms> placed;
  for (size_t first = 0; first < shots.size() && !placed; ++first)
    placed = mhns::st_PlaceInTurn(shots, first, tolerances[0]);
  if (!placed) return 2;
  if (!mhns::st_RefineTogether(shots, iterationLimit, threshold, *placed)) return 3;
  transforms = std::move(*placed);
  return 0;
}
