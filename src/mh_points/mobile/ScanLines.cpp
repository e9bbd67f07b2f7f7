// Neighbours and normals from the order in which a rotating scanner records its points. The same spot of the next scan
// line comes one period later, so no spatial index is needed.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <span>

#include "foundation/TbuParallelFor.h"
#include "mh_points/MhMMSOperation.h"
#include "mh_points/cloud/PointMoments.h"
#include "mh_points/mobile/MobileUtil.h"

using namespace mhns;
using namespace mhns::mobile;
using points::PointMoments;

namespace {

constexpr std::size_t kNoIndex = MhMMSOperation::kNoIndex;

/// Half the width of the time window searched on another scan line, relative to the time between lines.
constexpr double kWindowTolerance = 0.05;

/// A neighbourhood spans this many scan lines on either side, and at least this many points along its own.
constexpr std::size_t kLinesPerSide = 4;
constexpr std::size_t kOwnLinePointsPerSide = 2;

/// A surface whose normal is this steep is level.
constexpr float kMinLevelNormalZ = 0.95F;

/// Which side of a level surface was seen follows from its height alone, if it lies further than this above or below
/// the sensor. That holds also for distant ground, which the beam only grazes.
constexpr float kMinClearHeight = 0.95F;

/// The vote on the bend of the scan lines looks at this many points, and at their partners this many steps away.
constexpr std::size_t kMaxVoters = 65536;
constexpr std::size_t kVoteReach = 64;
constexpr float kMaxVoteDistance = 1000;

enum class Direction { Forward, Backward };

/// For each point, the nearest one on the scan line that is held next, in the given direction of time.
std::vector<std::size_t> st_FindNeighbours(std::span<const float> times, std::span<const Triple> points, double period,
                                           int pitch, Direction direction) {
  // The backward search is the forward search on the run played in reverse.
  const bool isForward = direction == Direction::Forward;
  const std::size_t count = times.size();
  const auto indexAt = [&](std::size_t step) { return isForward ? step : count - 1 - step; };
  const auto timeAt = [&](std::size_t step) -> double { return isForward ? times[step] : -times[indexAt(step)]; };

  struct Window {
    double offset;
    std::size_t cursor;
  };
  const double lineOffset = pitch > 0 ? pitch * period : period;
  const double tolerance = kWindowTolerance * lineOffset;
  const std::size_t firstStep = isForward ? 0 : 1;
  std::vector<Window> windows = {{lineOffset, firstStep}};
  if (pitch > 0) windows.insert(windows.end(), {{lineOffset - period, firstStep}, {lineOffset + period, firstStep}});

  std::vector<std::size_t> neighbours(count, kNoIndex);
  for (std::size_t step = 0; step < count; ++step) {
    const std::size_t i = indexAt(step);
    float nearestSq = FLT_MAX;
    for (auto& [offset, cursor] : windows) {
      const double expected = timeAt(step) + offset;
      while (cursor < count && timeAt(cursor) <= expected - tolerance) ++cursor;
      for (std::size_t other = cursor; other < count && timeAt(other) <= expected + tolerance; ++other) {
        const float distanceSq = g_MhVecDstSq(points[indexAt(other)], points[i]);
        if (distanceSq < nearestSq) {
          nearestSq = distanceSq;
          neighbours[i] = indexAt(other);
        }
      }
    }
  }
  return neighbours;
}

/// The points of a run with their links between scan lines.
struct Scan {
  std::span<const Triple> points;
  std::span<const std::size_t> forward, backward;

  float DistanceSq(std::size_t a, std::size_t b) const {
    return a < points.size() && b < points.size() ? g_MhVecDstSq(points[a], points[b]) : FLT_MAX;
  }
};

/// The unit direction of the scan line at a point, from the side on which it does not jump; zero if there is none.
Triple st_ScanLineDirection(const Scan& scan, std::size_t i) {
  const float beforeSq = scan.DistanceSq(i, i - 1);
  const float afterSq = scan.DistanceSq(i, i + 1);
  std::size_t from = i - 1;
  std::size_t to = i + 1;
  if (afterSq > 2 * beforeSq) {
    to = i;
  } else if (beforeSq > 2 * afterSq) {
    from = i;
  }
  if (from >= scan.points.size() || to >= scan.points.size()) return {};

  Triple direction = scan.points[to] - scan.points[from];
  g_MhVecUnt(direction, 0.0F);
  return direction;
}

/// The points around one point, about as far along its scan line as the lines beside it lie across.
class Neighbourhood {
 public:
  Neighbourhood(const Scan& scan, std::size_t centre, float radius)
      : m_scan(scan), m_centre(centre), m_radiusSq(radius * radius), m_lineFirst(centre), m_lineLast(centre) {
    const Triple direction = st_ScanLineDirection(scan, centre);
    const Seeds later = FollowLines(scan.forward, direction);
    const Seeds earlier = FollowLines(scan.backward, direction);

    GatherLine(centre, true);
    for (std::size_t line = 0; line < kLinesPerSide; ++line) {
      if (later[line] != kNoIndex) GatherLine(later[line], false);
      if (earlier[line] != kNoIndex) GatherLine(earlier[line], false);
    }
  }

  const PointMoments& Moments() const { return m_moments; }

  /// From the last to the first point gathered on the centre's own line.
  Triple AgainstScanLine() const { return m_scan.points[m_lineFirst] - m_scan.points[m_lineLast]; }

 private:
  using Seeds = std::array<std::size_t, kLinesPerSide>;

  /// One point on each of the next lines, while they stay within the radius of the centre's line.
  Seeds FollowLines(std::span<const std::size_t> links, const Triple& direction) {
    Seeds seeds;
    seeds.fill(kNoIndex);
    std::size_t point = m_centre;
    for (std::size_t& seed : seeds) {
      point = links[point];
      if (point == kNoIndex) break;
      const Triple offset = m_scan.points[point] - m_scan.points[m_centre];
      const float along = g_MhVecSum(offset, direction);
      const float acrossSq = g_MhVecSum(offset, offset) - along * along;
      if (acrossSq > m_radiusSq) break;
      m_reachSq = std::max(m_reachSq, acrossSq);
      seed = point;
    }
    return seeds;
  }

  void GatherLine(std::size_t seed, bool isOwnLine) {
    for (std::size_t j = seed; j < m_scan.points.size(); ++j) {
      if (j == seed && m_scan.DistanceSq(j, m_centre) > m_radiusSq) continue;
      if (!Take(j, isOwnLine && j - seed <= kOwnLinePointsPerSide)) break;
      if (isOwnLine) m_lineLast = j;
    }
    for (std::size_t j = seed; j-- > 0;) {
      if (!Take(j, isOwnLine && seed - j <= kOwnLinePointsPerSide)) break;
      if (isOwnLine) m_lineFirst = j;
    }
  }

  bool Take(std::size_t point, bool mayExtendReach) {
    const float distanceSq = m_scan.DistanceSq(point, m_centre);
    if (distanceSq > m_radiusSq || (distanceSq > m_reachSq && !mayExtendReach)) return false;
    m_reachSq = std::max(m_reachSq, distanceSq);
    m_moments.Add(m_scan.points[point].ToVec3());
    return true;
  }

  const Scan& m_scan;
  std::size_t m_centre;
  float m_radiusSq;
  float m_reachSq = 0;
  std::size_t m_lineFirst, m_lineLast;
  PointMoments m_moments;
};

/// The normal of a neighbourhood that is a surface, turned over where `isReversed(normal)`; else the missing triple.
template <class IsReversed>
Triple st_FitNormal(const Neighbourhood& neighbourhood, const IsReversed& isReversed) {
  if (neighbourhood.Moments().Weight() < 3) return kMissingTriple;
  const auto axes = neighbourhood.Moments().Decompose();
  if (!axes) return kMissingTriple;

  // Rounding can leave the variance across an exact plane slightly negative.
  const auto spread = [&](int axis) { return std::sqrt(std::max(axes->variances[axis], 0.0)); };
  const double scatter = spread(0);
  const double planarity = spread(1) - spread(0);
  const double linearity = spread(2) - spread(1);

  Triple normal = Triple::From(axes->normal);
  if (isReversed(normal)) normal = -normal;

  // A narrow neighbourhood is trusted only on the ground, which is scanned in strips where it is far away.
  const bool isSurface = planarity > scatter && (planarity > linearity || normal[2] > kMinLevelNormalZ);
  return isSurface ? normal : kMissingTriple;
}

/// Whether the scan lines bend as a right-handed screw about the direction of travel, by the majority of their points.
bool st_BendsRightHanded(const Scan& scan) {
  const std::size_t count = scan.points.size();
  const std::size_t voterCount = std::min(count, kMaxVoters);
  const auto isNear = [&](std::size_t a, std::size_t b) {
    return scan.DistanceSq(a, b) <= kMaxVoteDistance * kMaxVoteDistance;
  };

  long lead = 0;
  for (std::size_t voter = 1; voter < voterCount; ++voter) {
    const std::size_t i = count * voter / voterCount;
    if (scan.forward[i] == kNoIndex || i < kVoteReach) continue;
    if (!isNear(i, i - kVoteReach) || !isNear(i, i + kVoteReach)) continue;

    const Triple& point = scan.points[i];
    const Triple turn = Cross(point - scan.points[i - kVoteReach], scan.points[i + kVoteReach] - point);
    lead += g_MhVecSum(turn, scan.points[scan.forward[i]] - point) > 0 ? 1 : -1;
  }
  return lead > 0;
}

/// A normal on that side of the scan line which is the convex one in most of the run.
Triple st_NormalBySweep(const Scan& scan, std::size_t i, float radius, bool isRightHanded) {
  const Neighbourhood neighbourhood(scan, i, radius);
  const std::size_t ahead = scan.forward[i];
  const Triple travel = ahead == kNoIndex ? Triple{} : scan.points[ahead] - scan.points[i];
  const Triple line = neighbourhood.AgainstScanLine();
  const Vec3 convexSide = (isRightHanded ? Cross(travel, line) : Cross(line, travel)).ToVec3();
  return st_FitNormal(neighbourhood, [&](const Triple& normal) { return Dot(normal.ToVec3(), convexSide) < 0; });
}

Triple st_NormalBySensor(const Scan& scan, std::size_t i, float radius, const Triple& sensor) {
  const Triple beam = scan.points[i] - sensor;
  return st_FitNormal(Neighbourhood(scan, i, radius), [&](const Triple& normal) {
    const bool heightDecides = std::abs(normal[2]) > kMinLevelNormalZ && std::abs(beam[2]) > kMinClearHeight;
    return (heightDecides ? beam[2] * normal[2] : g_MhVecSum(beam, normal)) > 0;
  });
}

}  // namespace

void MhMMSOperation::FindForward(double period) {
  m_forward = st_FindNeighbours(m_times, m_points, period, m_downSamplingPitch, Direction::Forward);
}

void MhMMSOperation::FindBackward(double period) {
  m_backward = st_FindNeighbours(m_times, m_points, period, m_downSamplingPitch, Direction::Backward);
}

bool MhMMSOperation::FindMissingNeighbours(double period) {
  if (m_forward.size() == m_pointCount && m_backward.size() == m_pointCount) return true;
  if (!HoldsTimesAndPoints()) return false;
  FindForward(period);
  FindBackward(period);
  return true;
}

std::vector<Triple> MhMMSOperation::SensorPositions(const Trajectory& trajectory) const {
  std::vector<Triple> positions;
  positions.reserve(m_times.size());
  auto record = trajectory.begin();
  Triple sensor{};
  double sensorTime = -FLT_MAX;
  for (const float time : m_times) {
    for (; time > sensorTime && record != trajectory.end(); ++record) {
      sensor = {record->get<1>(), record->get<2>(), record->get<3>()};
      sensorTime = GetConvertedTime(static_cast<float>(record->get<0>() + m_baseTime));
    }
    positions.push_back(sensor);
  }
  return positions;
}

void MhMMSOperation::CalcNormal(float radius, double period, const Trajectory* trajectory) {
  m_normals.assign(m_pointCount, kMissingTriple);
  const bool holdsInput = trajectory ? HoldsTimesAndPoints() : m_points.size() == m_pointCount;
  if (!kRunLog.Assert(holdsInput && FindMissingNeighbours(period))) return;

  const Scan scan{m_points, m_forward, m_backward};
  if (!trajectory) {
    const bool isRightHanded = st_BendsRightHanded(scan);
    tbx::ParallelFor(m_pointCount,
                     [&](std::size_t i) { m_normals[i] = st_NormalBySweep(scan, i, radius, isRightHanded); });
    return;
  }
  const std::vector<Triple> sensors = SensorPositions(*trajectory);
  m_distances.resize(m_pointCount);
  tbx::ParallelFor(m_pointCount, [&](std::size_t i) {
    m_normals[i] = st_NormalBySensor(scan, i, radius, sensors[i]);
    m_distances[i] = static_cast<float>(Length(m_points[i].ToVec3() - sensors[i].ToVec3()));
  });
}
