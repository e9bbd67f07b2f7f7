#pragma once

// What goes into the curvature estimate at one vertex, and what comes out.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mh_polygon/MhwPartition.h"

namespace mhns {

/// A triangle as the balls read it, worked out once for all the balls that hold it.
struct BallTriangle {
  double area = 0;
  /// Zero where the triangle has none.
  Vec3 normal{};
  Vec3 centre{};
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
  /// By triangle.
  std::vector<BallTriangle> triangles;
  /// By vertex: the maximum curvature of the first pass, or 0. Empty during that pass.
  std::vector<double> firstPassCurvatures;
};

/// What the first pass found of one vertex's ball, kept for the second, which reads the same ball: the mesh and the
/// radius stay as they were, so the search of the mesh and its lists of neighbours need not run again.
struct BallMembers {
  /// The most words that a ball's record may take to be kept; a larger ball is gathered again. Balls of 2.5 mean edges
  /// take 200 to 330 on scans and balls of 6 some 1,100 to 1,600, which kept for every vertex would take several times
  /// the mesh's memory. The tests set it to 0 to compare the two ways.
  static inline std::size_t maxWords = 512;
  /// The edges are numbered in 30 bits.
  static constexpr long long kEdgeIndexLimit = 1LL << 30;

  bool isKept = false;
  Vec3 normal{};
  std::size_t edgeCount = 0;
  /// In the order of the search: the edges, each as four times its index, plus 2 when its second end was reached
  /// first and 1 when it lies wholly in the ball; then each triangle's index and the positions of its sides.
  std::vector<std::uint32_t> members;
};

struct CurvatureEstimate {
  double maxCurvature = 0;
  double minCurvature = 0;
  Vec3 maxDirection{1, 0, 0};
  Vec3 minDirection{0, 1, 0};
  MhwPartition::FeatureType featureType = MhwPartition::kNoFeature;
};

}  // namespace mhns
