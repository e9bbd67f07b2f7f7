// Cuts that the near pairs of a region's boundary make possible beyond its narrow places: at the ends of bands of
// strongly one-way curved vertices, where the bending fades out, and at the middles of the sides of a large region
// that curves too much for one surface.

#include <cmath>

#include "mh_polygon/MhDirectedVertexGroups.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/base_surface/CuttingLineStages.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
using namespace mhns::base_surface;
using CurvatureData = mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>;

/// A vertex bends one way when its larger curvature (1/mm) exceeds this, and the smaller is under half of it.
constexpr double kLeastBending = 0.001;
/// What the search for the ends of bands gives when the job is cancelled.
constexpr long kCancelled = -1;
/// A band of more vertices is cut without asking how much it bends.
constexpr std::size_t kLargeBand = 20;
/// How far (degrees) the normals of a small band have to spread.
constexpr double kSmallBandSpread = 45.0;
/// The members of a band that may stand for its ends: its least curved ones.
constexpr std::size_t kEndCandidates = 8;
/// A near pair runs along a band when it turns less than this (degrees) from the band's direction, either way.
constexpr double kAlongBand = 30.0;
/// A region of this many triangles or fewer is never cut for its curvature.
constexpr std::size_t kLeastCurvedRegion = 1000;
/// The mean angle (degrees) between the vertex normals and their mean above which a region counts as curved.
constexpr double kCurvedSpread = 30.0;

/// The point of each near pair's first vertex, with the pair's position.
std::vector<std::pair<Vec3, std::size_t>> st_NearPairPoints(tbx::TbmTriangleSet* mesh,
                                                            const std::vector<NearPair>& nearPairs) {
  std::vector<std::pair<Vec3, std::size_t>> records;
  for (std::size_t i = 0; i < nearPairs.size(); ++i) {
    const MhwVertexP first(mesh, nearPairs[i].first);
    if (first.IsValid()) records.emplace_back(first.point(), i);
  }
  return records;
}

/// The record nearest to the point; the first of equally near ones. Null when there is none.
const std::pair<Vec3, std::size_t>* st_NearestRecord(const std::vector<std::pair<Vec3, std::size_t>>& records,
                                                     const Vec3& point) {
  const std::pair<Vec3, std::size_t>* nearest = nullptr;
  double best = HUGE_VAL;
  for (const auto& record : records) {
    const double distance = Distance(record.first, point);
    if (distance < best) {
      best = distance;
      nearest = &record;
    }
  }
  return nearest;
}

void st_ClusterDirectedVerticesByDistance(double meanEdgeLength, const std::vector<MhDirectedVertex>& members,
                                          std::vector<std::vector<MhDirectedVertex>>& clusters) {
  clusters.clear();
  MhDirectedVertexUnionFind sets;
  for (const MhDirectedVertex& member : members) sets.MakeSet(member);
  std::set<int> visited;
  for (const MhDirectedVertex& x : members) {
    visited.insert(x.m_vertex.index());
    for (const MhDirectedVertex& y : members) {
      if (y.m_vertex.index() == x.m_vertex.index() || visited.count(y.m_vertex.index()) != 0) continue;
      if (Distance(x.point(), y.point()) < 2.0 * meanEdgeLength) sets.Unite(x, y);
    }
  }
  sets.GetGroups(clusters);
}

long st_CalcMaxDiffAngOfVertexNormals(std::vector<MhDirectedVertex> members, double* largest) {
  if (largest == nullptr) return kLog.Error("exceptional case at st_CalcMaxDiffAngOfVertexNormals", 1);
  if (members.size() < 2) return 1;
  *largest = -HUGE_VAL;
  for (const MhDirectedVertex& a : members)
    for (const MhDirectedVertex& b : members)
      *largest = std::max(*largest, hxVecAng(1e-4, a.normal(), b.normal()) * kDegreesPerRadian);
  return 0;
}

/// The two ends of a band: among its eight least curved members, the lowest vertex of each of the first two clusters.
long st_CollectTerminalReliableVtx(const CurvatureData& curvature, double meanEdgeLength,
                                   const std::vector<MhDirectedVertex>& group, std::vector<MhDirectedVertex>& ends) {
  if (group.empty()) return kLog.Error("exceptional case at st_CollectTerminalReliableVtx", 1);
  std::map<double, MhDirectedVertex> byBending;
  for (const MhDirectedVertex& member : group) {
    if (!member.m_vertex.IsValid()) continue;
    const auto record = curvature.Find(member.m_vertex);
    if (record) byBending[std::abs(record->GetMaxCurvature())] = member;
  }
  std::vector<MhDirectedVertex> leastCurved;
  for (const auto& [bending, member] : byBending) {
    if (leastCurved.size() == kEndCandidates) break;
    leastCurved.push_back(member);
  }
  std::vector<std::vector<MhDirectedVertex>> clusters;
  st_ClusterDirectedVerticesByDistance(meanEdgeLength, leastCurved, clusters);
  if (clusters.size() < 2) return kLog.Error("exceptional case at st_CollectTerminalReliableVtx", 1);
  ends.push_back(clusters[0].front());
  ends.push_back(clusters[1].front());
  return 0;
}

/// Whether the near pair nearest to the directed vertex runs along its band, in either sense.
long st_IsCuttingDV(tbx::TbmTriangleSet* mesh, const MhDirectedVertex& vertex, const std::vector<NearPair>& nearPairs,
                    const std::vector<std::pair<Vec3, std::size_t>>& records, bool* isCutting, NearPair* pair) {
  if (nearPairs.empty() || isCutting == nullptr) return kLog.Error("exceptional case at st_IsCuttingDV", 1);
  const auto* nearest = st_NearestRecord(records, vertex.point());
  if (nearest == nullptr) return 0;
  *pair = nearPairs[nearest->second];
  const Vec3 across = MhwVertexP(mesh, pair->second).point() - MhwVertexP(mesh, pair->first).point();
  const double angle = hxVecAng(1e-4, vertex.m_directions[1], across) * kDegreesPerRadian;
  *isCutting = angle < kAlongBand || angle > 180.0 - kAlongBand;
  return 0;
}

long st_IsCurvedPolygon(tbx::TbmTriangleSet* mesh, double meanEdgeLength, const std::vector<std::uint32_t>& triangles,
                        const std::vector<int>& vertices, bool* isCurved) {
  if (triangles.size() <= kLeastCurvedRegion) return 0;
  std::vector<MhwVertexP> valid;
  for (const int index : vertices)
    if (const MhwVertexP vertex(mesh, index); vertex.IsValid()) valid.push_back(vertex);
  if (valid.empty()) return 0;
  Vec3 centroid{};
  for (const MhwVertexP& vertex : valid) centroid = centroid + vertex.point();
  centroid = centroid / static_cast<double>(valid.size());
  double closest = HUGE_VAL;
  for (const MhwVertexP& vertex : valid) closest = std::min(closest, Distance(vertex.point(), centroid));
  if (closest <= 10.0 * meanEdgeLength) return 0;
  Vec3 sum{};
  std::vector<Vec3> normals;
  for (const MhwVertexP& vertex : valid) {
    Vec3 normal{};
    vertex.GetNormal(normal.data(), false);
    normals.push_back(normal);
    sum = sum + normal;
  }
  Vec3 mean{};
  hxVecNrm(1e-5, sum, mean);
  double spread = 0.0;
  for (const Vec3& normal : normals) spread += hxVecAng(1e-5, normal, mean) * kDegreesPerRadian;
  spread /= static_cast<double>(normals.size());
  *isCurved = spread > kCurvedSpread;
  return 0;
}

/// For a curved region, the vertices nearest to the middles of the four sides of its box across its thin axis.
long st_CollectCuttingVtxCurvedCase(tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                                    const std::vector<std::uint32_t>& triangles, const std::vector<int>& vertices,
                                    std::vector<int>& cuttingVertices) {
  bool isCurved = false;
  if (const long code = st_IsCurvedPolygon(mesh, meanEdgeLength, triangles, vertices, &isCurved)) {
    kLog.InfoWith(code, "st_IsCurvedPolygon");
    return 1;
  }
  if (!isCurved) return 0;
  Vec3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  std::vector<MhwVertexP> valid;
  for (const int index : vertices) {
    const MhwVertexP vertex(mesh, index);
    if (!vertex.IsValid()) continue;
    valid.push_back(vertex);
    const Vec3 p = vertex.point();
    for (int axis = 0; axis < 3; ++axis) {
      if (p[axis] < low[axis]) low[axis] = p[axis];
      if (p[axis] > high[axis]) high[axis] = p[axis];
    }
  }
  int thin = high.y - low.y < high.x - low.x ? 1 : 0;
  if (high.z - low.z < high[thin] - low[thin]) thin = 2;
  const Vec3 centre = 0.5 * (low + high);
  for (const Vec3* side : {&low, &high}) {
    for (int axis = 0; axis < 3; ++axis) {
      if (axis == thin) continue;
      Vec3 target = centre;
      target[axis] = (*side)[axis];
      double best = HUGE_VAL;
      int nearest = -1;
      for (const MhwVertexP& vertex : valid) {
        const double distance = Distance(vertex.point(), target);
        if (distance < best) {
          best = distance;
          nearest = vertex.index();
        }
      }
      if (nearest >= 0) cuttingVertices.push_back(nearest);
    }
  }
  return 0;
}

}  // namespace

namespace mhns::base_surface {

long FindCuttingGroupTerminalVertex(tbx::TbmTriangleSet* mesh, const CurvatureData& curvature, double meanEdgeLength,
                                    const std::vector<int>& vertices, const std::vector<NearPair>& nearPairs,
                                    std::vector<st_BoundaryConstraint>& constraints) {
  std::vector<MhDirectedVertex> directed;
  directed.reserve(vertices.size());
  for (const int index : vertices) directed.emplace_back(MhwVertexP(mesh, index));
  std::map<MhwVertexP, MhDirectedVertex> byVertex;
  std::vector<MhDirectedVertex> selected;
  for (MhDirectedVertex& vertex : directed) {
    if (!vertex.m_vertex.IsValid() || vertex.m_vertex.OnBoundary()) continue;
    const auto record = curvature.Find(vertex.m_vertex);
    if (!record) continue;
    vertex.SetExtendDir(record->maxDirection().data());
    byVertex[vertex.m_vertex] = vertex;
    const double k1 = std::abs(record->GetMaxCurvature()), k2 = std::abs(record->GetMinCurvature());
    if (k1 > kLeastBending && k2 < 0.5 * k1) selected.push_back(vertex);
  }
  if (byVertex.empty()) {
    const auto record = directed.empty() ? std::nullopt : curvature.Find(directed.front().m_vertex);
    if (!record) return kLog.Error("exceptional case at GetVertexWorkData", 1);
    directed.front().SetExtendDir(record->maxDirection().data());
  }
  std::vector<std::vector<MhDirectedVertex>> groups;
  const Progress polling;
  if (g_GroupingDirectedVertices(selected, true, meanEdgeLength, byVertex, groups, &polling) < 0) return kCancelled;
  std::vector<std::vector<MhDirectedVertex>> terminals;
  for (const std::vector<MhDirectedVertex>& group : groups) {
    if (group.size() <= kLargeBand) {
      double spread = 0.0;
      if (st_CalcMaxDiffAngOfVertexNormals(group, &spread) != 0 || spread <= kSmallBandSpread) continue;
    }
    std::vector<MhDirectedVertex> ends;
    if (st_CollectTerminalReliableVtx(curvature, meanEdgeLength, group, ends) != 0) {
      kLog.Failed("st_CollectTerminalReliableVtx");
      continue;
    }
    terminals.push_back(std::move(ends));
  }
  const auto records = st_NearPairPoints(mesh, nearPairs);
  for (const std::vector<MhDirectedVertex>& ends : terminals) {
    for (const MhDirectedVertex& end : ends) {
      bool isCutting = false;
      NearPair pair{-1, -1};
      if (st_IsCuttingDV(mesh, end, nearPairs, records, &isCutting, &pair) != 0 || !isCutting) continue;
      st_BoundaryConstraint constraint;
      if (CreateConstraintFromVertexPair(mesh, pair, constraint) == 0) constraints.push_back(std::move(constraint));
    }
  }
  return 0;
}

long FindCuttingCurvedCase(tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                           const std::vector<std::uint32_t>& triangles, const std::vector<int>& vertices,
                           const std::vector<NearPair>& nearPairs, std::vector<st_BoundaryConstraint>& constraints) {
  std::vector<int> cuttingVertices;
  if (const long code = st_CollectCuttingVtxCurvedCase(mesh, meanEdgeLength, triangles, vertices, cuttingVertices))
    return kLog.FailedWith(code, "st_CollectCuttingVtxCurvedCase"), 1;
  const auto records = st_NearPairPoints(mesh, nearPairs);
  if (records.empty()) return kLog.Error("exceptional case at st_FindCuttingCurvedCase", 2);
  for (const int index : cuttingVertices) {
    const MhwVertexP vertex(mesh, index);
    if (!vertex.IsValid()) continue;
    const auto* nearest = st_NearestRecord(records, vertex.point());
    if (nearest == nullptr || nearest->second >= nearPairs.size())
      return kLog.Error("exceptional case at st_FindCuttingCurvedCase", 3);
    st_BoundaryConstraint constraint;
    if (const long code = CreateConstraintFromVertexPair(mesh, nearPairs[nearest->second], constraint)) {
      kLog.FailedWith(code, "st_CreateConstraintFromVertexPair");
      continue;
    }
    constraints.push_back(std::move(constraint));
  }
  return 0;
}

}  // namespace mhns::base_surface
