// The curvature profile across a section, the stretch of it that belongs to the fillet, and the radius and angle of a
// section's polyline.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/features/TraceSteps.h"
#include "vector/hx.h"

namespace mhns::trace {
namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kUnitTolerance = 1e-12;
/// Entries of the least-squares window on each side of a sample, with the extra samples.
constexpr int kExtendedWindow = 2 * kProfileExtraSamples - 1;
/// How far the window of a plain sample reaches back and forward, in entries.
constexpr int kPlainWindowBack = 20;
constexpr int kPlainWindowForward = 18;
/// Neighbours on each side that the median of the profile takes in.
constexpr int kMedianReach = 4;
/// A profile end that closes on a rise is kept only when its valley lies below this share of the peak.
constexpr double kValleyShare = 0.8;
/// Terminal indices of both arms below this count allow widening the stretch against the terminal faces.
constexpr long kFewPassedPoints = 12;
/// How far a section's end stays off the sharp edge that narrows it, as a share of the mean edge of its terminal
/// triangle. The strip of mesh left between the fillet's side and the edge becomes a face of its own, a thin ring round
/// a groove, and the value has little room either way on the grooves of a shaft: at 0.12 and at 0.14 of an edge one
/// such ring could not be cut into four-sided patches, at 0.16 its scan with noise had one radius fewer found, and
/// ends on the edge itself left slivers whose loops crossed. As a share of the edge the ring is thinner on a finer
/// mesh: at half the edge three of the four rings of the shaft, 0.06 to 0.08 mm wide, were left uncut, where ends a
/// facet inside gave rings of 0.12 to 0.2 mm that were cut.
constexpr double kSharpEdgeClearance = 0.15;

Vec3 PointAt(const std::deque<double>& points, std::size_t index) {
  return {points[3 * index], points[3 * index + 1], points[3 * index + 2]};
}

/// Scales `v` to unit length as hxVecUnt does, here where the profiles call it twice for every sample. @return false,
/// with `v` as it was, when its length is not above the tolerance or not finite (as its square is not).
bool ToUnit(Vec3& v) { return std::isfinite(SquaredLength(v)) && Normalize(v, kUnitTolerance); }

/// The signed turning angle from u to v about `axis`, both made unit vectors; false when one has no direction.
bool TurningAngle(Vec3 u, Vec3 v, const Vec3& axis, double& angle) {
  if (!ToUnit(u) || !ToUnit(v)) return false;
  const double cosine = Dot(u, v);
  angle = cosine >= 1.0 ? 0.0 : cosine <= -1.0 ? std::numbers::pi : std::acos(cosine);
  if (Dot(Cross(u, v), axis) < 0.0) angle = -angle;
  return true;
}

/// The step from point a to b and on to c, projected into the plane through a normal to `axis`.
void ProjectedSteps(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& axis, Vec3& u, Vec3& v) {
  const Vec3 bProjected = b - axis * Dot(b - a, axis);
  const Vec3 cProjected = c - axis * Dot(c - a, axis);
  u = bProjected - a;
  v = cProjected - bProjected;
}

/// Incremental sums of a least-squares line through (length, angle) entries.
struct LineSums {
  double x = 0.0, xx = 0.0, xy = 0.0, y = 0.0;
  int count = 0;

  void Add(double length, double angle, int sign) {
    x += sign * length;
    xx += sign * length * length;
    xy += sign * length * angle;
    y += sign * angle;
    count += sign;
  }
  double Slope() const {
    if (count <= 0) return 0.0;
    const double w = count;
    const double variance = xx / w - x * x / (w * w);
    if (std::abs(variance) <= kUnitTolerance) return 0.0;
    return std::abs((xy / w - y * x / (w * w)) / variance);
  }
};

double MedianSmoothed(const std::vector<double>& slopes, int i) {
  const int last = static_cast<int>(slopes.size()) - 1;
  // The sample itself counts three times.
  std::array<double, 3 + 2 * kMedianReach> values;
  std::size_t count = 0;
  for (; count < 3; ++count) values[count] = slopes[i];
  for (int d = 1; d <= kMedianReach; ++d) {
    if (i - d >= 0) values[count++] = slopes[i - d];
    if (i + d <= last) values[count++] = slopes[i + d];
  }
  std::sort(values.begin(), values.begin() + count);
  const std::size_t mid = (count - 1) / 2;
  if (mid == 0 || mid + 1 >= count) return values[mid];
  return (2.0 * values[mid] + values[mid - 1] + values[mid + 1]) / 4.0;
}

/// The border edges that meet a corner of the triangle.
std::vector<MhwEdgeP> BorderEdgesAround(tbx::TbmTriangleSet* mesh, long long triangle,
                                        const std::set<long long>& borderEdges) {
  std::vector<MhwEdgeP> found;
  const MhwTriangleP handle(mesh, triangle);
  if (!handle.IsValid()) return found;
  std::vector<MhwEdgeP> edges;
  for (const MhwVertexP& corner : handle.vertices()) {
    edges.clear();
    corner.GetAllEdge(edges);
    for (const MhwEdgeP& edge : edges) {
      if (borderEdges.contains(edge.index())) found.push_back(edge);
    }
  }
  return found;
}

bool HasEdgeAlong(const std::vector<MhwEdgeP>& edges, const Vec3& normal, double minCos) {
  for (const MhwEdgeP& edge : edges) {
    Vec3 direction;
    edge.GetEdgeDirection(direction.data());
    if (hxVecUnt(kUnitTolerance, direction.data(), direction.data()) != 0) continue;
    if (std::abs(Dot(direction, normal)) > minCos) return true;
  }
  return false;
}

/// Where a narrowing against a sharp edge stops on one side of the section: the first sample, going from the one
/// nearest the point where the section plane meets that edge towards `inner`, that lies at least `clearance` from
/// that point; -1 when none of `edges` runs along `normal` within `minCos`. Of several such edges, the one met
/// nearest `terminal` counts: the arm stopped at it.
int SampleClearOfSharpEdge(const std::vector<MhwEdgeP>& edges, const double* planePoint, const Vec3& normal,
                           double minCos, const Vec3& terminal, const std::deque<double>& samples, int outer, int inner,
                           double clearance) {
  const Vec3 origin = Vec3::From(planePoint);
  bool found = false;
  Vec3 crossing{};
  for (const MhwEdgeP& edge : edges) {
    Vec3 direction = edge.vector();
    if (!ToUnit(direction)) continue;
    const double along = Dot(direction, normal);
    if (std::abs(along) <= minCos) continue;
    const Vec3 start = edge.points()[0];
    const Vec3 point = start + (Dot(origin - start, normal) / along) * direction;
    if (!found || Distance(point, terminal) < Distance(crossing, terminal)) crossing = point;
    found = true;
  }
  if (!found) return -1;
  const int step = inner >= outer ? 1 : -1;
  int sample = outer;
  for (int i = outer; i != inner; i += step) {
    if (Distance(PointAt(samples, i + step), crossing) < Distance(PointAt(samples, sample), crossing)) {
      sample = i + step;
    }
  }
  while (sample != inner && Distance(PointAt(samples, sample), crossing) < clearance) sample += step;
  return sample;
}

/// The mean length of the triangle's edges.
double MeanEdgeLength(const MhwTriangleP& triangle) {
  const std::array<Vec3, 3> corners = triangle.points();
  return (Distance(corners[0], corners[1]) + Distance(corners[1], corners[2]) + Distance(corners[2], corners[0])) / 3.0;
}

/// |cos| of the step from sample `from` to `to` with `normal`; false when the step has no direction.
bool StepCos(const std::deque<double>& samples, int from, int to, const Vec3& normal, double& cosine) {
  Vec3 step = PointAt(samples, to) - PointAt(samples, from);
  if (hxVecUnt(kUnitTolerance, step.data(), step.data()) != 0) return false;
  cosine = std::abs(Dot(step, normal));
  return true;
}

/// The largest j < base with profile[j] < threshold, 0 if none; the smallest j from base + 2 up, N if none.
void ThresholdEnds(const std::vector<double>& profile, int base, int intervals, double threshold, int& left,
                   int& right) {
  left = 0;
  for (int j = base - 1; j >= 0; --j) {
    if (profile[j] < threshold) {
      left = j;
      break;
    }
  }
  right = intervals;
  for (int j = base + 2; j <= intervals; ++j) {
    if (profile[j] < threshold) {
      right = j;
      break;
    }
  }
}

/// On a noisy scan the profile swings about the round's curvature, so its running maximum overstates it and half of it
/// is met before the round ends: the ends stopped 6 degrees inside a quarter round three edges in radius, whose face
/// then had to turn a quarter turn between them and came out 8 % small. Each end goes on outwards while the profile
/// stays at half its median over the stretch, which the swings hardly move, and stops where it would rise again, at
/// twice the least value met, into a neighbouring feature.
void WidenToHalfTheMedian(const std::vector<double>& profile, int n, int& left, int& right) {
  std::vector<double> stretch(profile.begin() + left, profile.begin() + right + 1);
  const auto middle = stretch.begin() + static_cast<long>(stretch.size() / 2);
  std::nth_element(stretch.begin(), middle, stretch.end());
  const double threshold = *middle / 2;
  for (double least = profile[left]; left > 0 && profile[left - 1] >= threshold && profile[left - 1] <= 2 * least;) {
    least = std::min(least, profile[--left]);
  }
  for (double least = profile[right];
       right < n && profile[right + 1] >= threshold && profile[right + 1] <= 2 * least;) {
    least = std::min(least, profile[++right]);
  }
}

}  // namespace

bool CalcSectionAngleProfile(const std::deque<double>& points, double* normal, std::vector<double>& lengths,
                             std::vector<double>& angles) {
  if (points.size() % 3 != 0 || points.size() / 3 < 4) return false;
  if (hxVecUnt(kUnitTolerance, normal, normal) != 0) return kLog.Failed(nullptr);
  const Vec3 axis = Vec3::From(normal);
  lengths.clear();
  angles.clear();
  double length = 0.0;
  double turned = 0.0;
  const std::size_t count = points.size() / 3;
  lengths.reserve(count - 2);
  angles.reserve(count - 2);
  // Each point is read from the list once, as the three that a turn takes move on by one.
  Vec3 a = PointAt(points, 0), b = PointAt(points, 1);
  for (std::size_t i = 0; i + 2 < count; ++i) {
    const Vec3 c = PointAt(points, i + 2);
    Vec3 u, v;
    ProjectedSteps(a, b, c, axis, u, v);
    a = b;
    b = c;
    const double step = Length(u);
    double angle = 0.0;
    if (TurningAngle(u, v, axis, angle)) {
      length += step;
      turned += angle;
    } else {
      kLog.Failed(nullptr);
    }
    lengths.push_back(length);
    angles.push_back(turned);
  }
  return true;
}

// The values of a window but the two extra counts of the sample itself are kept sorted as the window slides, one
// value leaving and one coming at each step, and the three middle values are read from there with the sample counted
// three times: the same values as sorting each window afresh gives, for the order of a list of numbers is the same
// whichever way it is found. A slope that is not a number has no place in such an order, so a profile with one sorts
// each window afresh.
void SmoothProfile(const std::vector<double>& slopes, std::vector<double>& profile) {
  const int count = static_cast<int>(slopes.size());
  profile.assign(slopes.size(), 0.0);
  if (std::any_of(slopes.begin(), slopes.end(), [](double slope) { return std::isnan(slope); })) {
    for (int i = 0; i < count; ++i) profile[i] = MedianSmoothed(slopes, i);
    return;
  }
  // The slopes from i - kMedianReach to i + kMedianReach, as far as there are any, ascending.
  std::array<double, 1 + 2 * kMedianReach> window;
  int size = 0;
  const auto insert = [&](double value) {
    int place = size++;
    for (; place > 0 && window[place - 1] > value; --place) window[place] = window[place - 1];
    window[place] = value;
  };
  const auto remove = [&](double value) {
    const int place = static_cast<int>(std::lower_bound(window.begin(), window.begin() + size, value) - window.begin());
    std::copy(window.begin() + place + 1, window.begin() + size, window.begin() + place);
    --size;
  };
  for (int j = 0; j <= kMedianReach && j < count; ++j) insert(slopes[j]);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (i - 1 - kMedianReach >= 0) remove(slopes[i - 1 - kMedianReach]);
      if (i + kMedianReach < count) insert(slopes[i + kMedianReach]);
    }
    // The window with the sample twice more, just before the first value of the window that is not below it.
    const double sample = slopes[i];
    const int before =
        static_cast<int>(std::lower_bound(window.begin(), window.begin() + size, sample) - window.begin());
    const auto at = [&](int k) { return k < before ? window[k] : k < before + 2 ? sample : window[k - 2]; };
    const int values = size + 2, mid = (values - 1) / 2;
    profile[i] = mid == 0 || mid + 1 >= values ? at(mid) : (2.0 * at(mid) + at(mid - 1) + at(mid + 1)) / 4.0;
  }
}

bool CalcSectionProfile(const std::deque<double>& samples, double* normal, int intervals, bool extended,
                        std::vector<double>& profile) {
  std::vector<double> lengths, angles;
  if (intervals < 2 || !CalcSectionAngleProfile(samples, normal, lengths, angles)) return false;
  const int entries = static_cast<int>(lengths.size());
  if (entries != (extended ? intervals + kExtendedWindow : intervals - 1)) return false;

  std::vector<double> slopes(intervals + 1, 0.0);
  LineSums sums;
  int windowFirst = 0;
  int windowEnd = 0;  // One past the last entry in the sums.
  for (int i = 0; i <= intervals; ++i) {
    const int first = extended ? i : std::max(0, i - kPlainWindowBack);
    const int end = extended ? i + kExtendedWindow : std::min(intervals - 2, i + kPlainWindowForward) + 1;
    for (; windowEnd < end; ++windowEnd) sums.Add(lengths[windowEnd], angles[windowEnd], 1);
    for (; windowFirst < first; ++windowFirst) sums.Add(lengths[windowFirst], angles[windowFirst], -1);
    slopes[i] = sums.Slope();
  }
  SmoothProfile(slopes, profile);
  return true;
}

bool CalcSectionRadiusAndAngle(const std::deque<double>& points, double* axis, double* radius, double* angle) {
  if (points.size() % 3 != 0 || points.size() / 3 < 4) return false;
  if (hxVecUnt(kUnitTolerance, axis, axis) != 0) return kLog.Failed(nullptr);
  const Vec3 unitAxis = Vec3::From(axis);
  double length = 0.0, turned = 0.0;
  double sumS = 0.0, sumSS = 0.0, sumThetaS = 0.0, sumTheta = 0.0;
  int count = 0;
  const std::size_t pointCount = points.size() / 3;
  Vec3 a = PointAt(points, 0), b = PointAt(points, 1);
  for (std::size_t k = 0; k + 2 < pointCount; ++k) {
    const Vec3 c = PointAt(points, k + 2);
    Vec3 u, v;
    ProjectedSteps(a, b, c, unitAxis, u, v);
    a = b;
    b = c;
    const double step = Length(u);
    double turn = 0.0;
    if (!TurningAngle(u, v, unitAxis, turn)) {
      kLog.Failed(nullptr);
      continue;
    }
    length += step;
    turned += turn;
    ++count;
    sumS += length;
    sumSS += length * length;
    sumThetaS += turned * length;
    sumTheta += turned;
  }
  if (count == 0) return false;
  const double meanS = sumS / count;
  const double variance = sumSS / count - meanS * meanS;
  if (std::abs(variance) < kUnitTolerance) return false;
  const double covariance = sumThetaS / count - (sumTheta / count) * meanS;
  *angle = std::abs(covariance * length / variance) * 180.0 / std::numbers::pi;
  *radius = std::abs(covariance) < kUnitTolerance ? 1e12 : std::abs(variance / covariance);
  return true;
}

bool RecalcSectionArmLength(tbx::TbmTriangleSet* mesh, const std::set<long long>& borderEdges,
                            const double* sectionPoint, const double* planeNormal, const PassedPoints& arm0,
                            const PassedPoints& arm1, double length0, double length1, const bool* touched,
                            const double* touchLengths, bool midPointMode, bool quiet, bool givenPlane, bool trimmed,
                            int intervals, const std::deque<double>& samples, const std::vector<double>& profile,
                            double scanNoise, bool& closedSection, double& radius, int& status, ArmLengthResult& result,
                            const double* beyondBends) {
  const int n = intervals;
  const double flat[2] = {0.0, 0.0};
  const double* const beyond = beyondBends ? beyondBends : flat;
  result = ArmLengthResult{true, length0, length1, false};
  const double total = length0 + length1;
  const double base = n * length0 / total;
  // Below zero, or beyond N, trunc of a ratio that is not finite is undefined: judge the double first.
  if (!(base >= 0.0 && base < n) || static_cast<int>(profile.size()) != n + 1) {
    if (!midPointMode && !quiet && !givenPlane) WriteTraceStopPoint(sectionPoint, 64, 0, 32, "2_6", true);
    return false;
  }
  const int ib = static_cast<int>(base);
  const auto cut = [&](double value) {
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, -1.0e9, 1.0e9)) : -1;
  };
  const int leftCut = cut(n * (length0 - touchLengths[0]) / total);
  const int rightCut = cut(n * (length0 + touchLengths[1]) / total) + 1;

  // Grow the stretch from the section point while the profile stays high.
  double peak = std::max(profile[ib], profile[ib + 1]);
  double minLeft = std::min(profile[ib], profile[ib + 1]);
  double minRight = minLeft;
  int left = ib, right = ib + 1;
  bool leftOpen = left > 0, rightOpen = right < n;
  while (leftOpen || rightOpen) {
    const bool stepRight = leftOpen && rightOpen ? profile[right + 1] > profile[left - 1] : rightOpen;
    if (stepRight) {
      ++right;
      if (right == n) {
        rightOpen = false;
        continue;
      }
      const double value = profile[right];
      if (value < (peak + beyond[1]) / 2) {
        rightOpen = false;
      } else if (value > 2 * minRight) {
        rightOpen = false;
        if (!(touched[1] && minRight < kValleyShare * peak && right >= rightCut)) right = -1;
      } else {
        minRight = std::min(minRight, value);
        peak = std::max(peak, value);
      }
    } else {
      --left;
      if (left == 0) {
        leftOpen = false;
        continue;
      }
      const double value = profile[left];
      if (value < (peak + beyond[0]) / 2) {
        leftOpen = false;
      } else if (value > 2 * minLeft) {
        leftOpen = false;
        if (!(touched[0] && minLeft < kValleyShare * peak && left <= leftCut)) left = -1;
      } else {
        minLeft = std::min(minLeft, value);
        peak = std::max(peak, value);
      }
    }
  }

  // Ends that ran into a neighbouring feature.
  const bool mayResearch = !midPointMode && !trimmed;
  const bool metNeighbour = left == -1 || right == -1;
  if (left == -1 && right == -1) {
    if (mayResearch) {
      ThresholdEnds(profile, ib, n, std::min(minLeft, minRight), left, right);
    } else {
      result.ok = false;
    }
    status = 3;
  } else if (left == -1 || right == -1) {
    if (mayResearch) {
      ThresholdEnds(profile, ib, n, std::min(profile[ib], profile[ib + 1]) / 2, left, right);
      status = 1;
    } else {
      status = right == -1 ? 1 : 2;
      result.ok = false;
    }
  } else if (closedSection && right - left < n / 4) {
    closedSection = false;
  }

  // Against the faces at the terminal triangles.
  const bool roundToEnd0 = left == 0, roundToEnd1 = right == n;
  if (left >= 0 && right >= 0) {
    Vec3 normal0, normal1;
    const MhwTriangleP terminal0(mesh, arm0.GetTerminalTriangle());
    const MhwTriangleP terminal1(mesh, arm1.GetTerminalTriangle());
    const bool haveNormals = terminal0.GetNormal(normal0.data(), false) && terminal1.GetNormal(normal1.data(), false);
    const auto usable = [&] {
      return haveNormals && samples.size() == 3 * static_cast<std::size_t>(n + 1) && left <= n && right >= 0 &&
             left < right;
    };
    const double cos80 = std::cos(80.0 * std::numbers::pi / 180.0);
    const double cos100 = std::cos(100.0 * std::numbers::pi / 180.0);
    double cosine = 0.0;
    if (arm0.GetTerminalIndex() + arm1.GetTerminalIndex() < kFewPassedPoints && usable() &&
        Dot(normal0, normal1) > cos100) {
      while (left > 0 && StepCos(samples, left, left - 1, normal0, cosine) && cosine >= cos80) --left;
      while (right < n && StepCos(samples, right, right + 1, normal1, cosine) && cosine >= cos80) ++right;
    }
    if (left >= 0 && right <= n && usable()) {
      const Vec3 axis = Vec3::From(planeNormal);
      const double cos20 = std::cos(20.0 * std::numbers::pi / 180.0);
      const std::vector<MhwEdgeP> edges0 = BorderEdgesAround(mesh, arm0.GetTerminalTriangle(), borderEdges);
      const std::vector<MhwEdgeP> edges1 = BorderEdgesAround(mesh, arm1.GetTerminalTriangle(), borderEdges);
      const bool side0 = HasEdgeAlong(edges0, axis, cos20);
      const bool side1 = HasEdgeAlong(edges1, axis, cos20);
      // The narrowing cuts off the part of the section that lies on the face beyond the sharp edge that calls for it.
      // Where the round itself runs up to that edge, its stretch reaching the arm's end, the last facet of the round
      // lies in one plane too: cut off whole, it left a strip of the round one triangle wide as a face of its own, to
      // which the fillet was made tangent, 10 to 14 degrees off the round's direction in the grooves of a coarse scan.
      // There the narrowing stops short of the edge instead.
      int stop0 = ib, stop1 = ib + 1;
      if (side0 && roundToEnd0) {
        const int clear = SampleClearOfSharpEdge(edges0, sectionPoint, axis, cos20, arm0.terminalPoint(), samples, 0,
                                                 ib, kSharpEdgeClearance * MeanEdgeLength(terminal0));
        if (clear >= 0) stop0 = clear;
      }
      if (side1 && roundToEnd1) {
        const int clear = SampleClearOfSharpEdge(edges1, sectionPoint, axis, cos20, arm1.terminalPoint(), samples, n,
                                                 ib + 1, kSharpEdgeClearance * MeanEdgeLength(terminal1));
        if (clear >= 0) stop1 = clear;
      }
      const double opening = std::acos(std::clamp(Dot(normal0, normal1), -1.0, 1.0));
      const double delta = std::min(std::numbers::pi / 180.0, opening / 4);
      const double limit = std::cos(std::numbers::pi / 2 - delta);
      if (side0) {
        while (left < stop0 && StepCos(samples, left, left + 1, normal0, cosine) && cosine <= limit) {
          ++left;
          result.faceTrimmed = true;
        }
      }
      if (side1) {
        while (right > stop1 && StepCos(samples, right, right - 1, normal1, cosine) && cosine <= limit) {
          --right;
          result.faceTrimmed = true;
        }
      }
    }
    if (result.faceTrimmed) radius = radius * (right - left) / n;
  }
  // The narrowing against a sharp edge has the last word, and a closed section has no ends. Where the growth ran into
  // a neighbouring feature, the ends that the search put before it stay: carried on past them, the sections of the
  // rounds about a boss of a noisy lever gave the top face of its arm a loop that a reader could not mesh.
  if (scanNoise > MhwReverseData::kNoisyScanShare && !metNeighbour && result.ok && left >= 0 && left < right &&
      right <= n && !result.faceTrimmed && !closedSection) {
    WidenToHalfTheMedian(profile, n, left, right);
  }

  if (result.ok) {
    result.length0 = length0 - left * total / n;
    result.length1 = right * total / n - length0;
  }
  return true;
}

void WriteTraceStopPoint(const double* point, int red, int green, int blue, const char* label, bool toAll) {
  if (mhns::DebugFileOpen::GetDebugLogDir().empty()) return;
  const mhns::DebugFileOpen file(mhns::Format("Trace_Stop_%s.txt", label).c_str());
  file.Print("%lf, %lf, %lf\n", point[0], point[1], point[2]);
  if (toAll) {
    const mhns::DebugFileOpen all("Trace_Stop_All.txt");
    all.Print("%lf, %lf, %lf, 255, %d, %d, %d\n", point[0], point[1], point[2], red, green, blue);
  }
}

bool CalcTriangleParam(const double* p0, const double* p1, const double* p2, const double* point, double* params) {
  const Vec3 origin = Vec3::From(p0);
  const Vec3 e1 = Vec3::From(p1) - origin, e2 = Vec3::From(p2) - origin, w = Vec3::From(point) - origin;
  const double a = Dot(e1, e1), b = Dot(e1, e2), c = Dot(e2, e2), d1 = Dot(w, e1), d2 = Dot(w, e2);
  const double det = a * c - b * b;
  if (det < 1e-12) return false;
  params[0] = (c * d1 - b * d2) / det;
  params[1] = (a * d2 - b * d1) / det;
  return true;
}

}  // namespace mhns::trace
