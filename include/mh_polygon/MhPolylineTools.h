#pragma once

// Building, measuring and comparing polylines on a mesh. `tolerances[0]` is the distance within which points coincide,
// `tolerances[1]` the length of a zero vector.

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "mh_polygon/MhwPolyline.h"

class MhwNearestPointFinder;

namespace mhns {

/// Appends the point with the given coordinates on an element of the mesh; for a vertex they may be null.
/// @return 0, or 1 when the point has no parameters on that element.
MH_API long g_PushBackPolygonPointToPolyline(const double* tolerances, tbx::TbmTriangleSet* mesh, int dimension,
                                             long index, const double* point, MhwPolyline& polyline);

/// The area of a loop's shadow in the plane of the triangles that it touches; positive when it runs counter-clockwise,
/// seen from above. The loop need not repeat its first point.
/// @return 0; 1 when it touches fewer than three triangles; 2 or 3 when these give no plane; 4 for under three points.
MH_API long g_CalcRoughSignedAreaInsidePolylineLoop(const double* tolerances, MhwNearestPointFinder&,
                                                    tbx::TbmTriangleSet* mesh, const MhwPolyline& loop, double* area);

/// A diagnostic: walks along two polylines side by side, each from its first to its last index, and logs it when they
/// part by more than `distance`. @return 0 in either case; 1 unless each first index is below its last.
MH_API long g_CalcCloseSegmentPair(const double* tolerances, double distance, tbx::TbmTriangleSet*,
                                   const MhwPolyline* polylines, const std::size_t* firstIndices,
                                   const std::size_t* lastIndices);

/// Appends the places where two adjusted polylines cross or touch, in the order of the first one and at most one for
/// each of its indices. Polylines that only meet end to end do not interfere.
/// @param indices, isOnSegment two lists each, one for either polyline: the place is its point of that index or, where
///        the flag is set, lies inside its segment of that index.
/// @return 0; 1 for a point that is not set; 10 for an empty polyline; 11 when an end cannot be located; 99 after an
///         exception. After a failure the outputs are unchanged.
MH_API long g_CheckPolylinesInterference(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& first,
                                         const MhwPolyline& second, std::vector<MhwPolygonPoint>& points,
                                         std::vector<unsigned long long>* indices, std::vector<bool>* isOnSegment);
/// The same, but crossings inside triangles are sought only in those that both sets hold.
MH_API long g_CheckPolylinesInterference(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& first,
                                         const MhwPolyline& second, const std::set<int>& firstTriangles,
                                         const std::set<int>& secondTriangles, std::vector<MhwPolygonPoint>& points,
                                         std::vector<unsigned long long>* indices, std::vector<bool>* isOnSegment);

/// The second check above for many pairs of polylines of one mesh, such as the rows and columns of a grid: what each
/// polyline has on each element of the mesh is gathered once, at the first check that takes it, where the single check
/// gathers it for both polylines every time. The answers, and the failures, are those of the single check. A polyline
/// is known by its address, so each must stay as it is, where it is, while the object lives.
class MH_API PolylineInterference {
 public:
  PolylineInterference(const double* tolerances, tbx::TbmTriangleSet* mesh);
  ~PolylineInterference();
  PolylineInterference(const PolylineInterference&) = delete;
  PolylineInterference& operator=(const PolylineInterference&) = delete;

  long Check(const MhwPolyline& first, const std::set<int>& firstTriangles, const MhwPolyline& second,
             const std::set<int>& secondTriangles, std::vector<MhwPolygonPoint>& points,
             std::vector<unsigned long long>* indices, std::vector<bool>* isOnSegment);

 private:
  struct Footprints;
  const double* m_tolerances;
  tbx::TbmTriangleSet* m_mesh;
  std::unique_ptr<Footprints> m_footprints;
};

}  // namespace mhns
