#pragma once

// The network of polylines that the recovery of base surfaces builds of its own beside the reverse model.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhwPolyline.h"

namespace mhns {
class DebugFileOpen;
}
class MhwReverseData;

namespace mhns::recovery {

/// One edge of the network: a polyline on the mesh standing for, or cut out of, boundary edges of the model.
struct LC_Edge {
  bool valid = true;
  std::int32_t startVertex = -1;
  std::int32_t endVertex = -1;
  MhwPolyline polyline;
  /// The boundary edge of the model that the edge stands for, once the network is built.
  std::int32_t boundaryEdgeId = -1;
  /// Cut out of a longer edge.
  bool divided = false;
  std::int32_t id = -1;
  /// The boundary edges it came from; never empty.
  std::vector<std::int32_t> sourceIds;
  std::vector<std::int32_t> borderEdgeIds;

  /// Cuts the edge at the points of `polyline` listed in `breaks` into pieces numbered from `firstId`, appended to
  /// `pieces`; its sources enter `broken`. @return 0; 1 for a short piece before the last, 2 for a short last piece,
  /// with nothing appended.
  long Break(const MhwPolyline& polyline, const std::set<std::size_t>& breaks, std::int32_t firstId,
             std::vector<LC_Edge>& pieces, std::set<std::int32_t>& broken) const;
  void MergeIds(const LC_Edge& other);
};

/// Where edges of the network end, with the ends sorted round it.
struct LC_Vertex {
  std::int32_t id = -1;
  bool valid = true;
  std::vector<std::int32_t> edges;
  /// For each edge, 0 when it starts here and 1 when it ends here.
  std::vector<std::int32_t> ends;
  MhwPolygonPoint point;
  std::int32_t boundaryVertexId = -1;
};

/// A loop of the network that is to be filled.
struct LC_Loop {
  std::int32_t id = -1;
  MhwPolyline polyline;
  std::set<std::int32_t> innerVertices;
  std::vector<std::pair<std::int32_t, bool>> edges;
};

using Edges = std::vector<LC_Edge>;
using Vertices = std::vector<LC_Vertex>;
/// A closed walk: edges by index, each with whether it is walked forwards.
using NetworkLoop = std::vector<std::pair<std::int32_t, bool>>;

long st_InitializeBrokenEdge(const double* tolerances, const MhwReverseData& model,
                             const std::set<std::int32_t>& errorSet, const DebugFileOpen& log, Edges& edges);
/// What a stage of the recovery returns when it sees a cancel.
constexpr long kCancelled = -1;

/// Break the edges where another edge that passes the same triangles crosses them, and where an end of an edge lies
/// on them. Each polls for a cancel before each edge, which it measures against all others: on a figure scanned into
/// 32,000 triangles the two took several seconds. @return 0; kCancelled, with the edges as they were; 1 where the
/// second cannot break an edge; 99 after an exception.
long st_BreakAtInterferedPnt(const double* tolerances, tbx::TbmTriangleSet* mesh, Edges& edges,
                             std::set<std::int32_t>& broken);
long st_BreakAtTerminalInterferedPnt(const double* tolerances, Edges& edges, std::set<std::int32_t>& broken);

/// Merges the edges with the same ends that lie within a mean edge length of each other, but two from borders; a
/// piece cut from another edge that takes in a border's piece takes its course too, and one that runs within that
/// distance of two pieces of a free border, past the vertex between them, is first cut in two there. Polls for a cancel
/// before each edge, since each is measured against all after it: on a part meshed far too large this takes seconds.
/// @return 0; kCancelled, with the edges and the model as they were; 99 after an exception.
long st_DeleteDuplicateEdge(const double* tolerances, MhwReverseData& model, const DebugFileOpen& log, Edges& edges);
/// Whether no two edges cross, polling for a cancel before each edge, which it measures against all others.
/// @return 0; kCancelled; 99 after an exception.
long st_ValidateEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, const DebugFileOpen& log, const Edges& edges,
                     bool& isValid);
long st_ConstructNetwork(const double* tolerances, MhwReverseData& model, Edges& edges, Vertices& vertices);
long st_RemoveOrderOneVertex(Vertices& vertices, Edges& edges);
long st_ValidateNetwork(const DebugFileOpen& log, const Edges& edges, const Vertices& vertices, bool& isValid);
long st_SortEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, const DebugFileOpen& log, const Edges& edges,
                 Vertices& vertices);
long st_CollectLoopFromNetwork(const Edges& edges, const Vertices& vertices, std::vector<NetworkLoop>& loops);
long st_ConstructLoopsToBeFilled(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwReverseData& model,
                                 const std::vector<NetworkLoop>& loops, const Edges& edges,
                                 std::vector<LC_Loop>& fills);

}  // namespace mhns::recovery
