#pragma once

// The interface of the polygon B-rep. Every call checks its pointers first and throws `MhException` (code 2) for a null
// one; a failure is added to the error stack under "RvPbrepApi::" and the call's name, and passes on. The deleting
// calls differ: they report and swallow a failure, leaving the caller's pointer as it was, so that destructors may
// use them. Nothing keeps the B-rep meaningful (that consecutive uses share vertices, that a loop closes, that a
// polyline joins its vertices): that is the callers' part.

#include <cstdint>
#include <set>
#include <vector>

#include "reverse/RvPolygonBrep.h"

namespace mhns {

class MH_API RvPbrepApi {
 public:
  using Pbrep = RvPbrep;
  using Vertex = RvPbrepVertex;
  using Edge = RvPbrepEdge;
  using TVertex = RvPbrepTVertex;
  using TEdge = RvPbrepTEdge;
  using Loop = RvPbrepLoop;
  using Face = RvPbrepFace;

  // ---- Topology ----

  /// An empty B-rep over `mesh`, which may be null and is not owned.
  static Pbrep* CreatePbrep(tbx::TbmTriangleSet* mesh);
  /// Deletes everything in it, never the mesh, and nulls the pointer.
  static void DeletePbrep(Pbrep** pbrep);
  static const RvDebugLog& GetDebugLog(const Pbrep* pbrep);
  static void SetDebugLog(Pbrep* pbrep, const RvDebugLog& debugLog);
  /// The largest id handed out so far; 0 before the first.
  static long GetPbrepMaxVertexID(const Pbrep* pbrep);
  static long GetPbrepMaxEdgeID(const Pbrep* pbrep);
  static tbx::TbmTriangleSet* GetPbrepTriangleSet(const Pbrep* pbrep);
  /// The count; `vertices` (may be null) gets them in creation order, replacing what it held. Likewise below.
  static std::uint64_t GetPbrepAllVertex(const Pbrep* pbrep, std::vector<Vertex*>* vertices);
  static std::uint64_t GetPbrepAllEdge(const Pbrep* pbrep, std::vector<Edge*>* edges);
  /// Loops of faces and isolated ones.
  static std::uint64_t GetPbrepAllLoop(const Pbrep* pbrep, std::vector<Loop*>* loops);
  /// Null when no vertex has the id.
  static Vertex* FindVertexByID(const Pbrep* pbrep, long id);

  // ---- Vertices ----

  static Vertex* CreateVertex(Pbrep* pbrep, const MhwPolygonPoint& point);
  /// The edges at the vertex stay, without a vertex at that end.
  static void DeleteVertex(Vertex** vertex);
  static long GetVertexID(const Vertex* vertex);
  static MhwPolygonPoint GetVertexGeometry(const Vertex* vertex);
  static void SetVertexGeometry(Vertex* vertex, const MhwPolygonPoint& point);
  static _YX_VERTEX* GetVertexZarVertex(const Vertex* vertex);
  static void SetVertexZarVertex(Vertex* vertex, _YX_VERTEX* zarVertex);
  /// The edge ends at the vertex, in ring order.
  static std::uint64_t GetVertexAllTVertex(const Vertex* vertex, std::vector<TVertex*>* tvertices);
  static const RvDebugLog& GetDebugLog(const Vertex* vertex);
  /// Moves the named ends, each of which must stand at `vertex`, to the end of its ring in the given order.
  static void ReorderVertexTVertex(Vertex* vertex, const std::vector<TVertex*>& order);

  // ---- Edges ----

  /// `start` and `end` may be null, and may be one vertex.
  static Edge* CreateEdge(Pbrep* pbrep, const MhwPolyline& polyline, Vertex* start, Vertex* end);
  /// Deletes the edge with its uses; the vertices stay.
  static void DeleteEdgeTopology(Edge** edge);
  /// The same, and then each end vertex that no edge reaches any more.
  static void DeleteEdgeAndIsoVertex(Edge** edge);
  /// Sets the polyline and recollects the triangles it touches.
  static void UpdateEdgeGeometry(Edge* edge, const MhwPolyline& polyline);
  /// Moves an end to the end of the ring of `vertex`, or leaves it without a vertex for null.
  static void SetEdgeStartVertex(Edge* edge, Vertex* vertex);
  static void SetEdgeEndVertex(Edge* edge, Vertex* vertex);
  static long GetEdgeID(const Edge* edge);
  static RvPbrepEdgeType GetEdgeType(const Edge* edge);
  static void SetEdgeType(Edge* edge, RvPbrepEdgeType type);
  static std::uint64_t GetEdgeUserID(const Edge* edge);
  static void SetEdgeUserID(Edge* edge, std::uint64_t userId);
  /// The edge's own set, valid until its geometry changes.
  static const std::set<int>* GetEdgeRelatedTriangle(const Edge* edge);
  static MhwPolyline GetEdgeGeometry(const Edge* edge);
  /// The polyline itself, without a copy, valid until the geometry changes.
  static const MhwPolyline& GetEdgeGeometryRef(const Edge* edge);
  static ZarEdgeSequence GetEdgeZarEdges(const Edge* edge);
  static void SetEdgeZarEdges(Edge* edge, const ZarEdgeSequence& zarEdges);
  /// Null for an end without a vertex; null outputs are skipped.
  static void GetEdgeVertices(const Edge* edge, Vertex** start, Vertex** end);
  static void GetEdgeTVertices(const Edge* edge, TVertex** start, TVertex** end);
  /// The uses of the edge in the order they were made.
  static std::uint64_t GetEdgeAllTEdge(const Edge* edge, std::vector<TEdge*>* tedges);
  static const RvDebugLog& GetDebugLog(const Edge* edge);
  /// Moves every use of `oldEdge` to `newEdge`, each keeping its place in its loop, reversed when asked.
  static void ReplaceEdgeInLoops(Edge* oldEdge, Edge* newEdge, bool reverse);

  // ---- Edge ends ----

  static Edge* GetTVertexEdge(const TVertex* tvertex);
  static Vertex* GetTVertexVertex(const TVertex* tvertex);
  /// Around the ring of the vertex; null for an end without a vertex.
  static TVertex* GetTVertexNextInVertex(const TVertex* tvertex);
  static TVertex* GetTVertexPrevInVertex(const TVertex* tvertex);
  /// True for the end of its edge, false for the start.
  static bool IsEndTVertex(const TVertex* tvertex);

  // ---- Uses of edges ----

  /// Leaves its edge and its loop.
  static void DeleteTEdge(TEdge** tedge);
  static Edge* GetTEdgeEdge(const TEdge* tedge);
  static Loop* GetTEdgeLoop(const TEdge* tedge);
  static GR_DIR GetTEdgeDirection(const TEdge* tedge);
  /// Around the loop, also an open one.
  static TEdge* GetTEdgeNextInLoop(const TEdge* tedge);
  static TEdge* GetTEdgePrevInLoop(const TEdge* tedge);
  /// Where the use starts and ends in loop direction.
  static void GetTEdgeVertices(const TEdge* tedge, Vertex** start, Vertex** end);

  // ---- Loops ----

  /// A closed loop of `face`, before `position` or at the end for null.
  static Loop* CreateLoop(Face* face, Loop* position);
  /// A loop of no face; an open one describes a chain of edges.
  static Loop* CreateIsolatedLoop(Pbrep* pbrep, bool open);
  static void DeleteLoopTopology(Loop** loop);
  /// A new use of `edge` in `loop`, before `position` or at the end for null.
  static TEdge* InsertLoopEdge(Loop* loop, TEdge* position, Edge* edge, GR_DIR direction);
  static long GetLoopID(const Loop* loop);
  static std::uint64_t GetLoopUserID(const Loop* loop);
  static void SetLoopUserID(Loop* loop, std::uint64_t userId);
  static bool IsLoopOpen(const Loop* loop);
  /// Null for an isolated loop.
  static Face* GetLoopFace(const Loop* loop);
  /// Null for an empty loop.
  static TEdge* GetLoopFirstTEdge(const Loop* loop);
  static std::uint64_t GetLoopAllTEdge(const Loop* loop, std::vector<TEdge*>* tedges);
  static const RvDebugLog& GetDebugLog(const Loop* loop);

  // ---- Faces ----

  static Face* CreateFace(Pbrep* pbrep);
  /// Deletes the face with its loops; edges and vertices stay.
  static void DeleteFaceTopology(Face** face);
  /// The same, loop by loop first.
  static void DeleteFaceAndLoopTopology(Face** face);
  static long GetFaceIDInProcess(const Face* face);
  static std::uint64_t GetFaceAllLoop(const Face* face, std::vector<Loop*>* loops);
  static const RvDebugLog& GetDebugLog(const Face* face);
};

/// Releases a B-rep or a vertex held in a `tbx::TbuAutoFreePtr`.
struct RvPbrepFinalizer {
  void operator()(RvPbrep* pbrep) const { RvPbrepApi::DeletePbrep(&pbrep); }
  void operator()(RvPbrepVertex* vertex) const { RvPbrepApi::DeleteVertex(&vertex); }
};

/// Releases an edge, loop or face held in a `tbx::TbuAutoFreePtr`.
struct RvPbrepTopologyFinalizer {
  void operator()(RvPbrepEdge* edge) const { RvPbrepApi::DeleteEdgeTopology(&edge); }
  void operator()(RvPbrepLoop* loop) const { RvPbrepApi::DeleteLoopTopology(&loop); }
  void operator()(RvPbrepFace* face) const { RvPbrepApi::DeleteFaceTopology(&face); }
};

}  // namespace mhns
