#include "foundation/TbmWpDetectOverlapTriangle.h"

#include <algorithm>
#include <vector>

#include "MeshGeometry.h"

namespace tbx {

bool TbmWpDetectOverlapTriangle::DetectOverlapTriangle(const TbmTriangleSet* a, const TbmTriangleSet* b,
                                                       std::deque<std::pair<std::size_t, std::size_t>>& pairs) const {
  if (!a || !b || !(m_tolerance >= 0)) return false;
  const double squaredTolerance = static_cast<double>(m_tolerance) * m_tolerance;

  std::vector<std::pair<int, int>> found;
  std::vector<std::size_t> near;
  long reported = -1;
  for (const int vertex : a->Vertices()) {
    const long percent = 100L * vertex / a->VertexIndexLimit();
    if (m_progress && std::exchange(reported, percent) != percent && m_progress(percent) != 0) return false;

    const std::array<float, 3> point = a->Point(vertex);
    b->GetNeighboringTriangle(point.data(), m_tolerance, near);
    for (const int other : near) {
      if (a == b && std::ranges::count(b->Corners(other), vertex) != 0) continue;
      if (detail::SquaredDistanceToTriangle(*b, other, point.data()) >= squaredTolerance) continue;
      for (const int triangle : a->TrianglesOfVertex(vertex)) found.emplace_back(triangle, other);
    }
  }

  std::ranges::sort(found);
  pairs.assign(found.begin(), std::unique(found.begin(), found.end()));
  return true;
}

}  // namespace tbx
