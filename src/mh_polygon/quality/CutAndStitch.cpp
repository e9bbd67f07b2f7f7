// The repair of a shell with complex edges that keeps all its surface: cut it open there, and stitch it anew.

#include <algorithm>
#include <cstdint>

#include "mh_polygon/quality/Records.h"
#include "mh_polygon/quality/Restitching.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

/// When a triangle counts as lying on another layer.
constexpr double kCoveredShare = 0.9;
constexpr float kLayerDistance = 0.001F;
constexpr double kParallelCosine = 0.999;

using VisitedFlags = mhns::TriangleWorkDataManager<std::uint8_t>;

/// The edges to cut along.
struct Seams {
  std::set<CutKey> edges;
  std::set<MhwVertexP> vertices;
  bool includeInconsistentEdges = false;

  void Add(const MhwEdgeP& edge) {
    const auto [a, b] = edge.vertices();
    edges.insert(std::minmax(a, b));
    vertices.insert({a, b});
  }
};

/// The complex edges, and the inconsistent edges that are chained to them.
Seams st_FindSeams(const MhConnectedComponent& component) {
  Seams seams;
  std::set<MhwVertexP> reached;
  for (const int index : component) {
    // The cut of another shell may have rebuilt some triangles, at a vertex that the two have in common.
    const MhwTriangleP triangle(component.GetMultiTriangle(), index);
    if (!triangle) continue;
    for (const MhwEdgeP& edge : triangle.edges()) {
      if (edge.IsComplex()) seams.Add(edge);
      if (!edge.IsInconsistentNormalEdge()) continue;
      for (const MhwVertexP& end : edge.vertices()) {
        if (std::ranges::any_of(end.edges(), &MhwEdgeP::IsComplex)) reached.insert(end);
      }
    }
  }
  seams.includeInconsistentEdges = !reached.empty();

  for (std::vector<MhwVertexP> pending(reached.begin(), reached.end()); !pending.empty();) {
    const MhwVertexP vertex = pending.back();
    pending.pop_back();
    for (const MhwEdgeP edge : vertex.edges()) {
      if (!edge.IsInconsistentNormalEdge()) continue;
      seams.Add(edge);
      if (const MhwVertexP far = edge.GetAnotherVertex(vertex); reached.insert(far).second) pending.push_back(far);
    }
  }
  return seams;
}

bool st_Cut(CutShell& shell, const Seams& seams) {
  for (const MhwVertexP& vertex : seams.vertices) {
    std::vector<MhwVertexP> copies;
    if (!shell.rebuilder.CutAt(vertex, &copies)) return false;
    if (!copies.empty()) shell.parents[vertex] = vertex;
    for (const MhwVertexP& copy : copies) shell.parents[copy] = vertex;
  }
  return true;
}

void st_CollectCopies(CutShell& shell, const Seams& seams) {
  for (const auto& [vertex, parent] : shell.parents) {
    for (const MhwEdgeP edge : vertex.edges()) {
      const CutKey key = shell.KeyOf(vertex, edge.GetAnotherVertex(vertex));
      if (edge.IsFree() && seams.edges.contains(key)) shell.edges[key].insert(edge);
    }
  }
  if (seams.includeInconsistentEdges) {
    std::erase_if(shell.edges, [](const auto& entry) { return entry.second.size() == 2; });
  }
}

/// Floods from a triangle over those that are flagged as not yet visited.
EdgeGroup st_GrowGroup(const CutShell& shell, const MhwTriangleP& seed, VisitedFlags& visited) {
  EdgeGroup group;
  std::vector<MhwTriangleP> pending;
  const auto take = [&](const MhwTriangleP& triangle) {
    visited.Set(triangle, true);
    pending.push_back(triangle);
    group.area += triangle.area();
    for (const MhwEdgeP& side : triangle.edges()) {
      if (!side.IsFree()) continue;
      const auto [a, b] = side.vertices();
      if (const CutKey key = shell.KeyOf(a, b); shell.edges.contains(key)) group.edges[key].insert(side);
    }
  };
  for (take(seed); !pending.empty();) {
    const MhwTriangleP triangle = pending.back();
    pending.pop_back();
    for (const MhwEdgeP& side : triangle.edges()) {
      for (const MhwTriangleP neighbour : side.triangles()) {
        if (!visited.Get(neighbour, true)) take(neighbour);
      }
    }
  }
  return group;
}

/// @param members the triangles of the cut shell; dead ones are passed over.
bool st_BuildGroups(CutShell& shell, std::vector<MhwTriangleP> members, VisitedFlags& visited) {
  std::erase_if(members, std::mem_fn(&MhwTriangleP::IsNull));
  for (const MhwTriangleP& member : members) {
    if (!visited.Set(member, false)) return false;
  }
  for (const MhwTriangleP& member : members) {
    if (!visited.Get(member)) shell.groups.push_back(st_GrowGroup(shell, member, visited));
  }
  return true;
}

/// Sorts the triangles of the component, and those that the cut has added from `firstAdded` on, into groups.
bool st_GroupPieces(CutShell& shell, MhConnectedComponent& component, int firstAdded,
                    const unsigned long* visitedSlot) {
  MhwMultiTriangle& mesh = shell.rebuilder.mesh();
  std::vector<MhwTriangleP> members;
  for (const int index : component) members.push_back(mesh.triangle(index));
  for (int index = firstAdded; index < mesh.TriangleIndexLimit(); ++index) {
    if (members.emplace_back(mesh.triangle(index)) && visitedSlot) component.PushTriangle(index);
  }
  if (visitedSlot) {
    component.MarkDeletedTriangles();
  } else {
    std::ranges::sort(members);
  }
  VisitedFlags visited = visitedSlot ? VisitedFlags(mesh, *visitedSlot, mhns::kBorrow) : VisitedFlags(mesh);
  return st_BuildGroups(shell, std::move(members), visited);
}

/// Eats into the surface from the copies that found no partner, for as long as it lies on another layer.
void st_DeleteUnpairedLayers(MhwMultiTriangle& mesh, const CutEdges& edges) {
  std::vector<MhwTriangleP> pending;
  for (const auto& [key, copies] : edges) {
    for (const MhwEdgeP& copy : copies) {
      if (copy.IsFree()) pending.push_back(copy.triangles().front());
    }
  }
  std::vector<MhwTriangleP> neighbours;
  while (!pending.empty()) {
    const MhwTriangleP triangle = pending.back();
    pending.pop_back();
    if (!triangle || !st_IsTriangleOverlapped(triangle, mesh, kCoveredShare, kLayerDistance, kParallelCosine)) continue;
    mesh.GetAdjacentTriangle(triangle, neighbours);
    pending.insert(pending.end(), neighbours.begin(), neighbours.end());
    mesh.DeleteTriangle(triangle);
  }
}

}  // namespace

bool MhPDQ::RepairComplexEdge(MhConnectedComponent* shell, unsigned long* visitedSlot, mhns::TriangleLabels* labels,
                              mhns::TriangleWorkDataManager<int>* origins) {
  if (!kLog.Assert(shell && shell->GetMultiTriangle() == m_mesh.container())) return false;
  const mhns::BulkEdit bulkEdit(m_mesh);

  const Seams seams = st_FindSeams(*shell);
  const int firstAdded = m_mesh.TriangleIndexLimit();
  CutShell cut{Rebuilder(m_mesh, labels, origins)};
  if (!st_Cut(cut, seams)) return false;
  st_CollectCopies(cut, seams);
  if (!kLog.Assert(st_GroupPieces(cut, *shell, firstAdded, visitedSlot))) return false;

  for (EdgeGroup& group : cut.groups) st_StitchGroup(cut, group.edges, nullptr);
  StitchAcrossGroups(cut);

  if (m_settings.complexEdgeRepairType == COMPLEX_EDGE_REPAIR_TYPE::MH_RT_CUT_AND_STITCH_AND_DEL_UNPAIRED) {
    st_DeleteUnpairedLayers(m_mesh, cut.edges);
  }
  return true;
}
