#include <algorithm>
#include <numbers>
#include <optional>

#include "mh_polygon/MhDirectedVertex.h"
#include "mh_util/MhReport.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhDirectedVertex");
constexpr const char* kSetExtendDir = "MhDirectedVertex::SetExtendDir";
constexpr double kZeroLength = 1e-12;

/// The mean normal of the adjacent vertices, for a vertex that has none of its own.
std::optional<Vec3> st_NormalOfNeighbours(const MhwVertexP& vertex) {
  if (!vertex) {
    kLog.Push(kSetExtendDir, 2, "0 length normal was set");
    return std::nullopt;
  }
  std::optional<Vec3> sum;
  for (const MhwVertexP neighbour : vertex.neighbours()) {
    Vec3 normal{};
    neighbour.CalcNormal(normal.data(), false);
    if (Length(normal) > kZeroLength) sum = sum.value_or(Vec3{}) + normal;
  }
  if (!sum) {
    kLog.Push(kSetExtendDir, 1, "invalid polygon (0 length normal)");
  } else if (const long code = hxVecUnt(kZeroLength, *sum, *sum); code != 0) {
    kLog.Push(kSetExtendDir, code, "hxVecUnt");
    return std::nullopt;
  }
  return sum;
}

/// The angle in degrees from direction 0 of `seen`, laid into the tangent plane of `base`, to the line of its own.
std::optional<double> st_Twist(double tolerance, const MhDirectedVertex& base, const MhDirectedVertex& seen) {
  Vec3 normal = base.normal();
  if (!Normalize(normal, kZeroLength)) return std::nullopt;
  const Vec3 laid = Rejected(seen.m_directions[0], normal);
  const double radians = std::min({std::numbers::pi / 2, hxVecAng(tolerance, laid, base.m_directions[0]),
                                   hxVecAng(tolerance, laid, base.m_directions[2])});
  return ToDegrees(radians);
}

}  // namespace

MhDirectedVertex::MhDirectedVertex(const double* point) {
  if (kLog.Assert(point)) m_point = Vec3::From(point);
}

void MhDirectedVertex::GetPoint(double* point) const {
  if (kLog.Assert(point)) this->point().CopyTo(point);
}

void MhDirectedVertex::GetNormal(double* normal) const {
  if (kLog.Assert(normal)) this->normal().CopyTo(normal);
}

void MhDirectedVertex::SetNormal(const double* normal) {
  if (kLog.Assert(normal)) m_normal = Vec3::From(normal);
}

void MhDirectedVertex::SetExtendDir(const double* direction) {
  constexpr double kShortestDirection = 1e-4;
  if (!kLog.Assert(direction)) return;
  const Vec3 first = Normalized(Vec3::From(direction), kShortestDirection);
  const Vec3 second = Cross(Normalized(normal(), kShortestDirection), first);
  m_directions = {first, second, -first, -second};
}

void MhDirectedVertex::SetExtendDir(const double* first, const double* second) {
  constexpr double kShortestNormal = 0.5;
  if (!kLog.Assert(first && second)) return;
  const Vec3 u = Vec3::From(first);
  const Vec3 v = Vec3::From(second);
  m_directions = {u, v, -u, -v};

  std::optional<Vec3> up = normal();
  if (Length(*up) < kShortestNormal) up = st_NormalOfNeighbours(m_vertex);
  if (up && Dot(Cross(u, v), *up) < 0.0) std::swap(m_directions[1], m_directions[3]);
}

void MhDirectedVertex::Rotate(int first) {
  std::ranges::rotate(m_directions, m_directions.begin() + (first % 4 + 4) % 4);
}

long MhDirectedVertex::HaveCloseCross(const double* tolerances, double length, double degreesPerLength,
                                      const MhDirectedVertex& other, bool* isClose) const {
  if (!kLog.Assert(tolerances)) return 1;
  const std::optional<double> there = st_Twist(tolerances[1], other, *this);
  const std::optional<double> here = st_Twist(tolerances[1], *this, other);
  if (!there || !here) return kLog.Error("ts_PntProjPln");
  if (isClose) *isClose = Distance(m_point, other.m_point) * degreesPerLength / length > std::max(*there, *here);
  return 0;
}
