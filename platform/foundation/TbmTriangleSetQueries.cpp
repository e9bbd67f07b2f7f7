// The queries of the mesh container that are answered from derived data: box, neighbours in space, sequential index.
#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "MeshGeometry.h"
#include "QueryCaches.h"
#include "foundation/TbmTriangleSet.h"

namespace tbx {
namespace {

constexpr double kUnlimited = std::numeric_limits<double>::max();

/// A vertex is its own box.
double st_VertexDistance(int /*vertex*/, double boxDistance) { return boxDistance; }

auto st_TriangleDistance(const TbmTriangleSet& mesh, const float point[3]) {
  // Rounding must not put a triangle nearer than its box, or the answer would depend on the shape of the trees.
  return [&mesh, point](int triangle, double boxDistance) {
    return std::max(boxDistance, detail::SquaredDistanceToTriangle(mesh, triangle, point));
  };
}

template <class BoxOf, class SquaredDistance>
void st_FindWithin(const detail::BoxForest& forest, const BoxOf& boxOf, const float point[3], double radius,
                   const SquaredDistance& squaredDistance, std::vector<std::size_t>& found) {
  found.clear();
  const double reach = std::min(radius * radius, kUnlimited);
  forest.Search(point, reach, boxOf, [&](int id, double boxDistance) {
    if (squaredDistance(id, boxDistance) <= reach) found.push_back(id);
  });
  std::ranges::sort(found);
}

template <class BoxOf, class SquaredDistance>
void st_FindNearest(const detail::BoxForest& forest, const BoxOf& boxOf, const float point[3],
                    const unsigned long counts[2], const SquaredDistance& squaredDistance,
                    std::vector<std::size_t>& found) {
  found.clear();
  const std::size_t count = std::max(counts[0], counts[1]);
  if (count == 0) return;

  std::vector<std::pair<double, int>> best;  // A heap with the farthest on top.
  double reach = kUnlimited;
  forest.Search(point, reach, boxOf, [&](int id, double boxDistance) {
    const std::pair candidate(squaredDistance(id, boxDistance), id);
    if (best.size() == count) {
      if (best.front() < candidate) return;
      std::ranges::pop_heap(best);
      best.pop_back();
    }
    best.push_back(candidate);
    std::ranges::push_heap(best);
    if (best.size() == count) reach = best.front().first;
  });
  std::ranges::sort_heap(best);
  for (const auto& [distance, id] : best) found.push_back(id);
}

}  // namespace

bool TbmTriangleSet::GetMinMaxBox(float box[2][3]) const {
  if (!box || Vertices().empty()) return false;
  const detail::FloatBox& current = m_caches->Box(*this);
  return CopyOut(current.min, box[0]) && CopyOut(current.max, box[1]);
}

TbmIndex TbmTriangleSet::GetVertexSequentialIndex(TbmIndex vertex) const {
  if (!IsValidVertex(vertex)) return -1;
  const std::uint64_t lowerBits = (std::uint64_t{1} << (vertex % 64)) - 1;
  return m_caches->VertexRanks(*this)[vertex / 64] +
         std::popcount(m_live[kVertexKind].words()[vertex / 64] & lowerBits);
}

bool TbmTriangleSet::GetNeighboringVertex(const float point[3], float radius,
                                          std::vector<std::size_t>& vertices) const {
  if (!detail::IsFinitePoint(point) || !(radius >= 0)) return false;
  st_FindWithin(m_caches->VertexForest(*this), detail::VertexBoxes{*this}, point, radius, st_VertexDistance, vertices);
  return true;
}

bool TbmTriangleSet::GetNeighboringTriangle(const float point[3], float radius,
                                            std::vector<std::size_t>& triangles) const {
  if (!detail::IsFinitePoint(point) || !(radius >= 0)) return false;
  st_FindWithin(m_caches->TriangleForest(*this), detail::TriangleBoxes{*this}, point, radius,
                st_TriangleDistance(*this, point), triangles);
  return true;
}

bool TbmTriangleSet::GetNeighboringVertex(const float point[3], const unsigned long counts[2],
                                          std::vector<std::size_t>& vertices) const {
  if (!detail::IsFinitePoint(point) || !counts) return false;
  st_FindNearest(m_caches->VertexForest(*this), detail::VertexBoxes{*this}, point, counts, st_VertexDistance, vertices);
  return true;
}

bool TbmTriangleSet::GetNeighboringTriangle(const float point[3], const unsigned long counts[2],
                                            std::vector<std::size_t>& triangles) const {
  if (!detail::IsFinitePoint(point) || !counts) return false;
  st_FindNearest(m_caches->TriangleForest(*this), detail::TriangleBoxes{*this}, point, counts,
                 st_TriangleDistance(*this, point), triangles);
  return true;
}

}  // namespace tbx
