#pragma once

#include <algorithm>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"

namespace mhns {

/// What an operation works on: a region of triangles or, when that is null, the whole mesh. The lists are copies in
/// ascending order, so a loop over one may edit the mesh.
class WorkArea {
 public:
  WorkArea(MhwMultiTriangle& mesh, const std::set<MhwTriangleP>* region) : m_mesh(mesh), m_region(region) {}

  /// Gives the whole mesh triangle normal data, or checks that a region has no dead triangle.
  bool Prepare() const {
    return m_region ? std::ranges::all_of(*m_region, &MhwTriangleP::IsValid) : m_mesh.AttachTriangleNormalData();
  }

  bool Contains(const MhwTriangleP& triangle) const { return !m_region || m_region->contains(triangle); }

  std::vector<MhwTriangleP> triangles() const {
    return m_region ? std::vector(m_region->begin(), m_region->end()) : m_mesh.triangles().ToVector();
  }

  /// Of a region, the edges between two of its triangles.
  std::vector<MhwEdgeP> edges() const {
    if (!m_region) return m_mesh.edges().ToVector();
    const std::vector<MhwEdgeP> sides = Gather(&MhwTriangleP::edges);
    std::vector<MhwEdgeP> shared;
    for (std::size_t i = 1; i < sides.size(); ++i) {
      if (sides[i] == sides[i - 1] && (shared.empty() || shared.back() != sides[i])) shared.push_back(sides[i]);
    }
    return shared;
  }

  /// Of a region, all corners of its triangles.
  std::vector<MhwVertexP> vertices() const {
    if (!m_region) return m_mesh.vertices().ToVector();
    std::vector<MhwVertexP> corners = Gather(&MhwTriangleP::vertices);
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    return corners;
  }

 private:
  /// Sorted, with each element as often as the region uses it.
  template <class Handle>
  std::vector<Handle> Gather(std::array<Handle, 3> (MhwTriangleP::*elementsOf)() const) const {
    std::vector<Handle> elements;
    elements.reserve(3 * m_region->size());
    for (const MhwTriangleP& triangle : *m_region) {
      if (triangle) std::ranges::copy((triangle.*elementsOf)(), std::back_inserter(elements));
    }
    std::sort(elements.begin(), elements.end());
    return elements;
  }

  MhwMultiTriangle& m_mesh;
  const std::set<MhwTriangleP>* m_region;
};

}  // namespace mhns
