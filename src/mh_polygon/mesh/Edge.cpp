#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhDistance.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwEdgeP");

void st_RequireVertices(const MhwEdgeP& edge, int line = __builtin_LINE()) {
  if (edge.IsNull()) kLog.Throw("Vertex pointer in edge is NULL", line);
}

/// Whether the angle between two vectors is smaller than the one with the given cosine. Squares spare the roots.
bool st_IsSharperThan(const Vec3& u, const Vec3& v, double cosine) {
  const double dot = Dot(u, v);
  const double squaredCosine = dot * dot / (SquaredLength(u) * SquaredLength(v));
  if (dot > 0.0) return cosine < 0.0 || squaredCosine > cosine * cosine;
  return cosine < 0.0 && cosine * cosine > squaredCosine;
}

}  // namespace

std::pair<MhwVertexP, MhwVertexP> MhwEdgeP::GetVertices() const {
  kLog.Assert(IsValid());
  const auto [first, second] = vertices();
  return {first, second};
}

double MhwEdgeP::CalcLength() const {
  st_RequireVertices(*this);
  return length();
}

long MhwEdgeP::GetEdgeDirection(double* direction) const {
  if (!kLog.Assert(IsValid() && direction)) return 1;
  vector().CopyTo(direction);
  return 0;
}

void MhwEdgeP::GetCenter(double* center) const {
  kLog.Assert(IsValid());
  if (center) centre().CopyTo(center);
}

void MhwEdgeP::GetPoint(double parameter, double* point) const {
  kLog.Assert(IsValid() && point);
  if (point) PointAt(parameter).CopyTo(point);
}

long MhwEdgeP::CalcParam(const double* point, double& parameter) const {
  if (!kLog.Assert(point != nullptr)) return 1;
  kLog.Assert(IsValid());
  const auto [first, second] = points();
  parameter = Dot(Vec3::From(point) - first, second - first) / SquaredDistance(second, first);
  return 0;
}

double MhwEdgeP::CalcDistanceFromPoint(const double* point, double* foot) const {
  st_RequireVertices(*this);
  const auto [first, second] = points();
  return mhns::g_MhCalcDistanceBetweenPointAndSegment(point, first, second - first, foot);
}

double MhwEdgeP::CalcDistanceFromPoint(const double* point) const {
  double foot[3];
  return CalcDistanceFromPoint(point, foot);
}

std::size_t MhwEdgeP::GetNumberOfHalfEdge() const { return kLog.Assert(IsValid()) ? triangles().size() : 0; }

bool MhwEdgeP::GetAllTriangle(std::vector<MhwTriangleP>& triangles) const {
  if (!kLog.Assert(IsValid())) return false;
  this->triangles().CopyTo(triangles);
  return true;
}

bool MhwEdgeP::GetAllHalfEdge(std::vector<MhwHalfEdgeP>& halfEdges) const {
  halfEdges.clear();
  if (!kLog.Assert(IsValid())) return false;
  halfEdges.reserve(triangles().size());
  for (const auto [triangle, side] : m_container->SidesOfEdge(m_index)) {
    halfEdges.emplace_back(m_container, triangle, side);
  }
  return true;
}

long MhwEdgeP::IsPositiveRelTriangle(MhwTriangleP triangle, bool* isPositive) const {
  if (!isPositive) return kLog.Error("null!");
  const auto [first, second] = vertices();
  const int from = triangle.CornerOf(first);
  const int to = triangle.CornerOf(second);
  if (from < 0 || to < 0) return kLog.Error("invalid input", from < 0 ? 3 : 2);
  *isPositive = to == (from + 1) % 3;
  return 0;
}

long MhwEdgeP::IsBoundaryVtxPairPositiveDir(int fromVertex, int toVertex, bool& isPositive) const {
  if (!kLog.Assert(IsValid()) || !IsFree()) return 1;
  const MhwTriangleP triangle = triangles().front();
  const int from = triangle.CornerOf(MhwVertexP(m_container, fromVertex));
  if (from >= 0) isPositive = triangle.vertices()[(from + 1) % 3].index() == toVertex;
  return 0;
}

bool MhwEdgeP::IsInconsistentNormalEdge() const {
  if (!kLog.Assert(IsValid()) || !IsInnerNormal()) return false;
  const auto startOf = [this](const tbx::TbmTrianglePlace& side) {
    return m_container->Corners(side.triangle)[side.k];
  };
  const auto sides = m_container->SidesOfEdge(m_index);
  return startOf(sides.front()) == startOf(sides.back());
}

long MhwEdgeP::GetMeanNormal(double* normal) const {
  if (!kLog.Assert(IsValid() && normal)) return 1;
  Vec3 sum{};
  for (const MhwTriangleP triangle : triangles()) sum += triangle.normal();
  (sum / static_cast<double>(triangles().size())).CopyTo(normal);
  return 0;
}

bool MhwEdgeP::CalcAngle(double* degrees, bool useStoredNormals) const {
  if (!kLog.Assert(IsValid() && degrees) || !IsInnerNormal()) return false;
  const mhns::TriangleRange sides = triangles();
  Vec3 first{}, second{};
  if (!mhns::ReadNormal(sides[0], useStoredNormals, first) || !mhns::ReadNormal(sides[1], useStoredNormals, second)) {
    return false;
  }
  *degrees = mhns::DihedralAngle(first, second);
  return true;
}

bool MhwEdgeP::IsConvex(bool useStoredNormals) const {
  if (!kLog.Assert(IsValid()) || !IsInnerNormal()) return false;
  // Either triangle can give the plane, so one without area does no harm.
  for (const MhwTriangleP triangle : triangles()) {
    Vec3 normal{};
    if (!mhns::ReadNormal(triangle, useStoredNormals, normal)) continue;
    const Vec3 farCorner = OtherTriangle(triangle).GetOppositeVertex(*this).point();
    return Dot(farCorner - points()[0], normal) < 0.0;
  }
  return false;
}

bool MhwEdgeP::JudgeExistOppositeSharpCorner(double degrees, bool* exists) const {
  if (!exists) return false;
  *exists = false;
  if (!(degrees >= 0.0 && degrees <= 180.0) || !kLog.Assert(IsValid())) return false;

  const double cosine = std::cos(ToRadians(degrees));
  const auto [first, second] = points();
  for (const MhwTriangleP triangle : triangles()) {
    const Vec3 corner = triangle.GetOppositeVertex(*this).point();
    const Vec3 toFirst = first - corner;
    const Vec3 toSecond = second - corner;
    if (SquaredLength(toFirst) < mhns::kZeroSquaredSide || SquaredLength(toSecond) < mhns::kZeroSquaredSide)
      return false;
    *exists = st_IsSharperThan(toFirst, toSecond, cosine);
    if (*exists) break;
  }
  return true;
}
