// Denoising in place: each point is projected onto the weighted tangent planes of its neighbours.

#include <cmath>
#include <span>

#include "mh_points/MhMultiPoint.h"
#include "mh_points/cloud/CloudUtil.h"
#include "mh_util/MhScopeExit.h"

using namespace mhns;
using namespace mhns::points;

namespace {

constexpr int kMaxSteps = 9;

/// A point has settled when a step would move it by less than this share of the radius along every axis.
constexpr float kSettledStep = 0.01F;

/// The share of the process meter that goes to the normals.
constexpr long kPercentForNormals = 25;

struct TangentPlane {
  Triple point;
  Vec3 normal;
  double weight;
};

/// A Gaussian up to half the radius, continued by a quartic that reaches zero at the radius.
double st_Kernel(double radius, double distance) {
  constexpr double kSixteenOverESquared = 2.1653645317858032;
  if (radius < kTiny) return 1;
  const double share = distance / radius;
  if (share <= 0.5) return std::exp(-8 * share * share);
  if (share > 1) return 0;
  const double restSq = (1 - share) * (1 - share);
  return kSixteenOverESquared * restSq * restSq;
}

Triple st_Project(Triple point, std::span<const TangentPlane> planes, float radius) {
  const double settled = kSettledStep * radius;
  for (int step = 0; step < kMaxSteps; ++step) {
    double totalWeight = 0;
    Vec3 lift{};
    for (const TangentPlane& plane : planes) {
      const Vec3 offset = (point - plane.point).ToVec3();
      const double weight = st_Kernel(radius, Length(offset)) * plane.weight;
      totalWeight += weight;
      lift += weight * Dot(plane.normal, offset) * plane.normal;
    }
    if (totalWeight < kTiny) break;

    lift /= totalWeight;
    if (std::abs(lift.x) < settled && std::abs(lift.y) < settled && std::abs(lift.z) < settled) break;
    point -= Triple::From(lift);
  }
  return point;
}

}  // namespace

bool MhMultiPoint::PrepareNormals(NORMAL_CALC_METHOD method, float radius, bool withWeight, long progressStart,
                                  long progressEnd) {
  if (method == NORMAL_CALC_BY_RADIUS) return EstimateNormal(progressStart, progressEnd, radius);
  if (method != NORMAL_CALC_BY_NEIGHBORS) return true;
  return EstimateNormal(progressStart, progressEnd, withWeight, kNormalNeighbourCount);
}

bool MhMultiPoint::Denoise(float radius, NORMAL_CALC_METHOD method) {
  tbx::TbmPointCloud& cloud = *m_writableCloud;
  if (!(radius > 0) || GetPointNum() == 0) return false;

  unsigned long normalSlot = 0;
  if (!kCloudLog.Assert(PrepareNormals(method, radius, true, 0, kPercentForNormals))) return false;
  if (!kCloudLog.Assert(cloud.IsUseNormal() || cloud.GetWorkDataKey(kNormalSlotName, normalSlot))) return false;
  const std::optional<unsigned long> weightSlot = FindSlot(cloud, kWeightSlotName);

  // Also after a cancel, the cloud's queries have to see the points that were moved.
  const ScopeExit finish([&] {
    cloud.UpdatePointCloud();
    DetachSlotIfPresent(cloud, kWeightSlotName);
  });

  // The pass is sequential by design: a point sees the neighbours before it at their new positions.
  const Progress progress = ProgressBetween(kPercentForNormals, 100);
  std::vector<std::size_t> neighbours;
  std::vector<TangentPlane> planes;
  for (std::size_t index = 0; index < GetPointNum(); ++index) {
    if (!progress.Continue(index, GetPointNum())) return false;
    const Triple point = PointAt(cloud, index);
    if (!kCloudLog.Assert(cloud.GetNeighboringPoint(point.data(), radius, neighbours))) return false;

    planes.clear();
    for (const std::size_t neighbour : neighbours) {
      Triple normal{};
      float weight = 1;
      if (!GetNormal(neighbour, normal.data(), &normalSlot) || !IsFinite(normal.ToVec3())) continue;
      if (weightSlot) cloud.GetWorkValue(neighbour, *weightSlot, weight);
      planes.push_back({PointAt(cloud, neighbour), normal.ToVec3(), weight});
    }
    if (!kCloudLog.Assert(cloud.MovePoint(index, st_Project(point, planes, radius).data()))) return false;
  }
  return true;
}
