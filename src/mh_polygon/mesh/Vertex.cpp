// A vertex's point, normal and unordered adjacency.

#include <algorithm>

#include "mh_polygon/MhwVertexP.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwVertexP");

/// The angle under which the vertex sees the first two other corners of a triangle.
double st_AngleAt(const MhwVertexP& vertex, const MhwTriangleP& triangle) {
  const int corner = triangle.CornerOf(vertex);
  const std::array<Vec3, 3> points = triangle.points();
  const Vec3 apex = vertex.point();
  const Vec3 toFirst = points[corner == 0 ? 1 : 0] - apex;
  const Vec3 toSecond = points[corner == 0 || corner == 1 ? 2 : 1] - apex;
  return hxVecAng(mhns::kZeroLength, toFirst, toSecond);
}

template <class Triangles>
bool st_CalcAngleWeightedNormal(const MhwVertexP& vertex, const Triangles& triangles, bool fromPoints, double* normal) {
  Vec3 sum{};
  for (const MhwTriangleP& triangle : triangles) {
    Vec3 triangleNormal{};
    if (kLog.Assert(triangle.IsValid()) && mhns::ReadNormal(triangle, !fromPoints, triangleNormal)) {
      sum += st_AngleAt(vertex, triangle) * triangleNormal;
    }
  }
  const long code = hxVecUnt(mhns::kZeroLength, sum, normal);
  if (code == 0) return true;
  kLog.FailedWith(code, "hxVecUnt");
  Vec3{}.CopyTo(normal);
  return false;
}

void st_InvalidateNormalsRound(const MhwVertexP& vertex, bool keepVertexNormals) {
  tbx::TbmTriangleSet& container = *vertex.container();
  if (container.HasTriangleNormalData()) {
    for (const MhwTriangleP triangle : vertex.triangles()) container.InvalidateTriangleNormal(triangle.index());
  }
  // The normal of a loose point was given to it, and depends on no triangle.
  if (keepVertexNormals || !container.HasVertexNormalData() || vertex.triangles().empty()) return;
  container.InvalidateVertexNormal(vertex.index());
  for (const MhwVertexP neighbour : vertex.neighbours()) container.InvalidateVertexNormal(neighbour.index());
}

}  // namespace

bool MhwVertexP::GetPoint(float* point) const {
  return kLog.Assert(m_container && m_container->GetVertexPoint(m_index, point));
}

bool MhwVertexP::GetPoint(double* point) const {
  return kLog.Assert(m_container && m_container->GetVertexCoord(m_index, point));
}

bool MhwVertexP::SetPoint(const float* point, bool keepVertexNormals, bool keepAllNormals) const {
  if (!kLog.Assert(IsValid() && point)) return false;
  if (!keepAllNormals) st_InvalidateNormalsRound(*this, keepVertexNormals);
  return m_container->SetPoint(point, m_index);
}

bool MhwVertexP::SetPoint(const double* point, bool keepVertexNormals, bool keepAllNormals) const {
  return kLog.Assert(point != nullptr) && SetPoint(Vec3::From(point), keepVertexNormals, keepAllNormals);
}

bool MhwVertexP::SetPoint(const Vec3& point, bool keepVertexNormals, bool keepAllNormals) const {
  float stored[3];
  point.CopyTo(stored);
  return SetPoint(stored, keepVertexNormals, keepAllNormals);
}

bool MhwVertexP::GetNormalData(float* normal) const {
  return kLog.Assert(IsValid() && normal) && m_container->GetVertexNormal(m_index, normal);
}

bool MhwVertexP::GetNormalData(double* normal) const {
  if (!kLog.Assert(normal != nullptr)) return false;
  float stored[3] = {};
  const bool found = GetNormalData(stored);
  Vec3::From(stored).CopyTo(normal);
  return found;
}

bool MhwVertexP::SetNormal(const float* normal) const {
  return kLog.Assert(IsValid() && normal) && m_container->SetVertexNormal(m_index, normal);
}

bool MhwVertexP::SetNormal(const double* normal) const {
  return kLog.Assert(normal != nullptr) && SetNormal(Vec3::From(normal));
}

bool MhwVertexP::SetNormal(const Vec3& normal) const {
  float stored[3];
  normal.CopyTo(stored);
  return SetNormal(stored);
}

bool MhwVertexP::CalcNormal(double* normal, bool fromPoints, const std::vector<MhwTriangleP>& triangles) const {
  if (!kLog.Assert(normal != nullptr)) return false;
  Vec3{}.CopyTo(normal);
  if (!kLog.Assert(IsValid())) return kLog.Failed("GetPoint");
  return st_CalcAngleWeightedNormal(*this, triangles, fromPoints, normal);
}

bool MhwVertexP::CalcNormal(double* normal, bool fromPoints) const {
  return kLog.Assert(IsValid() && normal) && st_CalcAngleWeightedNormal(*this, triangles(), fromPoints, normal);
}

bool MhwVertexP::CalcNormal(float* normal, bool fromPoints) const {
  if (!kLog.Assert(IsValid() && normal)) return false;
  Vec3 computed{};
  const bool found = CalcNormal(computed.data(), fromPoints);
  computed.CopyTo(normal);
  return found;
}

bool MhwVertexP::GetNormal(double* normal, bool recompute) const {
  if (!kLog.Assert(normal != nullptr)) return false;
  if (!kLog.Assert(IsValid())) return kLog.Failed("IsNull");
  if (!recompute && GetNormalData(normal)) return true;
  if (!CalcNormal(normal, false)) return kLog.Failed("CalcNormal");
  // Where the normal is kept, hand back the floats kept, as every later call will, not the doubles worked out.
  float stored[3];
  Vec3::From(normal).CopyTo(stored);
  if (SetNormal(stored)) Vec3::From(stored).CopyTo(normal);
  return true;
}

bool MhwVertexP::GetNormal(float* normal, bool recompute) const {
  if (!kLog.Assert(IsValid() && normal)) return false;
  if (!recompute && GetNormalData(normal)) return true;
  if (!CalcNormal(normal, false)) return false;
  SetNormal(normal);
  return true;
}

Vec3 MhwVertexP::normal() const {
  Vec3 result{};
  if (IsValid()) GetNormal(result.data(), false);
  return result;
}

std::size_t MhwVertexP::GetNumberOfEdge() const { return kLog.Assert(IsValid()) ? edges().size() : 0; }

std::size_t MhwVertexP::GetNumberOfTriangle() const { return kLog.Assert(IsValid()) ? triangles().size() : 0; }

bool MhwVertexP::GetAllEdge(std::vector<MhwEdgeP>& edges) const {
  if (!kLog.Assert(IsValid())) return false;
  this->edges().CopyTo(edges);
  return true;
}

bool MhwVertexP::GetAllTriangle(std::vector<MhwTriangleP>& triangles) const {
  if (!kLog.Assert(IsValid())) return false;
  this->triangles().CopyTo(triangles);
  return true;
}

bool MhwVertexP::CollectAdjacentVertices(std::set<MhwVertexP>& vertices) const {
  if (!kLog.Assert(IsValid())) return false;
  const mhns::NeighbourRange ring = neighbours();
  vertices = {ring.begin(), ring.end()};
  return true;
}

bool MhwVertexP::OnBoundary() const {
  return kLog.Assert(IsValid()) && std::ranges::any_of(edges(), &MhwEdgeP::IsFree);
}

double MhwVertexP::GetAverageEdgeLength() const {
  if (!kLog.Assert(IsValid()) || edges().empty()) return 0.0;
  double total = 0.0;
  for (const MhwEdgeP edge : edges()) total += edge.length();
  return total / valence();
}
