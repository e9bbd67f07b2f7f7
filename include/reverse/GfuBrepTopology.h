#pragma once

// A generic boundary representation: vertices, edges with their two ends (T-vertices), loops of edge uses (T-edges)
// and faces of loops. The templates own the topology: who belongs to whom, in which order, and the checks that keep
// one topology's elements among themselves. A policy `P` adds the data each element carries, as the bases
// `P::BrepBase`, `P::VertexBase`, `P::EdgeBase`, `P::LoopBase` and `P::FaceBase`, and `P::Observer::OnPostAttachToBrep`
// hears of each new face.
//
// Every element is allocated singly and belongs to one topology from its creation to its deletion; a T-vertex lives
// inside its edge, and a T-edge belongs to its edge and its loop and dies with either. Vertex, edge and loop ids start
// at 1 and are never given out twice; face ids come from one counter of the process.

#include <cstdint>

#include "reverse/GfuBiDirection.h"
#include "reverse/GfuLinkedList.h"

namespace mhns {

template <class P>
class GfuBrepTopology;
template <class P>
class GfuBrepVertex;
template <class P>
class GfuBrepEdge;
template <class P>
class GfuBrepTVertex;
template <class P>
class GfuBrepLoop;
template <class P>
class GfuBrepFace;
template <class P>
class GfuBrepTEdge;

namespace gfu {

/// The id of the next face of the process. Not synchronised: a topology is used on one thread.
MH_API std::int32_t NextFaceId();

// The eight lists of the topology, each an owner's head paired with one link of its elements.
template <class P>
struct BrepVertexList;
template <class P>
struct BrepEdgeList;
template <class P>
struct BrepLoopList;
template <class P>
struct BrepFaceList;
template <class P>
struct VertexRingList;
template <class P>
struct FaceLoopList;
template <class P>
struct EdgeTEdgeList;
template <class P>
struct LoopTEdgeList;

}  // namespace gfu

template <class P>
class GfuBrepVertex : public P::VertexBase {
 public:
  using Brep = GfuBrepTopology<P>;
  using TVertex = GfuBrepTVertex<P>;
  using Ring = GfuLinkedList<gfu::VertexRingList<P>>;

  GfuBrepVertex() = default;
  GfuBrepVertex(const GfuBrepVertex&) = delete;
  GfuBrepVertex& operator=(const GfuBrepVertex&) = delete;
  /// Unlinks every edge end at the vertex (the edges stay) and leaves the topology.
  ~GfuBrepVertex();

  Brep* GetBrep() const { return m_link.m_pzList; }
  std::int32_t id() const { return m_id; }

  std::int32_t m_id = 0;
  LinkMember<Brep, GfuBrepVertex> m_link;
  ListMember<GfuBrepVertex, TVertex> m_ring;
};

template <class P>
class GfuBrepTVertex {
 public:
  using Edge = GfuBrepEdge<P>;
  using Vertex = GfuBrepVertex<P>;
  using Ring = GfuLinkedList<gfu::VertexRingList<P>>;

  explicit GfuBrepTVertex(Edge* edge) : m_edge(edge) {}
  GfuBrepTVertex(const GfuBrepTVertex&) = delete;
  GfuBrepTVertex& operator=(const GfuBrepTVertex&) = delete;
  ~GfuBrepTVertex() noexcept;

  GfuBrepTopology<P>* GetBrep() const { return m_edge->GetBrep(); }
  Edge* edge() const { return m_edge; }
  /// The vertex at this end: the owner of the ring that holds it, or null.
  Vertex* vertex() const { return m_link.m_pzList; }

  /// Moves this end to the end of the ring of `vertex`, or leaves it without a vertex for null.
  void SetVertex(Vertex* vertex);

  Edge* const m_edge;
  LinkMember<Vertex, GfuBrepTVertex> m_link;
};

template <class P>
class GfuBrepEdge : public P::EdgeBase {
 public:
  using Brep = GfuBrepTopology<P>;
  using TVertex = GfuBrepTVertex<P>;
  using TEdge = GfuBrepTEdge<P>;
  using Uses = GfuLinkedList<gfu::EdgeTEdgeList<P>>;

  GfuBrepEdge() : m_tvertices{TVertex(this), TVertex(this)} {}
  GfuBrepEdge(const GfuBrepEdge&) = delete;
  GfuBrepEdge& operator=(const GfuBrepEdge&) = delete;
  /// Deletes the edge's uses (each leaves its loop), unlinks both ends and leaves the topology.
  ~GfuBrepEdge();

  Brep* GetBrep() const { return m_link.m_pzList; }
  std::int32_t id() const { return m_id; }
  /// 0 is the start, 1 the end. Another index logs a soft assertion and gives the end.
  TVertex* GetTVertex(long index) {
    gfu::Check(index == 0 || index == 1);
    return &m_tvertices[index == 0 ? 0 : 1];
  }
  GfuBrepVertex<P>* GetVertex(long index) { return GetTVertex(index)->vertex(); }

  std::int32_t m_id = 0;
  LinkMember<Brep, GfuBrepEdge> m_link;
  ListMember<GfuBrepEdge, TEdge> m_uses;
  TVertex m_tvertices[2];
};

template <class P>
class GfuBrepTEdge {
 public:
  using Edge = GfuBrepEdge<P>;
  using Loop = GfuBrepLoop<P>;

  GfuBrepTEdge() = default;
  GfuBrepTEdge(const GfuBrepTEdge&) = delete;
  GfuBrepTEdge& operator=(const GfuBrepTEdge&) = delete;
  /// Leaves its edge, then its loop.
  ~GfuBrepTEdge() noexcept;

  /// The topology of its edge, else that of its loop, else null.
  GfuBrepTopology<P>* GetBrep() const;
  Edge* edge() const { return m_edgeLink.m_pzList; }
  Loop* loop() const { return m_loopLink.m_pzList; }

  /// Moves the use to the end of the uses of `edge`.
  void SetEdge(Edge* edge);

  LinkMember<Loop, GfuBrepTEdge> m_loopLink;
  LinkMember<Edge, GfuBrepTEdge> m_edgeLink;
  GfuBiDirection m_direction;
};

template <class P>
class GfuBrepLoop : public P::LoopBase {
 public:
  using Brep = GfuBrepTopology<P>;
  using Face = GfuBrepFace<P>;
  using TEdge = GfuBrepTEdge<P>;
  using TEdges = GfuLinkedList<gfu::LoopTEdgeList<P>>;

  GfuBrepLoop() = default;
  GfuBrepLoop(const GfuBrepLoop&) = delete;
  GfuBrepLoop& operator=(const GfuBrepLoop&) = delete;
  /// Deletes its uses, then leaves its face and the topology.
  ~GfuBrepLoop();

  Brep* GetBrep() const { return m_brepLink.m_pzList; }
  Face* face() const { return m_faceLink.m_pzList; }
  std::int32_t id() const { return m_id; }

  std::int32_t m_id = 0;
  bool m_open = false;
  LinkMember<Brep, GfuBrepLoop> m_brepLink;
  LinkMember<Face, GfuBrepLoop> m_faceLink;
  ListMember<GfuBrepLoop, TEdge> m_tedges;
};

template <class P>
class GfuBrepFace : public P::FaceBase {
 public:
  using Brep = GfuBrepTopology<P>;
  using Loop = GfuBrepLoop<P>;
  using Loops = GfuLinkedList<gfu::FaceLoopList<P>>;

  GfuBrepFace() : m_idInProcess(gfu::NextFaceId()) {}
  GfuBrepFace(const GfuBrepFace&) = delete;
  GfuBrepFace& operator=(const GfuBrepFace&) = delete;
  /// Deletes its loops with their uses, then leaves the topology.
  ~GfuBrepFace();

  Brep* GetBrep() const { return m_link.m_pzList; }

  const std::int32_t m_idInProcess;
  LinkMember<Brep, GfuBrepFace> m_link;
  ListMember<GfuBrepFace, Loop> m_loops;
};

template <class P>
class GfuBrepTopology : public P::BrepBase {
 public:
  using Vertex = GfuBrepVertex<P>;
  using Edge = GfuBrepEdge<P>;
  using TVertex = GfuBrepTVertex<P>;
  using TEdge = GfuBrepTEdge<P>;
  using Loop = GfuBrepLoop<P>;
  using Face = GfuBrepFace<P>;
  using Vertices = GfuLinkedList<gfu::BrepVertexList<P>>;
  using Edges = GfuLinkedList<gfu::BrepEdgeList<P>>;
  using Loops = GfuLinkedList<gfu::BrepLoopList<P>>;
  using Faces = GfuLinkedList<gfu::BrepFaceList<P>>;

  GfuBrepTopology() = default;
  GfuBrepTopology(const GfuBrepTopology&) = delete;
  GfuBrepTopology& operator=(const GfuBrepTopology&) = delete;
  /// Deletes the faces, then the loops left, the edges and the vertices. The mesh is not touched.
  ~GfuBrepTopology();

  GfuBrepTopology* GetBrep() { return this; }

  /// Each allocates an element with its defaults and appends it to its list here, where it receives its id.
  static Vertex* CreateVertex(GfuBrepTopology* brep);
  static Edge* CreateEdge(GfuBrepTopology* brep);
  static Loop* CreateLoop(GfuBrepTopology* brep);
  static Face* CreateFace(GfuBrepTopology* brep);
  /// A new use of `edge`, its last, inserted in `loop` before `position` (at the end for null).
  static TEdge* InsertLoopEdge(GfuBrepTopology* brep, Loop* loop, TEdge* position, Edge* edge,
                               GfuBiDirection direction);

  std::int32_t m_vertexIdCounter = 0;
  std::int32_t m_edgeIdCounter = 0;
  std::int32_t m_loopIdCounter = 0;
  ListMember<GfuBrepTopology, Vertex> m_vertices;
  ListMember<GfuBrepTopology, Edge> m_edges;
  ListMember<GfuBrepTopology, Loop> m_loops;
  ListMember<GfuBrepTopology, Face> m_faces;
};

}  // namespace mhns

#include "reverse/GfuBrepTopologyImpl.h"
