#include "foundation/TbmWpMultiTriangleCreator.h"

#include <algorithm>
#include <limits>

#include "MeshGeometry.h"
#include "system/LargeArray.h"

namespace tbx {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::array<float, 3> kNoPoint{kNaN, kNaN, kNaN};
constexpr std::array<int, 3> kNoTriangle{-1, -1, -1};

bool st_IsBelow(TbmIndex number, std::size_t limit) { return number >= 0 && static_cast<std::size_t>(number) < limit; }

/// Enough for a closed surface, an open one of low genus and a soup; other meshes grow on the way.
std::size_t st_EstimateEdgeCount(std::size_t points, std::size_t triangles) {
  const std::size_t likely = std::max(points + triangles, triangles + triangles / 2);
  return std::min(likely + likely / 32, 3 * triangles);
}

/// Files list their triangles in any order, so building mostly waits for the lists of the corners to come from memory.
/// This asks for them early: first for their heads, and later for the nodes that those name.
/// Inlined by force, because GCC drops calls of a function that only prefetches.
[[gnu::always_inline]] inline void st_PrefetchLists(const detail::NodeLists& lists,
                                                    const std::vector<std::array<int, 3>>& triangles,
                                                    std::size_t current) {
  constexpr std::size_t kLead = 8;
  if (current + 2 * kLead >= triangles.size()) return;
  for (const int vertex : triangles[current + 2 * kLead]) {
    if (st_IsBelow(vertex, lists.heads.size())) __builtin_prefetch(&lists.heads[vertex]);
  }
  for (const int vertex : triangles[current + kLead]) {
    const int first = st_IsBelow(vertex, lists.heads.size()) ? lists.heads[vertex].first : detail::NodeLists::kNone;
    if (first != detail::NodeLists::kNone) __builtin_prefetch(&lists.links[first]);
  }
}

void st_FillMap(const detail::LiveSet& live, std::vector<TbmIndex>* map) {
  if (!map) return;
  map->resize(live.limit());
  for (int index = 0; index < live.limit(); ++index) (*map)[index] = live.Contains(index) ? index : -1;
}

}  // namespace

TbmWpMultiTriangleCreator::TbmWpMultiTriangleCreator(bool, TbmIndex expectedTriangles, TbmIndex expectedPoints) {
  if (st_IsBelow(expectedTriangles, INT32_MAX)) sys::ReserveLarge(m_triangles, expectedTriangles);
  if (st_IsBelow(expectedPoints, INT32_MAX)) sys::ReserveLarge(m_points, expectedPoints);
}

bool TbmWpMultiTriangleCreator::AddPoint(float x, float y, float z, TbmIndex* number, std::nullptr_t) {
  const TbmIndex next = std::ssize(m_points);
  m_points.push_back(kNoPoint);
  if (number) *number = next;
  return SetPoint(next, x, y, z);
}

bool TbmWpMultiTriangleCreator::AddTriangle(TbmIndex a, TbmIndex b, TbmIndex c, TbmIndex* number, std::nullptr_t) {
  const TbmIndex next = std::ssize(m_triangles);
  m_triangles.push_back(kNoTriangle);
  if (number) *number = next;
  return SetTriangle(next, a, b, c);
}

bool TbmWpMultiTriangleCreator::SetSize(TbmIndex triangleCount, TbmIndex pointCount) {
  if (!st_IsBelow(triangleCount, INT32_MAX) || !st_IsBelow(pointCount, INT32_MAX)) return false;
  m_triangles.resize(triangleCount, kNoTriangle);
  m_points.resize(pointCount, kNoPoint);
  return true;
}

bool TbmWpMultiTriangleCreator::SetPoint(TbmIndex number, float x, float y, float z, std::nullptr_t, std::nullptr_t) {
  const std::array<float, 3> point{x, y, z};
  if (!st_IsBelow(number, m_points.size()) || !detail::IsFinitePoint(point.data())) return false;
  m_points[number] = point;
  return true;
}

// A corner may name a point that comes later, so only Create can tell whether it exists.
bool TbmWpMultiTriangleCreator::SetTriangle(TbmIndex number, TbmIndex a, TbmIndex b, TbmIndex c, std::nullptr_t,
                                            std::nullptr_t) {
  if (!st_IsBelow(number, m_triangles.size()) || a == b || b == c || c == a) return false;
  if (!st_IsBelow(a, INT32_MAX) || !st_IsBelow(b, INT32_MAX) || !st_IsBelow(c, INT32_MAX)) return false;
  m_triangles[number] = {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)};
  return true;
}

bool TbmWpMultiTriangleCreator::Create(TbmWpMultiTriangle* target, std::vector<TbmIndex>* pointMap,
                                       std::vector<TbmIndex>* triangleMap) const {
  if (!target) return false;
  TbmTriangleSet& mesh = *target;
  mesh.Clear();
  mesh.MakeRoom(kVertexKind, m_points.size());
  mesh.MakeRoom(kEdgeKind, st_EstimateEdgeCount(m_points.size(), m_triangles.size()));
  mesh.MakeRoom(kTriangleKind, m_triangles.size());

  for (const std::array<float, 3>& point : m_points) mesh.AppendVertex(point, detail::IsFinitePoint(point.data()));
  for (std::size_t triangle = 0; triangle < m_triangles.size(); ++triangle) {
    st_PrefetchLists(mesh.m_cornersAtVertex, m_triangles, triangle);
    st_PrefetchLists(mesh.m_endsAtVertex, m_triangles, triangle);
    const std::array<int, 3>& corners = m_triangles[triangle];
    if (std::ranges::all_of(corners, [&](int vertex) { return mesh.IsValidVertex(vertex); })) {
      mesh.Connect(corners);
    } else {
      mesh.AppendTriangle(kNoTriangle, kNoTriangle, false);
    }
  }

  st_FillMap(mesh.m_live[kVertexKind], pointMap);
  st_FillMap(mesh.m_live[kTriangleKind], triangleMap);
  return true;
}

}  // namespace tbx
