#include <numbers>

#include "mh_points/MhPlanarLoop.h"
#include "mh_points/primitives/PlanarGeometry.h"
#include "mh_util/MhDistance.h"

namespace mhns {

using namespace primitives;

namespace {

/// A point nearer than this to an edge touches it.
constexpr double kTouchDistance = 1e-6;
/// An edge seen under an angle this near to a half turn passes through the point.
constexpr double kOnEdgeAngle = 1e-6;
constexpr double kCoincidentSquaredDistance = 1e-12;

template <class Real>
Segment<Real> st_EdgeOf(const PlanarLoop<Real>& loop, std::size_t index) {
  return {loop[index], loop[(index + 1) % loop.size()]};
}

template <class Real>
double st_DistanceToSegment(const Triple<Real>& point, const Segment<Real>& segment) {
  Vec3 nearest;
  return g_MhCalcDistanceBetweenPointAndSegment(point.ToVec3(), segment[0].ToVec3(), (segment[1] - segment[0]).ToVec3(),
                                                nearest);
}

template <class Real>
bool st_IsFlatTriangle(const PlanarLoop<Real>& corners) {
  Triple<Real> direction = corners[1] - corners[0];
  if (!g_MhVecUnt(direction, kZeroLength)) return true;
  // The cross product gives the squared height without the cancellation of Pythagoras' theorem.
  const Triple<Real> across = Cross(corners[2] - corners[0], direction);
  return Dot(across, across) < kZeroLength;
}

template <class Real>
bool st_HasCrossingEdges(const float normal[3], const PlanarLoop<Real>& loop) {
  const std::size_t count = loop.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 2; j < count; ++j) {
      const bool areNeighbours = (j + 1) % count == i;
      if (!areNeighbours && st_IsSegmentInterfere(normal, st_EdgeOf(loop, i), st_EdgeOf(loop, j), kZeroLength)) {
        return true;
      }
    }
  }
  return false;
}

/// Looks at the points that belong neither to an edge nor to the edges next to it.
template <class Real>
bool st_HasPointOnEdge(const PlanarLoop<Real>& loop) {
  const std::size_t count = loop.size();
  for (std::size_t edge = 0; edge < count; ++edge) {
    for (std::size_t step = 3; step + 1 < count; ++step) {
      if (st_DistanceToSegment(loop[(edge + step) % count], st_EdgeOf(loop, edge)) < kTouchDistance) return true;
    }
  }
  return false;
}

/// For loops that do not touch, any one point of a hole tells where all of it lies.
template <class Real>
bool st_IsHoleInPlace(const float normal[3], const std::vector<PlanarLoop<Real>>& loops, std::size_t hole) {
  const auto liesIn = [&](std::size_t loop, bool onBoundaryResult) {
    return g_IsInLoop(normal, loops[hole].front(), loops[loop], onBoundaryResult, kZeroLength, kOnEdgeAngle);
  };
  if (!liesIn(0, false)) return false;
  for (std::size_t other = 1; other < loops.size(); ++other) {
    if (other != hole && liesIn(other, true)) return false;
  }
  return true;
}

struct st_Deviation {
  std::size_t index;
  double squaredDistance;
};

/// The first of the points between `first` and `last` that are farthest from the chord of these two.
st_Deviation st_FindFarthestFromChord(const std::vector<Double3>& points, std::size_t first, std::size_t last) {
  const bool isClosed = g_MhVecDstSq(points[first], points[last]) < kCoincidentSquaredDistance;
  st_Deviation farthest{first + 1, std::numeric_limits<double>::lowest()};
  for (std::size_t i = first + 1; i < last; ++i) {
    const double squaredDistance = isClosed
                                       ? g_MhVecDstSq(points[first], points[i])
                                       : std::pow(st_DistanceToSegment(points[i], {points[first], points[last]}), 2);
    if (squaredDistance > farthest.squaredDistance) farthest = {i, squaredDistance};
  }
  return farthest;
}

}  // namespace

bool g_CalcNormal(const PlanarLoop<float>& loop, float normal[3]) {
  const std::size_t third = loop.size() / 3;
  for (std::size_t i = third; i < 2 * third; ++i) {
    g_MhVecPrd(loop[i] - loop[i - third], loop[i + third] - loop[i], normal);
    if (g_MhVecUnt(normal, kZeroLength)) return true;
  }
  return false;
}

template <class Real>
bool g_IsCounterClockwise(const float normal[3], const PlanarLoop<Real>& loop) {
  if (loop.size() < 3) return true;
  Triple<Real> areaVector;
  for (std::size_t i = 1; i + 1 < loop.size(); ++i) areaVector += Cross(loop[i] - loop[0], loop[i + 1] - loop[0]);
  return g_MhVecSum(areaVector, normal) > 0;
}

template <class Real>
bool g_IsSelfInterfere(const float normal[3], const PlanarLoop<Real>& loop) {
  if (loop.size() < 3) return false;
  if (loop.size() == 3) return st_IsFlatTriangle(loop);
  return st_HasCrossingEdges(normal, loop) || st_HasPointOnEdge(loop);
}

template <class Real>
bool g_IsInterfereLoop(const float normal[3], const PlanarLoop<Real>& a, const PlanarLoop<Real>& b, float tolerance) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) {
      if (st_IsSegmentInterfere(normal, st_EdgeOf(a, i), st_EdgeOf(b, j), tolerance)) return true;
    }
  }
  return false;
}

template <class Real>
bool g_IsInLoop(const float normal[3], std::type_identity_t<MhRealDef<Real, 3, 0>> point, const PlanarLoop<Real>& loop,
                bool onBoundaryResult, float distanceTolerance, double angleTolerance) {
  using std::numbers::pi;
  if (loop.empty()) return false;

  const Basis<float> basis = st_CalcOrthogonalBasis(Float3::From(normal));
  double winding = 0.0;
  double previousAngle = 0.0;
  for (std::size_t i = 0; i <= loop.size(); ++i) {
    const Triple<Real> offset = loop[i % loop.size()] - point;
    const Real x = g_MhVecSum(offset, basis.u);
    const Real y = g_MhVecSum(offset, basis.v);
    if (std::abs(x) < distanceTolerance && std::abs(y) < distanceTolerance) return onBoundaryResult;

    const double angle = std::atan2(y, x);
    const double turn = angle - std::exchange(previousAngle, angle);
    if (i == 0) continue;
    if (std::abs(std::abs(turn) - pi) < angleTolerance) return onBoundaryResult;
    winding += std::remainder(turn, 2.0 * pi);
  }
  return std::abs(winding) > pi;
}

template <class Real>
bool g_IsValidLoops(const float normal[3], const std::vector<PlanarLoop<Real>>& loops) {
  if (!kUtilityLog.Assert(!loops.empty())) return false;

  // A hole of fewer than three points counts as counter-clockwise, so none gets past this.
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (g_IsSelfInterfere(normal, loops[i]) || g_IsCounterClockwise(normal, loops[i]) != (i == 0)) return false;
  }
  for (std::size_t hole = 1; hole < loops.size(); ++hole) {
    for (std::size_t earlier = 0; earlier < hole; ++earlier) {
      if (g_IsInterfereLoop(normal, loops[earlier], loops[hole], kZeroLength)) return false;
    }
    if (!st_IsHoleInPlace(normal, loops, hole)) return false;
  }
  return true;
}

void g_ReversePointArray(PlanarLoop<double>& loop) {
  if (!loop.empty()) std::reverse(loop.begin() + 1, loop.end());
}

void g_ApproxPoly(std::vector<Double3>& points, float tolerance) {
  if (points.size() <= 2) return;

  // The stretch in hand runs from the last point kept to the top of the stack. A spiral can nest as deeply as it has
  // points, which is too deep for recursion.
  std::vector<Double3> kept = {points.front()};
  std::vector<std::size_t> pendingEnds = {points.size() - 1};
  for (std::size_t first = 0; !pendingEnds.empty();) {
    const st_Deviation farthest = st_FindFarthestFromChord(points, first, pendingEnds.back());
    if (farthest.squaredDistance >= tolerance * tolerance) {
      pendingEnds.push_back(farthest.index);
    } else {
      first = pendingEnds.back();
      pendingEnds.pop_back();
      kept.push_back(points[first]);
    }
  }
  points = std::move(kept);
}

template bool g_IsCounterClockwise(const float[3], const PlanarLoop<float>&);
template bool g_IsCounterClockwise(const float[3], const PlanarLoop<double>&);
template bool g_IsSelfInterfere(const float[3], const PlanarLoop<float>&);
template bool g_IsSelfInterfere(const float[3], const PlanarLoop<double>&);
template bool g_IsInterfereLoop(const float[3], const PlanarLoop<float>&, const PlanarLoop<float>&, float);
template bool g_IsInterfereLoop(const float[3], const PlanarLoop<double>&, const PlanarLoop<double>&, float);
template bool g_IsInLoop(const float[3], Float3, const PlanarLoop<float>&, bool, float, double);
template bool g_IsInLoop(const float[3], Double3, const PlanarLoop<double>&, bool, float, double);
template bool g_IsValidLoops(const float[3], const std::vector<PlanarLoop<float>>&);
template bool g_IsValidLoops(const float[3], const std::vector<PlanarLoop<double>>&);

}  // namespace mhns
