#pragma once

// Geometric decisions without rounding, on points of an integer grid and on rational points derived from them.
//
// No side test ever answers "on". Where the exact value is zero, each point counts as moved by an infinitesimal that
// depends on the rank of its vertex index, so all tests on the same vertices agree with one another. Everything here is
// free of state.

#include <array>
#include <cstdint>

#include "mh_export.h"
#include "mh_polygon/MhBigInteger.h"

namespace mhns {

__extension__ using Int128 = __int128;

// ---- Sides in space ----

/// Coordinates must stay below 2^28 in magnitude.
using GridPoint = IntegerVector<std::int32_t>;

/// A point, and the index of the vertex that it stands for.
template <class Point>
struct Indexed {
  Point point;
  int index;
};

/// Whether `d` lies on the side into which (b - a) x (c - a) points. This is the plane side and the Pluecker side below
/// for points of the grid, where 128 bits suffice.
MH_API bool g_IsPositiveOrientationOfGridPoints(const Indexed<GridPoint>& a, const Indexed<GridPoint>& b,
                                                const Indexed<GridPoint>& c, const Indexed<GridPoint>& d);

/// Whether a point lies on the side that a triangle faces. The corners must have the weight 1.
MH_API bool g_IsPointOnPositiveSideOfTrianglePlane(const std::array<Indexed<BigPoint>, 3>& corners,
                                                   const Indexed<BigPoint>& query);

/// The directed line through two points, in Pluecker coordinates.
template <class Integer>
struct PluckerLine {
  using End = Indexed<Homogeneous<Integer>>;

  PluckerLine(const End& from, const End& to) : ends{from, to} {
    const Homogeneous<Integer> difference = exact::HomogeneousDifference(to.point, from.point);
    direction = exact::Scaled(difference, from.point[3]);
    moment = exact::Cross(from.point, difference);
    weight = from.point[3] * difference[3];
  }

  std::array<End, 2> ends;
  /// Both are `weight` times those of the affine line.
  IntegerVector<Integer> direction, moment;
  Integer weight;
};

/// For the lines from p to q and from r to s, whether (q - p) . ((r - p) x (s - p)) is positive. A line passes through
/// a triangle when it is on the same side of all three edges.
MH_API bool g_IsPositivePluckerSideOfBigIntegerLines(const PluckerLine<MhBigInteger>& first,
                                                     const PluckerLine<MhBigInteger>& second);
/// The same, wide enough for a line through two derived points.
MH_API bool g_IsPositivePluckerSideOfHugeIntegerLines(const PluckerLine<MhHugeInteger>& first,
                                                      const PluckerLine<MhHugeInteger>& second);

// ---- Barycentric weights ----

/// The fixed-point 1, to which the weights of a point add up.
inline constexpr std::int64_t kWholeWeight = std::int64_t{1} << 32;
/// The same for weights on which cuts are decided. Two sheets a few grid steps apart cross a large triangle in lines so
/// close that 32 bits would get their order wrong; the orientations below still fit with this many.
inline constexpr std::int64_t kFineWholeWeight = std::int64_t{1} << 60;

using TriangleWeights = std::array<std::int64_t, 3>;
using SegmentWeights = std::array<std::int64_t, 2>;

/// The weights of a point that lies in a triangle whose corners have W = 1. None is below 1, so that the point is
/// strictly inside. A triangle without area gives thirds.
/// @param whole a power of two, to which they add up.
MH_API TriangleWeights g_CalcBarycentricWeightsOfPointInTriangle(const BigPoint& point,
                                                                 const std::array<BigPoint, 3>& corners,
                                                                 std::int64_t whole = kWholeWeight);
/// The same on a segment; one without length gives halves.
MH_API SegmentWeights g_CalcBarycentricWeightsOfPointOnSegment(const BigPoint& point,
                                                               const std::array<BigPoint, 2>& ends,
                                                               std::int64_t whole = kWholeWeight);

// ---- Sides within one triangle, in the plane of the second and third weight ----

struct BarycentricPoint {
  TriangleWeights weights;
  int index;
  /// To break a tie, a free point may move anywhere. Any other stays on its side of the triangle, or in its corner.
  bool isFree;
};

using BarycentricSegment = std::array<BarycentricPoint, 2>;

/// (p0 - p1) x (p2 - p1), or in place of zero a value whose sign breaks the tie.
/// @return 0, after a soft assertion, only where nothing can move off the line, as for three points of one side.
MH_API Int128 g_CalcOrientationOfBarycentricPoints(const BarycentricPoint& p0, const BarycentricPoint& p1,
                                                   const BarycentricPoint& p2);
/// The same for the cross product of two directions. The ends of `b` always move freely; their flags only choose which
/// end of `a` moves when neither is free.
MH_API Int128 g_CalcOrientationOfBarycentricSegments(BarycentricSegment a, BarycentricSegment b);
/// Whether neither segment lies wholly to one side of the other.
MH_API bool g_IsCrossingBarycentricSegments(const BarycentricSegment& a, const BarycentricSegment& b);

}  // namespace mhns
