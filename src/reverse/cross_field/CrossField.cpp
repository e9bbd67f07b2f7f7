// The cross field of a region: the direction of largest curvature where the surface is clearly bent more one way than
// the other, carried wave by wave over the rest of the region, then made consistent between neighbours.

#include <algorithm>
#include <numbers>

#include "mh_polygon/MhDirectedVertexGroups.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhVector.h"
#include "reverse/cross_field/CrossFieldStages.h"
#include "vector/Angle.h"

namespace mhns::cross_field {
namespace {

constexpr LogSource kLog("reverse/RvCreateSurfaceByCrossField");

/// A vertex is anisotropic when its smaller curvature is below this share of its larger one ...
constexpr double kAnisotropy = 0.5;
/// ... and the larger one above this, in 1 / length.
constexpr double kLeastCurvature = 0.01;
constexpr std::size_t kSmallestReliableGroup = 100;
constexpr std::size_t kSmallestSeedGroup = 50;
constexpr double kSeedNormalDegrees = 15.0;
/// A cross more than this far from every direction of a neighbour is dropped and grown again.
constexpr double kLargestNeighbourDegrees = 40.0;
constexpr std::size_t kMostConflicts = 15;
constexpr int kMostWaves = 10000;
/// A vertex normal that strays this far from the region's triangle gives way to the triangle's.
constexpr double kLargestNormalStray = std::numbers::pi / 6.0;

double st_Degrees(double tolerance, const Vec3& a, const Vec3& b) { return ToDegrees(hxVecAng(tolerance, a, b)); }

/// Membership of indices by a flag array.
class st_IndexSet {
 public:
  explicit st_IndexSet(const std::vector<int>& indices) {
    const int largest = indices.empty() ? -1 : *std::ranges::max_element(indices);
    m_flags.assign(static_cast<std::size_t>(largest + 1), 0);
    for (const int index : indices) m_flags[index] = 1;
  }
  bool contains(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_flags.size() && m_flags[index] != 0;
  }

 private:
  std::vector<char> m_flags;
};

void st_VerifyNormalData(const tbx::TbmTriangleSet* mesh, bool triangles) {
  if (!mesh->HasVertexNormalData()) {
    kLog.Throw(MhException::MH_VERIFICATION_FAILED,
               "Verification failed: !pWDMT->m_bVertexNormalDataForMHOldInterfaceKey");
  }
  if (triangles && !mesh->HasTriangleNormalData()) {
    kLog.Throw(MhException::MH_VERIFICATION_FAILED,
               "Verification failed: !pWDMT->m_bTriangleNormalDataForMHOldInterfaceKey");
  }
}

/// The direction that a new vertex takes from the crosses that reached it, and whether they disagree.
long st_CalcExtendDirFromParents(tbx::TbmTriangleSet* mesh, const st_IndexSet& regionTriangles,
                                 const Curvatures& curvature, const std::map<int, MhDirectedVertex>& fixedCrosses,
                                 MhDirectedVertex cross, const std::vector<const MhDirectedVertex*>& parents,
                                 Vec3& direction, bool& conflict) {
  constexpr double kAngleTolerance = 1e-4;
  constexpr double kConflictFrom = 12.0, kConflictGap = 20.0, kAgreeUpTo = 8.0;
  st_VerifyNormalData(mesh, false);
  const MhwVertexP vertex = cross.m_vertex;
  Vec3 normal = cross.normal();
  std::vector<tbx::TbmIndex> around;
  if (!mesh->GetAllTriangleFromVertex(vertex.index(), around)) return kLog.Error("GetAllTriangleFromVertex");
  for (const tbx::TbmIndex index : around) {
    const MhwTriangleP triangle(mesh, index);
    if (!regionTriangles.contains(static_cast<int>(index)) || !triangle.IsValid()) continue;
    Vec3 triangleNormal = triangle.normal();
    if (Dot(normal, triangleNormal) < 0.0) triangleNormal = -triangleNormal;
    if (hxVecAng(1e-5, normal, triangleNormal) > kLargestNormalStray) normal = triangleNormal;
    break;
  }

  const bool hasCurvature = curvature.Has(vertex);
  if (const auto fixed = fixedCrosses.find(vertex.index()); fixed != fixedCrosses.end() && hasCurvature) {
    direction = fixed->second.m_directions[0];
    if (Dot(direction, parents.front()->m_directions[0]) < 0.0) direction = -direction;
    return 0;
  }

  std::vector<MhDirectedVertex> carried;
  for (const MhDirectedVertex* parent : parents) {
    Vec3 projected{};
    g_ProjectVectorOnNormalPlane(parent->m_directions[0].data(), normal.data(), projected.data());
    MhDirectedVertex& moved = carried.emplace_back(parent->m_vertex);
    moved.SetExtendDir(projected.data());
  }
  const Vec3 first = carried.front().m_directions[0];
  direction = first;
  for (std::size_t k = 1; k < carried.size(); ++k) {
    double smallest = 90.0;
    int nearest = -1;
    for (int d = 0; d < 4; ++d) {
      const double angle = st_Degrees(kAngleTolerance, carried[k].m_directions[d], first);
      if (angle < smallest) {
        smallest = angle;
        nearest = d;
      }
    }
    if ((smallest > kConflictFrom && smallest < kConflictGap) || smallest > kConflictGap) conflict = true;
    if (nearest >= 0 && smallest <= kAgreeUpTo) direction += carried[k].m_directions[nearest];
  }
  return 0;
}

/// Picks from the first group of 50 crosses or more the cross nearest the centroid of those whose normal is near the
/// group's mean normal.
void st_SelectCrossFieldSeed(
    const std::vector<std::vector<MhDirectedVertex>>& groups,
    std::map<int, std::pair<MhDirectedVertex, std::map<MhwVertexP, MhDirectedVertex>>>& seeds) {
  int number = 0;
  for (const std::vector<MhDirectedVertex>& group : groups) {
    if (group.size() < kSmallestSeedGroup) continue;
    std::map<MhwVertexP, MhDirectedVertex> byVertex;
    for (const MhDirectedVertex& cross : group) byVertex.emplace(cross.m_vertex, cross);

    Vec3 meanNormal{};
    for (const auto& [vertex, cross] : byVertex) meanNormal += cross.normal();
    meanNormal /= static_cast<double>(byVertex.size());
    if (hxVecUnt(1e-5, meanNormal, meanNormal) != 0) return;
    std::vector<const MhDirectedVertex*> near;
    Vec3 centroid{};
    for (const auto& [vertex, cross] : byVertex) {
      if (ToDegrees(hxVecAng(1e-5, cross.normal(), meanNormal)) >= kSeedNormalDegrees) continue;
      near.push_back(&cross);
      centroid += cross.point();
    }
    if (near.empty()) return;
    centroid /= static_cast<double>(near.size());
    const MhDirectedVertex* seed = nullptr;
    double nearest = HUGE_VAL;
    for (const MhDirectedVertex* cross : near) {
      const double distance = Distance(cross->point(), centroid);
      if (distance < nearest) {
        nearest = distance;
        seed = cross;
      }
    }
    MhDirectedVertex chosen = *seed;
    chosen.m_group = number;
    seeds.emplace(number, std::pair{chosen, std::move(byVertex)});
    return;
  }
}

std::map<MhwVertexP, MhDirectedVertex> st_ByVertex(const std::vector<MhDirectedVertex>& crosses) {
  std::map<MhwVertexP, MhDirectedVertex> byVertex;
  for (const MhDirectedVertex& cross : crosses) byVertex.insert_or_assign(cross.m_vertex, cross);
  return byVertex;
}

}  // namespace

Vec3 LC_LatticePoint::GetNormal(tbx::TbmTriangleSet* mesh) const {
  if (!m_inner || mesh == nullptr) return m_normal;
  const MhwTriangleP triangle(mesh, m_triangle);
  if (!kLog.Assert(triangle.IsValid())) return m_normal;
  return triangle.normal();
}

long st_ExtendDirectionGeneral(tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices,
                               const std::vector<int>& triangles, const Curvatures& curvature, double /*spacing*/,
                               const std::vector<MhDirectedVertex>& seeds,
                               const std::map<int, MhDirectedVertex>& fixedCrosses,
                               std::vector<MhDirectedVertex>& crosses, std::vector<MhDirectedVertex>& conflicts) {
  crosses.insert(crosses.end(), seeds.begin(), seeds.end());
  std::vector<MhDirectedVertex> front = seeds;
  std::vector<char> visited(static_cast<std::size_t>(std::max(mesh->VertexIndexLimit(), 0)), 0);
  const auto mark = [&](MhwVertexP vertex) {
    if (vertex.index() >= 0 && static_cast<std::size_t>(vertex.index()) < visited.size()) visited[vertex.index()] = 1;
  };
  const auto isVisited = [&](MhwVertexP vertex) {
    return vertex.index() >= 0 && static_cast<std::size_t>(vertex.index()) < visited.size() &&
           visited[vertex.index()] != 0;
  };
  for (const MhDirectedVertex& seed : seeds) mark(seed.m_vertex);
  st_VerifyNormalData(mesh, true);
  const st_IndexSet regionVertices(vertices), regionTriangles(triangles);

  int waves = 0;
  std::set<MhwVertexP> neighbours;
  while (!front.empty()) {
    if (waves >= kMostWaves) return kLog.Error("Reach Max Iteration", 10);
    ++waves;
    std::map<MhwVertexP, std::vector<const MhDirectedVertex*>> parents;
    for (const MhDirectedVertex& cross : front) {
      neighbours.clear();
      cross.m_vertex.CollectAdjacentVertices(neighbours);
      for (const MhwVertexP neighbour : neighbours) {
        if (!neighbour.IsValid() || !regionVertices.contains(neighbour.index()) || isVisited(neighbour)) continue;
        parents[neighbour].push_back(&cross);
      }
    }
    for (const auto& [vertex, reachedFrom] : parents) mark(vertex);

    std::vector<MhDirectedVertex> next;
    for (const auto& [vertex, reachedFrom] : parents) {
      MhDirectedVertex cross(vertex);
      Vec3 direction{};
      bool conflict = false;
      if (st_CalcExtendDirFromParents(mesh, regionTriangles, curvature, fixedCrosses, cross, reachedFrom, direction,
                                      conflict) != 0) {
        continue;
      }
      cross.SetExtendDir(direction.data());
      crosses.push_back(cross);
      if (conflict) conflicts.push_back(cross);
      next.push_back(cross);
    }
    front = std::move(next);
  }
  if (waves >= kMostWaves) return kLog.Error("Reach Max Iteration", 10);
  return 0;
}

long st_CreateCrossField(double meanEdgeLength, tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices,
                         const std::vector<int>& triangles, const Curvatures& curvature,
                         std::vector<MhDirectedVertex>& crosses, MhDirectedVertex& startVertex,
                         const MhDirectedVertex& reference) {
  // Candidates with the direction of their larger curvature; the clearly anisotropic ones are reliable.
  std::vector<MhDirectedVertex> candidates;
  candidates.reserve(vertices.size());
  for (const int index : vertices) candidates.emplace_back(MhwVertexP(mesh, index));
  std::map<MhwVertexP, MhDirectedVertex> byVertex;
  std::vector<MhDirectedVertex> reliable;
  std::optional<MhDirectedVertex> fallbackStart;
  for (MhDirectedVertex& cross : candidates) {
    const MhwVertexP vertex = cross.m_vertex;
    if (!vertex.IsValid()) continue;
    double point[3] = {};
    if (!kLog.Assert(vertex.GetPoint(point))) continue;
    if (vertex.OnBoundary()) continue;
    const std::optional<MhwPartition::CurvatureInfo> record = curvature.Find(vertex);
    if (!record) continue;
    const double largest = std::abs(static_cast<float>(record->GetMaxCurvature()));
    const double smallest = std::abs(static_cast<float>(record->GetMinCurvature()));
    const Vec3 direction = record->maxDirection();
    cross.SetExtendDir(direction.data());
    byVertex.insert_or_assign(vertex, cross);
    if (!fallbackStart) fallbackStart = cross;
    if (kAnisotropy * largest > smallest && largest > kLeastCurvature) reliable.push_back(cross);
  }
  if (!fallbackStart) {
    const std::optional<MhwPartition::CurvatureInfo> record =
        candidates.empty() ? std::nullopt : curvature.Find(candidates.front().m_vertex);
    if (!record) return kLog.Error("GetVertexWorkData");
    const Vec3 direction = record->maxDirection();
    candidates.front().SetExtendDir(direction.data());
    fallbackStart = candidates.front();
  }

  // The largest group of at least 100 reliable crosses that agree across their edges.
  std::vector<std::vector<MhDirectedVertex>> groups;
  // It takes seconds on a curved region of a fine mesh.
  const Progress polling;
  if (g_GroupingDirectedVertices(reliable, true, meanEdgeLength, byVertex, groups, &polling) < 0) return kCancelled;
  const std::vector<MhDirectedVertex>* kept = nullptr;
  for (const auto& group : groups) {
    if (group.size() >= kSmallestReliableGroup && (kept == nullptr || group.size() > kept->size())) kept = &group;
  }
  std::map<int, std::pair<MhDirectedVertex, std::map<MhwVertexP, MhDirectedVertex>>> seedEntries;
  if (kept != nullptr) st_SelectCrossFieldSeed({*kept}, seedEntries);

  std::map<int, MhDirectedVertex> fixedCrosses;
  std::vector<MhDirectedVertex> seeds;
  if (!seedEntries.empty()) {
    startVertex = seedEntries.begin()->second.first;
    for (const MhDirectedVertex& cross : *kept) fixedCrosses.insert_or_assign(cross.m_vertex.index(), cross);
  } else {
    startVertex = kept != nullptr ? kept->front() : *fallbackStart;
  }
  seeds = {startVertex};
  if (reference.m_vertex.IsValid()) {
    fixedCrosses.clear();
    seeds = {reference};
  }

  std::vector<MhDirectedVertex> conflicts;
  if (st_ExtendDirectionGeneral(mesh, vertices, triangles, curvature, 3.0 * meanEdgeLength, seeds, fixedCrosses,
                                crosses, conflicts) != 0) {
    return kLog.Error("st_ExtendDirectionGeneral", 10);
  }

  // Crosses that no neighbour agrees with are dropped, the labels of the rest made consistent, and the gaps grown
  // again from them.
  byVertex = st_ByVertex(crosses);
  std::vector<MhDirectedVertex> agreeing;
  std::set<MhwVertexP> neighbours;
  for (const MhDirectedVertex& cross : crosses) {
    neighbours.clear();
    cross.m_vertex.CollectAdjacentVertices(neighbours);
    const bool strays = std::ranges::any_of(neighbours, [&](const MhwVertexP neighbour) {
      const auto found = byVertex.find(neighbour);
      if (!neighbour.IsValid() || found == byVertex.end()) return false;
      double smallest = HUGE_VAL;
      for (const Vec3& direction : found->second.m_directions) {
        smallest = std::min(smallest, st_Degrees(1e-4, cross.m_directions[0], direction));
      }
      return smallest > kLargestNeighbourDegrees;
    });
    if (!strays) agreeing.push_back(cross);
  }
  crosses = std::move(agreeing);
  byVertex = st_ByVertex(crosses);
  g_CleanDirectedVertexCrossDir(mesh, crosses, byVertex);

  conflicts.clear();
  std::vector<MhDirectedVertex> regrown;
  st_ExtendDirectionGeneral(mesh, vertices, triangles, curvature, 3.0 * meanEdgeLength, crosses, fixedCrosses, regrown,
                            conflicts);
  crosses = std::move(regrown);

  groups.clear();
  g_GroupingDirectedVertices(conflicts, false, 0.0, byVertex, groups);
  for (const auto& group : groups) {
    if (group.size() >= kMostConflicts) return kLog.Error("Error Case At st_CreateCrossField");
  }
  return 0;
}

}  // namespace mhns::cross_field
