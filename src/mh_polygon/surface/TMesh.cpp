#include "mh_polygon/MhTMesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "foundation/TbmTriangleSet.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhTMesh");

/// The container's side k joins corners k and k + 1, so the side opposite corner k is k + 1.
int st_SideOpposite(int corner) { return (corner + 1) % 3; }

/// The position of a half-edge in its triangle, which indexes arrays of three.
int st_CheckedPosition(const MhTMesh::HalfEdge& edge) {
  if (edge.position < 0 || edge.position > 2) throw std::out_of_range("a half-edge has the positions 0, 1 and 2");
  return edge.position;
}

}  // namespace

namespace MhTMesh {

void Mesh::BuildMesh(tbx::TbmTriangleSet* mesh, const std::vector<std::int32_t>& triangles, bool withOuterRing) {
  m_mesh = mesh;
  m_vertices.clear();
  m_triangles.clear();
  m_queuedTriangles = 0;
  if (!kLog.Assert(mesh != nullptr)) return;
  const std::set<std::int32_t> region(triangles.begin(), triangles.end());

  // The region's border: the edges that one of its triangles uses.
  std::set<tbx::TbmIndex> border;
  if (withOuterRing) {
    for (const std::int32_t triangle : region) {
      tbx::TbmIndex sides[3];
      if (!kLog.Assert(mesh->GetEdgeFromTriangle(triangle, sides))) continue;
      for (const tbx::TbmIndex side : sides) {
        if (!border.erase(side)) border.insert(side);
      }
    }
  }

  std::vector<std::pair<std::int32_t, bool>> work;  // Mesh triangle, outer.
  std::map<std::int32_t, std::int32_t> localOf;
  const auto take = [&](std::int32_t triangle, bool outer) {
    tbx::TbmIndex corners[3];
    if (localOf.contains(triangle) || !kLog.Assert(mesh->GetVertexFromTriangle(triangle, corners))) return;
    localOf.emplace(triangle, static_cast<std::int32_t>(work.size()));
    work.emplace_back(triangle, outer);
  };
  for (const std::int32_t triangle : triangles) take(triangle, false);
  for (const tbx::TbmIndex edge : border) {
    for (const int triangle : mesh->TrianglesOfEdge(edge)) {
      if (!region.contains(triangle)) take(triangle, true);
    }
  }

  std::map<tbx::TbmIndex, std::int32_t> localVertexOf;
  for (const auto& [meshTriangle, outer] : work) {
    tbx::TbmIndex corners[3];
    mesh->GetVertexFromTriangle(meshTriangle, corners);
    Triangle& triangle = m_triangles.emplace_back();
    triangle.meshIndex = meshTriangle;
    triangle.outer = outer;
    for (int k = 0; k < 3; ++k) {
      auto [found, isNew] = localVertexOf.emplace(corners[k], static_cast<std::int32_t>(m_vertices.size()));
      if (isNew) {
        double point[3] = {0, 0, 0};
        kLog.Assert(mesh->GetVertexCoord(corners[k], point));
        m_vertices.push_back({static_cast<std::int32_t>(corners[k]), point[0], point[1], point[2]});
      }
      triangle.vertices[k] = found->second;
    }
  }

  for (std::size_t local = 0; local < work.size(); ++local) {
    tbx::TbmIndex sides[3];
    if (!mesh->GetEdgeFromTriangle(work[local].first, sides)) continue;
    for (int k = 0; k < 3; ++k) {
      for (const int other : mesh->TrianglesOfEdge(sides[st_SideOpposite(k)])) {
        const auto found = localOf.find(other);
        if (other == work[local].first || found == localOf.end()) continue;
        m_triangles[local].neighbours[k] = found->second;
        break;
      }
    }
  }
}

bool Mesh::PickupLongestEdge(HalfEdge* edge, double* length) const {
  // The top is the longest edge, and of equals the one of the lowest triangle and position.
  const auto isLater = [](const QueuedEdge& a, const QueuedEdge& b) {
    if (a.length != b.length) return a.length < b.length;
    return std::tie(a.edge.triangle, a.edge.position) > std::tie(b.edge.triangle, b.edge.position);
  };
  if (m_queuedTriangles == 0) m_longestFirst.clear();
  for (; m_queuedTriangles < m_triangles.size(); ++m_queuedTriangles) {
    const Triangle& triangle = m_triangles[m_queuedTriangles];
    if (triangle.removed || triangle.outer) continue;
    for (std::int32_t k = 0; k < 3; ++k) {
      const Vertex& a = m_vertices.at(triangle.vertices[(k + 1) % 3]);
      const Vertex& b = m_vertices.at(triangle.vertices[(k + 2) % 3]);
      m_longestFirst.push_back(
          {std::hypot(a.x - b.x, a.y - b.y, a.z - b.z), {static_cast<std::int32_t>(m_queuedTriangles), k}});
      std::ranges::push_heap(m_longestFirst, isLater);
    }
  }
  while (!m_longestFirst.empty() && m_triangles[m_longestFirst.front().edge.triangle].removed) {
    std::ranges::pop_heap(m_longestFirst, isLater);
    m_longestFirst.pop_back();
  }
  if (m_longestFirst.empty()) return false;
  if (edge) *edge = m_longestFirst.front().edge;
  if (length) *length = m_longestFirst.front().length;
  return true;
}

void Mesh::DivideEdge(const HalfEdge& edge) {
  const HalfEdge mate = GetHalfEdgeMate(edge);
  long start = -1, end = -1;
  GetHalfEdgeVertex(edge, &start, &end);
  const Vertex& a = m_vertices.at(start);
  const Vertex& b = m_vertices.at(end);
  Vertex middle;
  middle.x = (a.x + b.x) / 2;
  middle.y = (a.y + b.y) / 2;
  middle.z = (a.z + b.z) / 2;
  m_vertices.push_back(middle);
  const long midVertex = static_cast<long>(m_vertices.size()) - 1;

  long none[2] = {-1, -1}, first[2], second[2];
  DivideTri(edge, midVertex, none, first);
  // The other side, linked crosswise: its half at the edge's start faces our half at the start.
  if (mate.triangle >= 0) DivideTri(mate, midVertex, first, second);
}

void Mesh::DivideTri(const HalfEdge& edge, long midVertex, long* const newNeighbours, long* const newTriangles) {
  const Triangle original = m_triangles.at(edge.triangle);
  const int k = st_CheckedPosition(edge), startPosition = (k + 1) % 3, endPosition = (k + 2) % 3;
  const auto count = static_cast<std::int32_t>(m_triangles.size());

  // The first keeps the corner at the edge's end, the second the one at its start.
  Triangle halves[2] = {original, original};
  for (Triangle& half : halves) {
    half.meshIndex = -1;
    half.removed = false;
  }
  halves[0].vertices[startPosition] = static_cast<std::int32_t>(midVertex);
  halves[1].vertices[endPosition] = static_cast<std::int32_t>(midVertex);
  halves[0].neighbours[endPosition] = count + 1;
  halves[1].neighbours[startPosition] = count;

  const long across[2] = {newNeighbours[1], newNeighbours[0]};
  for (int j = 0; j < 2; ++j) {
    if (across[j] < 0) continue;
    halves[j].neighbours[k] = static_cast<std::int32_t>(across[j]);
    Triangle& neighbour = m_triangles.at(across[j]);
    for (std::int32_t& link : neighbour.neighbours) {
      if (link == edge.triangle) link = count + j;
    }
  }

  const HalfEdge outside[2] = {GetHalfEdgeMate({edge.triangle, startPosition}),
                               GetHalfEdgeMate({edge.triangle, endPosition})};
  for (int j = 0; j < 2; ++j) {
    m_triangles.push_back(halves[j]);
    SetTriangleNeighbor(outside[j], count + j);
  }
  newTriangles[0] = count;
  newTriangles[1] = count + 1;
  m_triangles.at(edge.triangle).removed = true;
}

void Mesh::UpdateMeshResult() {
  if (!kLog.Assert(m_mesh != nullptr)) return;
  const tbx::TbmWpAvoidFrequentlyMinMaxBoxUpdate boxGuard(m_mesh);
  const tbx::TbmWpStatusNotificationCache notificationGuard(m_mesh);

  for (Vertex& vertex : m_vertices) {
    if (vertex.meshIndex >= 0) continue;
    const float point[3] = {static_cast<float>(vertex.x), static_cast<float>(vertex.y), static_cast<float>(vertex.z)};
    m_mesh->InvalidateSequentialIndex();
    tbx::TbmIndex added = -1;
    if (kLog.Assert(m_mesh->AddVertex(point, &added))) vertex.meshIndex = static_cast<std::int32_t>(added);
  }
  for (Triangle& triangle : m_triangles) {
    if (triangle.meshIndex >= 0 || triangle.removed) continue;
    tbx::TbmIndex corners[3];
    for (int k = 0; k < 3; ++k) corners[k] = m_vertices.at(triangle.vertices[k]).meshIndex;
    m_mesh->InvalidateSequentialIndex();
    tbx::TbmIndex added = -1;
    if (kLog.Assert(m_mesh->AddTriangle(corners, &added))) triangle.meshIndex = static_cast<std::int32_t>(added);
  }
  for (const Triangle& triangle : m_triangles) {
    if (triangle.meshIndex < 0 || !triangle.removed) continue;
    m_mesh->InvalidateSequentialIndex();
    m_mesh->RemoveTriangle(triangle.meshIndex);
  }
}

void Mesh::GetHalfEdgeVertex(const HalfEdge& edge, long* start, long* end) const {
  *start = *end = -1;
  const Triangle& triangle = m_triangles.at(edge.triangle);
  const int position = st_CheckedPosition(edge);
  *start = triangle.vertices[(position + 1) % 3];
  *end = triangle.vertices[(position + 2) % 3];
}

HalfEdge Mesh::GetHalfEdgeMate(const HalfEdge& edge) const {
  const std::int32_t neighbour = m_triangles.at(edge.triangle).neighbours[st_CheckedPosition(edge)];
  if (neighbour < 0) return {};
  const Triangle& other = m_triangles.at(neighbour);
  for (std::int32_t j = 0; j < 3; ++j) {
    if (other.neighbours[j] == edge.triangle) return {neighbour, j};
  }
  return {};
}

void Mesh::SetTriangleNeighbor(const HalfEdge& edge, long neighbour) {
  if (edge.triangle < 0 || edge.position < 0) return;
  m_triangles.at(edge.triangle).neighbours[st_CheckedPosition(edge)] = static_cast<std::int32_t>(neighbour);
}

}  // namespace MhTMesh
