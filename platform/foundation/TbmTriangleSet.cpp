// Lifetime, growth and editing of the mesh container.
#include "foundation/TbmTriangleSet.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "MeshGeometry.h"
#include "QueryCaches.h"
#include "system/LargeArray.h"

namespace tbx {
namespace {

/// List nodes are numbered up to three times the element index, in 32 bits.
constexpr std::size_t kMaxIndexLimit = INT32_MAX / 3;
constexpr std::size_t kSmallestRoom = 16;

void st_Reserve(detail::NormalStore& normals, std::size_t room) {
  if (!normals.attached || normals.valid.size() >= room) return;
  normals.values.resize(room);
  normals.valid.resize(room);
}

/// Whether the work-data page that holds `index` will never again have a live element.
bool st_IsPageSpent(const detail::LiveSet& live, int index) {
  constexpr int kLength = detail::WorkDataSlot::kPageLength;
  const int first = index - index % kLength;
  if (first + kLength > live.limit()) return false;
  const auto words = live.words().begin() + first / 64;
  return std::all_of(words, words + kLength / 64, [](std::uint64_t word) { return word == 0; });
}

}  // namespace

std::uint64_t TbmTriangleSet::NewLineage() {
  static std::atomic<std::uint64_t> next = 1;
  return next.fetch_add(1, std::memory_order_relaxed);
}

TbmTriangleSet::TbmTriangleSet() : m_caches(std::make_unique<detail::QueryCaches>()) {}

TbmTriangleSet::TbmTriangleSet(const TbmTriangleSet& other)
    : TbmPolygonSet(other),
      m_live(other.m_live),
      m_points(other.m_points),
      m_ends(other.m_ends),
      m_corners(other.m_corners),
      m_sideEdges(other.m_sideEdges),
      m_cornersAtVertex(other.m_cornersAtVertex),
      m_endsAtVertex(other.m_endsAtVertex),
      m_sidesAtEdge(other.m_sidesAtEdge),
      m_vertexNormals(other.m_vertexNormals),
      m_triangleNormals(other.m_triangleNormals),
      m_slots(other.m_slots),
      m_attachCount(other.m_attachCount),
      m_caches(std::make_unique<detail::QueryCaches>()) {
  m_room = {m_points.size(), m_ends.size(), m_corners.size()};
}

TbmTriangleSet::TbmTriangleSet(TbmTriangleSet&& other) : TbmTriangleSet() { Swap(other); }

TbmTriangleSet& TbmTriangleSet::operator=(TbmTriangleSet other) noexcept {
  Swap(other);
  return *this;
}

TbmTriangleSet::~TbmTriangleSet() = default;

// The count of users stays: they hold on to the object, not to its content.
void TbmTriangleSet::Swap(TbmTriangleSet& other) noexcept {
  std::swap(m_live, other.m_live);
  std::swap(m_room, other.m_room);
  std::swap(m_points, other.m_points);
  std::swap(m_ends, other.m_ends);
  std::swap(m_corners, other.m_corners);
  std::swap(m_sideEdges, other.m_sideEdges);
  std::swap(m_cornersAtVertex, other.m_cornersAtVertex);
  std::swap(m_endsAtVertex, other.m_endsAtVertex);
  std::swap(m_sidesAtEdge, other.m_sidesAtEdge);
  std::swap(m_vertexNormals, other.m_vertexNormals);
  std::swap(m_triangleNormals, other.m_triangleNormals);
  std::swap(m_slots, other.m_slots);
  std::swap(m_attachCount, other.m_attachCount);
  std::swap(m_caches, other.m_caches);
  std::swap(m_revision, other.m_revision);
}

void TbmTriangleSet::Clear() {
  TbmTriangleSet empty;
  empty.m_vertexNormals.attached = m_vertexNormals.attached;
  empty.m_triangleNormals.attached = m_triangleNormals.attached;
  empty.m_attachCount = m_attachCount;
  empty.m_slots.swap(m_slots);
  for (detail::WorkDataSlot& slot : empty.m_slots) slot.Clear();
  Swap(empty);
}

void TbmTriangleSet::MakeRoom(TbmElementKind kind, std::size_t count) {
  const std::size_t needed = m_live[kind].limit() + count;
  if (needed <= m_room[kind]) return;
  if (needed > kMaxIndexLimit) throw std::bad_alloc();
  const std::size_t room = std::min(std::max({needed, m_room[kind] + m_room[kind] / 2, kSmallestRoom}), kMaxIndexLimit);

  m_live[kind].Reserve(room);
  switch (kind) {
    case kVertexKind:
      sys::ReserveLarge(m_points, room);
      sys::ReserveLarge(m_cornersAtVertex.heads, room);
      sys::ReserveLarge(m_endsAtVertex.heads, room);
      st_Reserve(m_vertexNormals, room);
      break;
    case kEdgeKind:
      sys::ReserveLarge(m_ends, room);
      sys::ReserveLarge(m_endsAtVertex.links, 2 * room);
      sys::ReserveLarge(m_sidesAtEdge.heads, room);
      break;
    case kTriangleKind:
      sys::ReserveLarge(m_corners, room);
      sys::ReserveLarge(m_sideEdges, room);
      sys::ReserveLarge(m_cornersAtVertex.links, 3 * room);
      sys::ReserveLarge(m_sidesAtEdge.links, 3 * room);
      st_Reserve(m_triangleNormals, room);
      break;
  }
  for (detail::WorkDataSlot& slot : m_slots) {
    if (slot.kind() == kind) slot.Cover(room);
  }
  m_room[kind] = room;
}

int TbmTriangleSet::AppendVertex(const std::array<float, 3>& point, bool alive) {
  NoteEdit();
  m_points.push_back(point);
  m_cornersAtVertex.heads.emplace_back();
  m_endsAtVertex.heads.emplace_back();
  return m_live[kVertexKind].Append(alive);
}

int TbmTriangleSet::AppendEdge(const std::array<int, 2>& ends, bool alive) {
  NoteEdit();
  const int edge = m_live[kEdgeKind].Append(alive);
  m_ends.push_back(ends);
  m_sidesAtEdge.heads.emplace_back();
  for (int end = 0; end < 2; ++end) {
    m_endsAtVertex.links.emplace_back();
    if (alive) m_endsAtVertex.Append(ends[end], 2 * edge + end);
  }
  return edge;
}

int TbmTriangleSet::AppendTriangle(const std::array<int, 3>& corners, const std::array<int, 3>& edges, bool alive) {
  NoteEdit();
  const int triangle = m_live[kTriangleKind].Append(alive);
  m_corners.push_back(corners);
  m_sideEdges.push_back(edges);
  for (int k = 0; k < 3; ++k) {
    m_cornersAtVertex.links.emplace_back();
    m_sidesAtEdge.links.emplace_back();
    if (!alive) continue;
    m_cornersAtVertex.Append(corners[k], 3 * triangle + k);
    m_sidesAtEdge.Append(edges[k], 3 * triangle + k);
  }
  return triangle;
}

int TbmTriangleSet::Connect(const std::array<int, 3>& corners) {
  std::array<int, 3> edges;
  for (int k = 0; k < 3; ++k) edges[k] = FindEdge(corners[k], corners[(k + 1) % 3]);
  MakeRoom(kEdgeKind, std::ranges::count(edges, -1));
  MakeRoom(kTriangleKind, 1);

  for (int k = 0; k < 3; ++k) {
    if (edges[k] < 0) edges[k] = AppendEdge({corners[k], corners[(k + 1) % 3]}, true);
  }
  return AppendTriangle(corners, edges, true);
}

void TbmTriangleSet::Retire(TbmElementKind kind, int index) {
  NoteEdit();
  m_live[kind].Erase(index);
  if (kind == kVertexKind) m_caches->NoteVertexAddedOrRemoved(index);
  if (kind == kTriangleKind) m_caches->NoteTriangleAddedOrRemoved(index);
  if (m_slots.empty() || !st_IsPageSpent(m_live[kind], index)) return;
  for (detail::WorkDataSlot& slot : m_slots) {
    if (slot.kind() == kind) slot.ReleasePageOf(index);
  }
}

int TbmTriangleSet::FindEdge(TbmIndex a, TbmIndex b) const {
  if (!IsValidVertex(a) || !IsValidVertex(b)) return -1;
  if (m_endsAtVertex.heads[b].size < m_endsAtVertex.heads[a].size) std::swap(a, b);
  const ToFarEnd farEnd{&m_ends};
  for (int node = m_endsAtVertex.heads[a].first; node >= 0; node = m_endsAtVertex.links[node].next) {
    if (farEnd(node) == b) return ToEdge{}(node);
  }
  return -1;
}

bool TbmTriangleSet::AddVertex(const float point[3], TbmIndex* vertex) {
  if (!detail::IsFinitePoint(point)) return false;
  MakeRoom(kVertexKind, 1);
  const int added = AppendVertex({point[0], point[1], point[2]}, true);
  m_caches->NoteVertexAddedOrRemoved(added);
  if (vertex) *vertex = added;
  return true;
}

bool TbmTriangleSet::AddTriangle(const TbmIndex vertices[3], TbmIndex* triangle) {
  if (!vertices) return false;
  std::array<int, 3> corners;
  for (int k = 0; k < 3; ++k) {
    if (!IsValidVertex(vertices[k]) || vertices[k] == vertices[(k + 1) % 3]) return false;
    corners[k] = static_cast<int>(vertices[k]);
  }
  const int added = Connect(corners);
  m_caches->NoteTriangleAddedOrRemoved(added);
  if (triangle) *triangle = added;
  return true;
}

bool TbmTriangleSet::RemoveVertex(TbmIndex vertex) {
  if (!IsValidVertex(vertex)) return false;
  if (IsVertexNotUsed(vertex)) Retire(kVertexKind, static_cast<int>(vertex));
  while (IsValidVertex(vertex)) RemoveTriangle(TrianglesOfVertex(vertex).front());
  return true;
}

bool TbmTriangleSet::RemoveTriangle(TbmIndex triangle) {
  if (!IsValidTriangle(triangle)) return false;
  for (int k = 0; k < 3; ++k) {
    const int node = 3 * static_cast<int>(triangle) + k;

    const int edge = m_sideEdges[triangle][k];
    m_sidesAtEdge.Remove(edge, node);
    if (m_sidesAtEdge.heads[edge].size == 0) {
      for (int end = 0; end < 2; ++end) m_endsAtVertex.Remove(m_ends[edge][end], 2 * edge + end);
      Retire(kEdgeKind, edge);
    }

    const int vertex = m_corners[triangle][k];
    m_cornersAtVertex.Remove(vertex, node);
    if (m_cornersAtVertex.heads[vertex].size == 0) Retire(kVertexKind, vertex);
  }
  Retire(kTriangleKind, static_cast<int>(triangle));
  return true;
}

bool TbmTriangleSet::ReverseTriangle(TbmIndex triangle) {
  if (!IsValidTriangle(triangle)) return false;
  NoteEdit();
  const int node = 3 * static_cast<int>(triangle);
  std::array<int, 3>& corners = m_corners[triangle];
  std::array<int, 3>& edges = m_sideEdges[triangle];
  m_cornersAtVertex.Exchange(corners[1], node + 1, corners[2], node + 2);
  m_sidesAtEdge.Exchange(edges[0], node, edges[2], node + 2);
  std::swap(corners[1], corners[2]);
  std::swap(edges[0], edges[2]);
  return InvalidateTriangleNormal(triangle);
}

bool TbmTriangleSet::SetPoint(const float point[3], TbmIndex vertex) {
  if (!IsValidVertex(vertex) || !detail::IsFinitePoint(point)) return false;
  NoteEdit();
  m_points[vertex] = {point[0], point[1], point[2]};
  m_caches->NoteVertexMoved(*this, static_cast<int>(vertex));
  return true;
}

}  // namespace tbx
