#include "support/PlateNetwork.h"

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace mhtest {

PlateNetwork::PlateNetwork(int columns, double cellWidth)
    : m_columns(columns),
      m_tolerances(kKernelTolerances),
      m_container(MeshOf(Grid(columns, columns, cellWidth))),
      m_mesh(m_container),
      m_model(m_mesh, true) {
  m_model.CalcAverageEdgeLength();
}

MhwVertexP PlateNetwork::Vertex(int i, int j) const { return m_mesh.vertex(j * (m_columns + 1) + i); }

MhwPolyline PlateNetwork::Through(const std::vector<Point>& points) const {
  MhwPolyline polyline;
  for (const auto& [i, j] : points) polyline.PushBack(At(i, j));
  return polyline;
}

long PlateNetwork::Create(const MhwPolyline& polyline, BoundaryEdge::Type type, const RegionType (&regions)[2],
                          const long (&ids)[2], long start, long end, bool curveFlag2) {
  static constexpr RvBoundaryVertex::Type kDivided[2] = {RvBoundaryVertex::Type_Divided,
                                                         RvBoundaryVertex::Type_Divided};
  long edgeId = -1;
  long newVertices[2] = {-1, -1};
  const long vertices[2] = {start, end};
  const long result = m_model.CreateBoundaryEdgeFromPolyline(
      m_tolerances.data(), polyline, 0, type, type == BoundaryEdge::Border ? 0 : -1, vertices, kDivided, regions, ids,
      edgeId, newVertices, true, false, curveFlag2, false);
  return result == 0 ? edgeId : -1;
}

double PlateNetwork::LengthOf(long id) const {
  double length = 0.0;
  Edge(id).GetPolyline().CalcLength(length);
  return length;
}

std::vector<long> PlateNetwork::LiveEdges() const {
  std::vector<long> live;
  for (const BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) {
    if (!edge.IsInvalid()) live.push_back(edge.GetID());
  }
  return live;
}

std::size_t PlateNetwork::KernelCount(long kind) const {
  KernelArray<void*> elements;
  yx_GetAllElement(m_body, kind, elements.countOut(), elements.out());
  return elements.size();
}

}  // namespace mhtest
