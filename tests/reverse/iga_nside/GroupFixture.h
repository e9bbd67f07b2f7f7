#pragma once

// A face group to merge: a rectangle of 80 by 60 with one corner cut off, on a gently bent saddle, z = x y / 500, and
// divided into three faces across its length. Its outline has five sides.

#include <vector>

#include "support/Breps.h"

namespace mhtest {

class FaceGroupTest : public BrepTest {
 protected:
  static constexpr double kBend = 1.0 / 500;
  static constexpr double kHalfWidth = 40;

  /// @param withHole a square hole of 10 by 20 through the first face, about (-20, 0).
  explicit FaceGroupTest(bool withHole = false);

  /// The height of the saddle above a point of the plane.
  static double HeightAt(double x, double y) { return kBend * x * y; }
  /// How far a point lies from the saddle, along z; on so gentle a bend that is the distance to within a few percent.
  static double OffSaddle(const Vec3& point) { return std::abs(point.z - HeightAt(point.x, point.y)); }

  Faces m_faces;
  std::vector<_YX_EDGE*> m_rim;   ///< The edges of the outline, which the merged face must keep.
  std::vector<_YX_EDGE*> m_hole;  ///< The hole's edges, if it has one.
};

}  // namespace mhtest
