#pragma once

// The nodes of a keyword file: every control point of every patch, with those that coincide made one node.

#include <cstdint>
#include <vector>

#include "mh_export.h"
#include "vector/Vec3.h"

namespace mhns {
class Progress;
}

/// The scope of the node types; it holds nothing.
class MH_API IgaLSFileData {
 public:
  /// One control point: `id` is its place in its container from 1, `uniqueId` the node it belongs to, 0 until the
  /// nodes are numbered.
  struct NodePoint {
    std::int32_t id = 0;
    std::int32_t uniqueId = 0;
    double x = 0.0, y = 0.0, z = 0.0;
  };

  /// The control points of one file in the order in which a writer meets them. Points nearer than a tolerance, or
  /// joined by a chain of such points, become one node; nodes are numbered 1, 2, ... without gaps in the order of
  /// their first point.
  class MH_API NodeContainer {
   public:
    NodeContainer() = default;

    /// Appends a point. @return its id, the new count.
    long AddNode(const double* point);
    std::uint64_t GetSize() const { return m_points.size(); }
    /// @throws std::out_of_range for an id outside 1 to the count.
    _fw_vec GetNode(long id) const;
    /// @throws std::out_of_range for an id outside 1 to the count.
    long GetUniqueId(long id) const;

    /// Merges the points closer than `tolerance` (none for a tolerance of 0 or less) and numbers the nodes.
    /// @param groups if not null, receives each node of two or more points as the ascending ids of its points, the
    ///        nodes in ascending order of their roots in the union of each point, in turn, with its neighbours
    ///        (`MhArrayUnionFind::Unite` of the point and the neighbour), not of their first points. The neighbours
    ///        of a point are joined cell by cell of a grid of 32 cells along the longest side of the box of all
    ///        points, and in their order within a cell.
    /// @param progress if not null, asked every few thousand points whether to go on.
    /// @return false, with no node numbered and no group given, when the progress says stop.
    bool CheckDuplicate(double tolerance, std::vector<std::vector<long>>* groups,
                        const mhns::Progress* progress = nullptr);
    /// Appends the first point of each node, in ascending node id; nothing before `CheckDuplicate`.
    void RemoveDuplicate(std::vector<NodePoint>& nodes) const;

   private:
    const NodePoint& At(long id) const;

    std::vector<NodePoint> m_points;
  };
};
