#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <stack>
#include <utility>
#include <vector>

#include "foundation/WMatrix4.h"
#include "mh_polygon/MhwMultiTriangle.h"

enum MH_OCTREE_NODE_TYPE : std::int32_t {
  MH_OCTREE_NODE_UNDEFINED = 0,
  MH_OCTREE_NODE_FULL = 1,      ///< Holds triangles, or closes a gap between them.
  MH_OCTREE_NODE_EMPTY = 2,     ///< Holds none; not yet known to be inside or outside.
  MH_OCTREE_NODE_BOUNDARY = 3,  ///< Full, and possibly at the rim of a gap.
  MH_OCTREE_NODE_INSIDE = 4,
  MH_OCTREE_NODE_OUTSIDE = 5,
  MH_OCTREE_NODE_DILATED = 6,  ///< Was outside before a dilation.
  MH_OCTREE_NODE_PARTIAL = 7,  ///< Split, with outside and other leaves below it.
  MH_OCTREE_NODE_SOLID = 8,    ///< Nothing in it is outside.
};

/// Which nodes BuildOctree splits.
enum MH_OCTREE_BUILD_WAY : std::int32_t {
  MH_OCTREE_BUILD_UNIFORM = 0,         ///< All.
  MH_OCTREE_BUILD_ADAPTIVE = 1,        ///< Those in or next to which the surface is not flat.
  MH_OCTREE_BUILD_COARSE_OUTSIDE = 2,  ///< All that are not outside, but inside ones not down to the last level.
  MH_OCTREE_BUILD_SIMPLE = 3,          ///< Those with triangles. The finished tree consists of NodeSimple.
};

/// Cubes over the triangles of a mesh, from which a closed skin round the mesh can be drawn:
///
///     MhOctree tree(mesh, halfWidth, gap / 2, 1e-5);
///     tree.AutoSetDepth();
///     tree.BuildOctree(MH_OCTREE_BUILD_ADAPTIVE, nullptr);
///     tree.ClassifyNodeType(0.95, 0.1 * halfWidth);
///     tree.CollectPinEdge();
///     tree.CreateMultiTriangle(skin, &uncertainSlot, 0.95, 0.1 * halfWidth);
///
/// The mesh must outlive the tree and stay as it is. The root has level 1; an axis is 0, 1 or 2 and a direction -1 or
/// +1. A member that needs the tree before it is built, or is given a bad argument, logs a soft assertion and does
/// nothing. Queries may run on several threads at once; retyping, though const, may not. No result depends on the
/// number of threads.
class MH_API MhOctree {
 public:
  class Node;
  class NodeSimple;

  /// The least and the greatest squared distance between two things.
  using DistanceRange = std::pair<double, double>;

  /// An edge between leaves that are not outside, directed away from an end that touches the outside. The skin has one
  /// face across each.
  struct PinEdge {
    Vec3 start, end;
  };

  /// The pin edges of one leaf that its faces link to a ring. The skin has one vertex for each.
  struct CutLoop {
    Vec3 point{};
    int vertex = -1;  ///< In the skin; -1 until it is placed.
    bool uncertain = false;
  };

  struct CutLoopInfo {
    static constexpr int kNoLoop = -1;
    struct Pin {
      int edge;            ///< Its place in pinEdges().
      int loop = kNoLoop;  ///< Its place in `loops`.
    };

    std::vector<Pin> pins;  ///< By ascending edge.
    std::vector<CutLoop> loops;
  };

  /// A cube. It has no children or eight, which lie in one block: child x + 2 y + 4 z is on the positive side of the
  /// centre along the axes whose bit is set. A copy shares the children, and only RemoveDescendants frees them.
  class MH_API NodeBase {
   public:
    NodeBase() = default;
    NodeBase(const NodeBase&) = default;
    NodeBase& operator=(const NodeBase& other);
    virtual ~NodeBase() = default;

    virtual void RemoveDescendants();
    /// Each output may be null.
    virtual void GetVoxelCodInfo(double* center, double* halfWidth, double (*box)[3]) const;
    /// Sees to it that there are so many levels below the node. New nodes are undefined.
    virtual void CreateChildNodes(long depth) = 0;

    const Vec3& centre() const { return m_centre; }
    double halfWidth() const { return m_halfWidth; }
    Box3 box() const { return Box3{m_centre, m_centre}.Inflated(m_halfWidth); }
    /// One corner; true stands for the greater coordinate.
    void GetVoxelCodInfo(bool x, bool y, bool z, double* corner) const;

    MH_OCTREE_NODE_TYPE GetNodeType() const { return m_type; }
    void SetNodeType(MH_OCTREE_NODE_TYPE type) { m_type = type; }
    bool IsOutside() const { return m_type == MH_OCTREE_NODE_OUTSIDE; }
    bool IsLeaf() const { return m_children == nullptr; }

    /// The node must not be a leaf.
    inline NodeBase& child(int index) const;
    NodeBase* GetChild(bool x, bool y, bool z) const { return IsLeaf() ? nullptr : &child(x + 2 * y + 4 * z); }
    /// Appends.
    void GetChildNodes(std::vector<NodeBase*>* children) const;
    /// Null for a NodeSimple.
    inline Node* AsNode();
    inline const Node* AsNode() const;

    /// The node so many levels down that holds the point, or the leaf on the way; always a leaf for a negative depth.
    /// Null for a point outside the box, unless the depth is 0.
    NodeBase* GetNodeFromCoord(const double* point, long depth);
    NodeBase* GetNodeFromCoord(const tbx::WCoord3& point, long depth) { return GetNodeFromCoord(point.data(), depth); }
    /// The axis along which the other centre is farthest from this one, and on which side.
    void GetRelativeDirection(const NodeBase& other, long* axis, bool* positive) const;

    // The box is closed.
    bool HasPoint(const double* point) const { return box().Contains(Vec3::From(point)); }
    bool IsIntersectingPolygon(const MhwTriangleP& triangle) const;
    bool IsIntersectingSegment(const _fw_vec& from, const _fw_vec& to) const;
    /// True when an oriented box surely meets only outside leaves below this node. Leaves count as their spheres.
    bool IsBoxOutsideApprox(const double (*axes)[3], const double* center, const double* halfExtents) const;
    DistanceRange CalcMinMaxDistSq(const double* point) const;
    DistanceRange CalcMinMaxDistSq(const NodeBase* other) const;

    /// Makes full nodes with outside leaves below them partial. Other nodes that hang from full ones more than so many
    /// levels down become dilated. @return the node's type.
    MH_OCTREE_NODE_TYPE ConvertFullNodeTypeWithOutsideDescendants(int levels);

   protected:
    NodeBase(const Vec3& centre, double halfWidth, bool isSimple)
        : m_centre(centre), m_halfWidth(halfWidth), m_isSimple(isSimple) {}

    Vec3 ChildCentre(int index) const;
    /// Sets a block of `make(0)` to `make(7)`.
    template <class Make>
    void SetChildren(const Make& make);

    Vec3 m_centre{};
    double m_halfWidth = 0;
    NodeBase* m_children = nullptr;

   private:
    friend class MhOctree;

    /// These append the leaves along one face.
    void GetOneSideLeafNodes(long axis, long direction, std::vector<NodeBase*>* leaves);
    void GetOneSideLeafNodes(long axis, long direction, std::deque<NodeBase*>* leaves, MH_OCTREE_NODE_TYPE type);
    void CollectSegmentIntersectingLeafNodes(const _fw_vec& from, const _fw_vec& to,
                                             std::vector<const NodeBase*>& leaves) const;
    /// Replaces the children by NodeSimple copies, which keep what is below them.
    void SimplifyChildNodes();

    MH_OCTREE_NODE_TYPE m_type = MH_OCTREE_NODE_UNDEFINED;
    bool m_isSimple = true;
    bool m_hasSimpleChildren = false;
  };

  /// A node that, as a leaf, knows the triangles that meet it.
  class MH_API Node final : public NodeBase {
   public:
    Node(tbx::TbmTriangleSet* container, const double* center, double halfWidth)
        : NodeBase(Vec3::From(center), halfWidth, false), m_container(container) {}
    Node(const Node& other);

    tbx::TbmTriangleSet* GetMultiTriangle() const { return m_container; }
    const std::vector<int>* GetAllPolygon() const { return &m_triangles; }
    auto triangles() const { return mhns::HandleRange<MhwTriangleP, std::vector<int>>(m_container, m_triangles); }

    CutLoopInfo* GetCutLoopInfo() const { return m_cutLoops.get(); }
    /// The record that is there, or a new one.
    CutLoopInfo* CreateCutLoopInfo();
    /// The record goes only with its node.
    void DestroyCutLoopInfo() {}
    bool HasPinEdge() const { return m_cutLoops && !m_cutLoops->pins.empty(); }

    /// The caller owns the copy.
    NodeSimple* CreateSimpleCopy() const;

    void CreateChildNodes(long depth) override;
    /// Splits the node and hands its triangles down. Children that get none are empty.
    void CreateChildNodesWithInheritingPolygon();
    /// The same for a leaf of which a copy has been split already.
    void TakeOverChildNodes(Node& splitCopy);
    /// Makes the node a leaf with all triangles from below it, except the excluded ones; the set may be null.
    void DeleteChildNodes(const std::set<int>* excluded);

    /// Whether a triangle of this node and one of the other, which may be this one, part by more than the tolerance
    /// inside this node. Parallel planes count as coplanar, unless they cut a shared face differently.
    bool HasNonCoplanarTriangles(const Node* other, double tolerance) const;

    /// Retypes what of the node meets the box, splitting it by at most so many levels. Boundary leaves keep their type.
    void ConvertBoxIntersectingNodeTypeWithSubdivision(MH_OCTREE_NODE_TYPE newType, const double box[2][3],
                                                       long remainingDepth, double tolerance);

    /// Blends the values at the corners, among which z varies fastest.
    double Evaluate(const double* point, const std::array<double, 8>& cornerValues) const;

    // The point of an object that is nearest to the centre in the maximum norm. False when none is found in the node.

    /// @param plane n and d of n . (x - centre) = d.
    bool GetNearestPointOnPlane(const double* plane, double* nearest) const;
    /// Falls back on `point` itself when the nearest point is out of range or the line runs through the centre.
    bool GetNearestPointOnLine(const double* direction, const double* point, double* nearest, double minParameter,
                               double maxParameter) const;
    bool GetNearestPointOnEdge(const MhwEdgeP& edge, double* nearest, bool asSegment) const;
    /// When the point of the plane is off the triangle, the first side that has a point in the node gives it.
    bool GetNearestPointOnTriangle(const MhwTriangleP& triangle, double* nearest) const;

   private:
    friend class MhOctree;

    void InsertPolygonIntoLeafNodes(int triangle, bool testIntersection);
    /// Marks the leaves whose triangles do not cut them cleanly, and their ancestors. @return the node's type.
    MH_OCTREE_NODE_TYPE JudgeBoundaryOrNot(double cosTol, double distTol, bool visitAllChildren, bool keepLeaves,
                                           MhOctree* tree);

    tbx::TbmTriangleSet* m_container;
    std::vector<int> m_triangles;
    std::unique_ptr<CutLoopInfo> m_cutLoops;
  };

  /// A node without triangles, whose geometry has single precision.
  class MH_API NodeSimple final : public NodeBase {
   public:
    NodeSimple(const float* center, float halfWidth) : NodeBase(Vec3::From(center), halfWidth, true) {}
    /// Shares the node's children.
    explicit NodeSimple(const Node* node);

    void CreateChildNodes(long depth) override;
  };

  /// @param leafHalfWidth bounds the half-width of the smallest leaves.
  /// @param offsetDistance how far the classification grows the surface, to close gaps, before it shrinks it again.
  /// @param neighbourTolerance for flatness and for the contact of boxes.
  MhOctree(const MhwMultiTriangle& mesh, double leafHalfWidth, double offsetDistance, double neighbourTolerance);
  /// The copy has the settings, the depth and the pin edges, but no tree.
  MhOctree(const MhOctree& other);
  MhOctree& operator=(const MhOctree&) = delete;
  virtual ~MhOctree();

  const MhwMultiTriangle& GetMultiTriangle() const { return m_mesh; }
  long GetDepth() const { return m_depth; }
  void SetDepth(long depth) { m_depth = depth; }
  double GetTolCheckNeighbor() const { return m_tolerance; }
  /// Null until the tree is built.
  NodeBase* root() const { return m_root.get(); }
  const std::vector<PinEdge>& pinEdges() const { return m_pinEdges; }
  /// Of the root; nothing is written without one.
  void GetCodInfo(double* center, double* halfWidth, double (*box)[3]) const;

  // ---- Building ----

  /// Sets the least depth that gives the leaf half-width. False for an empty mesh or a half-width that is not positive.
  bool AutoSetDepth();
  /// @param margin between the mesh's box and the root; if null, twice the offset and four times the tolerance.
  /// @return false for a second build, an empty mesh, a tolerance of 1e-12 or less, and after a cancel request.
  /// @throws std::bad_alloc as soon as it is plain that memory will not suffice for the depth.
  bool BuildOctree(MH_OCTREE_BUILD_WAY way, const double* margin);

  // ---- Queries ----

  long GetNodeDepth(const NodeBase& node) const;
  /// The full width of a node of the last level.
  double GetMinNodeWidth() const;
  /// The node of that level that holds the point, or the leaf above it; always a leaf for a level below 1.
  NodeBase* GetNodeFromCoord(const double* point, long depth) const;
  NodeBase* GetNodeFromCoord(const tbx::WCoord3& point, long depth) const {
    return GetNodeFromCoord(point.data(), depth);
  }
  /// The node of the same level across a face, or a larger leaf; null beyond the root.
  NodeBase* GetNodeNeighborNode(const NodeBase& node, long axis, long direction) const;
  /// Appends the leaves of one type across a face.
  void GetNodeNeighborLeafNodes(const NodeBase& node, long axis, long direction, std::deque<NodeBase*>* leaves,
                                MH_OCTREE_NODE_TYPE type) const;
  bool IsBoxOutsideApprox(const double (*axes)[3], const double* center, const double* halfExtents) const;
  /// Appends.
  void CollectSegmentIntersectingLeafNodes(const _fw_vec& from, const _fw_vec& to,
                                           std::vector<const NodeBase*>& leaves) const;
  /// Replaces `leaves` by the full leaves that may hold the nearest surface. Only full nodes are entered.
  void CollectNearestCandNode(const double* point, std::vector<NodeBase*>& leaves) const;
  void CollectNearestCandNode(const NodeBase* query, std::vector<NodeBase*>& leaves) const;

  // ---- Walks ----

  using NodeVisitor = void (*)(const MhOctree& tree, NodeBase& node, void* data);
  using FaceVisitor = void (*)(NodeBase* negative, NodeBase* positive, void* data);
  using EdgeVisitor = void (*)(NodeBase*, NodeBase*, NodeBase*, NodeBase*, void* data);

  /// Children before their parent.
  void for_each_node(NodeVisitor visitor, bool leavesOnly, void* data) const;
  /// Each pair of leaves that share a piece of a face.
  void for_each_face(FaceVisitor visitor, void* data) const;
  /// The leaves in turn round each piece of an edge inside the root. A larger leaf may fill two adjacent places.
  void for_each_edge(EdgeVisitor visitor, void* data) const;

  // ---- Retyping ----

  void ChangeAllNodeType(MH_OCTREE_NODE_TYPE from, MH_OCTREE_NODE_TYPE to, bool leavesOnly) const;
  /// Floods the leaves of one type, across faces, from the faces of the root.
  void ChangeAllOuterNodeType(MH_OCTREE_NODE_TYPE from, MH_OCTREE_NODE_TYPE to) const;
  /// Spares the leaves within the distance of an outside leaf or of the root's faces.
  void ChangeSpecificNodeTypeFarFromOutsideNode(MH_OCTREE_NODE_TYPE from, MH_OCTREE_NODE_TYPE to,
                                                double distance) const;
  /// Derives the types of split nodes from their children.
  void UpdateNonLeafNodeType();
  /// Merges a classified tree into the largest solid and outside leaves, under partial nodes.
  void ReduceNodesForInterferenceTest();

  /// Full space that is to grow into outside space of the same level. Without a source it asks to merge the target's
  /// uniform subtrees.
  struct DilationRecord {
    NodeBase* source;
    NodeBase* target;
    NodeBase* parent;
    long level;
  };

  /// Makes the outside space within a Euclidean distance of full nodes dilated.
  /// @param levels how far above the last level uniform subtrees are merged again on the way.
  void DilateFullNodes(double distance, long levels) const;
  void DilateFullNodes(std::stack<DilationRecord>& records, double distance, long levels) const;
  /// Retypes the target leaves within a distance, in the maximum norm, of the source leaves that there are at the
  /// start, and splits those that are partly within it down to `depth`.
  /// @param useTolAsMargin take only the target leaves that touch a source.
  /// @throws std::bad_alloc when the new leaves outgrow memory.
  void DilateSpecificTypeNodes(double distance, long depth, MH_OCTREE_NODE_TYPE sourceType,
                               MH_OCTREE_NODE_TYPE targetType, MH_OCTREE_NODE_TYPE newType, bool useTolAsMargin) const;

  // ---- The skin. Triangles lie in one plane when the cosine between their normals is at least `cosTol` and their
  // distances from a leaf's centre differ by at most `distTol`. ----

  /// Makes every leaf full, inside or outside, and closes gaps of up to twice the offset distance.
  /// @return false for a negative offset distance.
  bool ClassifyNodeType(double cosTol, double distTol);
  /// Once, on a classified tree.
  void CollectPinEdge();
  /// Replaces the content of `skin` by a closed mesh, which may have complex edges.
  /// @param uncertainSlot receives a new vertex slot of one byte, with 1 where a vertex is on no feature of the mesh.
  /// @return false without that pointer or when the slot cannot be attached.
  bool CreateMultiTriangle(tbx::TbmTriangleSet& skin, unsigned long* uncertainSlot, double cosTol,
                           double distTol) const;

 private:
  double DefaultMargin() const { return 2 * m_offsetDistance + 4 * m_tolerance; }
  void InsertPolygonIntoLeafNodes(int triangle, bool testIntersection);
  void GetRelativeDirection(const NodeBase& from, const NodeBase& to, long* axis, bool* positive) const {
    from.GetRelativeDirection(to, axis, positive);
  }
  void JudgeAllNodeBoundaryOrNot(double cosTol, double distTol, bool keepLeaves);

  const MhwMultiTriangle& m_mesh;
  double m_leafHalfWidth;
  long m_depth = 0;
  double m_offsetDistance;
  double m_tolerance;
  std::unique_ptr<NodeBase> m_root;
  std::vector<PinEdge> m_pinEdges;
};

MhOctree::NodeBase& MhOctree::NodeBase::child(int index) const {
  if (m_hasSimpleChildren) return static_cast<NodeSimple*>(m_children)[index];
  return static_cast<Node*>(m_children)[index];
}

MhOctree::Node* MhOctree::NodeBase::AsNode() { return m_isSimple ? nullptr : static_cast<Node*>(this); }

const MhOctree::Node* MhOctree::NodeBase::AsNode() const {
  return m_isSimple ? nullptr : static_cast<const Node*>(this);
}
