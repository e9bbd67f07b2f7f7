#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mh_polygon/MhwPolygonPoint.h"

/// Exact nearest-point search over some of the triangles of a mesh. It keeps a k-d tree of their boxes, each taken as
/// one point in six dimensions, and must be aimed again after the mesh is edited. Threads may query it at once.
class MH_API MhwPartialMTNearestPointFinder {
 public:
  /// @throws MhException for a triangle that is not alive; the finder then finds nothing.
  void SetTarget(const tbx::TbmTriangleSet* mesh, const std::vector<long long>& triangles);

  /// The result always has a triangle as its simplex; the tolerance snaps its coordinates to a side or corner.
  /// @param distance may be null. @return false when there is no triangle, or one has been deleted.
  bool FindNearestPoint(double tolerance, _fw_vec point, MhwPolygonPoint& nearest, double* distance) const;
  /// The nearest corner of the triangles.
  bool FindNearestVertex(_fw_vec point, int& vertex, double* distance) const;

 private:
  /// The lower corner of a box, then the upper one.
  using Key = std::array<float, 6>;

  /// The bounds of some keys.
  struct MH_API Region {
    Region();
    void Add(const Key& key);
    std::size_t WidestAxis() const;

    Key lower;
    Key upper;
  };

  /// A subtree is a range of nodes with its root in the middle, so no child links are stored.
  struct TreeNode {
    Key key{};
    Key subtreeBox{};  ///< The box round all triangles of the subtree.
    int triangle = -1;
  };

  void InitTreeBounds() { m_bounds = {}; }
  void AddTreeNode(const TreeNode& node);
  void BuildTree();
  void BuildSubtree(std::size_t first, std::size_t last, const Region& region);
  template <class Visitor>
  void SearchTree(Visitor& visitor) const;
  template <class Visitor>
  void SearchSubtree(Visitor& visitor, std::size_t first, std::size_t last) const;

  const tbx::TbmTriangleSet* m_mesh = nullptr;
  Region m_bounds;
  std::vector<TreeNode> m_nodes;
  bool m_isBuilt = false;
};

/// Finds the nearest point or vertex of a whole mesh, or of some of its triangles, at any distance. It does not own the
/// mesh. A search of the whole mesh follows its edits. Threads may query one finder at once.
class MH_API MhwNearestPointFinder {
 public:
  MhwNearestPointFinder() = default;
  /// Copying takes the subset away from the source, which goes on to search its whole mesh.
  MhwNearestPointFinder(MhwNearestPointFinder& source) : MhwNearestPointFinder(std::move(source)) {}
  MhwNearestPointFinder& operator=(MhwNearestPointFinder& source) { return *this = std::move(source); }
  MhwNearestPointFinder(MhwNearestPointFinder&&) noexcept = default;
  MhwNearestPointFinder& operator=(MhwNearestPointFinder&&) noexcept = default;
  virtual ~MhwNearestPointFinder();

  void SetTarget(const tbx::TbmTriangleSet* mesh);
  /// Searches only these triangles; see MhwPartialMTNearestPointFinder.
  void SetTarget(const tbx::TbmTriangleSet* mesh, const std::vector<long long>& triangles);

  /// On the whole mesh, a vertex is preferred to an edge and an edge to a triangle unless the latter is nearer by more
  /// than the tolerance. @param distance may be null. @return false when there is nothing to search.
  bool FindNearestPoint(double tolerance, _fw_vec point, MhwPolygonPoint& nearest, double* distance) const;
  bool FindNearestVertex(_fw_vec point, int& vertex, double* distance) const;

  /// Saves a finder's input in a directory, to reproduce a search; an empty name saves nothing.
  /// @throws MhException when a file cannot be written.
  static void WriteTestInputFiles(const std::string& directory, tbx::TbmTriangleSet* mesh,
                                  const std::vector<long long>& triangles);

 private:
  bool IsFullMode() const { return !m_subset; }

  const tbx::TbmTriangleSet* m_mesh = nullptr;
  std::unique_ptr<MhwPartialMTNearestPointFinder> m_subset;
};

namespace mhns {

/// Selects the overload for three doubles.
struct Double3Tag {};

inline double g_CalcInnerProduct3D(Double3Tag, const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace mhns
