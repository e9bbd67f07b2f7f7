#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwNearestPointFinder");
constexpr unsigned long kOnlyTheNearest[2] = {1, 1};

struct Candidate {
  MhwPolygonPoint point;
  double distance;
};

std::array<float, 3> st_Narrowed(const Vec3& point) {
  std::array<float, 3> narrowed;
  point.CopyTo(narrowed.data());
  return narrowed;
}

Candidate st_AtVertex(const MhwVertexP& vertex, const Vec3& query) { return {vertex, Distance(vertex.point(), query)}; }

/// The last of the nearest corners.
Candidate st_NearestCorner(const MhwTriangleP& triangle, const Vec3& query) {
  const std::array corners = triangle.vertices();
  Candidate best = st_AtVertex(corners[0], query);
  for (const int k : {1, 2}) {
    if (const Candidate corner = st_AtVertex(corners[k], query); corner.distance <= best.distance) best = corner;
  }
  return best;
}

/// The foot on the edge, or the end that lies within the tolerance of it.
Candidate st_CalcNearestPointOnEdge(double tolerance, const MhwEdgeP& edge, const Vec3& query) {
  Vec3 foot;
  const double distance = edge.CalcDistanceFromPoint(query.data(), foot.data());
  for (const MhwVertexP& end : edge.vertices()) {
    if (Distance(foot, end.point()) < tolerance) return st_AtVertex(end, query);
  }
  double parameter = 0.0;
  edge.CalcParam(foot.data(), parameter);
  return {{edge, parameter, 0.0, foot}, distance};
}

/// Finds the simplex of lowest dimension that holds the nearest point, in and round the nearest triangle.
bool st_RefineNearest(double tolerance, const MhwTriangleP& triangle, const Vec3& query, Candidate& best) {
  best = st_NearestCorner(triangle, query);
  const MhwVertexP corner = best.point.simplex().GetVertex();
  const auto tryEdge = [&](const MhwEdgeP& edge) {
    const Candidate foot = st_CalcNearestPointOnEdge(tolerance, edge, query);
    if (foot.distance < best.distance - tolerance) best = foot;
  };
  for (const MhwEdgeP edge : corner.edges()) tryEdge(edge);
  tryEdge(triangle.GetOppositeEdge(corner));

  double corners[3][3];
  double distance = 0.0;
  Vec3 foot;
  if (!kLog.Assert(triangle.GetCoord(corners) &&
                   MhwTriangleP::CalcNearestPoint(0.0, corners, query.data(), &distance, foot.data(), nullptr, nullptr,
                                                  nullptr))) {
    return false;
  }
  if (distance < best.distance - tolerance) {
    double s = 0.0;
    double t = 0.0;
    triangle.CalcParam(0.0, foot.data(), s, t);
    best = {{triangle, s, t, foot}, distance};
  }
  return true;
}

}  // namespace

MhwNearestPointFinder::~MhwNearestPointFinder() = default;

void MhwNearestPointFinder::SetTarget(const tbx::TbmTriangleSet* mesh) {
  m_subset.reset();
  m_mesh = mesh;
}

void MhwNearestPointFinder::SetTarget(const tbx::TbmTriangleSet* mesh, const std::vector<long long>& triangles) {
  kLog.Assert(IsFullMode());
  m_mesh = mesh;
  m_subset = std::make_unique<MhwPartialMTNearestPointFinder>();
  m_subset->SetTarget(mesh, triangles);
}

bool MhwNearestPointFinder::FindNearestPoint(double tolerance, _fw_vec point, MhwPolygonPoint& nearest,
                                             double* distance) const {
  if (!IsFullMode()) return m_subset->FindNearestPoint(tolerance, point, nearest, distance);

  std::vector<size_t> found;
  if (!m_mesh || !m_mesh->GetNeighboringTriangle(st_Narrowed(point).data(), kOnlyTheNearest, found) || found.empty()) {
    return false;
  }
  // The mesh is only read, but handles have no read-only form.
  const MhwTriangleP triangle(const_cast<tbx::TbmTriangleSet*>(m_mesh), found.front());
  Candidate best;
  if (!st_RefineNearest(tolerance, triangle, point, best)) return false;
  nearest = best.point;
  if (distance) *distance = best.distance;
  return true;
}

bool MhwNearestPointFinder::FindNearestVertex(_fw_vec point, int& vertex, double* distance) const {
  if (!IsFullMode()) return m_subset->FindNearestVertex(point, vertex, distance);

  std::vector<size_t> found;
  const bool answered = m_mesh && m_mesh->GetNeighboringVertex(st_Narrowed(point).data(), kOnlyTheNearest, found);
  if (!kLog.Assert(answered && !found.empty())) return false;
  vertex = static_cast<int>(found.front());
  if (distance) *distance = Distance(mhns::PointOfLiveVertex(*m_mesh, vertex), point);
  return true;
}
