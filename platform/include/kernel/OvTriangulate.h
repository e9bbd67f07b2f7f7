#pragma once

#include <initializer_list>

#include "mh_export.h"

/// The arrays that go into and come out of a planar triangulation. Point numbers start at 0.
struct OvTriangulateRecord {
  double* points = nullptr;           ///< x, y of each point.
  double* pointAttributes = nullptr;  ///< pointAttributeCount values for each point.
  int* pointMarkers = nullptr;
  int pointCount = 0;
  int pointAttributeCount = 0;

  int* triangles = nullptr;  ///< cornerCount point numbers for each triangle, counter-clockwise.
  double* triangleAttributes = nullptr;
  double* triangleAreas = nullptr;
  int* neighbors = nullptr;
  int triangleCount = 0;
  int cornerCount = 0;
  int triangleAttributeCount = 0;

  int* segments = nullptr;  ///< Two point numbers for each segment.
  int* segmentMarkers = nullptr;
  int segmentCount = 0;

  double* holes = nullptr;  ///< x, y of a point inside each hole.
  int holeCount = 0;
  double* regions = nullptr;
  int regionCount = 0;

  int* edges = nullptr;
  int* edgeMarkers = nullptr;
  double* normals = nullptr;
  int edgeCount = 0;

  /// Calls `visit` with a reference to each array pointer, for whoever has to release them.
  template <class Visit>
  void ForEachArray(Visit visit) {
    for (double** array :
         {&points, &pointAttributes, &triangleAttributes, &triangleAreas, &holes, &regions, &normals}) {
      visit(*array);
    }
    for (int** array : {&pointMarkers, &triangles, &neighbors, &segments, &segmentMarkers, &edges, &edgeMarkers}) {
      visit(*array);
    }
  }
};

/// Delaunay triangulation of the points of `in`. Fills the points and triangles of `out` with arrays for `yx_free`:
/// the input points come first, followed by those added where segments cross.
/// @param switches  'z' (numbers start at 0) is required. With 'p' the segments become edges and only the area they
///                  enclose is covered, less the holes; without it both are ignored and the convex hull is covered.
///                  'P' and 'Q' are accepted: segments are never written and nothing is printed.
/// @param voronoi   not written; may be null.
/// @return 0; 1 for a missing record or an unknown switch; 2 for fewer than three points or bad input; 3 out of memory.
MH_API long OvTriangulate(const char* switches, const OvTriangulateRecord* in, OvTriangulateRecord* out,
                          OvTriangulateRecord* voronoi);

/// Triangulates the area bounded by planar loops, without adding points. Loops inside the first one are holes. The
/// triangles turn the way the first loop does.
/// @param points      x, y of each point. Points of no loop become inner vertices.
/// @param reserved    not read.
/// @param loopPoints  the point numbers of all loops, one loop after the other.
/// @param triangles   receives three point numbers for each triangle, to be released with `tbx::TbzFreeMemory`.
/// @return 0; 1 for a missing argument; 2 for bad input or loops without area; 3 out of memory; 4 when loops cross.
MH_API long yx_TriangulateOn2D2(const double* tolerances, int pointCount, const double* points, const void* reserved,
                                int loopCount, const int* loopSizes, const int* loopPoints, int* triangleCount,
                                int** triangles);
