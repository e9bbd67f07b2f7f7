#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/TbmPolygonSet.h"
#include "foundation/TbmStorage.h"
#include "mh_export.h"

namespace tbx {

/// The element kinds, as the work-data calls take them.
enum TbmElementKind : int { kVertexKind = 0, kEdgeKind = 1, kTriangleKind = 2 };

/// The id that no work-data slot has.
inline constexpr unsigned long kNoSlot = 0xFFFFFFFF;

/// Names one state of a mesh's elements and their points. Each edit of those gives a new revision, and so do a new
/// container, a copy and Clear, with a lineage that no container had before; a swap takes the revisions along with the
/// contents. Two equal revisions of one container thus mean that no element or point changed in between. The normals
/// are not followed, neither their values, which threads may store side by side, nor whether they are kept.
struct TbmRevision {
  std::uint64_t lineage = 0;
  std::uint64_t edits = 0;
  bool operator==(const TbmRevision&) const = default;
};

/// Walks the live elements of one kind by ascending index. It survives every edit, also the removal of its own
/// element, and reaches the elements that are added on the way.
template <TbmElementKind Kind>
class TbmWpElementIt {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = int;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = int;

  TbmWpElementIt() = default;
  TbmWpElementIt(TbmIndex index, const detail::LiveSet* live) : m_index(index), m_live(live) {}

  TbmIndex GetIndex() const { return m_index; }
  int operator*() const { return static_cast<int>(m_index); }
  TbmWpElementIt& operator++() {
    if (m_live) m_index = m_live->After(m_index);
    return *this;
  }
  TbmWpElementIt operator++(int) {
    const TbmWpElementIt before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TbmWpElementIt& other) const { return m_index == other.m_index; }

 private:
  TbmIndex m_index = -1;
  const detail::LiveSet* m_live = nullptr;
};

using TbmWpVertexIt = TbmWpElementIt<kVertexKind>;
using TbmWpEdgeIt = TbmWpElementIt<kEdgeKind>;
using TbmWpTriangleIt = TbmWpElementIt<kTriangleKind>;

/// The indices of all live elements of one kind, for range loops.
template <TbmElementKind Kind>
class TbmElementRange {
 public:
  explicit TbmElementRange(const detail::LiveSet& live) : m_live(&live) {}

  TbmWpElementIt<Kind> begin() const { return {m_live->After(-1), m_live}; }
  TbmWpElementIt<Kind> end() const { return {kEndIndex, m_live}; }
  std::size_t size() const { return static_cast<std::size_t>(m_live->count()); }
  bool empty() const { return m_live->count() == 0; }

 private:
  const detail::LiveSet* m_live;
};

/// A corner or a side of a triangle. Side k runs from corner k to corner k + 1.
struct TbmTrianglePlace {
  int triangle;
  int k;
};

/// The mesh container: an indexed set of triangles over single-precision points.
///
/// It is no manifold structure. An edge may carry any number of triangles, and triangles may repeat, oppose each other
/// or have no area.
/// - Edges are implicit, one for each pair of vertices that a triangle joins. An edge lives exactly as long as it has a
///   triangle, and meanwhile keeps its index, the order of its ends and its work data.
/// - A vertex dies with its last triangle. One that never had a triangle stays until it is removed.
/// - Indices are never reused. Any index may be asked about: for a dead, negative or unknown one, as for a null
///   pointer, the answer is false and nothing is written.
/// - Edges and triangles are listed by ascending index at a vertex and at an edge.
///
/// Any number of threads may make const calls, store normals, and write the work data of different elements. Every
/// other call needs the mesh to itself.
class MH_API TbmTriangleSet : public TbmPolygonSet {
  // The nodes of the adjacency lists are numbered 3 * triangle + k and 2 * edge + end.
  struct ToTriangle {
    int operator()(int node) const { return static_cast<int>(static_cast<unsigned>(node) / 3); }
  };
  struct ToPlace {
    TbmTrianglePlace operator()(int node) const { return {node / 3, node % 3}; }
  };
  struct ToEdge {
    int operator()(int node) const { return node >> 1; }
  };
  struct ToFarEnd {
    const std::vector<std::array<int, 2>>* ends = nullptr;
    int operator()(int node) const { return (*ends)[node >> 1][(node & 1) ^ 1]; }
  };

 public:
  using TriangleRange = detail::NodeRange<ToTriangle>;
  using PlaceRange = detail::NodeRange<ToPlace>;
  using EdgeRange = detail::NodeRange<ToEdge>;
  using NeighborRange = detail::NodeRange<ToFarEnd>;

  TbmTriangleSet();
  /// A copy has the same indices, normals and slots.
  TbmTriangleSet(const TbmTriangleSet& other);
  TbmTriangleSet(TbmTriangleSet&& other);
  TbmTriangleSet& operator=(TbmTriangleSet other) noexcept;
  ~TbmTriangleSet() override;

  // ---- Elements ----

  bool IsValidVertex(TbmIndex vertex) const { return m_live[kVertexKind].Contains(vertex); }
  bool IsValidEdge(TbmIndex edge) const { return m_live[kEdgeKind].Contains(edge); }
  bool IsValidTriangle(TbmIndex triangle) const { return m_live[kTriangleKind].Contains(triangle); }

  TbmIndex GetValidVertexCount() const { return m_live[kVertexKind].count(); }
  TbmIndex GetValidEdgeCount() const { return m_live[kEdgeKind].count(); }
  TbmIndex GetValidTriangleCount() const { return m_live[kTriangleKind].count(); }

  /// One more than the largest index ever handed out: the size of an array that is indexed by element.
  int VertexIndexLimit() const { return m_live[kVertexKind].limit(); }
  int EdgeIndexLimit() const { return m_live[kEdgeKind].limit(); }
  int TriangleIndexLimit() const { return m_live[kTriangleKind].limit(); }

  TbmElementRange<kVertexKind> Vertices() const { return TbmElementRange<kVertexKind>(m_live[kVertexKind]); }
  TbmElementRange<kEdgeKind> Edges() const { return TbmElementRange<kEdgeKind>(m_live[kEdgeKind]); }
  TbmElementRange<kTriangleKind> Triangles() const { return TbmElementRange<kTriangleKind>(m_live[kTriangleKind]); }

  TbmWpVertexIt GetBeginVertex() const { return Vertices().begin(); }
  TbmWpVertexIt GetEndVertex() const { return Vertices().end(); }
  TbmWpEdgeIt GetBeginEdge() const { return Edges().begin(); }
  TbmWpEdgeIt GetEndEdge() const { return Edges().end(); }
  TbmWpTriangleIt GetBeginTriangle() const { return Triangles().begin(); }
  TbmWpTriangleIt GetEndTriangle() const { return Triangles().end(); }

  /// The iterator keeps the index, whether or not it is alive.
  TbmWpVertexIt GetVertexItFromIndex(TbmIndex vertex) const { return {vertex, &m_live[kVertexKind]}; }
  TbmWpEdgeIt GetEdgeItFromIndex(TbmIndex edge) const { return {edge, &m_live[kEdgeKind]}; }
  TbmWpTriangleIt GetTriangleItFromIndex(TbmIndex triangle) const { return {triangle, &m_live[kTriangleKind]}; }

  TbmRevision Revision() const { return m_revision; }

  /// The number of live vertices before this one; -1 when it is not alive.
  TbmIndex GetVertexSequentialIndex(TbmIndex vertex) const;

  // ---- Direct access, for inner loops. The element must be alive; nothing is checked. ----

  std::array<float, 3> Point(TbmIndex vertex) const { return m_points[vertex]; }
  std::array<int, 2> Ends(TbmIndex edge) const { return m_ends[edge]; }
  std::array<int, 3> Corners(TbmIndex triangle) const { return m_corners[triangle]; }
  /// Edge k joins corners k and k + 1.
  std::array<int, 3> SideEdges(TbmIndex triangle) const { return m_sideEdges[triangle]; }
  /// The end of `edge` that is not `vertex`, which must be one of its ends.
  int OtherEnd(TbmIndex edge, TbmIndex vertex) const { return m_ends[edge][m_ends[edge][0] == vertex]; }
  /// The other side on the edge of side k; triangle -1 unless that edge has exactly two triangles.
  TbmTrianglePlace OppositeSide(TbmIndex triangle, int k) const {
    const int side = 3 * static_cast<int>(triangle) + k;
    const int other = m_sidesAtEdge.links[side].previous;
    return other != side && m_sidesAtEdge.links[other].previous == side ? ToPlace{}(other) : TbmTrianglePlace{-1, 0};
  }

  // ---- Adjacency as ranges: no allocation, size() in constant time, empty for an element that is not alive.
  // An edit that touches the element ends the range's use; take a list (below) to edit on the way. ----

  TriangleRange TrianglesOfVertex(TbmIndex vertex) const { return {m_cornersAtVertex, IsValidVertex(vertex), vertex}; }
  PlaceRange CornersOfVertex(TbmIndex vertex) const { return {m_cornersAtVertex, IsValidVertex(vertex), vertex}; }
  EdgeRange EdgesOfVertex(TbmIndex vertex) const { return {m_endsAtVertex, IsValidVertex(vertex), vertex}; }
  /// The far ends of EdgesOfVertex, in the same order.
  NeighborRange NeighborsOfVertex(TbmIndex vertex) const {
    return {m_endsAtVertex, IsValidVertex(vertex), vertex, ToFarEnd{&m_ends}};
  }
  TriangleRange TrianglesOfEdge(TbmIndex edge) const { return {m_sidesAtEdge, IsValidEdge(edge), edge}; }
  PlaceRange SidesOfEdge(TbmIndex edge) const { return {m_sidesAtEdge, IsValidEdge(edge), edge}; }

  /// The edge between two vertices, or -1. Costs the smaller of their valences.
  int FindEdge(TbmIndex a, TbmIndex b) const;

  // ---- Adjacency, checked. The trailing flags ask for the stored order, which is the only one. ----

  bool GetVertexFromEdge(TbmIndex edge, TbmIndex vertices[2], bool /*ordered*/ = true) const {
    return IsValidEdge(edge) && CopyOut(m_ends[edge], vertices);
  }
  bool GetVertexFromTriangle(TbmIndex triangle, TbmIndex vertices[3], bool /*ordered*/ = true) const {
    return IsValidTriangle(triangle) && CopyOut(m_corners[triangle], vertices);
  }
  bool GetEdgeFromTriangle(TbmIndex triangle, TbmIndex edges[3]) const {
    return IsValidTriangle(triangle) && CopyOut(m_sideEdges[triangle], edges);
  }

  /// On success these replace the content of their lists.
  bool GetAllTriangleFromVertex(TbmIndex vertex, std::vector<TbmIndex>& triangles) const;
  bool GetAllTriangleFromEdge(TbmIndex edge, std::vector<TbmIndex>& triangles) const;
  bool GetAllEdgeFromVertex(TbmIndex vertex, std::vector<TbmIndex>& edges) const;
  bool GetAllEdgeAndTriangleFromVertex(TbmIndex vertex, std::vector<TbmIndex>& edges,
                                       std::vector<TbmIndex>* triangles = nullptr) const;
  /// The other triangles on the three edges, side by side, each once.
  bool GetNeighborTriangle(TbmIndex triangle, std::vector<TbmIndex>& neighbors) const;
  /// The triangles within `rings` steps across shared vertices, without `triangle`: ring by ring, each ascending.
  bool GetNeighborTriangleN(TbmIndex triangle, std::vector<TbmIndex>& neighbors, long rings) const;

  bool IsEdgeFree(TbmIndex edge) const { return TrianglesOfEdge(edge).size() == 1; }
  bool IsEdgeNonManifold(TbmIndex edge) const { return TrianglesOfEdge(edge).size() > 2; }
  bool IsVertexNotUsed(TbmIndex vertex) const { return IsValidVertex(vertex) && TrianglesOfVertex(vertex).empty(); }
  /// True when the triangles at the vertex form several fans, or one of its edges is non-manifold.
  bool IsVertexNonManifold(TbmIndex vertex) const;

  // ---- Geometry ----

  bool GetVertexPoint(TbmIndex vertex, float point[3]) const {
    return IsValidVertex(vertex) && CopyOut(m_points[vertex], point);
  }
  bool GetVertexCoord(TbmIndex vertex, double point[3]) const final {
    return IsValidVertex(vertex) && CopyOut(m_points[vertex], point);
  }
  bool GetTrianglePoint(TbmIndex triangle, float points[9]) const {
    if (!IsValidTriangle(triangle) || !points) return false;
    for (int k = 0; k < 3; ++k) CopyOut(m_points[m_corners[triangle][k]], points + 3 * k);
    return true;
  }

  /// The exact box of the live vertices, minimum corner first; false when there is none.
  bool GetMinMaxBox(float box[2][3]) const;

  // ---- Spatial queries. They are exact and measure to a triangle's surface. The first one builds an index, which then
  // follows the edits. Finding nothing is success; a point that is not finite or a negative radius is not. ----

  /// The elements no farther than `radius`, by ascending index.
  bool GetNeighboringVertex(const float point[3], float radius, std::vector<std::size_t>& vertices) const;
  bool GetNeighboringTriangle(const float point[3], float radius, std::vector<std::size_t>& triangles) const;
  /// The nearest elements, as many as the larger of the two counts: nearest first, ties by index.
  bool GetNeighboringVertex(const float point[3], const unsigned long counts[2],
                            std::vector<std::size_t>& vertices) const;
  bool GetNeighboringTriangle(const float point[3], const unsigned long counts[2],
                              std::vector<std::size_t>& triangles) const;

  // ---- Editing. A refused edit changes nothing, and no edit but ReverseTriangle touches a stored normal. ----

  /// Refuses a point that is not finite.
  bool AddVertex(const float point[3], TbmIndex* vertex = nullptr);
  /// Refuses only a dead or repeated vertex. The corners keep their order; a new edge runs as its side does.
  bool AddTriangle(const TbmIndex vertices[3], TbmIndex* triangle = nullptr);
  /// Removes the vertex and the triangles at it, as RemoveTriangle does.
  bool RemoveVertex(TbmIndex vertex);
  /// Also removes the edges and corners that are left without a triangle.
  bool RemoveTriangle(TbmIndex triangle);
  /// Exchanges corners 1 and 2 and invalidates the triangle's normal.
  bool ReverseTriangle(TbmIndex triangle);
  /// Refuses a point that is not finite.
  bool SetPoint(const float point[3], TbmIndex vertex);
  /// Removes all elements and starts the numbering again. Slots and normal data stay attached.
  void Clear();

  /// The container sees its own edits, so these announcements have nothing to do.
  void InvalidateSequentialIndex() {}
  void SetAllPrimitiveModified() {}

  // ---- Normals: a pure store. Reading fails when the data is not attached or the value is unset or invalidated. ----

  bool AttachVertexNormalData(bool /*stored*/ = true);
  bool AttachTriangleNormalData(bool /*stored*/ = true);
  /// True, whether or not anything was attached.
  bool DetachVertexNormalData();
  bool DetachTriangleNormalData();
  bool HasVertexNormalData() const { return m_vertexNormals.attached; }
  bool HasTriangleNormalData() const { return m_triangleNormals.attached; }

  /// Threads may fill the store with no lock, also racing to store the same normal for one element.
  bool GetVertexNormal(TbmIndex vertex, float normal[3]) const;
  bool SetVertexNormal(TbmIndex vertex, const float normal[3]);
  bool GetTriangleNormal(TbmIndex triangle, float normal[3]) const;
  bool SetTriangleNormal(TbmIndex triangle, const float normal[3]);
  /// True for a live element, whether or not it had a normal.
  bool InvalidateVertexNormal(TbmIndex vertex);
  bool InvalidateTriangleNormal(TbmIndex triangle);

  // ---- Work data: `kind` is a TbmElementKind. An element has no value in a slot until one is written, and reading
  // it then fails. The id of a detached slot does not come back to name another. ----

  /// Fails, with `*slot` set to kNoSlot, for a size of 0 or a name that a slot of this kind already has. Any number of
  /// slots may have the empty name.
  bool AttachWorkData(int kind, const std::string& name, std::size_t bytesPerElement, unsigned long* slot);
  bool DetachWorkData(int kind, unsigned long slot);
  /// The bytes per element; 0 when there is no such slot.
  std::size_t GetWorkDataSize(int kind, unsigned long slot) const {
    const detail::WorkDataSlot* found = FindSlot(kind, slot);
    return found ? found->valueSize() : 0;
  }
  /// The number of attached slots of all kinds.
  std::size_t GetWorkDataCount() const;

  /// These copy as many bytes as the slot has per element.
  bool GetWorkData(int kind, TbmIndex index, unsigned long slot, void* value) const;
  bool SetWorkData(int kind, TbmIndex index, unsigned long slot, const void* value);
  bool GetWorkVertexData(TbmIndex vertex, unsigned long slot, void* value) const {
    return GetWorkData(kVertexKind, vertex, slot, value);
  }
  bool SetWorkVertexData(TbmIndex vertex, unsigned long slot, const void* value) {
    return SetWorkData(kVertexKind, vertex, slot, value);
  }
  bool GetWorkEdgeData(TbmIndex edge, unsigned long slot, void* value) const {
    return GetWorkData(kEdgeKind, edge, slot, value);
  }
  bool SetWorkEdgeData(TbmIndex edge, unsigned long slot, const void* value) {
    return SetWorkData(kEdgeKind, edge, slot, value);
  }
  bool GetWorkTriangleData(TbmIndex triangle, unsigned long slot, void* value) const {
    return GetWorkData(kTriangleKind, triangle, slot, value);
  }
  bool SetWorkTriangleData(TbmIndex triangle, unsigned long slot, const void* value) {
    return SetWorkData(kTriangleKind, triangle, slot, value);
  }

  /// Typed access, inline. It also fails when the slot's values do not have the size of T.
  template <class T>
  bool ReadWorkData(int kind, TbmIndex index, unsigned long slot, T& value) const {
    static_assert(std::is_trivially_copyable_v<T>);
    const detail::WorkDataSlot* found = FindSlotOfElement(kind, index, slot);
    const std::byte* stored = found && found->valueSize() == sizeof(T) ? found->Find(index) : nullptr;
    if (stored) std::memcpy(static_cast<void*>(&value), stored, sizeof(T));
    return stored != nullptr;
  }
  template <class T>
  bool WriteWorkData(int kind, TbmIndex index, unsigned long slot, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    detail::WorkDataSlot* found = FindSlotOfElement(kind, index, slot);
    if (!found || found->valueSize() != sizeof(T)) return false;
    std::memcpy(found->Claim(index), &value, sizeof(T));
    return true;
  }
  bool HasWorkData(int kind, TbmIndex index, unsigned long slot) const {
    const detail::WorkDataSlot* found = FindSlotOfElement(kind, index, slot);
    return found && found->Find(index);
  }
  /// Takes the element's value away, as if it had never been written.
  bool EraseWorkData(int kind, TbmIndex index, unsigned long slot);

  /// Users of the mesh announce themselves in nested pairs. Slots belong to whoever attached them and outlive a pop,
  /// which fails only when nothing was pushed.
  bool PushAdditionalDataTypeSet();
  bool PopAdditionalDataTypeSet();

  // ---- TbmPolygonSet: each triangle is a polygon of one loop, both with the triangle's index. ----

  std::size_t GetAllVertexIndex(std::size_t capacity, TbmIndex* vertices) const final;
  std::size_t GetAllPolygonIndex(std::size_t capacity, TbmIndex* polygons) const final;
  std::size_t GetAllLoopIndexInPolygon(TbmIndex polygon, std::size_t capacity, TbmIndex* loops) const final;
  std::size_t GetAllTVertexIndexInLoop(TbmIndex loop, std::size_t capacity, TbmIndex* corners) const final;
  TbmIndex GetTVertexVertexIndex(TbmIndex corner) const final;

 private:
  friend class TbmWpMultiTriangleCreator;
  friend class detail::QueryCaches;
  friend class detail::MeshSerializer;

  /// The low bits of a slot id are its place in m_slots; the others count the attachments.
  static constexpr unsigned long kMaxSlots = 1024;

  template <class From, std::size_t N, class To>
  static bool CopyOut(const std::array<From, N>& from, To* to) {
    if (!to) return false;
    for (std::size_t i = 0; i < N; ++i) to[i] = from[i];
    return true;
  }

  const detail::WorkDataSlot* FindSlot(int kind, unsigned long slot) const {
    if (kind < 0 || slot % kMaxSlots >= m_slots.size()) return nullptr;
    const detail::WorkDataSlot& found = m_slots[slot % kMaxSlots];
    return found.id() == slot && found.kind() == kind ? &found : nullptr;
  }
  const detail::WorkDataSlot* FindSlotOfElement(int kind, TbmIndex index, unsigned long slot) const {
    const detail::WorkDataSlot* found = FindSlot(kind, slot);
    return found && m_live[kind].Contains(index) ? found : nullptr;
  }
  detail::WorkDataSlot* FindSlotOfElement(int kind, TbmIndex index, unsigned long slot) {
    const TbmTriangleSet& self = *this;
    return const_cast<detail::WorkDataSlot*>(self.FindSlotOfElement(kind, index, slot));
  }

  /// Makes room for that many more elements, after which the Append calls cannot fail half way.
  void MakeRoom(TbmElementKind kind, std::size_t count);
  int AppendVertex(const std::array<float, 3>& point, bool alive);
  int AppendEdge(const std::array<int, 2>& ends, bool alive);
  int AppendTriangle(const std::array<int, 3>& corners, const std::array<int, 3>& edges, bool alive);
  int Connect(const std::array<int, 3>& corners);
  void Retire(TbmElementKind kind, int index);
  void Swap(TbmTriangleSet& other) noexcept;
  void NoteEdit() { ++m_revision.edits; }
  static std::uint64_t NewLineage();

  std::array<detail::LiveSet, 3> m_live;
  std::array<std::size_t, 3> m_room{};  ///< The index limits up to which all arrays have capacity.
  std::vector<std::array<float, 3>> m_points;
  std::vector<std::array<int, 2>> m_ends;
  std::vector<std::array<int, 3>> m_corners;
  std::vector<std::array<int, 3>> m_sideEdges;
  detail::NodeLists m_cornersAtVertex;
  detail::NodeLists m_endsAtVertex;
  detail::NodeLists m_sidesAtEdge;
  detail::NormalStore m_vertexNormals;
  detail::NormalStore m_triangleNormals;
  std::vector<detail::WorkDataSlot> m_slots;
  unsigned long m_attachCount = 0;
  int m_userCount = 0;
  TbmRevision m_revision{NewLineage(), 0};
  std::unique_ptr<detail::QueryCaches> m_caches;
};

/// The element interface of a mesh, and its reading and editing halves: all are the container itself.
using TbmWpMultiTriangle = TbmTriangleSet;
using TbmWpMultiTriangleBaseWithPrimitiveAccess = TbmTriangleSet;
using TbmWpMultiTriangleBaseWithPrimitiveOperation = TbmTriangleSet;

/// Marks a scope of bulk edits. The box is brought up to date only when it is asked for, so it is cheap and right
/// inside such a scope and outside it.
class [[maybe_unused]] TbmWpAvoidFrequentlyMinMaxBoxUpdate {
 public:
  explicit TbmWpAvoidFrequentlyMinMaxBoxUpdate(const TbmTriangleSet* /*mesh*/) {}
  TbmWpAvoidFrequentlyMinMaxBoxUpdate(const TbmWpAvoidFrequentlyMinMaxBoxUpdate&) = delete;
  TbmWpAvoidFrequentlyMinMaxBoxUpdate& operator=(const TbmWpAvoidFrequentlyMinMaxBoxUpdate&) = delete;
};

/// Marks a scope whose edits are to be reported as one. The container has no observers, so nothing is held back.
class [[maybe_unused]] TbmWpStatusNotificationCache {
 public:
  explicit TbmWpStatusNotificationCache(const TbmTriangleSet* /*mesh*/) {}
  TbmWpStatusNotificationCache(const TbmWpStatusNotificationCache&) = delete;
  TbmWpStatusNotificationCache& operator=(const TbmWpStatusNotificationCache&) = delete;
};

}  // namespace tbx
