// The time sections of a run, and the corrected values that they give.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mh_points/MhMMSOperation.h"
#include "mh_points/mobile/MobileUtil.h"
#include "mh_points/mobile/TrajectoryReader.h"
#include "vector/Angle.h"

using namespace mhns;
using namespace mhns::mobile;

namespace {

/// A sine of the pitch angle this close to 1 leaves the two other angles with a common axis.
constexpr double kGimbalLockTolerance = 1e-12;

Vec3 st_Translation(const WMatrix4& matrix) {
  return {matrix.GetElement(3, 0), matrix.GetElement(3, 1), matrix.GetElement(3, 2)};
}

/// The inverse of RotationXYZ.
Vec3 st_Angles(const WMatrix4& matrix) {
  const auto at = [&](int row, int column) { return matrix.GetElement(row, column); };
  if (1 - std::abs(at(0, 2)) > kGimbalLockTolerance) {
    const double y = -std::asin(at(0, 2));
    const double cosY = std::cos(y);
    return {std::atan2(at(1, 2) / cosY, at(2, 2) / cosY), y, std::atan2(at(0, 1) / cosY, at(0, 0) / cosY)};
  }
  if (at(0, 2) < 0) {
    const double half = std::atan2(at(1, 0), at(2, 0)) / 2;
    return {half, std::numbers::pi / 2, -half};
  }
  const double half = std::atan2(-at(1, 0), -at(2, 0)) / 2;
  return {half, -std::numbers::pi / 2, half};
}

/// Blends the short way round, or a heading that passes the half turn would swing through the whole circle.
Vec3 st_BlendAngles(Vec3 from, const Vec3& to, double weight) {
  constexpr double kFullTurn = 2 * std::numbers::pi;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    from[axis] = std::remainder(from[axis] + weight * std::remainder(to[axis] - from[axis], kFullTurn), kFullTurn);
  }
  return from;
}

}  // namespace

std::size_t MhMMSOperation::SectionOfTime(double time) const {
  // The test also catches the infinity or NaN of a run whose section length is still 0.
  const double section = std::floor(time / m_sectionLength);
  return section >= 0 && section < static_cast<double>(kNoIndex) ? static_cast<std::size_t>(section) : kNoIndex;
}

double MhMMSOperation::BlendWeight(double time, std::size_t section) const {
  return std::clamp((time - static_cast<double>(section) * m_sectionLength) / m_sectionLength, 0.0, 1.0);
}

const WMatrix4* MhMMSOperation::NextMatrix(std::size_t section) const {
  return section + 1 < m_sections.size() ? &m_sections[section + 1].matrix : nullptr;
}

double MhMMSOperation::GetConvertedTime(double outsideTime) const {
  const auto later = std::ranges::upper_bound(m_timeConversions, outsideTime, {}, &TimeConversion::sourceTime);
  if (later == m_timeConversions.begin()) return outsideTime - m_baseTime;
  const TimeConversion& piece = *std::prev(later);
  return (outsideTime - piece.sourceTime) * piece.rate + piece.convertedTime;
}

bool MhMMSOperation::ConstructSectionData(const std::string& path, double scale, const double* origin) {
  const Vec3 base{origin[0], origin[1], origin[2]};
  m_baseVector = WVector3(base);

  TrajectoryReader trajectory(path);
  if (!trajectory.IsOpen()) return false;

  for (std::size_t k = 0; k < m_sections.size(); ++k) {
    const double start = static_cast<double>(k) * m_sectionLength;
    auto record = trajectory.Next();
    while (record && GetConvertedTime(record->time) <= start) record = trajectory.Next();

    if (record) {
      m_sections[k].centre = scale * record->position - base;
    } else if (k > 0) {
      m_sections[k].centre = m_sections[k - 1].centre;
    }
  }
  return true;
}

WCoord3 MhMMSOperation::GetTransformedPoint(float time, std::size_t section, const Triple& point,
                                            const WMatrix4& matrix, const WMatrix4* next) const {
  const Vec3 moved = MoveAbout(point.ToVec3(), m_sections[section].centre, matrix);
  if (!next) return WCoord3(moved);
  const Vec3 movedByNext = MoveAbout(point.ToVec3(), m_sections[section + 1].centre, *next);
  return WCoord3(Lerp(moved, movedByNext, BlendWeight(time, section)));
}

WCoord3 MhMMSOperation::GetTransformedPoint(float time, const Triple& point) const {
  const std::size_t section = SectionOfTime(time);
  if (section >= m_sections.size()) return WCoord3(point.ToVec3());
  return GetTransformedPoint(time, section, point, m_sections[section].matrix, NextMatrix(section));
}

Triple MhMMSOperation::GetTransformedVector(float time, std::size_t section, const Triple& vector,
                                            const WMatrix4& matrix, const WMatrix4* next) const {
  const Vec3 direction = vector.ToVec3();
  const Vec3 turned = matrix.TransformVector(direction);
  if (!next) return Triple::From(turned);

  return Triple::From(Normalized(Lerp(turned, next->TransformVector(direction), BlendWeight(time, section))));
}

Triple MhMMSOperation::GetTransformedVector(float time, const Triple& vector) const {
  const std::size_t section = SectionOfTime(time);
  if (section >= m_sections.size()) return vector;
  return GetTransformedVector(time, section, vector, m_sections[section].matrix, NextMatrix(section));
}

WCoord3 MhMMSOperation::GetPoint(std::size_t i, bool blend, bool transform) const {
  if (transform && blend) return ToWorld(GetTransformedPoint(m_times[i], m_points[i]));

  const WCoord3 uncorrected = ToWorld(m_points[i].ToVec3());
  const std::size_t section = transform ? SectionOfTime(m_times[i]) : kNoIndex;
  if (section >= m_sections.size()) return uncorrected;
  return WCoord3(uncorrected + st_Translation(m_sections[section].matrix));
}

Triple MhMMSOperation::GetNormal(std::size_t i, bool transform) const {
  return transform && !IsMissing(m_normals[i]) ? GetTransformedVector(m_times[i], m_normals[i]) : m_normals[i];
}

void MhMMSOperation::GetTransformedTrajectoryPoint(double time, double rx, double ry, double rz, WVector3& position,
                                                   double& outRx, double& outRy, double& outRz) const {
  Vec3 shift{};
  Vec3 degrees{rx, ry, rz};
  if (!m_sections.empty()) {
    const double runTime = GetConvertedTime(time);
    const std::size_t section = runTime < 0 ? 0 : std::min(SectionOfTime(runTime), m_sections.size() - 1);
    const WMatrix4 attitude = RotationXYZ(ToRadians(1) * degrees);

    const WMatrix4 pose = attitude * m_sections[section].matrix;
    shift = st_Translation(pose);
    Vec3 radians = st_Angles(pose);
    if (const WMatrix4* next = NextMatrix(section); next && runTime >= 0) {
      const WMatrix4 nextPose = attitude * *next;
      const double weight = BlendWeight(runTime, section);
      shift = Lerp(shift, st_Translation(nextPose), weight);
      radians = st_BlendAngles(radians, st_Angles(nextPose), weight);
    }
    degrees = ToDegrees(1) * radians;
  }
  position = WVector3(shift);
  outRx = degrees.x;
  outRy = degrees.y;
  outRz = degrees.z;
}

void MhMMSOperation::Translate(const std::vector<WVector3>& shifts) {
  if (!kRunLog.Assert(shifts.size() >= m_sections.size())) return;
  for (std::size_t k = 0; k < m_sections.size(); ++k) m_sections[k].matrix.Translate(shifts[k]);

  const auto moveAlong = [&](float time, Triple& point) {
    const std::size_t section = SectionOfTime(time);
    if (section >= m_sections.size()) return;
    const Vec3 shift = shifts[section];
    point = Triple::From(point.ToVec3() + shift);
    if (!NextMatrix(section)) return;
    point = Triple::From(point.ToVec3() + BlendWeight(time, section) * (shifts[section + 1] - shift));
  };
  for (Sample& sample : m_samples) moveAlong(sample.time, sample.point);
  for (RefPoint& refPoint : m_refPoints) moveAlong(refPoint.time, refPoint.point);
}
