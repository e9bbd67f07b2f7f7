#include <algorithm>
#include <optional>

#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwPolygonPoint");

template <class Handles>
std::vector<int> st_AscendingIndices(const Handles& handles) {
  std::vector<int> indices;
  indices.reserve(handles.size());
  for (const auto& handle : handles) indices.push_back(handle.index());
  std::ranges::sort(indices);
  return indices;
}

template <class Vertices>
std::optional<MhwPolygonPoint> st_SnapToVertex(const Vec3& point, const Vertices& vertices, double tolerance) {
  for (const MhwVertexP& vertex : vertices) {
    if (vertex && Distance(vertex.point(), point) < tolerance) return vertex;
  }
  return std::nullopt;
}

std::optional<MhwPolygonPoint> st_SnapToSide(const Vec3& point, const MhwTriangleP& triangle, double tolerance) {
  for (const MhwEdgeP& side : triangle.edges()) {
    Vec3 foot;
    if (!side || !(side.CalcDistanceFromPoint(point.data(), foot.data()) < tolerance)) continue;
    double parameter = 0.0;
    side.CalcParam(foot.data(), parameter);
    return MhwPolygonPoint(side, parameter, 0.0, foot);
  }
  return std::nullopt;
}

struct WeightedNormal {
  Vec3 normal;
  double weight;
};

/// The normals of those vertices of the point's simplex that have one, with the point's barycentric weights.
std::vector<WeightedNormal> st_VertexNormals(const MhwPolygonPoint& point) {
  const MhSimplex& simplex = point.simplex();
  const auto [s, t] = point.parameters();
  std::vector<WeightedNormal> normals;
  const auto add = [&](const MhwVertexP& vertex, double weight) {
    Vec3 normal;
    const bool exists = vertex.GetNormal(normal.data(), false);
    if (exists) normals.push_back({normal, weight});
    return exists;
  };

  if (simplex.IsVertex()) {
    add(simplex.GetVertex(), 1.0);
  } else if (simplex.IsEdge()) {
    const auto [first, second] = simplex.GetEdge().vertices();
    add(first, 1.0 - s);
    add(second, s);
  } else if (MhwVertexP corners[3]; simplex.GetTriangle().GetVertices(corners)) {
    const double weights[3] = {1.0 - s - t, s, t};
    for (int k = 0; k < 3; ++k) {
      if (!add(corners[k], weights[k])) kLog.Failed("GetNormal");
    }
    if (normals.empty()) kLog.Failed("No normal direction from vertices.");
  } else {
    kLog.Failed("GetVertices");
  }
  return normals;
}

/// Shares the weight of missing normals out among the others.
Vec3 st_Blend(const std::vector<WeightedNormal>& normals, double tolerance) {
  if (normals.size() == 1) return normals[0].normal;
  if (normals.size() == 2) {
    const double total = normals[0].weight + normals[1].weight;
    return Lerp(normals[0].normal, normals[1].normal, std::abs(total) > tolerance ? normals[1].weight / total : 0.5);
  }
  Vec3 sum{};
  for (const auto& [normal, weight] : normals) sum += weight * normal;
  return sum;
}

}  // namespace

MhwPolygonPoint::MhwPolygonPoint(MhSimplex simplex, double s, double t, const double* point)
    : m_simplex(simplex), m_parameters{s, t} {
  if (point) {
    m_point = Vec3::From(point);
  } else if (simplex.IsVertex()) {
    m_point = simplex.GetVertex().point();
  }
}

void MhwPolygonPoint::GetParam(double* parameters) const {
  if (kLog.Assert(parameters)) std::ranges::copy(m_parameters, parameters);
}

void MhwPolygonPoint::GetPoint(double* point) const {
  if (kLog.Assert(point)) m_point.CopyTo(point);
}

void MhwPolygonPoint::GetAllData(MhSimplex& simplex, double* parameters, double* point) const {
  simplex = m_simplex;
  GetParam(parameters);
  GetPoint(point);
}

bool MhwPolygonPoint::IsEqualTo(double tolerance, const MhwPolygonPoint& other) const {
  return mhns::g_CalcDistanceBetweenPolygonPoints(*this, other) < tolerance;
}

bool MhwPolygonPoint::IsStrictlyEqualTo(double tolerance, const MhwPolygonPoint& other) const {
  return m_simplex == other.m_simplex && IsEqualTo(tolerance, other);
}

bool MhwPolygonPoint::OnSharpEdge(const mhns::JudgeEdgeBorder& judge) const {
  if (m_simplex.IsVertex()) return judge.IsVertexOnBorderEdge(m_simplex.index());
  return m_simplex.IsEdge() && judge.IsEdgeBorder(m_simplex.index());
}

std::vector<int> MhwPolygonPoint::RelatedEdges() const {
  if (m_simplex.IsVertex()) return st_AscendingIndices(m_simplex.GetVertex().edges());
  if (m_simplex.IsEdge()) return {m_simplex.index()};
  if (m_simplex.IsTriangle()) return st_AscendingIndices(m_simplex.GetTriangle().edges());
  return {};
}

std::vector<int> MhwPolygonPoint::RelatedTriangles() const {
  if (m_simplex.IsVertex()) return st_AscendingIndices(m_simplex.GetVertex().triangles());
  if (m_simplex.IsEdge()) return st_AscendingIndices(m_simplex.GetEdge().triangles());
  if (m_simplex.IsTriangle()) return {m_simplex.index()};
  return {};
}

long MhwPolygonPoint::CollectRelatedEdge(std::set<int>& edges) const {
  for (const int edge : RelatedEdges()) edges.insert(edge);
  return 0;
}

long MhwPolygonPoint::CollectRelatedTriangle(std::set<int>& triangles) const {
  for (const int triangle : RelatedTriangles()) triangles.insert(triangle);
  return 0;
}

long MhwPolygonPoint::GetRelatedTriangle(int* triangle) const {
  if (!kLog.Assert(triangle)) return 1;
  const std::vector<int> triangles = RelatedTriangles();
  if (triangles.empty()) return kLog.Error("Invalid tri");
  *triangle = triangles.front();
  return 0;
}

bool MhwPolygonPoint::OnSameTriangle(const MhwPolygonPoint& other) const {
  return !mhns::CommonTriangles(*this, other).empty();
}

long MhwPolygonPoint::ConvertIndex(const double* tolerances, tbx::TbmTriangleSet* source, tbx::TbmTriangleSet* target,
                                   const std::map<int, int>& triangleMap, const std::map<int, int>& vertexMap,
                                   MhwPolygonPoint& converted) const {
  MhSimplex simplex;
  if (m_simplex.ConvertIndex(source, target, triangleMap, vertexMap, simplex) != 0) {
    return kLog.Error("MhSimplex::ConvertIndex");
  }
  // An edge of the copy may run the other way, so the parameters are worked out afresh.
  double parameters[2] = {};
  simplex.CalcPointParam(tolerances, m_point.data(), parameters);
  converted = {simplex, parameters[0], parameters[1], m_point};
  return 0;
}

long MhwPolygonPoint::ReduceDimension(double tolerance, MhwPolygonPoint& snapped, bool& isReduced) const {
  isReduced = false;
  std::optional<MhwPolygonPoint> reduced;
  if (m_simplex.IsEdge()) {
    reduced = st_SnapToVertex(m_point, m_simplex.GetEdge().vertices(), tolerance);
  } else if (m_simplex.IsTriangle()) {
    reduced = st_SnapToVertex(m_point, m_simplex.GetTriangle().vertices(), tolerance);
    if (!reduced) reduced = st_SnapToSide(m_point, m_simplex.GetTriangle(), tolerance);
  } else if (!m_simplex.IsVertex()) {
    return kLog.Error("invalid input");
  }
  isReduced = reduced.has_value();
  snapped = reduced.value_or(*this);
  return 0;
}

bool MhwPolygonPoint::InterpolateNormalLinearly(double tolerance, double* normal) const {
  return kLog.Guarded("MhwPolygonPoint::InterpolateNormalLinearly", false, [&] {
    if (!normal) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !adNormal != NULL");
    const Vec3 unit = Normalized(st_Blend(st_VertexNormals(*this), tolerance), tolerance);
    unit.CopyTo(normal);
    return unit != Vec3{};
  });
}

double mhns::g_CalcDistanceBetweenPolygonPoints(const MhwPolygonPoint& a, const MhwPolygonPoint& b) {
  return Distance(a.point(), b.point());
}
