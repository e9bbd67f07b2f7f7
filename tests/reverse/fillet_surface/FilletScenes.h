#pragma once

// Fillets of radius 5 between two faces, with the trace sections that a scan of them would give: on a straight spine
// between two planes at 90 degrees, convex and concave, and on a curved spine round the top rim of a cylinder, where
// one side's edges run against it.

#include <functional>
#include <vector>

#include "reverse/MhwReverseData.h"
#include "reverse/ZarEdgeSequence.h"
#include "support/Breps.h"

namespace filletsurftest {

constexpr double kRadius = 5.0;
constexpr double kTraceStep = 0.5;

struct FilletScene {
  ZarEdgeSequence sides[2];
  std::vector<bool> borderFlags[2];
  std::vector<_YX_FACE*> faces[2];  ///< the face beside each side
  std::vector<MhwReverseData::Section> sections;
  /// The distance of a point from the true fillet surface, where that is known.
  std::function<double(const Vec3&)> distanceToFillet;
};

/// Between the top z = 5 (side 0) and the wall y = 5 below it (side 1), round the x axis, from x = 0 to 50; the top
/// may end earlier, and its plane may lie above its edges.
FilletScene ConvexStraightFillet(double topLength = 50.0, double topLift = 0.0);
/// Between the floor z = 0 (side 0) and the wall y = 0 above it (side 1), round the line y = z = 5.
FilletScene ConcaveStraightFillet();
/// The convex one as a noisy scan gives it: the top reaches 0.17 into the round and the wall 0.08, and each trace
/// section reads the radius up to 2 % off and starts up to 10 degrees to either side of the middle of its arc.
FilletScene NoisyConvexFillet();
/// The convex one, but the wall's top edge waves up and down by `amplitude` every 10 along x.
FilletScene WavyFillet(double amplitude);
/// A quarter of the top rim of a cylinder of radius 30 about z with its top at z = 20: between the top (side 0, two
/// edges whose curves run against the side) and the wall (side 1).
FilletScene CurvedFillet();

/// A trace section of the true arc from `toSide0` to `toSide1` about `centre`, in the plane with that normal.
MhwReverseData::Section ArcSection(const Vec3& centre, const Vec3& toSide0, const Vec3& toSide1,
                                   const Vec3& planeNormal);

/// How far a curve departs from a circle about `centre` of `radius`, over 201 samples: the largest relative error of
/// the distance from the centre, and of the curvature against 1 / radius.
struct CircleDeparture {
  double distance = 0.0, curvature = 0.0;
};
CircleDeparture DepartureFromCircle(const _nw_curv* curve, const Vec3& centre, double radius);

}  // namespace filletsurftest
