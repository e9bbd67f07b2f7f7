#pragma once

// Compound edits of the polygon B-rep, made through `mhns::RvPbrepApi` alone; none touches the mesh. A call that
// deletes an element nulls the caller's pointer to it. The edits are not transactional: a failure after new edges or
// uses were inserted leaves them in place. Failures are added to the error stack under the call's name and pass on,
// except where a call answers with a number.

#include <vector>

#include "reverse/RvPbrepApi.h"

namespace mhns {

class MH_API RvPbrepUtil {
 public:
  using Pbrep = RvPbrepApi::Pbrep;
  using Vertex = RvPbrepApi::Vertex;
  using Edge = RvPbrepApi::Edge;
  using TVertex = RvPbrepApi::TVertex;
  using TEdge = RvPbrepApi::TEdge;

  /// The end of `edge` at `vertex`, the start first; null when neither end is there.
  static TVertex* FindEdgeTVertex(Edge* edge, Vertex* vertex);

  /// A new edge with this geometry and these ends and kernel edges, and the type and user id of `source` when given.
  /// It has no uses.
  static Edge* CopyEdge(Edge* source, Pbrep* pbrep, const MhwPolyline& geometry, Vertex* start, Vertex* end,
                        const ZarEdgeSequence& zarEdges);

  /// Moves every edge end at `*removed` to `kept` and deletes `*removed`. No geometry moves.
  static void MergeVertexTopologically(Vertex* kept, Vertex** removed);

  /// Replaces `*broken` by two edges that meet at `vertex`, each taking the old edge's place in every loop. The kernel
  /// edges are split at the vertex's kernel vertex when they hold it; the two sequences given are not read.
  static void BreakEdgeByVertex(Pbrep* pbrep, Edge** broken, Vertex* vertex, const MhwPolyline& firstGeometry,
                                const MhwPolyline& secondGeometry, const ZarEdgeSequence& firstZarEdges,
                                const ZarEdgeSequence& secondZarEdges, Edge** first, Edge** second);

  /// Whether edge 1 (used in `direction1`) follows edge 0 (used in `direction0`) in every loop that uses either, so
  /// that the two can become one. @param common gets the joint once the ends are found to meet; may be null.
  static bool IsEdgeTopologicallyConnectable(Edge* edge0, GR_DIR direction0, Edge* edge1, GR_DIR direction1,
                                             Vertex** common);

  /// Puts a use of `kept` before each use of `*removed` (reversed when asked), then deletes `*removed` with the
  /// vertices that no edge reaches any more.
  static void Merge2Edges(Edge* kept, Edge** removed, bool reverse);

  /// The uses of `edge` in `direction`, in the edge's order.
  static void CollectEdgeTEdgeOfDirection(Edge* edge, GR_DIR direction, std::vector<TEdge*>* found);

  /// Deletes every closed edge whose polyline is no longer than `lengthTolerance`.
  static void DeleteDegeneratedEdgesAll(double lengthTolerance, Pbrep* pbrep);

  /// Joins `*edge1` to the end of `*edge0`, each used in its direction, into one new edge that takes their places;
  /// both old edges go, and the joint when nothing else reaches it. Check `IsEdgeTopologicallyConnectable` first.
  static void Connect2Edges(Pbrep* pbrep, Edge** edge0, GR_DIR direction0, Edge** edge1, GR_DIR direction1,
                            Edge** joined);

  /// Orders the edge ends at `vertex` by the directions in which their polylines leave it.
  /// @return 0; 10 for a polyline of fewer than two points; 20 when the sorting fails; 21 when it loses an edge;
  ///   99 after an exception.
  static long SortEdgeInVertexByUsingPolyline(const double* tolerances, Vertex* vertex, tbx::TbmTriangleSet* mesh);
  /// The same at every vertex; a vertex that fails is reported and left as it was.
  static void SortEdgeInVertexByUsingPolylineAll(const double* tolerances, tbx::TbmTriangleSet* mesh, Pbrep* pbrep);
};

}  // namespace mhns
