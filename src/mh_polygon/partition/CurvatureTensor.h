#pragma once

// What goes into the curvature estimate at one vertex, and what comes out.

#include <span>
#include <vector>

#include "mh_polygon/MhwPartition.h"

namespace mhns {

/// The edges and the triangles at each vertex, in the mesh's own order, and the area of each triangle, in flat arrays
/// by index: the balls of all vertices read them over and over, and the mesh keeps each list as a chain through
/// memory.
class VertexStars {
 public:
  struct Spoke {
    int edge;
    /// The edge's other end.
    int neighbour;
  };

  VertexStars() = default;
  explicit VertexStars(const MhwMultiTriangle& mesh);

  std::span<const Spoke> SpokesOf(int vertex) const {
    return {m_spokes.data() + m_firstSpoke[vertex], m_spokes.data() + m_firstSpoke[vertex + 1]};
  }
  std::span<const int> TrianglesOf(int vertex) const {
    return {m_triangles.data() + m_firstTriangle[vertex], m_triangles.data() + m_firstTriangle[vertex + 1]};
  }
  double AreaOf(int triangle) const { return m_areas[triangle]; }

 private:
  std::vector<std::size_t> m_firstSpoke, m_firstTriangle;
  std::vector<Spoke> m_spokes;
  std::vector<int> m_triangles;
  std::vector<double> m_areas;
};

/// Shared by all vertices, and only read while threads run.
struct CurvatureTables {
  double radius = 0;
  double meanBendRadius = 0;
  bool sharpFalloff = false;
  /// By edge: the dihedral angle in degrees, negative when concave and 0 when there is none.
  std::vector<double> bends;
  /// By vertex.
  std::vector<bool> isBorder;
  /// By vertex: the maximum curvature of the first pass, or 0. Empty during that pass.
  std::vector<double> firstPassCurvatures;
  VertexStars stars;
};

struct CurvatureEstimate {
  double maxCurvature = 0;
  double minCurvature = 0;
  Vec3 maxDirection{1, 0, 0};
  Vec3 minDirection{0, 1, 0};
  MhwPartition::FeatureType featureType = MhwPartition::kNoFeature;
};

}  // namespace mhns
