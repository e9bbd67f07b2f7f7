#pragma once

// What goes into the curvature estimate at one vertex, and what comes out.

#include <vector>

#include "mh_polygon/MhwPartition.h"

namespace mhns {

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
};

struct CurvatureEstimate {
  double maxCurvature = 0;
  double minCurvature = 0;
  Vec3 maxDirection{1, 0, 0};
  Vec3 minDirection{0, 1, 0};
  MhwPartition::FeatureType featureType = MhwPartition::kNoFeature;
};

}  // namespace mhns
