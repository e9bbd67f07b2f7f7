#pragma once

#include <array>
#include <memory>
#include <vector>

#include "mh_polygon/MhwEdgeP.h"

/// Sorts the free edges of a mesh into groups that lie close together. Neighbouring cubes overlap, so two edges that
/// come within the tolerance of each other share at least one group. The tree does not follow edits of the mesh.
class MH_API MhOctreeForFreeEdge {
 public:
  /// A cube, with either eight children or the edges that meet it.
  class Node {
   public:
    Node(const Vec3& centre, double halfSize, double overlap)
        : m_centre(centre), m_halfSize(halfSize), m_overlap(overlap) {}

    bool IsLeaf() const { return !m_children.front(); }
    const std::vector<MhwEdgeP>& edges() const { return m_edges; }
    /// Appends the children. Bits 0, 1 and 2 of a child's position say that it is the upper one in x, y and z.
    void GetChildNodes(std::vector<Node*>* children) const;

    void CreateChildNodes(int levels);
    /// Gives a leaf children, and hands its edges down to them.
    void Subdivide();
    /// Stores the edge in the leaves that it meets.
    /// @param stored whether there was any; may be null.
    /// @param test otherwise the edge is taken to meet this node.
    void AddEdge(const MhwEdgeP& edge, bool* stored, bool test);
    bool IsIntersectingEdge(const MhwEdgeP& edge) const;

   private:
    Vec3 m_centre;
    double m_halfSize;
    double m_overlap;  ///< How far each child reaches beyond the centre.
    std::array<std::unique_ptr<Node>, 8> m_children;
    std::vector<MhwEdgeP> m_edges;
  };

  /// The mesh must outlive the tree.
  MhOctreeForFreeEdge(MhwMultiTriangle& mesh, double tolerance) : m_mesh(&mesh), m_tolerance(tolerance) {}
  virtual ~MhOctreeForFreeEdge();

  double GetTolCheckNeighbor() const { return m_tolerance; }
  /// A build chooses its own depth.
  void SetDepth(long depth) { m_depth = static_cast<int>(depth); }

  /// Splits every cube of at least `nodeLimit` edges, down to a half size of about `cellSize`. Keep that no smaller
  /// than the tolerance: below it, splitting only multiplies the groups. An earlier tree is replaced.
  /// @return false for a tolerance of at most 1e-12, a cell size of at most 0, a mesh without finite bounds, and after
  ///         a cancel request.
  bool BuildAdaptiveOctree(double cellSize, int nodeLimit);

  /// Appends the edges of each leaf that has any, larger cubes first. A tree that was never split gives one group, even
  /// if that is empty; one that was never built gives none.
  void GetFreeEdgeInAllNode(std::vector<std::vector<MhwEdgeP>>& groups) const;

 private:
  MhwMultiTriangle* m_mesh;
  double m_tolerance;
  int m_depth = 0;
  std::unique_ptr<Node> m_root;
};
