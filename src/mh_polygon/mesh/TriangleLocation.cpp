// Where points, lines and other triangles lie relative to a triangle.

#include <algorithm>
#include <cfloat>
#include <optional>

#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwTriangleP");

using mhns::kZeroLength;

constexpr double kSingularPivot = 1e-15;
constexpr double kZeroDeterminant = 1e-12;

using Points = std::array<Vec3, 3>;

template <class Real>
Points st_PointsFrom(const Real (*corners)[3]) {
  return {Vec3::From(corners[0]), Vec3::From(corners[1]), Vec3::From(corners[2])};
}

Vec3 st_WeightsOf(double s, double t) { return {1.0 - s - t, s, t}; }

int st_DominantAxis(const Vec3& v) {
  const int larger = std::abs(v.x) > std::abs(v.y) ? 0 : 1;
  return std::abs(v[larger]) > std::abs(v.z) ? larger : 2;
}

/// A side as a unit direction, which is zero when the side is shorter than `minLength`.
struct Side {
  Side(const Vec3& from, const Vec3& to, double minLength)
      : length(Distance(to, from)),
        isUsable(length >= minLength),
        direction(isUsable ? (to - from) / length : Vec3{}) {}

  double length;
  bool isUsable;
  Vec3 direction;
};

struct Nearest {
  double distance = DBL_MAX;
  Vec3 point{};
  Vec3 weights{};
  long kind = MhwTriangleP::kNearestInside;
  long index = -1;
};

/// The projection of the point, if it lies inside by more than the tolerance.
std::optional<Nearest> st_NearestInside(const Points& corners, const Vec3& point, double tolerance) {
  const Side first(corners[0], corners[1], std::max(tolerance, kZeroLength));
  const Side second(corners[0], corners[2], std::max(tolerance, kZeroLength));
  const Vec3 normal = Normalized(Cross(first.direction, second.direction), kZeroLength);
  const Vec3 inwards = Cross(normal, first.direction);
  const double sine = Dot(inwards, second.direction);
  if (sine < kZeroLength) return std::nullopt;

  const double height = Dot(point - corners[0], normal);
  const Vec3 foot = point - height * normal;
  const double alongSecond = Dot(foot - corners[0], inwards) / sine;
  const double alongFirst = Dot(foot - corners[0] - alongSecond * second.direction, first.direction);
  const bool isInside = tolerance < alongFirst && alongFirst < first.length - tolerance && tolerance < alongSecond &&
                        alongSecond < second.length - tolerance &&
                        (alongFirst + tolerance) / first.length + (alongSecond + tolerance) / second.length < 1.0;
  if (!isInside) return std::nullopt;
  return Nearest{std::abs(height), foot, st_WeightsOf(alongFirst / first.length, alongSecond / second.length)};
}

Nearest st_NearestAtCorner(const Points& corners, int corner, const Vec3& point) {
  Nearest nearest{Distance(point, corners[corner]), corners[corner], {}, MhwTriangleP::kNearestAtCorner, corner};
  nearest.weights[corner] = 1.0;
  return nearest;
}

/// Nothing for a side shorter than the tolerance.
std::optional<Nearest> st_NearestOnSide(const Points& corners, int start, const Vec3& point, double tolerance) {
  const int end = (start + 1) % 3;
  const Side side(corners[start], corners[end], std::max(tolerance, kZeroLength));
  if (!side.isUsable) return std::nullopt;
  const double along = Dot(point - corners[start], side.direction);
  if (along < tolerance) return st_NearestAtCorner(corners, start, point);
  if (along > side.length - tolerance) return st_NearestAtCorner(corners, end, point);

  const Vec3 foot = corners[start] + along * side.direction;
  Nearest nearest{Distance(point, foot), foot, {}, MhwTriangleP::kNearestOnSide, start};
  nearest.weights[start] = 1.0 - along / side.length;
  nearest.weights[end] = along / side.length;
  return nearest;
}

/// Nothing only for coordinates that are not finite.
std::optional<Nearest> st_NearestOnBoundary(const Points& corners, const Vec3& point, double tolerance) {
  Nearest best;
  const auto consider = [&](const std::optional<Nearest>& candidate) {
    if (candidate && candidate->distance < best.distance) best = *candidate;
  };
  for (int side = 0; side < 3; ++side) consider(st_NearestOnSide(corners, side, point, tolerance));
  if (best.index < 0) {
    for (int corner = 0; corner < 3; ++corner) consider(st_NearestAtCorner(corners, corner, point));
  }
  return best.index < 0 ? std::nullopt : std::optional(best);
}

using FlatPoint = std::array<float, 2>;
using FlatTriangle = std::array<FlatPoint, 3>;

/// Positive when the three points turn counter-clockwise.
float st_Orientation(const FlatPoint& a, const FlatPoint& b, const FlatPoint& c) {
  return (a[0] - c[0]) * (b[1] - c[1]) - (a[1] - c[1]) * (b[0] - c[0]);
}

/// Whether `other` lies strictly beyond one side of the triangle. Two triangles are apart exactly when this holds for
/// one of them.
bool st_HasSeparatingSide(FlatTriangle triangle, const FlatTriangle& other) {
  if (st_Orientation(triangle[0], triangle[1], triangle[2]) < 0.0f) std::swap(triangle[1], triangle[2]);
  for (int side = 0; side < 3; ++side) {
    const auto isBeyond = [&](const FlatPoint& point) {
      return st_Orientation(triangle[side], triangle[(side + 1) % 3], point) < 0.0f;
    };
    if (std::ranges::all_of(other, isBeyond)) return true;
  }
  return false;
}

bool st_ShadowsOverlap(const Points& first, const Vec3& normal, const Points& second) {
  Vec3 u = first[1] - first[0];
  if (!Normalize(u) || normal == Vec3{}) return false;
  const Vec3 v = Cross(normal, u);
  // Both triangles are mapped by the same formula, so that a shared corner stays shared.
  const auto shadowOf = [&](const Points& corners) {
    FlatTriangle shadow;
    for (int i = 0; i < 3; ++i) {
      const Vec3 offset = corners[i] - first[0];
      shadow[i] = {static_cast<float>(Dot(offset, u)), static_cast<float>(Dot(offset, v))};
    }
    return shadow;
  };
  const FlatTriangle a = shadowOf(first);
  const FlatTriangle b = shadowOf(second);
  return !st_HasSeparatingSide(a, b) && !st_HasSeparatingSide(b, a);
}

}  // namespace

void MhwTriangleP::GetParamPoint(double s, double t, double* point) const {
  kLog.Assert(IsValid() && point);
  if (point) PointAt(s, t).CopyTo(point);
}

long MhwTriangleP::CalcParam(double tolerance, const double* point, double& s, double& t) const {
  const auto [p0, p1, p2] = points();
  const Vec3 basis[3] = {p1 - p0, p2 - p0, normal()};
  double inverse[9];
  if (!kLog.Assert(point && basis[2] != Vec3{} && hxMtxInv(kSingularPivot, 3, basis[0].data(), inverse) == 0)) return 1;

  const Vec3 offset = Vec3::From(point) - p0;
  s = Dot(offset, {inverse[0], inverse[3], inverse[6]});
  t = Dot(offset, {inverse[1], inverse[4], inverse[7]});
  if (!(s >= -tolerance && t >= -tolerance && s + t <= 1.0 + tolerance)) return 2;

  s = std::max(s, 0.0);
  t = std::max(t, 0.0);
  if (const double sum = s + t; sum > 1.0 && sum <= 1.0 + tolerance) {
    s /= sum;
    t /= sum;
  }
  return 0;
}

bool MhwTriangleP::CalcBarycentrictCoords(const float* point, double* weights) const {
  Vec3 facing{};
  if (!kLog.Assert(point && weights) || !GetNormal(facing.data(), false)) return false;
  const int axis = st_DominantAxis(facing);
  const auto [p0, p1, p2] = points();
  const Vec3 offset = Vec3::From(point) - p0;
  const double determinant = Cross(p1 - p0, p2 - p0)[axis];
  if (std::abs(determinant) < kZeroDeterminant) return false;
  st_WeightsOf(Cross(offset, p2 - p0)[axis] / determinant, Cross(p1 - p0, offset)[axis] / determinant).CopyTo(weights);
  return true;
}

bool MhwTriangleP::CalcNearestPoint(double tolerance, const double (*corners)[3], const double* point, double* distance,
                                    double* nearest, double* weights, long* kind, long* index) {
  if (!kLog.Assert(corners && point)) return false;
  const Points triangle = st_PointsFrom(corners);
  std::optional<Nearest> found = st_NearestInside(triangle, Vec3::From(point), tolerance);
  if (!found) found = st_NearestOnBoundary(triangle, Vec3::From(point), tolerance);
  if (!found) return false;

  if (distance) *distance = found->distance;
  if (nearest) found->point.CopyTo(nearest);
  if (weights) found->weights.CopyTo(weights);
  if (kind) *kind = found->kind;
  if (index) *index = found->index;
  return true;
}

MhwTriangleP::PENETRATE_TYPE MhwTriangleP::IsPenetratedAllBylLine(const double (*corners)[3], const double (*sides)[6],
                                                                  const double* line, double* crossing) {
  if (!kLog.Assert(corners && sides && line && crossing)) return PENETRATE_INVALID;
  const Vec3 direction = Vec3::From(line);
  const Vec3 moment = Vec3::From(line + 3);

  // The sign of each weight says on which hand the line passes that side.
  Vec3 weights{};
  bool passesLeft = false, passesRight = false, touches = false;
  for (int i = 0; i < 3; ++i) {
    const double turn = Dot(direction, Vec3::From(sides[i] + 3));
    weights[i] = Dot(moment, Vec3::From(sides[i])) + turn;
    passesLeft |= weights[i] > 0.0;
    passesRight |= weights[i] < 0.0;
    touches |= weights[i] == 0.0 && turn != 0.0;
  }
  if (passesLeft && passesRight) return PENETRATE_NONE;
  if (!passesLeft && !passesRight) return PENETRATE_COPLANAR;
  if (touches) return PENETRATE_ON_EDGE;

  if (std::abs(weights.x + weights.y + weights.z) < mhns::kZeroLengthAsFloat) weights = {1, 1, 1};
  const auto [p0, p1, p2] = st_PointsFrom(corners);
  ((weights.x * p0 + weights.y * p1 + weights.z * p2) / (weights.x + weights.y + weights.z)).CopyTo(crossing);
  return PENETRATE_THROUGH;
}

MhwTriangleP::PENETRATE_TYPE MhwTriangleP::IsPenetrated(const double (*corners)[3], const double* line,
                                                        double* crossing) {
  if (!kLog.Assert(corners != nullptr)) return PENETRATE_INVALID;
  double sides[3][6];
  for (int i = 0; i < 3; ++i) {
    const Vec3 start = Vec3::From(corners[(i + 1) % 3]);
    const Vec3 along = Vec3::From(corners[(i + 2) % 3]) - start;
    along.CopyTo(sides[i]);
    Cross(start, along).CopyTo(sides[i] + 3);
  }
  return IsPenetratedAllBylLine(corners, sides, line, crossing);
}

MhwTriangleP::PENETRATE_TYPE MhwTriangleP::IsPenetrated(const double* line, double* crossing) const {
  double corners[3][3];
  return GetCoord(corners) ? IsPenetrated(corners, line, crossing) : PENETRATE_INVALID;
}

bool MhwTriangleP::CalcIntersectionWithLine(double tolerance, const double (*corners)[3], const double* linePoint,
                                            const double* lineDirection, double* crossing, double* weights,
                                            bool* isInside) {
  if (!kLog.Assert(corners && linePoint && lineDirection && crossing)) return false;
  const auto [p0, p1, p2] = st_PointsFrom(corners);
  const Side first(p0, p1, kZeroLength);
  const Side second(p0, p2, kZeroLength);
  Vec3 acrossSecond = Rejected(first.direction, second.direction);
  Vec3 acrossFirst = Rejected(second.direction, first.direction);
  if (!Normalize(acrossSecond, kZeroLength) || !Normalize(acrossFirst, kZeroLength)) return false;

  const Vec3 facing = Cross(first.direction, second.direction);
  const Vec3 start = Vec3::From(linePoint);
  const Vec3 direction = Vec3::From(lineDirection);
  if (std::abs(Dot(direction, facing)) < kZeroLength) return false;
  const Vec3 hit = start + Dot(p0 - start, facing) / Dot(direction, facing) * direction;
  hit.CopyTo(crossing);

  const double s = Dot(hit - p0, acrossSecond) / Dot(first.direction, acrossSecond) / first.length;
  const double t = Dot(hit - p0, acrossFirst) / Dot(second.direction, acrossFirst) / second.length;
  if (weights) st_WeightsOf(s, t).CopyTo(weights);
  if (isInside) *isInside = s >= -tolerance && t >= -tolerance && s + t <= 1.0 + tolerance;
  return true;
}

bool MhwTriangleP::Overlaps(const float (*first)[3], const float (*second)[3]) {
  if (!kLog.Assert(first && second)) return false;
  const Points corners = st_PointsFrom(first);
  return st_ShadowsOverlap(corners, Normalized(Cross(corners[1] - corners[0], corners[2] - corners[0])),
                           st_PointsFrom(second));
}

bool MhwTriangleP::Overlaps(MhwTriangleP other) const {
  return kLog.Assert(IsValid() && other.IsValid()) && st_ShadowsOverlap(points(), normal(), other.points());
}
