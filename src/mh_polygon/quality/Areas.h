#pragma once

// What the searches for tunnels and handles share: growing areas of triangles, and finding where a passage widens.

#include <array>
#include <optional>
#include <set>
#include <vector>

#include "mh_polygon/MhMeshParameterizer.h"
#include "mh_polygon/MhRegionBoundary.h"

namespace mhns::quality {

/// Triangle indices.
using Area = std::set<int>;

/// How far from a suspicious place the surface is examined.
inline constexpr double kSearchRadiusInEdges = 2.5;

struct AreaBoundary {
  std::vector<_MH_EDGE_LOOP> loops;
  std::set<int> pinches;  ///< The vertices at which it touches itself.
};

/// Nothing when the area has no boundary, or one that cannot be traced.
std::optional<AreaBoundary> BoundaryOf(tbx::TbmTriangleSet* mesh, const Area& area);

/// Whether a connected area is known to be more than a sphere with holes.
bool HasPositiveGenus(tbx::TbmTriangleSet* mesh, const Area& area);

/// What lies beyond the loops of an area's boundary.
struct Caps {
  Area triangles;     ///< Of the parts that close within the radius of their loop.
  int openLoops = 0;  ///< Beyond these the surface goes on.
};

Caps FindCaps(const Area& area, const AreaBoundary& boundary, double radius);

/// Adds the caps to the area, and drops the triangles at pinches of the new boundary if that keeps the number of its
/// loops. False when no boundary is left.
bool AddCaps(tbx::TbmTriangleSet* mesh, const Caps& caps, Area& area);

/// Appends the other triangles at the corners of one, ascending. False for a dead triangle.
bool st_CollectVertexAdjacentTriangles(tbx::TbmTriangleSet* mesh, int triangle, std::vector<int>& adjacent);

/// The seeds and the barrier, with all of `within` that the seeds reach across vertices without passing the barrier.
/// Nothing when they reach beyond `within`.
std::optional<std::vector<int>> st_ExpandAreaInsideCandidates(tbx::TbmTriangleSet* mesh, const Area& seeds,
                                                              const Area& barrier, const Area& within);

/// The closed contours at the levels 0.1 to 0.9 of a field that runs from 0 to 1 between the loops of an area.
class Contours {
 public:
  static constexpr int kLevels = 9;

  /// Nothing when there is no such field, or a contour is open.
  /// @param loopValues the field's value on each loop.
  /// @param progress if not null, asked every few steps of the field's solver whether to go on; nothing when it says
  ///        stop.
  static std::optional<Contours> Trace(tbx::TbmTriangleSet* mesh, const Area& area, const AreaBoundary& boundary,
                                       const std::vector<double>& loopValues, const Progress* progress);

  bool IsSingle(int level) const { return m_lines[level].size() == 1; }
  /// The first of the levels whose longest contour is shortest.
  int Narrowest() const;
  /// The nearest level from `level` on, by steps of 1 or -1, with a single contour that is clearly longer.
  std::optional<int> WideningFrom(int level, int step) const;
  void CollectTriangles(int level, Area& triangles) const;

 private:
  std::array<std::vector<MhwPolyline>, kLevels> m_lines;
  std::array<double, kLevels> m_longest{};
};

}  // namespace mhns::quality
