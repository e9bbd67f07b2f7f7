#include "reverse/driver/WalkMesh.h"

#include <algorithm>

#include "mh_util/ParallelFor.h"

namespace mhns::driver_stages {

WalkMesh::WalkMesh(MhwMultiTriangle& mesh, const CurvatureMap& curvature, const std::set<long long>& borderVertices,
                   const std::set<long long>& borderEdges)
    : m_mesh(mesh), m_curvature(curvature), m_borderVertices(borderVertices), m_borderEdges(borderEdges) {
  const tbx::TbmTriangleSet* container = mesh.container();
  if (!container) return;
  m_vertices.assign(static_cast<std::size_t>(std::max(container->VertexIndexLimit(), 0)), Vertex{});
  m_triangles.assign(static_cast<std::size_t>(std::max(container->TriangleIndexLimit(), 0)), Triangle{});

  ParallelFor(m_vertices.size(), [&](std::size_t v) {
    Vertex& record = m_vertices[v];
    if (!container->GetVertexPoint(static_cast<long long>(v), record.point.data())) return;
    record.live = true;
    record.border = borderVertices.contains(static_cast<long long>(v));
    if (const auto found = curvature.find(static_cast<long long>(v)); found != curvature.end()) {
      const MhwPartition::CurvatureInfo& info = found->second;
      record.hasCurvature = true;
      record.minCurvature = static_cast<float>(info.GetMinCurvature());
      record.maxCurvature = static_cast<float>(info.GetMaxCurvature());
      const Vec3 direction = info.minDirection();
      for (int k = 0; k < 3; ++k) record.minDirection[k] = static_cast<float>(direction[k]);
    }
  });
  ParallelFor(m_triangles.size(), [&](std::size_t t) {
    const int index = static_cast<int>(t);
    if (!container->IsValidTriangle(index)) return;
    Triangle& record = m_triangles[t];
    record.live = true;
    const std::array<int, 3> sides = container->SideEdges(index);
    for (int k = 0; k < 3; ++k) record.sides[k] = ReadSide(index, sides[k]);
  });
}

bool WalkMesh::SideOf(long long triangle, int edge, Side& side) const {
  side = ReadSide(triangle, edge);
  if (const Triangle* record = this->triangle(triangle)) {
    for (const Side& own : record->sides) {
      if (own.edge == edge) side = own;
    }
  }
  return side.ends[0] >= 0;
}

WalkMesh::Side WalkMesh::ReadSide(long long triangle, int edge) const {
  const tbx::TbmTriangleSet* container = m_mesh.container();
  Side side{edge, {-1, -1}, -1, false};
  if (!container || !container->IsValidEdge(edge)) return side;
  side.ends = container->Ends(edge);
  side.border = m_borderEdges.contains(edge);
  for (const int other : container->TrianglesOfEdge(edge)) {
    if (other != triangle) side.across = other;
  }
  return side;
}

}  // namespace mhns::driver_stages
