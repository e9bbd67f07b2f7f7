#pragma once

// The Morse complex of an indicator: a graph of its minima, maxima and saddles, joined by paths along mesh edges.
// MhwPartition builds, simplifies and reads it.

#include <cstddef>
#include <deque>
#include <list>
#include <utility>
#include <vector>

#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"

/// A node on a mesh vertex, which it may share with others. Its dynamic type tells its kind.
class MH_API MhwPartition::MCNode {
 public:
  MCNode(const MCNode&) = default;
  MCNode& operator=(const MCNode&) = default;

  int GetVertexIndex() const { return m_vertex; }

  /// The paths that start or end here. Those of a finished saddle all start here, and are in fan order.
  const std::list<MCPath*>& GetPathList() const { return m_paths; }
  void SetPathList(const std::list<MCPath*>& paths) { m_paths = paths; }
  void AddPath(MCPath* path) { m_paths.push_back(path); }
  /// These two act on every occurrence.
  void RemovePath(MCPath* path) { m_paths.remove(path); }
  void ReplacePath(MCPath* oldPath, MCPath* newPath);

 protected:
  explicit MCNode(int vertex) : m_vertex(vertex) {}
  virtual ~MCNode();

 private:
  friend MorseComplex;

  std::list<MCPath*> m_paths;
  int m_vertex;
};

/// Where one path has run into another. There are none in a finished complex.
class MH_API MhwPartition::MCNodeJoint final : public MCNode {
  friend MorseComplex;
  explicit MCNodeJoint(int vertex) : MCNode(vertex) {}
  ~MCNodeJoint() override = default;
};

class MH_API MhwPartition::MCNodeMin final : public MCNode {
  friend MorseComplex;
  explicit MCNodeMin(int vertex) : MCNode(vertex) {}
  ~MCNodeMin() override = default;
};

class MH_API MhwPartition::MCNodeMax final : public MCNode {
  friend MorseComplex;
  explicit MCNodeMax(int vertex) : MCNode(vertex) {}
  ~MCNodeMax() override = default;
};

class MH_API MhwPartition::MCNodeSaddle final : public MCNode {
  friend MorseComplex;
  explicit MCNodeSaddle(int vertex) : MCNode(vertex) {}
  ~MCNodeSaddle() override = default;
};

/// A chain of mesh edges from a saddle up to a maximum or down to a minimum. A link, which joins a saddle on the border
/// of the mesh to an extremum on the same vertex, has no edges. A path without nodes has been emptied.
class MH_API MhwPartition::MCPath {
 public:
  static constexpr long kNoRegion = -1;

  MCPath(const MCPath&) = default;
  MCPath& operator=(const MCPath&) = default;

  bool IsAscend() const { return m_ascends; }

  /// From the first node to the last.
  const std::vector<int>& GetEdgeArray() const { return m_edges; }
  void SetEdgeArray(std::vector<int> edges) { m_edges = std::move(edges); }
  void AddEdge(int edge) { m_edges.push_back(edge); }
  void AddEdges(const std::vector<int>& edges) { m_edges.insert(m_edges.end(), edges.begin(), edges.end()); }

  MCNode* GetFirstNode() const { return m_first; }
  MCNode* GetLastNode() const { return m_last; }
  void SetFirstNode(MCNode* node) { m_first = node; }
  void SetLastNode(MCNode* node) { m_last = node; }

  /// Drops the edges and both nodes. The nodes are not told.
  void Empty();
  bool IsEmptied() const { return !m_first && !m_last; }

  /// The number that the pairing gave the extremum at which the path then ended.
  long GetRegionNumber() const { return m_region; }
  void SetRegionNumber(long region) { m_region = region; }

 private:
  friend MorseComplex;
  explicit MCPath(bool ascends) : m_ascends(ascends) {}
  virtual ~MCPath();

  bool m_ascends;
  std::vector<int> m_edges;
  MCNode* m_first = nullptr;
  MCNode* m_last = nullptr;
  long m_region = kNoRegion;
};

/// What the complex knows of one mesh vertex.
struct MhwPartition::MCVertexInfo {
  /// The path that was traced through the vertex. It means nothing once the tracing is over.
  MCPath* path = nullptr;
  /// The edges to the highest and the lowest neighbour of a regular vertex.
  int ascendEdge = mhns::kUnsetIndex;
  int descendEdge = mhns::kUnsetIndex;
  std::list<MCNode*> nodes;

  bool IsRegular() const { return ascendEdge != mhns::kUnsetIndex && descendEdge != mhns::kUnsetIndex; }
};

/// Owns the nodes, paths and vertex records, and a vertex slot of the mesh, which must outlive it. A member that fails
/// logs a soft assertion.
class MH_API MhwPartition::MorseComplex {
 public:
  /// Nodes with their indicator values.
  using NodeValues = std::deque<std::pair<float, MCNode*>>;
  /// Saddles with the extrema that they cancel, each after its persistence: the difference of the two values.
  using Pairs = std::deque<std::pair<float, std::pair<MCNodeSaddle*, MCNode*>>>;

  explicit MorseComplex(MhwMultiTriangle& mesh);
  MorseComplex(const MorseComplex&) = delete;
  MorseComplex& operator=(const MorseComplex&) = delete;
  virtual ~MorseComplex();

  MhwMultiTriangle* GetMultiTriangle() { return m_mesh; }
  const MhwMultiTriangle* GetMultiTriangle() const { return m_mesh; }

  /// In the order of creation.
  const std::list<MCNode*>& GetNodeList() const { return m_nodes; }
  const std::list<MCPath*>& GetPathList() const { return m_paths; }

  /// The nodes of one kind.
  template <class Kind>
  std::vector<Kind*> CollectNodes() const {
    std::vector<Kind*> found;
    for (MCNode* node : m_nodes) {
      if (Kind* match = dynamic_cast<Kind*>(node)) found.push_back(match);
    }
    return found;
  }

  // ---- Creation. The caller enters a new node in the record of its vertex. ----

  MCPath* CreatePath(bool ascend);
  MCNodeJoint* CreateNodeJoint(int vertex);
  MCNodeMin* CreateNodeMin(int vertex);
  MCNodeMax* CreateNodeMax(int vertex);
  MCNodeSaddle* CreateNodeSaddle(int vertex);

  /// @return null for a dead vertex, or one that has a record already.
  MCVertexInfo* AttachVertexInfo(int vertex);
  /// @return null for a vertex without a record.
  MCVertexInfo* GetVertexInfo(int vertex);

  // ---- Clean-up ----

  /// @return false when a joint still had paths. It is deleted all the same.
  bool DeleteAllNodeJoint();
  /// Deletes the nodes without paths. @return true.
  bool DeleteAllInvalidNode();
  /// Deletes the emptied paths. @return true.
  bool DeleteAllInvalidPath();

  // ---- Path editing. The paths must have both their nodes. ----

  /// Ends a path at a new joint on one of its inner vertices, from which `newPath` goes on.
  /// @return false for any other vertex; the joint then has no paths.
  bool SplitPath(int vertex, MCPath* path, MCNodeJoint*& joint, MCPath*& newPath);
  /// Extends `first` by `second`, which is emptied. @return false unless they meet and have the same direction.
  bool ConnectPath(MCPath* first, MCPath* second);
  /// The copy is entered at both its nodes. @return false for a path without edges.
  bool DuplicatePath(MCPath* source, bool reverse, MCPath*& copy);

  // ---- Round a vertex ----

  /// Replaces `wedges` by those round the vertex, in fan order. It is left empty unless the vertex is regular, an
  /// extremum or a saddle. On the border of the mesh, three wedges make a saddle.
  VTX_TYPE GetWedgeListAroundVertex(const MhwVertexP& vertex, unsigned long indicatorSlot,
                                    std::list<Wedge>& wedges) const;

  /// @param incoming gains, in fan order, the paths that reach the node through the elements from `first` to before
  ///        `last`.
  /// @param outgoing the path that leaves the node through any element of the wedge, or null.
  /// @return false when the range is not within the wedge.
  bool GetPathListAroundNodeInOrderInOneWedge(MCNode* node, const Wedge& wedge, std::size_t first, std::size_t last,
                                              std::list<MCPath*>& incoming, MCPath*& outgoing) const;

  /// Puts the paths of a saddle in fan order, with a link last.
  /// @return false, with nothing changed, unless each leaves the saddle by an edge of its own.
  bool ReorderPathListAroundSaddle(MCNodeSaddle* saddle) const;

  // ---- Pairing ----

  /// Floods the basins of the minima, or those of the maxima from above. A saddle at which two basins meet is paired
  /// with the extremum of the shallower one. The paths to these extrema get their region numbers.
  /// @param nodes by rising value; every saddle lies between the extrema that its paths lead to.
  /// @param pairs is appended to.
  bool MakeSaddleMinMaxPair(tbx::TbmTriangleSet* mesh, const NodeValues& nodes, bool minima,
                            unsigned long indicatorSlot, Pairs& pairs);

 private:
  long IssueNewRegionNumber() { return m_regionCount++; }

  template <class Item, class Base, class Argument>
  static Item* Create(std::list<Base*>& owner, Argument argument);
  template <class Predicate>
  void DeleteNodesIf(Predicate isDoomed);

  MhwMultiTriangle* m_mesh;
  mhns::VertexWorkDataManager<int> m_recordOfVertex;
  std::deque<MCVertexInfo> m_records;
  std::list<MCNode*> m_nodes;
  std::list<MCPath*> m_paths;
  long m_regionCount = 0;
};
