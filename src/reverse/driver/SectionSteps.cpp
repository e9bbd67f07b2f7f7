// Two steps over the sections of the fillets: the sharp-edge decision with the reference points, and the control
// points of the section curves.

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/InterquartileMean.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhLevenbergMarquardt.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverse.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/driver/DriverStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

using namespace mhns::driver_stages;

constexpr double kTiny = 1e-12;
/// The profile of a section is sampled at this many steps for the circle fit.
constexpr int kProfileIntervals = 100;
/// Sections on either side of one whose reference offsets are averaged with its own.
constexpr long kRefPointWindow = 10;
/// The fit of the circle nearest a profile: its first damping, as a share of the largest diagonal entry of its normal
/// matrix, the most steps it takes, and the step, as a share of the circle's centre and radius, at which it has
/// settled.
constexpr double kCircleDamping = 1e-3;
constexpr int kCircleRounds = 20;
constexpr double kCircleSettled = 1e-9;
/// Sections on either side of one whose control point angles and ratios are averaged with its own.
constexpr int kControlPointWindow = 5;

using Section = MhwReverseData::Section;

Vec3 st_Sample(const std::deque<double>& points, std::size_t index) {
  return {points[3 * index], points[3 * index + 1], points[3 * index + 2]};
}

/// From the end `end` of the profile, with `next` the sample beside it: how far from the circle centre along the
/// bisector the tangent of the profile at the end meets it, at least the radius. False when there is no such point
/// or it lies beyond 1.5 radii.
bool st_TangentReach(const Vec3& end, const Vec3& next, const Vec3& centre, const Vec3& bisector, double radius,
                     double& reach) {
  Vec3 e, w;
  if (!st_Unit(next - end, e) || !st_Unit(centre - end, w)) return false;
  const double cosA = Dot(e, bisector), cosB = Dot(w, e);
  if (std::abs(cosA) >= 1.0 || std::abs(cosB) >= 1.0) return false;
  reach = Distance(centre, end) * std::sqrt(1.0 - cosB * cosB) / std::sqrt(1.0 - cosA * cosA);
  reach = std::max(reach, radius);
  return reach <= 1.5 * radius;
}

/// The miss of each profile point, given by its coordinates in the section plane, from the circle of centre
/// (`circle[0]`, `circle[1]`) and radius `circle[2]`.
void st_CircleMisses(double* circle, double* misses, int, int count, void* planePoints) {
  const double* xy = static_cast<const double*>(planePoints);
  for (int i = 0; i < count; ++i) misses[i] = std::hypot(xy[2 * i] - circle[0], xy[2 * i + 1] - circle[1]) - circle[2];
}

/// The derivatives of the misses by the centre's two coordinates and the radius; a point at the centre moves its miss
/// by the radius alone.
void st_CircleMissDerivatives(double* circle, double* jacobian, int, int count, void* planePoints) {
  const double* xy = static_cast<const double*>(planePoints);
  for (int i = 0; i < count; ++i) {
    const double dx = xy[2 * i] - circle[0], dy = xy[2 * i + 1] - circle[1], d = std::hypot(dx, dy);
    double* row = jacobian + 3 * i;
    row[0] = d > kTiny ? -dx / d : 0.0;
    row[1] = d > kTiny ? -dy / d : 0.0;
    row[2] = -1.0;
  }
}

/// Moves a circle fitted by its algebraic least squares to the one that lies nearest the profile points, their
/// distances from it summed in squares, in the section plane. The algebraic fit, which measures each point's miss in
/// squares of lengths, sets the radius short where noise scatters the points of a short arc: on a noisy scan's R 2
/// round, a quarter turn across some four edges, its radii read 1.6 % short on the median where the nearest circle's
/// read 0.5 % short, and on the clean scan 0.4 % and 0.3 %. Keeps the circle as it was where the fit does not settle.
void st_RefineCircleToProfile(const std::deque<double>& points, const Vec3& normal, double& radius, Vec3& circle) {
  Vec3 across, along;
  if (!st_Unit(Cross(normal, std::abs(normal.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}), across)) return;
  along = Cross(across, normal);
  const std::size_t count = points.size() / 3;
  if (count < 3) return;
  std::vector<double> planePoints;
  planePoints.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3 offset = st_Sample(points, i) - circle;
    planePoints.insert(planePoints.end(), {Dot(offset, along), Dot(offset, across)});
  }
  double fitted[3] = {0.0, 0.0, radius};
  const lm_options options = {kCircleDamping, 0.0, kCircleSettled, 0.0, kCircleRounds};
  lm_info info{};
  if (lm_optimize(st_CircleMisses, st_CircleMissDerivatives, fitted, nullptr, 3, static_cast<int>(count), &options,
                  &info, planePoints.data()) < 0 ||
      (info.stop_reason != LM_SMALL_STEP && info.stop_reason != LM_SMALL_GRADIENT))
    return;
  if (!(fitted[2] > kTiny) || !std::isfinite(fitted[0] + fitted[1])) return;
  circle = circle + fitted[0] * along + fitted[1] * across;
  radius = fitted[2];
}

/// The reference point of one section: where the tangents at the ends of its profile meet the bisector of the
/// fitted circle, or its centre when the construction fails. Votes with the fitted radius when the fit succeeds. On a
/// noisy scan the circle is the one nearest the profile points (`st_RefineCircleToProfile`).
Vec3 st_SectionRefPoint(tbx::TbmTriangleSet* mesh, Section& section, double threshold, bool noisy, int& small,
                        int& large) {
  const Vec3 centre = section.centre();
  std::deque<double> points;
  bool complete = false;
  if (!RvMakeTrace::GetPointsArrayInSection(centre.data(), mesh, kProfileIntervals, 0, section.GetPassedPoints(0),
                                            section.GetPassedPoints(1), points, complete))
    return centre;
  const Vec3 t0 = section.terminalPoint(0), t1 = section.terminalPoint(1);
  Vec3 normal, chord = t0 - t1, circle;
  section.GetPlaneNormal(normal.data());
  double radius = 0.0;
  if (!RvMakeTrace::CalcCircularApproximation(points, normal.data(), chord.data(), centre.data(), radius,
                                              circle.data()))
    return centre;
  if (noisy) st_RefineCircleToProfile(points, normal, radius, circle);
  ++(radius <= threshold ? small : large);
  if (radius > kTiny) {
    section.SetCurvature(1.0 / radius);
    section.SetRadius(radius);
  }
  Vec3 a, b, m, bisector;
  if (!st_Unit(t0 - circle, a) || !st_Unit(t1 - circle, b) || !st_Unit(centre - circle, m) || !st_Unit(a + b, bisector))
    return centre;
  if (Dot(a - m, b - m) > 0.0) return centre;
  if (points.size() < 3 * (kProfileIntervals + 1)) return centre;
  double reach0 = 0.0, reach1 = 0.0;
  if (!st_TangentReach(st_Sample(points, 0), st_Sample(points, 1), circle, bisector, radius, reach0) ||
      !st_TangentReach(st_Sample(points, kProfileIntervals), st_Sample(points, kProfileIntervals - 1), circle, bisector,
                       radius, reach1))
    return centre;
  return circle + ((reach0 + reach1) / 2.0) * bisector;
}

/// Replaces every flagged value by the mean of the middle half of the flagged values within `halfWidth` of it.
void st_SmoothByInterquartileMean(std::vector<double>& values, const std::vector<int>& flags, int halfWidth) {
  if (halfWidth < 1) return;
  const long size = static_cast<long>(values.size());
  std::vector<double> result(values.size());
  std::vector<double> window;
  for (long i = 0; i < size; ++i) {
    result[i] = values[i];
    if (!flags[i]) continue;
    window.clear();
    for (long j = std::max(0L, i - halfWidth); j <= std::min(size - 1, i + halfWidth); ++j) {
      if (flags[j] == 1) window.push_back(values[j]);
    }
    if (!window.empty()) result[i] = mhns::InterquartileMean(window);
  }
  values = std::move(result);
}

}  // namespace

bool MhwReverse::JudgeFilletOrSharpEdge(double sharpEdgeRadius) {
  tbx::TbmTriangleSet* mesh = GetMultiTriangle().container();
  std::vector<MhwFillet>& fillets = m_reverseData.ModifyFilletArray();
  const bool noisy = m_reverseData.IsNoisyScan();
  for (MhwFillet& fillet : fillets) {
    const std::deque<long>& ids = fillet.GetSectionIDInTrace();
    const std::size_t n = ids.size();
    if (n == 0) {
      fillet.SetSharpEdge(false);
      continue;
    }
    MhwReverseData::Trace& trace = m_reverseData.ModifyTrace(static_cast<int>(fillet.GetTraceID()));
    int small = 0, large = 0;
    for (const long id : ids) {
      Section& section = trace.ModifySection(static_cast<int>(id));
      const Vec3 ref = st_SectionRefPoint(mesh, section, sharpEdgeRadius, noisy, small, large);
      section.SetRefPoint(ref.data());
    }
    fillet.SetSharpEdge(small > large);

    std::vector<Vec3> offsets(n);
    for (std::size_t k = 0; k < n; ++k) {
      const Section& section = trace.GetSection(static_cast<int>(ids[k]));
      Vec3 ref;
      section.GetRefPoint(ref.data());
      offsets[k] = ref - section.centre();
    }
    for (std::size_t k = 0; k < n; ++k) {
      Section& section = trace.ModifySection(static_cast<int>(ids[k]));
      Vec3 normal;
      section.GetPlaneNormal(normal.data());
      if (!st_Unit(normal, normal)) continue;
      const long first = std::max(0L, static_cast<long>(k) - kRefPointWindow);
      const long last = std::min(static_cast<long>(n) - 1, static_cast<long>(k) + kRefPointWindow);
      Vec3 mean{0, 0, 0};
      for (long j = first; j <= last; ++j) mean += offsets[j];
      mean = mean / static_cast<double>(last - first + 1);
      const Vec3 ref = section.centre() + mean - Dot(mean, normal) * normal;
      section.SetRefPoint(ref.data());
    }
  }

  if (!mhns::DebugFileOpen::GetDebugLogDir().empty()) {
    const mhns::DebugFileOpen file("Section_SharpEdge_RefPoint.txt");
    for (const MhwFillet& fillet : fillets) {
      if (fillet.GetSectionIDInTrace().empty()) continue;
      const MhwReverseData::Trace& trace = m_reverseData.GetTrace(static_cast<int>(fillet.GetTraceID()));
      for (const long id : fillet.GetSectionIDInTrace()) {
        double ref[3];
        trace.GetSection(static_cast<int>(id)).GetRefPoint(ref);
        file.Print("%lf, %lf, %lf\n", ref[0], ref[1], ref[2]);
      }
    }
  }
  return true;
}

bool MhwReverse::CalcAndSmoothControlPoint(const MhwReverseData::TriangleAreaIndex& areaIndex,
                                           const MhwReverseData::TriangleAreaLists& areas) {
  const int n = m_reverseData.GetSectionControlPoint();
  if (n < 3) return kLog.Failed(nullptr);
  std::vector<MhwReverseData::Trace>& traces = m_reverseData.ModifyTraceArray();
  for (MhwReverseData::Trace& trace : traces) {
    if (trace.GetID() < 0) continue;
    const int m = trace.GetSectionNum();
    for (int k = 0; k < m; ++k) {
      Section& section = trace.ModifySection(k);
      section.ClearControlPoint();
      const Vec3 t0 = section.terminalPoint(0);
      section.AddControlPoint(t0);
    }
    std::vector<double> angles(m), ratios(m);
    std::vector<int> flags(m);
    for (int i = 1; i <= n - 2; ++i) {
      const double t = static_cast<double>(i) / (n - 1);
      Vec3 previousNormal{0, 0, 0};
      for (int k = 0; k < m; ++k) {
        Section& section = trace.ModifySection(k);
        flags[k] = !section.GetPassedPoints(0).IsLack() && !section.GetPassedPoints(1).IsLack() ? 1 : 0;
        angles[k] = 0.0;
        ratios[k] = t;
        Vec3 p;
        if (!section.GetPointByParameter(m_reverseData, t, p.data(), areaIndex, areas)) {
          kLog.Warning(nullptr);
          continue;
        }
        const Vec3 t0 = section.terminalPoint(0), t1 = section.terminalPoint(1), centre = section.centre();
        Vec3 stored, normal;
        section.GetPlaneNormal(stored.data());
        if (!st_Unit(stored, normal) && !st_Unit(Cross(t0 - centre, t1 - centre), normal)) {
          kLog.Failed(nullptr);
          continue;
        }
        if (Dot(normal, previousNormal) < 0.0) normal = -normal;
        previousNormal = normal;
        section.SetPlaneNormal(normal.data());
        const Vec3 d = t1 - t0, q = p - t0;
        const double dl = Length(d), ql = Length(q);
        if (dl > kTiny && ql > kTiny) {
          ratios[k] = ql / dl;
          const double c = Dot(q, d) / (ql * dl);
          angles[k] = c >= 1.0 ? 0.0 : c <= -1.0 ? std::numbers::pi : std::acos(c);
          if (Dot(Cross(d, q), normal) < 0.0) angles[k] = -angles[k];
        }
      }
      st_SmoothByInterquartileMean(angles, flags, kControlPointWindow);
      st_SmoothByInterquartileMean(ratios, flags, kControlPointWindow);
      for (int k = 0; k < m; ++k) {
        Section& section = trace.ModifySection(k);
        const Vec3 t0 = section.terminalPoint(0), t1 = section.terminalPoint(1);
        const Vec3 d = t1 - t0;
        const double length = Length(d) * ratios[k];
        Vec3 normal, unit;
        section.GetPlaneNormal(normal.data());
        if (!st_Unit(d, unit)) {
          kLog.Failed(nullptr);
          section.AddControlPoint((1.0 - t) * t0 + t * t1);
          continue;
        }
        const Vec3 across = Cross(normal, unit);
        section.AddControlPoint(t0 + length * std::cos(angles[k]) * unit + length * std::sin(angles[k]) * across);
      }
    }
    for (int k = 0; k < m; ++k) {
      Section& section = trace.ModifySection(k);
      const Vec3 t1 = section.terminalPoint(1);
      section.AddControlPoint(t1);
    }
  }

  if (!mhns::DebugFileOpen::GetDebugLogDir().empty()) {
    const mhns::DebugFileOpen file("InitialControlPointOfSection.txt");
    for (const MhwReverseData::Trace& trace : traces) {
      if (trace.GetID() < 0) continue;
      for (const Section& section : trace.GetSectionArray()) {
        for (const _fw_vec& point : section.GetControlPoint()) file.Print("%lf, %lf, %lf\n", point.x, point.y, point.z);
      }
    }
  }
  return true;
}
