// Boundary vertices: the order of the edges around them.

#include <algorithm>
#include <map>

#include "kernel/Queries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvBoundaryVertex.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvBoundaryVertex");

}  // namespace

void RvBoundaryVertex::SetZarVertex(_YX_VERTEX* vertex) {
  if (vertex != nullptr) yx_GetVertexGeometry(vertex, m_adCod);
  m_pzZarVertex = vertex;
}

void RvBoundaryVertex::GetCod(double* point) const {
  if (m_pzZarVertex == nullptr) {
    kLog.Warning(mhns::Format("Vertex might be removed. BoundaryVertexID = %ld, m_adCod = (%lf, %lf, %lf)", m_iId,
                              m_adCod[0], m_adCod[1], m_adCod[2])
                     .c_str());
  }
  std::copy(m_adCod, m_adCod + 3, point);
}

bool RvBoundaryVertex::InsertAroundBoundaryEdge(long existingId, long edgeId, bool after) {
  auto position = std::find(m_liAroundBoundaryEdgeID.begin(), m_liAroundBoundaryEdgeID.end(), existingId);
  if (position == m_liAroundBoundaryEdgeID.end()) return kLog.Failed("");
  if (after) ++position;
  m_liAroundBoundaryEdgeID.insert(position, edgeId);
  return true;
}

long RvBoundaryVertex::GetNextAroundEdge(long edgeId) const {
  auto position = std::find(m_liAroundBoundaryEdgeID.begin(), m_liAroundBoundaryEdgeID.end(), edgeId);
  if (position == m_liAroundBoundaryEdgeID.end()) return -1;
  ++position;
  return position == m_liAroundBoundaryEdgeID.end() ? m_liAroundBoundaryEdgeID.front() : *position;
}

long RvBoundaryVertex::GetPrevAroundEdge(long edgeId) const {
  auto position = std::find(m_liAroundBoundaryEdgeID.begin(), m_liAroundBoundaryEdgeID.end(), edgeId);
  if (position == m_liAroundBoundaryEdgeID.end()) return -1;
  if (position == m_liAroundBoundaryEdgeID.begin()) return m_liAroundBoundaryEdgeID.back();
  return *--position;
}

bool RvBoundaryVertex::SortAroundBoundaryEdge(MhwReverseData& model) {
  switch (m_eType) {
    case Type_BorderEdge: return SortAroundBoundaryEdge_OnlyBorderEdge(model);
    case Type_BorderEdgeAndFilletRTerminal: return SortAroundBoundaryEdge_BorderEdgeAndFilletRTerminal(model);
    case Type_FilletRCurve:
    case Type_Reserved3:
    case Type_Reserved4:
    case Type_Divided:
    case Type_Invalid: return true;
    default: return kLog.Failed("");
  }
}

bool RvBoundaryVertex::SortAroundBoundaryEdge_BorderEdgeAndFilletRTerminal(MhwReverseData& /*model*/) { return true; }

// Border edges that meet here start or end at one mesh vertex; their first or last mesh edges, taken in the
// rotational order around that vertex, give the order of the boundary edges.
bool RvBoundaryVertex::SortAroundBoundaryEdge_OnlyBorderEdge(MhwReverseData& model) {
  if (m_eType != Type_BorderEdge) return kLog.Failed("");
  const std::vector<MhwReverseData::BorderEdge>& borderEdges = model.GetBorderEdgeArray();
  std::map<long, long> edgeByMeshEdge;
  long centre = -30001;
  for (const long edgeId : m_liAroundBoundaryEdgeID) {
    const MhwReverseData::BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(edgeId));
    const long borderId = edge.GetBorderEdgeID();
    if (borderId < 0 || static_cast<std::size_t>(borderId) >= borderEdges.size()) return kLog.Failed("");
    const MhwReverseData::BorderEdge& border = borderEdges[borderId];
    if (border.GetPassedEdgeID().empty() || border.GetPassedVertexID().empty()) return kLog.Failed("");
    for (int end = 0; end < 2; ++end) {
      if (edge.GetConnectedBoundaryVertexID(end) != m_iId) continue;
      const long meshVertex = end == 0 ? border.GetPassedVertexID().front() : border.GetPassedVertexID().back();
      const long meshEdge = end == 0 ? border.GetPassedEdgeID().front() : border.GetPassedEdgeID().back();
      if (centre != -30001 && centre != meshVertex) return kLog.Failed("");
      centre = meshVertex;
      edgeByMeshEdge.emplace(meshEdge, edgeId);
    }
  }
  if (edgeByMeshEdge.empty()) return kLog.Failed("No center vertex found");

  std::vector<MhwEdgeP> rotation;
  const MhwVertexP vertex = model.GetMultiTriangle()->vertex(centre);
  if (!vertex.GetEdgesInOrder(rotation) || rotation.size() < 2) return kLog.Failed("");
  std::list<long> sorted;
  for (const MhwEdgeP& meshEdge : rotation) {
    if (const auto found = edgeByMeshEdge.find(meshEdge.index()); found != edgeByMeshEdge.end()) {
      sorted.push_back(found->second);
    }
  }
  if (sorted.size() != m_liAroundBoundaryEdgeID.size()) return kLog.Failed("");
  m_liAroundBoundaryEdgeID.swap(sorted);
  return true;
}
