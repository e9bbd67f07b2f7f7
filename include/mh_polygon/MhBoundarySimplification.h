#pragma once

#include <string>
#include <vector>

#include "mh_polygon/MhwPolyline.h"

/// Straightens the free-edge loops of an open mesh. Each loop is split into pieces that stay within a tolerance of
/// their chords; the mesh is cut along a plane through each chord and its mean normal, what lies beyond the cut goes,
/// the notches that remain between the border and the chord are filled, and the mesh is repaired.
///
///     const double tolerances[3] = {1e-5, 1e-12, 1e-3};
///     MhSimplifyPolygonBoundary::SimplifyAll(tolerances, -1.0, &mesh, 0, "");
///
/// `tolerances` holds at least three entries: 0 is the shortest cut that counts and the distance at which points
/// coincide, 1 the length of a zero vector. Members that return `long` give 0 on success and 99 after an exception.
class MH_API MhSimplifyPolygonBoundary {
 public:
  MhSimplifyPolygonBoundary() = delete;

  /// A piece of a loop, from one point of its polyline to another. Neighbouring pieces share their end point.
  struct SEGMENT {
    int nStart = 0;
    int nEnd = 0;
    double adNormal[3] = {0, 0, 0};  ///< The mean unit normal of the surface along the piece, once that is known.
  };

  /// A loop of free edges as a closed polyline of vertices, the mesh on its left, and its pieces in order.
  struct LOOP {
    MhwPolyline zPolyline;
    std::vector<SEGMENT> vzSegment;
  };

  /// Simplifies every free-edge loop of the mesh.
  /// @param eps the distance that a piece may stray from its chord; negative for 2.5 mean edge lengths.
  /// @param debugLevel from 2 on, with a folder, the mesh and the loops are written there before and after each stage.
  /// @return 0, also for a mesh without free edges; 1 when the loops cannot be collected; 2 when the stages fail, with
  ///         their edits left in the mesh.
  static long SimplifyAll(const double* tolerances, double eps, tbx::TbmTriangleSet* mesh, long debugLevel,
                          const std::string& debugDir);

  /// Cuts, removes, fills and repairs along the pieces of the loops, of which those of fewer than two steps are
  /// passed over. A piece that fails is logged and left as it is.
  /// @return 0, also when there is nothing to do; 1 when the mesh cannot be divided along the cuts; 3 for a tolerance
  ///         or a mean edge length that is not positive, or a piece that reaches past its loop, with the mesh
  ///         unchanged.
  static long SimplifyLoops(const double* tolerances, double eps, double meanEdgeLength, tbx::TbmTriangleSet* mesh,
                            std::vector<LOOP>& loops, long debugLevel, const std::string& debugDir);

  /// Appends the pieces of a polyline: first of at most 50 steps, then split at the farthest point from the chord as
  /// long as that lies at least `eps` away. An empty polyline has none.
  /// @param zeroTolerance the length of a zero vector.
  static void GetDPPointsInPolyline(double zeroTolerance, const MhwPolyline& polyline, double eps,
                                    std::vector<SEGMENT>& segments);

  /// Writes a text file of the tolerance, the mean edge length and the pieces, and beside it a file of points for each
  /// loop, named after it with "_loop_" and the number of the loop.
  /// @return 0; 1 when the first file cannot be written, 2 when a file of points cannot.
  static long WriteLoops(const char* path, double eps, double meanEdgeLength, const std::vector<LOOP>& loops);
  /// Reads such files and finds the loops again on the mesh, among its own free-edge loops. `loops` is replaced only on
  /// success; the tolerance and the mean edge length are written as soon as they are read.
  /// @return 1 for a missing or malformed header or piece list, or pieces that do not fit their loop; 2 for a malformed
  ///         point line; 3 when the mesh's loops cannot be collected; 4 when a point cannot be matched; 5 or 6 when a
  ///         loop cannot be found on the mesh; 7 for a loop without points or a mesh without free edges.
  static long ReadLoops(const char* path, tbx::TbmTriangleSet* mesh, double* eps, double* meanEdgeLength,
                        std::vector<LOOP>* loops);

  /// Replaces `polylines` by the chains of free edges among the triangles, each as a polyline of vertices with the mesh
  /// on its left; a closed chain repeats its first point at the end. Chains that cannot be followed are logged and
  /// left out.
  static long CollectFreeEdgeLoopInOneRegion(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                             std::vector<int>& triangles, std::vector<MhwPolyline>& polylines);
};
