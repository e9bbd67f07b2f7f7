#pragma once

/// @file
/// The operations that change links between elements, and the walks along them.

#include <span>
#include <unordered_set>
#include <vector>

#include "kernel/brep/Model.h"

namespace brep {

// --- Making ---

Vertex& AddVertex(Body& body, const Vec3& point, long index = -1);
Curve& AddCurve(Body& body, _nw_curv geometry);
Edge& AddEdge(Curve& curve, long index = -1);
/// An edge without ends or uses that has the properties and display attributes of `original`.
Edge& AddEdgeLike(const Edge& original, Body& body, _nw_curv geometry);
Use& AddUse(Edge& edge, long direction);
Loop& AddLoop(Face& face, long index = -1);
Surface& AddSurface(Body& body, _nf_surf geometry);
TSur& AddTSur(Surface& surface, long index = -1);
Face& AddFace(Body& body, TSur& tsur, long index = -1);
FaceUse& AddToShell(Face& face, Shell& shell, long direction);
Attribute& AddAttribute(Body& body, long type, long index = -1);

// --- Linking ---

/// Either vertex may be null.
void SetEnds(Edge& edge, Vertex* start, Vertex* end);
/// Moves a use to the end of a loop.
void Append(Loop& loop, Use& use);
/// Moves a use into the loop of `after`, right behind it.
void InsertAfter(Use& use, Use& after);
/// Takes a use out of its loop; it stays with its edge.
void Unlink(Use& use);
void Reverse(Loop& loop);
/// Moves the uses of a loop into a new loop of another face, of the same kind, and deletes the old loop.
void MoveLoop(Loop& loop, Face& to);
void SetGeometry(Curve& curve, _nw_curv geometry);
/// Changes this face alone, even if it shares its surface.
void SetGeometry(Face& face, _nf_surf geometry);
/// Changes the surface of all faces that have it.
void SetGeometry(TSur& tsur, _nf_surf geometry);
/// The curves of a loop are placed together, so they are dropped together.
void DropUvCurves(Loop& loop);

/// Lets the edges of `other` end at `kept`, and deletes `other`.
void Merge(Vertex& kept, Vertex& other);
/// Replaces `edge` by `first` and `second` in every loop and attribute, and deletes it.
void ReplaceByHalves(Edge& edge, Edge& first, Edge& second);
/// Gives each loop that uses `edge` a use of `by` in its place, turned round unless `sameDirection`, and `by` the
/// attributes of `edge`; `edge` itself stays, without being deleted.
void ReplaceInLoops(Edge& edge, Edge& by, bool sameDirection);

// --- Attributes ---

bool IsMember(const Element& element, const Attribute& attribute);
/// @return false when it was a member already.
bool Attach(Element& element, Attribute& attribute);
/// @return false when it was no member.
bool Detach(Element& element, Attribute& attribute);
/// Puts `heir` just before `element` in each of its attributes.
void JoinAttributesOf(const Element& element, Element& heir);
/// The first attribute of this type that the element is a member of.
Attribute* FindAttribute(const Element& element, long type);
std::vector<Attribute*> AttributesOf(Body& body, long type);

// --- Deleting: each takes along what cannot exist without it ---

void Delete(Vertex& vertex);
void Delete(Edge& edge);
void Delete(Use& use);
void Delete(Loop& loop);
void Delete(Face& face);
void Delete(Attribute& attribute);
void Delete(Body& body);
/// Also deletes the vertices that it leaves without an edge.
void DeleteWithLoneVertices(Edge& edge);
/// Also deletes the edges and vertices that it leaves unused.
void DeleteWithUnusedEdges(Face& face);
void Clear(Body& body);

// --- Walking ---

/// A list that ignores null and what it already holds.
template <class T>
class OrderedSet {
 public:
  /// @return whether the element is new.
  bool Add(T* element) {
    if (!element || !m_seen.insert(element).second) return false;
    m_list.push_back(element);
    return true;
  }
  template <class Range>
  void AddAll(const Range& elements) {
    for (T* element : elements) Add(element);
  }
  bool Contains(const T* element) const { return m_seen.contains(element); }
  const std::vector<T*>& list() const { return m_list; }

 private:
  std::vector<T*> m_list;
  std::unordered_set<const T*> m_seen;
};

std::vector<Use*> UsesOf(const Face& face);
/// The uses of a loop whose edges are not degenerate.
std::vector<Use*> ProperUses(const Loop& loop);
/// Each edge once.
std::vector<Edge*> EdgesOf(const Face& face);
/// A face for each use that has one.
std::vector<Face*> FacesOf(const Edge& edge);
/// The other faces that share an edge with this one, each once.
std::vector<Face*> NeighboursOf(const Face& face);
std::vector<Edge*> IsolatedEdgesOf(Body& body);
/// Groups joined by edges; groups and faces keep the order of the input.
std::vector<std::vector<Face*>> ConnectedGroups(std::span<Face* const> faces);

/// The element, and everything that it owns or is bounded by, each once and from the top down.
std::vector<Element*> WithAllBelow(Element& element);

struct DirectedEdge {
  Edge* edge;
  bool reversed = false;

  Vertex* from() const { return reversed ? edge->end : edge->start; }
  Vertex* to() const { return reversed ? edge->start : edge->end; }
};
using Chain = std::vector<DirectedEdge>;

/// What a chain does when it comes back to its first vertex and more edges wait there.
enum class AtClosure { Stop, Continue };

/// Links edges through their vertices. A chain starts with the first edge left, and takes the earliest edge that fits.
std::vector<Chain> Chains(std::span<const DirectedEdge> edges, AtClosure atClosure);
bool IsClosed(const Chain& chain);
/// The uses of the edges that the faces use exactly once, degenerate ones aside.
std::vector<DirectedEdge> BorderOf(std::span<Face* const> faces);

}  // namespace brep
