#pragma once

#include "kernel/OvTriangulate.h"
#include "mh_export.h"

/// Constrained Delaunay triangulation of the area that segments enclose, with errors as exceptions.
class MH_API COvDelaunay {
 public:
  /// Prepare a record with mhns::g_InitDelaunay, fill it with arrays from `new[]`, and release it with
  /// mhns::g_FreeDelaunay.
  struct triangulateio : OvTriangulateRecord {};

  /// Thrown by value.
  enum EDelaunayError {
    OUT_OF_MEMORY = 0,
    INVALID_SWITCHES = 2,
    TOO_FEW_POINTS = 3,
    INVALID_SEGMENT = 5,  ///< An end is no input point, or both ends are the same.
    DUPLICATE_POINT = 7,
    INTERNAL_ERROR = 8,  ///< Also for a coordinate that is not finite.
  };

  COvDelaunay() = default;
  virtual ~COvDelaunay();

  /// Writes the points, their attributes and the counter-clockwise triangles to `out`. The input points keep their
  /// numbers; any further point is a crossing of segments and has interpolated attributes. `switches` and `voronoi`
  /// are not used. After an exception `out` still has to be released.
  void triangulate(const char* switches, const triangulateio* in, triangulateio* out, triangulateio* voronoi) const;

  /// Unless set, `out` also gets point markers: the input's, with 1 in place of 0 for points on a segment.
  bool m_suppressBoundaryMarkers = false;
  /// Edge lists and Voronoi diagrams are not offered: asking for one throws INVALID_SWITCHES.
  bool m_outputEdges = false;
  bool m_outputVoronoi = false;
};

namespace mhns {

/// Empties the record without releasing anything, and declares one attribute for each point.
MH_API void g_InitDelaunay(COvDelaunay::triangulateio* record);

/// Releases every array of the record with `delete[]` and prepares it anew.
MH_API void g_FreeDelaunay(COvDelaunay::triangulateio* record);

}  // namespace mhns
