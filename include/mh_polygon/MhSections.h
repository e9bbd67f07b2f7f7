#pragma once

// Sections of a mesh with a plane.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "mh_polygon/MhwPolyline.h"
#include "vector/Vec3.h"

namespace mhns {

/// Replaces `sections` by the polylines in which a plane cuts the given triangles. They run through the crossings of
/// edges and through the vertices nearer to the plane than `tolerances[0]`, and are closed unless they reach the
/// boundary or the rim of the set.
/// @param normal a unit vector.
/// @param orient turn those that run from boundary to boundary so that, together with the boundary, they go round each
///        piece of the mesh in one sense.
/// @return 0; 1 when no edge has its ends on opposite sides; 3 when the section branches, at a saddle in the plane or a
///         non-manifold edge; 5, with the sections unturned, when the boundary cannot be followed; 99 after an
///         exception.
MH_API long g_CalcIntersectPolygonPlane(const double* tolerances, tbx::TbmTriangleSet* mesh, const double* origin,
                                        const double* normal, const std::set<int>& triangles, bool orient,
                                        std::vector<MhwPolyline>& sections);
/// The same for all triangles.
MH_API long g_CalcIntersectPolygonPlaneAll(const double* tolerances, tbx::TbmTriangleSet* mesh, const double* origin,
                                           const double* normal, bool orient, std::vector<MhwPolyline>& sections);

/// Replaces `merged` by the polylines, joined wherever two of them end on the same simplex with parameters that differ
/// by less than the tolerance. Coordinates play no part. A joined polyline has the place and the direction of its
/// first piece. @return 0.
MH_API long g_MergePolylines(double tolerance, const std::vector<MhwPolyline>& polylines,
                             std::vector<MhwPolyline>& merged);

// ---- For tracing a section that never meets a vertex, since those near the plane are taken to lie farther off ----

/// The displaced points by vertex. It holds for one plane: empty it when the plane changes. The walks that keep one
/// look up a vertex or two at every step and empty it for every walk, so it is a table by hash, open at the next slot,
/// that empties only the slots it used.
class DisplacedPoints {
 public:
  /// The point kept for the vertex; null when it has none.
  const double* find(long long vertex) const {
    if (m_slots.empty() || vertex == kNone) return nullptr;
    for (std::size_t slot = Home(vertex);; slot = (slot + 1) & (m_slots.size() - 1)) {
      const Slot& at = m_slots[slot];
      if (at.vertex == vertex) return at.point.data();
      if (at.vertex == kNone) return nullptr;
    }
  }
  /// Keeps the point for the vertex, in place of one kept before.
  void insert(long long vertex, const double* point) {
    if (vertex == kNone) return;
    if (2 * (m_used.size() + 1) > m_slots.size()) Grow();
    std::size_t slot = Home(vertex);
    while (m_slots[slot].vertex != kNone && m_slots[slot].vertex != vertex) slot = (slot + 1) & (m_slots.size() - 1);
    if (m_slots[slot].vertex == kNone) m_used.push_back(slot);
    m_slots[slot] = {vertex, {point[0], point[1], point[2]}};
  }
  /// Copies the point kept for the vertex. @return false when it has none.
  bool Find(long long vertex, double* point) const {
    const double* kept = find(vertex);
    if (!kept) return false;
    std::copy(kept, kept + 3, point);
    return true;
  }
  /// Moves `point`, the vertex's own, off the plane through `origin` across the unit `normal` when it lies within
  /// twice `clearance` of it, and keeps the moved point for the vertex: heights up to that are squeezed into the outer
  /// half of the range, and a point in the plane, or off it by no more than rounding, goes above it.
  void Displace(long long vertex, const double* normal, const double* origin, double clearance, double* point) {
    const double height = Dot(Vec3::From(point) - Vec3::From(origin), Vec3::From(normal));
    if (IsMoved(height, clearance)) MoveOffPlane(vertex, normal, origin, clearance, height, point);
  }
  /// True when Displace moves a point at this height above the plane.
  static bool IsMoved(double height, double clearance) { return std::abs(height) <= 2.0 * clearance; }
  void clear() {
    for (const std::size_t slot : m_used) m_slots[slot].vertex = kNone;
    m_used.clear();
  }
  std::size_t size() const { return m_used.size(); }
  bool empty() const { return m_used.empty(); }

 private:
  struct Slot {
    long long vertex;
    std::array<double, 3> point;
  };
  static constexpr long long kNone = std::numeric_limits<long long>::min();

  /// What Displace does to a point near the plane, which few are: out of line, so that Displace is small enough to go
  /// inline into a walk.
  [[gnu::noinline]] void MoveOffPlane(long long vertex, const double* normal, const double* origin, double clearance,
                                      double height, double* point) {
    if (std::abs(height) <= RoundingOfHeight(Vec3::From(point), Vec3::From(origin))) height = 0.0;
    const double shift = (height >= 0.0 ? clearance : -clearance) - 0.5 * height;
    (Vec3::From(point) + shift * Vec3::From(normal)).CopyTo(point);
    insert(vertex, point);
  }

  /// The largest height that rounding alone gives a point in the plane: the plane's point is often a vertex that came
  /// through arithmetic, such as the foot of a line on a triangle, which leaves it an ulp or so off the vertex. The
  /// sign of that residue says nothing of the shape but depends on where the part lies, and decides on which side the
  /// vertex goes; so within this much of the plane a vertex counts as in it.
  static double RoundingOfHeight(const Vec3& point, const Vec3& origin) {
    constexpr double kUlps = 16.0;
    const double magnitude = std::max({std::abs(point.x), std::abs(point.y), std::abs(point.z), std::abs(origin.x),
                                       std::abs(origin.y), std::abs(origin.z)});
    return kUlps * std::numeric_limits<double>::epsilon() * magnitude;
  }

  std::size_t Home(long long vertex) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(vertex) * 0x9E3779B97F4A7C15ull) >> 32) &
           (m_slots.size() - 1);
  }
  void Grow() {
    std::vector<Slot> kept;
    kept.reserve(m_used.size());
    for (const std::size_t slot : m_used) kept.push_back(m_slots[slot]);
    m_slots.assign(std::max<std::size_t>(64, 2 * m_slots.size()), Slot{kNone, {}});
    m_used.clear();
    for (const Slot& slot : kept) insert(slot.vertex, slot.point.data());
  }

  std::vector<Slot> m_slots;
  std::vector<std::size_t> m_used;
};

/// The point of a vertex, with heights from 0 to twice the clearance squeezed into the outer half of that range. A
/// vertex in the plane goes above it. @return false for a dead vertex.
MH_API bool g_GetPointCodAtADistanceFromPlane(tbx::TbmTriangleSet* mesh, long long vertex, DisplacedPoints& cache,
                                              const double* normal, const double* origin, const double& clearance,
                                              double* point);
/// The same for a vertex whose point the caller has read from the mesh; inline, since walks take it for a few
/// vertices at every step. @return false when a pointer is null.
inline bool g_GetPointCodAtADistanceFromPlane(const float* vertexPoint, long long vertex, DisplacedPoints& cache,
                                              const double* normal, const double* origin, const double& clearance,
                                              double* point) {
  if (!vertexPoint || !normal || !origin || !point) return false;
  if (cache.Find(vertex, point)) return true;
  Vec3::From(vertexPoint).CopyTo(point);
  cache.Displace(vertex, normal, origin, clearance, point);
  return true;
}

/// The crossing of a triangle's sides with a plane that lies farthest along `direction`. A plane that misses the
/// triangle is moved into it from the nearest corner; `cache` then belongs to the moved plane.
/// @param ratio from the first end of `edge`. @param point lies on the edge itself, not on the displaced one.
/// @return false for a dead triangle, when a displaced corner is nearer to the plane than `zeroTolerance`, and when no
///         move gives a crossing.
MH_API bool g_FindCrossEdgeForRefDir(const MhwMultiTriangle& mesh, const double* origin, const double* normal,
                                     int triangle, const double* direction, double zeroTolerance, double clearance,
                                     int& edge, double& ratio, double* point, DisplacedPoints& cache);

}  // namespace mhns
