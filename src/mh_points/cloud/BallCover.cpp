// A cover of the cloud by balls that are as large as the flatness of the surface allows.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "mh_points/MhMultiPoint.h"
#include "mh_points/cloud/CloudUtil.h"
#include "mh_points/cloud/HullMarking.h"

using namespace mhns;
using namespace mhns::points;

namespace {

constexpr int kMaxDoublings = 56;
constexpr int kBisections = 4;

/// A ball with fewer points covers only its centre.
constexpr std::size_t kMinPatchSize = 4;

/// A point nearer to a centre than this, squared, never becomes a centre itself.
constexpr float kSameSpotDistanceSq = 1e-4F;

/// About the largest radius up to `maxRadius` whose error stays within the budget, starting from a bracket.
template <class Error>
float st_LargestRadius(float low, float high, float maxRadius, double budget, const Error& error) {
  if (error(low) > budget) {
    // This ends: a small enough ball holds nothing but its centre.
    do {
      high = low;
      low /= 2;
    } while (error(low) > budget);
  } else {
    for (int doublings = 0; error(high) <= budget; ++doublings) {
      if (high >= maxRadius || doublings == kMaxDoublings) return high;
      low = high;
      high = std::min(2 * high, maxRadius);
    }
  }
  for (int i = 0; i < kBisections; ++i) {
    const float middle = (low + high) / 2;
    (error(middle) < budget ? low : high) = middle;
  }
  return low;
}

struct Turn {
  float cos, sin;
};

/// The turn, by at most a right angle, whose tangent is `opposite` / `adjacent`.
Turn st_TurnWithTangent(float opposite, float adjacent) {
  if (std::abs(adjacent) <= kTiny) return {0, 1};
  const float tangent = opposite / adjacent;
  const float cos = 1 / std::sqrt(1 + tangent * tangent);
  return {cos, tangent * cos};
}

/// The points of a ball as seen along its normal, each tagged with its index.
std::vector<HullRecord> st_ViewAlongNormal(const tbx::TbmPointCloud& cloud, const std::vector<std::size_t>& patch,
                                           const Triple& centre, const Triple& normal) {
  const Turn aboutY = st_TurnWithTangent(normal[0], normal[2]);
  const Turn aboutX = st_TurnWithTangent(-normal[1], normal[2] * aboutY.cos + normal[0] * aboutY.sin);
  const Triple axisU = {aboutY.cos, 0, -aboutY.sin};
  const Triple axisV = {aboutX.sin * aboutY.sin, aboutX.cos, aboutX.sin * aboutY.cos};

  std::vector<HullRecord> records;
  records.reserve(patch.size());
  for (const std::size_t index : patch) {
    const Triple offset = PointAt(cloud, index) - centre;
    records.push_back({g_MhVecSum(offset, axisU), g_MhVecSum(offset, axisV), index});
  }
  return records;
}

/// Which points lie inside a ball already.
class Coverage {
 public:
  explicit Coverage(const tbx::TbmPointCloud& cloud) : m_cloud(cloud), m_slot(cloud, "MH_WORK_BALL", 0) {}

  bool IsReady() const { return m_slot.IsOwned(); }

  bool Has(std::size_t index) const {
    unsigned char isCovered = 0;
    return m_cloud.GetTinyWorkData(index, m_slot.id(), isCovered) && isCovered;
  }

  /// Covers the points of a ball except those on their outline. Later balls start there, and so overlap this one.
  void AddBall(std::size_t centreIndex, const Triple& normal, float radius) {
    Add(centreIndex);
    const Triple centre = PointAt(m_cloud, centreIndex);
    std::vector<std::size_t> patch;
    m_cloud.GetNeighboringPoint(centre.data(), radius, patch);
    if (patch.size() < kMinPatchSize) return;

    std::vector<HullRecord> records = st_ViewAlongNormal(m_cloud, patch, centre, normal);
    st_MarkConvexHull(records, nullptr);
    for (const HullRecord& record : records) {
      if (!record.isOnHull || g_MhVecDstSq(centre, PointAt(m_cloud, record.tag)) < kSameSpotDistanceSq) Add(record.tag);
    }
  }

 private:
  void Add(std::size_t index) { m_cloud.SetTinyWorkData(index, m_slot.id(), 1); }

  const tbx::TbmPointCloud& m_cloud;
  ScopedSlot m_slot;
};

}  // namespace

bool MhMultiPointC::GetMinOfQuadErrorFunc(std::size_t index, const float* centre, const float* normal,
                                          unsigned long* normalSlot, unsigned long* /*weightSlot*/, float radius,
                                          float maxDistance, double* error, double* centreOut) const {
  std::vector<std::size_t> inside;
  if (!kCloudLog.Assert(error && centreOut)) return false;
  if (!kCloudLog.Assert(m_cloud->GetNeighboringPoint(centre, radius, inside) && !inside.empty())) return false;

  *error = 0;
  for (const std::size_t other : inside) {
    if (other == index) continue;
    const Triple offset = PointAt(*m_cloud, other) - Triple::From(centre);
    float distance = std::abs(g_MhVecSum(offset.data(), normal));
    if (Triple otherNormal{}; GetNormal(other, otherNormal.data(), normalSlot)) {
      distance = std::max(distance, std::abs(g_MhVecSum(offset, otherNormal)));
    }
    if (distance > maxDistance) {
      *error = DBL_MAX;
      break;
    }
    *error += distance;
  }
  Vec3::From(centre).CopyTo(centreOut);
  return true;
}

bool MhMultiPointC::FindEnclosingBall(std::size_t index, const float* normal, unsigned long* normalSlot,
                                      unsigned long* weightSlot, float maxRadius, float* ballRadius, float* centre,
                                      float radius, float errorFactor) const {
  const bool areSizesUsable = radius > 0 && std::isfinite(radius) && errorFactor > 0 && maxRadius > 0;
  if (!kCloudLog.Assert(ballRadius && centre && areSizesUsable && GetPoint(index, centre))) return false;

  bool isMeasured = true;
  const auto errorOf = [&](float candidate) {
    double error = 0;
    Vec3 unused{};
    isMeasured = isMeasured && GetMinOfQuadErrorFunc(index, centre, normal, normalSlot, weightSlot, candidate, radius,
                                                     &error, unused.data());
    return error;
  };
  const bool startsTooLarge = radius / 2 > maxRadius;
  const float low = startsTooLarge ? 0.1F * maxRadius : radius / 2;
  const float high = startsTooLarge ? 0.5F * maxRadius : std::min(2 * radius, maxRadius);
  const float largest = st_LargestRadius(low, high, maxRadius, radius * errorFactor, errorOf);
  *ballRadius = isMeasured ? largest : 0;
  return kCloudLog.Assert(isMeasured);
}

bool MhMultiPointC::CoverPointsWithBalls(tbx::TbmTriangleSet& mesh, std::deque<float>& radii, std::vector<int>* ids,
                                         float radius, float errorFactor, float maxRadius, long progressStart,
                                         long progressEnd) {
  if (GetPointNum() == 0 || !ids) return false;
  unsigned long normalSlot = 0;
  if (!kCloudLog.Assert(m_cloud->IsUseNormal() || m_cloud->GetWorkDataKey(kNormalSlotName, normalSlot))) return false;
  Coverage coverage(*m_cloud);
  if (!kCloudLog.Assert(coverage.IsReady())) return false;

  const Progress progress = ProgressBetween(progressStart, progressEnd);
  tbx::TbmWpMultiTriangleCreator builder;
  for (std::size_t index = 0; index < GetPointNum(); ++index) {
    if (!progress.Continue(index, GetPointNum())) return false;
    Triple normal{}, centre{};
    float ballRadius = 0;
    if (coverage.Has(index) || !GetNormal(index, normal.data(), &normalSlot) || !IsFinite(normal.ToVec3())) continue;
    if (!FindEnclosingBall(index, normal.data(), &normalSlot, nullptr, maxRadius, &ballRadius, centre.data(), radius,
                           errorFactor)) {
      continue;
    }
    builder.AddPoint(centre[0], centre[1], centre[2]);
    radii.push_back(ballRadius);
    coverage.AddBall(index, normal, ballRadius);
  }

  std::vector<tbx::TbmIndex> vertices;
  const bool isCreated = builder.Create(&mesh, &vertices);
  ids->assign(vertices.begin(), vertices.end());
  return kCloudLog.Assert(isCreated);
}
