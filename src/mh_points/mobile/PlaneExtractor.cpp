// Planar patches of a run, grown along its scan lines.

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <numbers>
#include <numeric>

#include "mh_points/MhConvexHull.h"
#include "mh_points/MhMMSOperation.h"
#include "mh_points/cloud/PointMoments.h"
#include "mh_points/mobile/MobileUtil.h"

using namespace mhns;
using namespace mhns::mobile;
using points::PointMoments;

namespace {

/// The cosine of 15 degrees, the most by which the normal of a point may differ from that of its plane.
constexpr float kMinNormalCosine = 0.96592583F;

/// A growing region is refitted when it exceeds this many points, and again each time their number has doubled.
constexpr std::size_t kFirstRefitSize = 20;

/// A region is flat if its thickness is to its width at most as the height tolerance, taken as at least
/// kMinFlatnessHeight, is to kFlatnessWidth.
constexpr float kMinFlatnessHeight = 10;
constexpr float kFlatnessWidth = 2000;
constexpr double kMinSpreadForFlatnessTest = 1e-12;

/// The planes share this many sample points by their weights, of which none counts for more than kMaxWeightShare.
constexpr float kTotalSampleCount = 5000;
constexpr float kMaxWeightShare = 0.1F;

enum class State : unsigned char {
  Free,
  Visited,  ///< Met by the first growth of a region: it seeds none, but a later plane may still claim it.
  Claimed,
  Filtered,
};

/// A set of points and the plane fitted to them.
struct Region {
  Triple seed, normal;
  std::vector<std::size_t> points{};
  PointMoments moments{};
};

struct Plane {
  Vec3 origin;
  Triple normal;
  std::vector<std::size_t> points;
  std::vector<double> hull{};
  float weight = 0;
};

template <class Point>
void st_AppendCoordinates(const Point& point, std::vector<double>& coordinates) {
  coordinates.insert(coordinates.end(), {point[0], point[1], point[2]});
}

float st_ConvexArea(const std::deque<Double3>& corners) {
  const auto fromFirst = [&](std::size_t i) { return Triple::From(corners[i] - corners[0]); };
  Triple doubleArea{};
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    doubleArea += Cross(fromFirst(i), fromFirst(i + 1));
  }
  return g_MhVecAbs(doubleArea) / 2;
}

float st_TotalWeight(const std::vector<Plane>& planes) {
  return std::accumulate(planes.begin(), planes.end(), 0.0F,
                         [](float sum, const Plane& plane) { return sum + plane.weight; });
}

}  // namespace

class MhMMSOperation::PlaneExtractor {
 public:
  PlaneExtractor(const MhMMSOperation& run, float heightTolerance, int minPoints, float maxStepSq)
      : m_run(run),
        m_heightTolerance(heightTolerance),
        m_minPoints(minPoints),
        m_maxStepSq(maxStepSq),
        m_states(run.m_points.size(), State::Free) {}

  void AppendPlanes(std::vector<MhMultiPointCEx::PrimitivePlane>& primitives) {
    std::vector<Plane> planes = FindPlanes();
    for (Plane& plane : planes) AddHullAndWeight(plane);

    const float maxWeight = kMaxWeightShare * st_TotalWeight(planes);
    for (Plane& plane : planes) plane.weight = std::min(plane.weight, maxWeight);

    const float totalWeight = st_TotalWeight(planes);
    for (const Plane& plane : planes) primitives.push_back(MakePrimitive(plane, totalWeight));
  }

 private:
  std::vector<Plane> FindPlanes() {
    std::vector<Plane> planes;
    for (std::size_t seed = 0; seed < m_states.size(); ++seed) {
      if (m_states[seed] != State::Free || IsMissing(m_run.m_normals[seed]) || IsFilteredOut(seed)) continue;

      Region region = Grow(seed);
      if (!Refit(region) || std::ssize(region.points) < m_minPoints) continue;
      std::vector<std::size_t> points = Claim(region);
      if (IsFlat(region)) planes.push_back({RoundedToFloat(region.moments.Mean()), region.normal, std::move(points)});
    }
    return planes;
  }

  bool IsFilteredOut(std::size_t point) const {
    return m_run.m_trim && !m_run.m_filter(WCoord3(m_run.m_points[point].ToVec3()));
  }

  /// Whether a point lies within `tolerance` of the plane through `origin` and faces its way. Points without a normal,
  /// which line the edges of every patch, are judged by their height alone.
  bool Fits(std::size_t point, const Triple& origin, const Triple& normal, float tolerance) const {
    const float height = g_MhVecSum(m_run.m_points[point] - origin, normal);
    const Triple& pointNormal = m_run.m_normals[point];
    return std::abs(height) < tolerance &&
           (IsMissing(pointNormal) || std::abs(g_MhVecSum(pointNormal, normal)) > kMinNormalCosine);
  }

  /// Puts the close neighbours of `point` that have not come so far yet into the state `reached`, and queues those
  /// that fit the region.
  void Spread(std::size_t point, const Region& region, State reached, float tolerance, std::deque<std::size_t>& queue) {
    for (const std::size_t neighbour : {point - 1, point + 1, m_run.m_forward[point], m_run.m_backward[point]}) {
      if (neighbour >= m_states.size() || m_states[neighbour] >= reached) continue;
      if (IsFilteredOut(neighbour)) {
        m_states[neighbour] = State::Filtered;
      } else if (g_MhVecDstSq(m_run.m_points[neighbour], m_run.m_points[point]) < m_maxStepSq) {
        m_states[neighbour] = reached;
        if (Fits(neighbour, region.seed, region.normal, tolerance)) queue.push_back(neighbour);
      }
    }
  }

  Region Grow(std::size_t seed) {
    Region region{m_run.m_points[seed], m_run.m_normals[seed]};
    m_states[seed] = State::Visited;
    std::size_t refitSize = kFirstRefitSize;
    for (std::deque<std::size_t> queue = {seed}; !queue.empty(); queue.pop_front()) {
      region.points.push_back(queue.front());
      region.moments.Add(m_run.m_points[queue.front()].ToVec3());
      Spread(queue.front(), region, State::Visited, m_heightTolerance, queue);
      if (region.points.size() > refitSize) {
        if (!Refit(region)) break;
        refitSize *= 2;
      }
    }
    return region;
  }

  /// Fits the plane anew and drops the points that no longer fit it. @return whether any are left.
  bool Refit(Region& region) const {
    if (region.points.empty()) return false;
    if (const auto axes = region.moments.Decompose()) {
      region.normal = Triple::From(Dot(axes->normal, region.normal.ToVec3()) < 0 ? -axes->normal : axes->normal);
    }
    const Triple centroid = Triple::From(region.moments.Mean());
    std::erase_if(region.points, [&](std::size_t point) {
      if (Fits(point, centroid, region.normal, m_heightTolerance)) return false;
      region.moments.Remove(m_run.m_points[point].ToVec3());
      return true;
    });
    return !region.points.empty();
  }

  /// Takes the region's points for good, with all that connect to them within half the tolerance.
  std::vector<std::size_t> Claim(const Region& region) {
    for (const std::size_t point : region.points) m_states[point] = State::Claimed;
    std::vector<std::size_t> claimed;
    for (std::deque queue(region.points.begin(), region.points.end()); !queue.empty(); queue.pop_front()) {
      claimed.push_back(queue.front());
      Spread(queue.front(), region, State::Claimed, m_heightTolerance / 2, queue);
    }
    return claimed;
  }

  bool IsFlat(const Region& region) const {
    const auto axes = region.moments.Decompose();
    if (!axes) return true;
    const auto [across, minor, major] = axes->variances;
    const double spread = std::abs(minor * major);
    const float maxRatio = std::max(kMinFlatnessHeight, m_heightTolerance) / kFlatnessWidth;
    return spread <= kMinSpreadForFlatnessTest || static_cast<float>(across * across / spread) <= maxRatio * maxRatio;
  }

  void AddHullAndWeight(Plane& plane) const {
    if (plane.points.size() <= 3) return;
    std::vector<Float3> points;
    points.reserve(plane.points.size());
    for (const std::size_t index : plane.points) points.push_back(Float3::From(m_run.m_points[index]));

    std::deque<Double3> corners;
    if (!g_ConstructConvexHull(plane.origin.data(), plane.normal.data(), points, corners)) return;
    for (const auto& corner : corners) st_AppendCoordinates(corner, plane.hull);
    plane.weight = std::sqrt(static_cast<float>(plane.points.size()) * st_ConvexArea(corners));
  }

  MhMultiPointCEx::PrimitivePlane MakePrimitive(const Plane& plane, float totalWeight) const {
    std::vector<std::size_t> related;
    if (m_run.m_pointIndices.size() == m_run.m_points.size()) {
      for (const std::size_t point : plane.points) related.push_back(m_run.m_pointIndices[point]);
    }

    const auto count = static_cast<float>(plane.points.size());
    const float spacing = plane.weight > 0 ? count * totalWeight / (plane.weight * kTotalSampleCount) : 1;
    const auto stride = static_cast<std::size_t>(std::fmin(std::fmax(spacing, 1.0F), count));
    std::vector<double> samples;
    for (std::size_t i = 0; i < plane.points.size(); i += stride) {
      const Triple& point = m_run.m_points[plane.points[i]];
      if (!IsMissing(point)) st_AppendCoordinates(point, samples);
    }
    return {plane.origin.data(), plane.normal.ToVec3().data(), related, plane.hull, samples};
  }

  const MhMMSOperation& m_run;
  float m_heightTolerance;
  int m_minPoints;
  float m_maxStepSq;
  std::vector<State> m_states;
};

long MhMMSOperation::ExtractPlaneFromPointCloud(double period, float heightTolerance, int minPoints,
                                                float maxNeighbourDistanceSq, float radius,
                                                std::vector<MhMultiPointCEx::PrimitivePlane>& planes) {
  CalcNormal(radius, period, nullptr);
  if (m_points.size() == m_pointCount) {
    PlaneExtractor(*this, heightTolerance, minPoints, maxNeighbourDistanceSq).AppendPlanes(planes);
  }
  return 0;
}
