#pragma once

// Loops that lie in or near a plane. A loop lists each point once; its closing edge is implied. `normal` is the plane's
// unit normal, about which "counter-clockwise" is meant. A region is an outer loop, counter-clockwise, followed by its
// holes, clockwise. The templates exist for float and double, and compute in the precision of their points.

#include <type_traits>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "mh_util/MhRealDef.h"

namespace mhns {

template <class Real>
using PlanarLoop = std::vector<MhRealDef<Real, 3, 0>>;

/// The unit normal of a convex loop, from three of its points a third of the way apart. False when all such triples
/// lie on a line.
MH_API bool g_CalcNormal(const PlanarLoop<float>& loop, float normal[3]);

/// True for fewer than three points.
template <class Real>
MH_API bool g_IsCounterClockwise(const float normal[3], const PlanarLoop<Real>& loop);

/// Whether the loop crosses or touches itself, or is a triangle without area.
template <class Real>
MH_API bool g_IsSelfInterfere(const float normal[3], const PlanarLoop<Real>& loop);

/// Whether an edge of one loop crosses or touches an edge of the other.
template <class Real>
MH_API bool g_IsInterfereLoop(const float normal[3], const PlanarLoop<Real>& a, const PlanarLoop<Real>& b,
                              float tolerance);

/// Whether the loop winds round a point. The answer is `onBoundaryResult` for a point within `distanceTolerance` of a
/// loop point, or one that sees an edge under an angle within `angleTolerance` of a half turn.
template <class Real>
MH_API bool g_IsInLoop(const float normal[3], std::type_identity_t<MhRealDef<Real, 3, 0>> point,
                       const PlanarLoop<Real>& loop, bool onBoundaryResult, float distanceTolerance,
                       double angleTolerance);

/// Whether the loops form a region: each is simple and runs the right way, no two touch, and the holes lie inside the
/// outer loop and outside each other.
template <class Real>
MH_API bool g_IsValidLoops(const float normal[3], const std::vector<PlanarLoop<Real>>& loops);

/// Reverses a loop; its first point stays first.
MH_API void g_ReversePointArray(PlanarLoop<double>& loop);

/// Thins an open polyline so that no dropped point is as far as `tolerance` from what is left (Douglas and Peucker).
MH_API void g_ApproxPoly(std::vector<Double3>& points, float tolerance);

/// A point of a region: the index of its loop, and its index in that loop.
using LoopPointRef = std::pair<int, int>;

/// Cuts a region into pieces that each have at most one corner that is not convex, and start at that corner.
/// What cannot be done gives a soft assertion: loops that run the wrong way give no pieces, a hole that cannot be
/// reached is left out, and a piece that cannot be cut further is given as it is.
MH_API void g_DivideToSemiConvexPolygon(const float normal[3], const std::vector<PlanarLoop<double>>& loops,
                                        std::vector<std::vector<LoopPointRef>>& pieces);

}  // namespace mhns
