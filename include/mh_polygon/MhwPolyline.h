#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhwPolygonPoint.h"

struct _nw_curv;
struct _YX_EDGE;

/// A sequence of points on one mesh, which it does not own. Segment k joins points k and k + 1.
///
/// A polyline is *closed* when its last point repeats the first, and *adjusted* when each segment lies in a triangle.
/// Members that return `long` give 0 on success, and 1 for an index out of range, with nothing changed. Members that
/// collect add to their output. Of a tolerance array, entry 0 is a distance and entry 1 the length of a zero vector.
class MH_API MhwPolyline {
 public:
  MhwPolyline() = default;
  explicit MhwPolyline(std::vector<MhwPolygonPoint> points) : m_points(std::move(points)) {}

  // ---- As a range; nothing is checked ----

  const std::vector<MhwPolygonPoint>& points() const { return m_points; }
  auto begin() const { return m_points.begin(); }
  auto end() const { return m_points.end(); }
  std::size_t size() const { return m_points.size(); }
  bool empty() const { return m_points.empty(); }
  const MhwPolygonPoint& operator[](std::size_t index) const { return m_points[index]; }
  const MhwPolygonPoint& front() const { return m_points.front(); }
  const MhwPolygonPoint& back() const { return m_points.back(); }

  // ---- Access ----

  std::size_t GetSize() const { return m_points.size(); }
  long GetDataAt(std::size_t index, MhwPolygonPoint& point) const;
  long GetDataAt(std::size_t index, MhSimplex& simplex, double* parameters) const;
  long GetPointAt(std::size_t index, double* point) const;
  /// Writes the first and the last point. @return 1 when empty.
  long GetTerminals(MhwPolygonPoint* terminals) const;
  void CollectPoints(std::vector<_fw_vec>& points) const;
  /// Replaces `part` by the points from `first` to `last`, both included.
  long Extract(std::size_t first, std::size_t last, MhwPolyline& part) const;

  // ---- Editing ----

  void Clear() { m_points.clear(); }
  void Reverse();
  void Swap(MhwPolyline& other) { m_points.swap(other.m_points); }
  void PushBack(MhwPolygonPoint point) { m_points.push_back(point); }
  void PushBack(MhSimplex simplex, double s, double t, const double* point) {
    m_points.emplace_back(simplex, s, t, point);
  }
  void PushBackRange(const MhwPolyline& source) { PushBackRange(source, 0, source.size()); }
  /// Appends the points from `begin` up to, but without, `end`. @throws MhException when `end` exceeds the size.
  void PushBackRange(const MhwPolyline& source, std::size_t begin, std::size_t end);
  /// Appends a polyline that starts where this one ends, without its first point.
  void Concatenate(const MhwPolyline& other) { PushBackRange(other, 1, other.size()); }
  /// The new point gets the given index, which may be the size.
  long InsertAt(std::size_t index, const MhwPolygonPoint& point);
  long ReplaceAt(std::size_t index, MhwPolygonPoint point);
  long RemoveAt(std::size_t index);
  /// Removes the points inside triangles, and maps the old index of each other point to its new one.
  long RemovePolyPntOnTriangle(std::map<std::size_t, std::size_t>& newIndices, bool keepTerminals);

  /// Appends the same points on a renumbered copy of the mesh. @return 1 at the first point that the maps lack.
  long ConvertIndex(const double* tolerances, tbx::TbmTriangleSet* source, tbx::TbmTriangleSet* target,
                    const std::map<int, int>& triangleMap, const std::map<int, int>& vertexMap,
                    MhwPolyline& converted) const;

  // ---- Text file: index, dimension, two parameters and three coordinates of each point, one value to a line.
  // A file that cannot be opened is passed over in silence. ----

  void Write(const char* path) const;
  /// Appends the points of the file as points of `mesh`. Values missing from the last record are 0.
  void Read(tbx::TbmTriangleSet* mesh, const char* path);

  // ---- Properties. For an empty polyline they answer false or 0, and those that return `long` give 1. ----

  long IsClosed(double tolerance, bool& isClosed) const;
  /// Whether both ends lie on the boundary of the mesh.
  long IsBridge(bool& isBridge) const;
  /// Whether all points lie on the boundary of the mesh.
  bool IsFreeEdge() const;
  /// True also for fewer than two points.
  bool IsAjusted() const;
  double length() const;
  long CalcLength(double& length) const;

  /// The vectors of the segment that arrives at a point and of the one that leaves it, as far as they exist.
  long GetPositiveTangentDirectionsAt(const tbx::TbmTriangleSet* mesh, std::size_t index, double (*directions)[3],
                                      bool* exists) const;
  /// Whether the polyline heads to the left of the edge at the given point, seen from above.
  long IsCrossingEdgePositively(tbx::TbmTriangleSet* mesh, MhwEdgeP edge, std::size_t index, bool& isPositive) const;

  // ---- Searching ----

  /// The first point that is equal to the given one; `index` is written only when there is one.
  long Find(double tolerance, const MhwPolygonPoint& point, bool& found, std::size_t& index) const;
  /// The position nearest to `query`, on the first of equally near segments. Each output may be null.
  /// @param position the position code of gm_CalcDistFromPointToLine2.
  /// @return 0; 1 when empty; 2 when a distance fails; 3 when `onMesh` is wanted of a segment that is not adjusted.
  long FindNearestPoint(double tolerance, const double* query, double* nearest, long* position, long* segment,
                        double* distance, MhwPolygonPoint* onMesh) const;
  /// Whether a point of the mesh lies on an adjusted polyline. If so, `index` is the point that it coincides with or,
  /// with `isOnSegment`, the segment that it is inside of.
  long IsPolyPntOn(const double* tolerances, const MhwPolygonPoint& point, bool& isOn, std::size_t& index,
                   bool& isOnSegment) const;
  /// The same, looking only at the given segments, in ascending order; they must hold every segment both of whose ends
  /// share a triangle with the point, the only ones that the search of all segments looks at more closely.
  long IsPolyPntOn(const double* tolerances, const MhwPolygonPoint& point, const std::vector<std::size_t>& segments,
                   bool& isOn, std::size_t& index, bool& isOnSegment) const;
  /// The same along mesh edges only. No output is written unless the point is found, not even `isOn`.
  /// @return 1 for a point inside a triangle.
  long IsBorderPolyPntOn(const double* tolerances, const MhwPolygonPoint& point, bool& isOn, std::size_t& index,
                         bool& isOnSegment) const;

  // ---- The mesh along the polyline ----

  /// The triangles that any point is related to.
  long CollectRelatedTriangle(std::set<int>& triangles) const;
  /// The triangles that hold a whole segment, each with the number of that segment.
  long CollectPassingTriangle(std::multimap<int, std::size_t>& segmentsOfTriangle) const;
  long CollectPassingTriangle(std::set<int>& triangles) const;
  /// The vertices that are points of the polyline.
  void CollectIntVtx(std::set<int>& vertices) const;

  /// The vertices just to the left of a closed, adjusted polyline, ascending: its inside when it runs
  /// counter-clockwise. The points listed in `leftOut` have no say. @return 0; 1 for fewer than two points; 99.
  long CollectInnerVtx(tbx::TbmTriangleSet* mesh, const std::vector<std::size_t>& leftOut,
                       std::vector<int>& vertices) const;
  /// Sorts the passing triangles by their side of the mesh edges that the polyline follows. `rest` gets those that it
  /// cuts and those with no clear side. Each set is replaced, and may be null.
  /// @return 0; 99 when the polyline is empty or not on one mesh.
  long ClassifyPassingTriangleInOut(std::set<int>* left, std::set<int>* right, std::set<int>* rest) const;
  /// Appends the first and last index of each run of points on the mesh boundary or on a border of the judge, and then
  /// the end points of all runs in the list.
  long GetIntSegArrayWithBorder(const mhns::JudgeEdgeBorder& judge,
                                std::vector<std::pair<std::size_t, std::size_t>>& runs,
                                std::vector<MhwPolygonPoint>& runEnds) const;

  // ---- Following the surface. The output may be this polyline. ----

  /// Replaces `adjusted` by the same points, joined over the surface: along a plane section that stands upright on it,
  /// or along mesh edges where that section breaks off or strays.
  /// @param newIndices if not null, the index of each of this polyline's points in the result is appended.
  /// @return 0; 1 when two neighbours are not connected; 2 when empty.
  long AdjustOnPolygon(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwPolyline& adjusted,
                       std::vector<std::size_t>* newIndices) const;
  /// Replaces `part` by the stretch up to a point on the polyline or, with `keepTail`, by the stretch from there on.
  /// @return 0; -1 when the point is not on the polyline; 1 when that cannot be told.
  long Trim(const double* tolerances, const MhwPolygonPoint& cut, bool keepTail, MhwPolyline& part) const;
  /// Cuts the polyline into two adjusted ones at a point on it.
  /// @return 0; 1 when the point is not on it; -1 or -2 when it is the first or the last point; 3 or 4 when the head
  ///         or the tail cannot be adjusted.
  long Break(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolygonPoint& cut, bool* isBroken,
             MhwPolyline& head, MhwPolyline& tail) const;

  // ---- Where an adjusted polyline meets itself ----

  /// Removes each point that is strictly equal to the one kept before it. @return 0.
  long RemoveDuplicateElement(double tolerance);
  /// Appends an entry for each pass through a place where the polyline crosses or touches itself, in its own order: the
  /// place is the point of that index or, with `isOnSegment`, lies inside that segment. Being closed does not count.
  /// @return 0; 1 for fewer than two points; 3 when two segments cannot be compared.
  long IsSelfInterfere(const double* tolerances, tbx::TbmTriangleSet* mesh, std::vector<std::size_t>& indices,
                       std::vector<bool>& isOnSegment, std::vector<MhwPolygonPoint>& places) const;
  /// Appends the polyline without the loops between the first and the last pass through each of those places.
  /// @return 0; 1 for a polyline that is not adjusted or a list that does not fit it, and when the result is not
  ///         adjusted; only in the last case has anything been appended.
  long RepairSelfInterference(const double* tolerances, tbx::TbmTriangleSet*, const std::vector<std::size_t>& indices,
                              const std::vector<bool>& isOnSegment, const std::vector<MhwPolygonPoint>& places,
                              MhwPolyline& repaired) const;

  // ---- As geometry of the kernel. After a failure the output is unchanged. ----

  /// Adds an edge to the current body whose curve is the polyline itself, with its arc length scaled to [0, 1].
  /// @return 0; 1 when empty; 2 when it has no length; 3 when the kernel refuses the edge.
  long CreateEdge(_YX_EDGE*& edge) const;
  /// A cubic curve within `tolerances[2]` of the points, for the caller to free; a line if they are all in one place.
  /// @param smooth first pass the points through g_SmoothPointArray, with `atSpacing` and `spacing`.
  /// @param keepAllPoints otherwise the smoothing sees only the two ends and the points inside triangles.
  /// @return 0; 1 for a null output; 2 when empty; 3 or 13 when the curve or the line cannot be made.
  long CreateNbc(const double* tolerances, _nw_curv** curve, bool smooth, bool keepAllPoints, bool atSpacing,
                 double spacing) const;

 private:
  /// The search for a point on the polyline at one segment: its result where the search ends there, else nothing.
  std::optional<long> TestSegment(const double* tolerances, const MhwPolygonPoint& point, std::size_t segment,
                                  bool& isOn, std::size_t& index, bool& isOnSegment) const;

  std::vector<MhwPolygonPoint> m_points;
};
