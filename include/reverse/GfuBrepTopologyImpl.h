#pragma once

// The lists of the B-rep templates and the bodies of their members. Included by GfuBrepTopology.h only.

#include <memory>

namespace mhns {
namespace gfu {

/// The topology of an owner and of an element of a list must be the same.
template <class Owner, class Element>
void VerifySameBrep(Owner* owner, Element* element) {
  Verify(owner->GetBrep() == element->GetBrep(),
         "Verification failed: !pzList->GetBrep() == pzLinkToInsert->GetBrep()");
}

/// A use without a topology yet may join any list; otherwise only one of its own topology.
template <class Owner, class P>
void VerifyUseBrep(Owner* owner, GfuBrepTEdge<P>* use) {
  GfuBrepTopology<P>* brep = use->GetBrep();
  Verify(brep == nullptr || owner->GetBrep() == brep,
         "Verification failed: !pzBrep == nullptr || pzList->GetBrep() == pzBrep");
}

struct NoCheck {
  template <class Owner, class Element>
  static void PreInsert(Owner*, Element*) {}
  template <class Owner, class Element>
  static void PostAttach(Owner*, Element*) {}
};

template <class P>
struct BrepVertexList : NoCheck {
  using Owner = GfuBrepTopology<P>;
  using Element = GfuBrepVertex<P>;
  static auto& Head(Owner& owner) { return owner.m_vertices; }
  static auto& Link(Element& element) { return element.m_link; }
  static void PostAttach(Owner* owner, Element* element) { element->m_id = ++owner->m_vertexIdCounter; }
};

template <class P>
struct BrepEdgeList : NoCheck {
  using Owner = GfuBrepTopology<P>;
  using Element = GfuBrepEdge<P>;
  static auto& Head(Owner& owner) { return owner.m_edges; }
  static auto& Link(Element& element) { return element.m_link; }
  static void PostAttach(Owner* owner, Element* element) { element->m_id = ++owner->m_edgeIdCounter; }
};

template <class P>
struct BrepLoopList : NoCheck {
  using Owner = GfuBrepTopology<P>;
  using Element = GfuBrepLoop<P>;
  static auto& Head(Owner& owner) { return owner.m_loops; }
  static auto& Link(Element& element) { return element.m_brepLink; }
  static void PostAttach(Owner* owner, Element* element) { element->m_id = ++owner->m_loopIdCounter; }
};

template <class P>
struct BrepFaceList : NoCheck {
  using Owner = GfuBrepTopology<P>;
  using Element = GfuBrepFace<P>;
  static auto& Head(Owner& owner) { return owner.m_faces; }
  static auto& Link(Element& element) { return element.m_link; }
  static void PostAttach(Owner*, Element* element) { P::Observer::OnPostAttachToBrep(element); }
};

template <class P>
struct VertexRingList : NoCheck {
  using Owner = GfuBrepVertex<P>;
  using Element = GfuBrepTVertex<P>;
  static auto& Head(Owner& owner) { return owner.m_ring; }
  static auto& Link(Element& element) { return element.m_link; }
  static void PreInsert(Owner* owner, Element* element) { VerifySameBrep(owner, element); }
};

template <class P>
struct FaceLoopList : NoCheck {
  using Owner = GfuBrepFace<P>;
  using Element = GfuBrepLoop<P>;
  static auto& Head(Owner& owner) { return owner.m_loops; }
  static auto& Link(Element& element) { return element.m_faceLink; }
  static void PreInsert(Owner* owner, Element* element) { VerifySameBrep(owner, element); }
};

template <class P>
struct EdgeTEdgeList : NoCheck {
  using Owner = GfuBrepEdge<P>;
  using Element = GfuBrepTEdge<P>;
  static auto& Head(Owner& owner) { return owner.m_uses; }
  static auto& Link(Element& element) { return element.m_edgeLink; }
  static void PreInsert(Owner* owner, Element* element) { VerifyUseBrep(owner, element); }
};

template <class P>
struct LoopTEdgeList : NoCheck {
  using Owner = GfuBrepLoop<P>;
  using Element = GfuBrepTEdge<P>;
  static auto& Head(Owner& owner) { return owner.m_tedges; }
  static auto& Link(Element& element) { return element.m_loopLink; }
  static void PreInsert(Owner* owner, Element* element) { VerifyUseBrep(owner, element); }
};

/// Runs a step of a destructor: a failure is recorded and goes no further.
template <class Body>
void Quietly(const char* function, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    ClearCurrent(function);
  }
}

}  // namespace gfu

// ---- Destruction ----

template <class P>
GfuBrepTVertex<P>::~GfuBrepTVertex() noexcept {
  gfu::Quietly("LinkMember::~LinkMember", [&] { Ring::EraseFromList(this); });
}

template <class P>
GfuBrepTEdge<P>::~GfuBrepTEdge() noexcept {
  gfu::Quietly("LinkMember::~LinkMember", [&] {
    GfuBrepEdge<P>::Uses::EraseFromList(this);
    GfuBrepLoop<P>::TEdges::EraseFromList(this);
  });
}

template <class P>
GfuBrepVertex<P>::~GfuBrepVertex() {
  gfu::Quietly("ListMember::~ListMember", [&] { Ring::Clear(this); });
  gfu::Quietly("LinkMember::~LinkMember", [&] { GfuBrepTopology<P>::Vertices::EraseFromList(this); });
}

template <class P>
GfuBrepEdge<P>::~GfuBrepEdge() {
  gfu::Quietly("ListMember::~ListMember", [&] {
    while (TEdge* use = m_uses.first) delete use;
  });
  gfu::Quietly("LinkMember::~LinkMember", [&] {
    TVertex::Ring::EraseFromList(&m_tvertices[1]);
    TVertex::Ring::EraseFromList(&m_tvertices[0]);
    GfuBrepTopology<P>::Edges::EraseFromList(this);
  });
}

template <class P>
GfuBrepLoop<P>::~GfuBrepLoop() {
  gfu::Quietly("ListMember::~ListMember", [&] {
    while (TEdge* use = m_tedges.first) delete use;
  });
  gfu::Quietly("LinkMember::~LinkMember", [&] {
    GfuBrepFace<P>::Loops::EraseFromList(this);
    GfuBrepTopology<P>::Loops::EraseFromList(this);
  });
}

template <class P>
GfuBrepFace<P>::~GfuBrepFace() {
  gfu::Quietly("ListMember::~ListMember", [&] {
    while (Loop* loop = m_loops.first) delete loop;
  });
  gfu::Quietly("LinkMember::~LinkMember", [&] { GfuBrepTopology<P>::Faces::EraseFromList(this); });
}

template <class P>
GfuBrepTopology<P>::~GfuBrepTopology() {
  gfu::Quietly("ListMember::~ListMember", [&] {
    while (Face* face = m_faces.first) delete face;
    while (Loop* loop = m_loops.first) delete loop;
    while (Edge* edge = m_edges.first) delete edge;
    while (Vertex* vertex = m_vertices.first) delete vertex;
  });
}

// ---- Links ----

template <class P>
void GfuBrepTVertex<P>::SetVertex(Vertex* vertex) {
  tbx::TbuGuarded("TVertex::SetVertex", [&] {
    Ring::EraseFromList(this);
    if (vertex != nullptr) Ring::Insert(vertex, nullptr, this);
  });
}

template <class P>
GfuBrepTopology<P>* GfuBrepTEdge<P>::GetBrep() const {
  if (Edge* owner = edge()) return owner->GetBrep();
  if (Loop* owner = loop()) return owner->GetBrep();
  return nullptr;
}

template <class P>
void GfuBrepTEdge<P>::SetEdge(Edge* edge) {
  tbx::TbuGuarded("TEdge::SetEdge", [&] {
    Edge::Uses::EraseFromList(this);
    Edge::Uses::Insert(edge, nullptr, this);
  });
}

// ---- Creation ----

namespace gfu {

/// Allocates an element and appends it to the topology's list; on failure the element goes again.
template <class List>
typename List::Element* CreateIn(const char* function, typename List::Owner* brep) {
  return tbx::TbuGuarded(function, [&] {
    auto element = std::make_unique<typename List::Element>();
    List::Insert(brep, nullptr, element.get());
    return element.release();
  });
}

}  // namespace gfu

template <class P>
GfuBrepVertex<P>* GfuBrepTopology<P>::CreateVertex(GfuBrepTopology* brep) {
  return gfu::CreateIn<Vertices>("GfuBrepTopology::CreateVertex", brep);
}

template <class P>
GfuBrepEdge<P>* GfuBrepTopology<P>::CreateEdge(GfuBrepTopology* brep) {
  return gfu::CreateIn<Edges>("GfuBrepTopology::CreateEdge", brep);
}

template <class P>
GfuBrepLoop<P>* GfuBrepTopology<P>::CreateLoop(GfuBrepTopology* brep) {
  return gfu::CreateIn<Loops>("GfuBrepTopology::CreateLoop", brep);
}

template <class P>
GfuBrepFace<P>* GfuBrepTopology<P>::CreateFace(GfuBrepTopology* brep) {
  return gfu::CreateIn<Faces>("GfuBrepTopology::CreateFace", brep);
}

template <class P>
GfuBrepTEdge<P>* GfuBrepTopology<P>::InsertLoopEdge(GfuBrepTopology*, Loop* loop, TEdge* position, Edge* edge,
                                                    GfuBiDirection direction) {
  return tbx::TbuGuarded("GfuBrepTopology::InsertLoopEdge", [&] {
    auto use = std::make_unique<TEdge>();
    use->SetEdge(edge);
    use->m_direction = direction;
    Loop::TEdges::Insert(loop, position, use.get());
    return use.release();
  });
}

}  // namespace mhns
