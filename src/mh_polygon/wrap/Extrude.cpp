// Moving a patch of triangles, with or without walls.
#include <algorithm>
#include <map>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

using Patch = std::set<MhwTriangleP>;
/// For each vertex on the patch's border, the copy that stays behind.
using Twins = std::map<MhwVertexP, MhwVertexP>;

std::vector<MhwEdgeP> st_BorderOf(const Patch& patch) {
  std::map<MhwEdgeP, int> uses;
  for (const MhwTriangleP& triangle : patch) {
    for (const MhwEdgeP& side : triangle.edges()) ++uses[side];
  }
  std::vector<MhwEdgeP> border;
  for (const auto& [edge, count] : uses) {
    if (count == 1) border.push_back(edge);
  }
  return border;
}

bool st_CutLoose(MhwMultiTriangle& mesh, const Patch& patch, const Twins& twins) {
  for (const auto& [vertex, twin] : twins) {
    for (const MhwTriangleP& triangle : vertex.triangles().ToVector()) {
      if (patch.contains(triangle)) continue;
      if (!mesh.AddTriangle(triangle.VerticesWith(vertex, twin)) || !mesh.DeleteTriangle(triangle)) return false;
    }
  }
  return true;
}

/// The edge is free, and the wall is wound like its triangle.
bool st_AddWall(MhwMultiTriangle& mesh, const MhwEdgeP& edge, const Twins& twins) {
  const auto [a, b] = edge.vertices();
  const MhwTriangleP top = edge.triangles().front();
  const bool runsForward = (top.CornerOf(a) + 1) % 3 == top.CornerOf(b);
  const auto add = [&](const MhwVertexP& from, const MhwVertexP& to, const MhwVertexP& apex) {
    return (runsForward ? mesh.AddTriangle(from, to, apex) : mesh.AddTriangle(to, from, apex)).IsValid();
  };
  return add(b, a, twins.at(a)) && add(twins.at(a), twins.at(b), b);
}

bool st_RaiseWalls(MhwMultiTriangle& mesh, const Patch& patch) {
  const std::vector<MhwEdgeP> border = st_BorderOf(patch);
  Twins twins;
  for (const MhwEdgeP& edge : border) {
    for (const MhwVertexP& end : edge.vertices()) {
      if (!twins.contains(end)) twins.emplace(end, mesh.AddPoint(end.point()));
    }
  }
  return st_CutLoose(mesh, patch, twins) &&
         std::ranges::all_of(border, [&](const MhwEdgeP& edge) { return st_AddWall(mesh, edge, twins); });
}

}  // namespace

bool MhPDQ::Extrude(std::vector<MhwTriangleP>& triangles, const float* direction, EXTRUDE_MODE mode) {
  if (mode != MH_EM_TRANSLATE && mode != MH_EM_EXTRUDE) return false;
  if (!kLog.Assert(direction && IsFinite(Vec3::From(direction)))) return false;
  const mhns::BulkEdit bulkEdit(m_mesh);

  Patch patch;
  std::set<MhwVertexP> vertices;
  for (const MhwTriangleP& triangle : triangles) {
    if (!triangle || triangle.container() != m_mesh.container()) continue;
    patch.insert(triangle);
    for (const MhwVertexP& corner : triangle.vertices()) vertices.insert(corner);
  }

  if (mode == MH_EM_EXTRUDE && !kLog.Assert(st_RaiseWalls(m_mesh, patch))) return false;
  return std::ranges::all_of(
      vertices, [&](const MhwVertexP& vertex) { return vertex.SetPoint(vertex.point() + Vec3::From(direction)); });
}
