// A triangle's elements, coordinates and normal.

#include <algorithm>

#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhVector.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwTriangleP");

/// The cross product of two sides must be longer than this to give a normal in single precision.
constexpr float kZeroCrossInFloat = 1e-5f;

template <class Real>
bool st_GetCoord(const MhwTriangleP& triangle, Real (*corners)[3]) {
  if (!kLog.Assert(triangle.IsValid() && corners)) return false;
  const std::array<Vec3, 3> points = triangle.points();
  for (int i = 0; i < 3; ++i) points[i].CopyTo(corners[i]);
  return true;
}

Vec3 st_UnitNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  return Normalized(Cross(p1 - p0, p2 - p0), mhns::kZeroLength);
}

/// Writes a normal that is zero when there is none, and tells which.
template <class Real>
bool st_WriteNormal(const Vec3& normal, Real* output) {
  normal.CopyTo(output);
  return normal != Vec3{};
}

/// Needs no lock: threads that miss the same normal store the same value, which the container allows.
Vec3 st_RefreshNormal(const MhwTriangleP& triangle) {
  float stored[3];
  if (st_WriteNormal(triangle.ComputedNormal(), stored))
    triangle.container()->SetTriangleNormal(triangle.index(), stored);
  return Vec3::From(stored);
}

template <class Real>
bool st_GetNormal(const MhwTriangleP& triangle, Real* normal, bool recompute) {
  if (!kLog.Assert(triangle.IsValid() && normal)) return false;
  float stored[3];
  if (recompute || !triangle.container()->GetTriangleNormal(triangle.index(), stored)) {
    return st_WriteNormal(st_RefreshNormal(triangle), normal);
  }
  std::copy_n(stored, 3, normal);
  return true;
}

template <class Real>
bool st_GetRefPlane(const MhwTriangleP& triangle, Real* plane, const Real* origin, bool fromPoints) {
  if (!(fromPoints ? triangle.CalcNormal(plane) : triangle.GetNormal(plane, false))) return false;
  Real centre[3];
  triangle.centre().CopyTo(centre);
  plane[3] = 0;
  for (int axis = 0; axis < 3; ++axis) plane[3] += plane[axis] * (origin ? centre[axis] - origin[axis] : centre[axis]);
  return true;
}

}  // namespace

bool MhwTriangleP::GetVertices(MhwVertexP* corners) const {
  if (!kLog.Assert(IsValid() && corners)) return false;
  std::ranges::copy(vertices(), corners);
  return true;
}

MhwEdgeP MhwTriangleP::GetEdgeP(int side) const {
  return kLog.Assert(IsValid() && side >= 0 && side < 3) ? edges()[side] : MhwEdgeP();
}

MhwHalfEdgeP MhwTriangleP::GetHalfEdgeP(int side) const {
  return kLog.Assert(IsValid()) ? MhwHalfEdgeP(m_container, m_index, side) : MhwHalfEdgeP();
}

MhwEdgeP MhwTriangleP::GetOppositeEdge(const MhwVertexP& vertex) const {
  if (!kLog.Assert(IsValid())) return {};
  return edges()[(PositionOf(vertex.index(), m_container->Corners(m_index)) + 1) % 3];
}

MhwVertexP MhwTriangleP::GetOppositeVertex(const MhwEdgeP& edge) const {
  if (!kLog.Assert(IsValid() && edge.IsValid())) return {};
  for (const MhwVertexP& corner : vertices()) {
    if (!edge.Contains(corner)) return corner;
  }
  return {};
}

bool MhwTriangleP::GetCoord(float (*corners)[3]) const { return st_GetCoord(*this, corners); }

bool MhwTriangleP::GetCoord(double (*corners)[3]) const { return st_GetCoord(*this, corners); }

double MhwTriangleP::GetArea() const { return kLog.Assert(IsValid()) ? area() : 0.0; }

bool MhwTriangleP::GetCenter(float* center) const {
  float corners[3][3];
  if (!kLog.Assert(center != nullptr) || !GetCoord(corners)) return false;
  for (int axis = 0; axis < 3; ++axis) center[axis] = (corners[0][axis] + corners[1][axis] + corners[2][axis]) / 3.0f;
  return true;
}

bool MhwTriangleP::GetCenter(double* center) const {
  if (!kLog.Assert(IsValid() && center)) return false;
  centre().CopyTo(center);
  return true;
}

Vec3 MhwTriangleP::centre() const {
  float mean[3] = {};
  if (IsValid()) GetCenter(mean);
  return Vec3::From(mean);
}

bool MhwTriangleP::GetRefPlane(float* plane, const float* origin, bool fromPoints) const {
  return st_GetRefPlane(*this, plane, origin, fromPoints);
}

bool MhwTriangleP::GetRefPlane(double* plane, const double* origin, bool fromPoints) const {
  return st_GetRefPlane(*this, plane, origin, fromPoints);
}

bool MhwTriangleP::CalcNormal(const float (*corners)[3], float* normal) {
  if (!kLog.Assert(corners && normal)) return false;
  const auto side = [&](int corner, int axis) { return corners[corner][axis % 3] - corners[0][axis % 3]; };
  for (int axis = 0; axis < 3; ++axis) {
    normal[axis] = side(1, axis + 1) * side(2, axis + 2) - side(1, axis + 2) * side(2, axis + 1);
  }
  if (mhns::g_MhVecUnt(normal, kZeroCrossInFloat)) return true;
  std::fill_n(normal, 3, 0.0f);
  return false;
}

bool MhwTriangleP::CalcNormal(const double (*corners)[3], double* normal) {
  if (!kLog.Assert(corners && normal)) return false;
  return st_WriteNormal(st_UnitNormal(Vec3::From(corners[0]), Vec3::From(corners[1]), Vec3::From(corners[2])), normal);
}

Vec3 MhwTriangleP::ComputedNormal() const {
  const auto [p0, p1, p2] = points();
  return st_UnitNormal(p0, p1, p2);
}

bool MhwTriangleP::CalcNormal(float* normal) const {
  return kLog.Assert(IsValid() && normal) && st_WriteNormal(ComputedNormal(), normal);
}

bool MhwTriangleP::CalcNormal(double* normal) const {
  return kLog.Assert(IsValid() && normal) && st_WriteNormal(ComputedNormal(), normal);
}

bool MhwTriangleP::GetNormalData(float* normal) const {
  return kLog.Assert(IsValid() && normal) && m_container->GetTriangleNormal(m_index, normal);
}

bool MhwTriangleP::GetNormalData(double* normal) const {
  float stored[3];
  if (!kLog.Assert(normal != nullptr) || !GetNormalData(stored)) return false;
  std::copy_n(stored, 3, normal);
  return true;
}

bool MhwTriangleP::SetNormal(const float* normal) const {
  return kLog.Assert(IsValid() && normal) && m_container->SetTriangleNormal(m_index, normal);
}

bool MhwTriangleP::SetNormal(const double* normal) const {
  return kLog.Assert(normal != nullptr) && SetNormal(Vec3::From(normal));
}

bool MhwTriangleP::SetNormal(const Vec3& normal) const {
  float stored[3];
  normal.CopyTo(stored);
  return SetNormal(stored);
}

bool MhwTriangleP::GetNormal(float* normal, bool recompute) const { return st_GetNormal(*this, normal, recompute); }

bool MhwTriangleP::GetNormal(double* normal, bool recompute) const { return st_GetNormal(*this, normal, recompute); }

Vec3 MhwTriangleP::normal() const {
  if (!IsValid()) return {};
  float stored[3];
  return m_container->GetTriangleNormal(m_index, stored) ? Vec3::From(stored) : st_RefreshNormal(*this);
}
