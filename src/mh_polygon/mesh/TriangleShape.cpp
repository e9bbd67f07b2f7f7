// Measures of a triangle's shape.

#include <algorithm>
#include <cfloat>

#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwTriangleP");

constexpr double kMaxCosOfNullTriangle = -2.0;
constexpr double kNoMeasure = -1.0;
constexpr double kZeroHeight = 1e-9f;

bool st_IsThin(const Vec3& corner, const Vec3& p, const Vec3& q, double thinCos) {
  return Dot(p - corner, q - corner) > Distance(p, corner) * Distance(q, corner) * thinCos;
}

struct Circle {
  Vec3 centre;
  Vec3 pointOnIt;
};

Circle st_MinimumBoundingCircle(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const Vec3 a = p1 - p0;
  const Vec3 b = p2 - p0;
  const double aa = Dot(a, a), ab = Dot(a, b), bb = Dot(b, b);
  const double determinant = 2.0 * (aa * bb - ab * ab);
  // Rounding can take the determinant of three points on a line below zero.
  if (determinant < DBL_MIN) {
    Box3 box;
    for (const Vec3& corner : {p0, p1, p2}) box.Add(corner);
    return {box.centre(), box.min};
  }

  // When the circumcentre lies beyond a side, that side is the diameter.
  const double s = bb * (aa - ab) / determinant;
  const double t = aa * (bb - ab) / determinant;
  if (s <= 0.0) return {Midpoint(p2, p0), p2};
  if (t <= 0.0) return {Midpoint(p0, p1), p0};
  if (1.0 - s - t <= 0.0) return {Midpoint(p1, p2), p1};
  return {p0 + s * a + t * b, p0};
}

}  // namespace

double MhwTriangleP::GetMaxCos() const {
  if (!kLog.Assert(IsValid())) return kMaxCosOfNullTriangle;
  const auto [p0, p1, p2] = points();
  const Vec3 sides[3] = {p0 - p1, p1 - p2, p2 - p0};
  double largestSquare = 0.0;
  for (int i = 0; i < 3; ++i) {
    const Vec3& u = sides[i];
    const Vec3& v = sides[(i + 1) % 3];
    if (SquaredLength(u) < mhns::kZeroSquaredSide || SquaredLength(v) < mhns::kZeroSquaredSide) continue;
    largestSquare = std::max(largestSquare, (Dot(u, v) / SquaredLength(u)) * (Dot(u, v) / SquaredLength(v)));
  }
  return std::sqrt(largestSquare);
}

double MhwTriangleP::GetHeight(MhwEdgeP* base, MhwVertexP* apex, double* foot) const {
  if (base) *base = {};
  if (!kLog.Assert(IsValid())) return kNoMeasure;
  const std::array<Vec3, 3> corners = points();
  double smallestSquare = DBL_MAX;
  for (int i = 0; i < 3; ++i) {
    const int side = (i + 1) % 3;
    const Vec3 along = corners[(i + 2) % 3] - corners[side];
    if (SquaredLength(along) < mhns::kZeroSquaredSide) continue;
    const double t = Dot(corners[i] - corners[side], along) / SquaredLength(along);
    const Vec3 projected = corners[side] + t * along;
    const double square = SquaredDistance(projected, corners[i]);
    if (t < 0.0 || t > 1.0 || square >= smallestSquare) continue;

    smallestSquare = square;
    if (base) *base = edges()[side];
    if (apex) *apex = vertices()[i];
    if (foot) projected.CopyTo(foot);
  }
  return std::sqrt(smallestSquare);
}

double MhwTriangleP::GetAspectRatio() const {
  MhwEdgeP base;
  const double height = GetHeight(&base, nullptr, nullptr);
  return height < kZeroHeight || base.IsNull() ? kNoMeasure : base.length() / height;
}

void MhwTriangleP::GetMinimumBoundingCircle(const double (*corners)[3], double* center, double& squaredRadius) {
  if (!kLog.Assert(corners && center)) return;
  const Circle circle =
      st_MinimumBoundingCircle(Vec3::From(corners[0]), Vec3::From(corners[1]), Vec3::From(corners[2]));
  circle.centre.CopyTo(center);
  squaredRadius = SquaredDistance(circle.pointOnIt, circle.centre);
}

void MhwTriangleP::GetMinimumBoundingCircle(double* center, double& squaredRadius) const {
  double corners[3][3] = {};
  GetCoord(corners);
  GetMinimumBoundingCircle(corners, center, squaredRadius);
}

bool MhwTriangleP::TurnOver(const MhwVertexP& corner, const double* target, double flipCos, double thinCos) const {
  const int moving = CornerOf(corner);
  if (!kLog.Assert(moving >= 0 && target)) return false;
  const std::array<Vec3, 3> corners = points();
  const Vec3& from = corners[moving];
  const Vec3& p = corners[moving == 0 ? 1 : 0];
  const Vec3& q = corners[moving == 2 ? 1 : 2];
  const Vec3 to = Vec3::From(target);

  Vec3 oldNormal = Cross(p - from, q - from);
  if (!Normalize(oldNormal, mhns::kZeroLength)) return false;
  const Vec3 toInPlane = to - Dot(to - from, oldNormal) * oldNormal;
  if (!st_IsThin(from, p, q, thinCos) && st_IsThin(toInPlane, p, q, thinCos)) return true;

  const Vec3 newNormal = Cross(p - to, q - to);
  return Length(newNormal) * flipCos >= Dot(newNormal, oldNormal);
}
