#pragma once

#include <deque>
#include <random>
#include <vector>

#include "kernel/core/PlanarGraph.h"

namespace delaunay {

/// A triangulation of a convex hull that stays constrained Delaunay while segments are forced into it.
class ConstrainedMesh {
 public:
  /// @param vertices  the distinct points to use; they must not all lie on one line.
  ConstrainedMesh(std::vector<Point> points, std::span<int> vertices);

  /// Joins two vertices by a chain of fixed edges. @return false when its crossings could not be untangled.
  bool InsertSegment(int from, int to);

  /// A half-edge of the triangle that holds the point, found by walking from `start`; kNone outside the hull.
  int Locate(const Point& point, int start);

  const PlanarGraph& graph() const { return m_graph; }
  const std::vector<Crossing>& crossings() const { return m_crossings; }
  /// Whether the outer face is on the left of e.
  bool IsOuter(int e) const { return m_outer[e]; }
  /// How many segments run along e. An edge with none is free to flip.
  int SegmentCount(int e) const { return m_segmentCounts[e / 2]; }

 private:
  /// A stretch of `count` coincident segments that still has to be inserted.
  struct Stretch {
    int from;
    int to;
    int count;
  };

  void InsertFirstEdge(const Stretch& stretch);
  int FindDeparture(int from, int to) const;
  int FlipAside(int from, int to);
  void RouteThroughCrossing(const Stretch& stretch, int obstacle);
  int MakeJunction(const Stretch& stretch, int obstacle);
  int InsertPoint(const Point& point, int start);
  void Flip(int e);
  void RestoreDelaunay();

  PlanarGraph m_graph;
  std::vector<bool> m_outer;
  std::vector<int> m_segmentCounts;
  std::vector<Crossing> m_crossings;
  std::vector<Stretch> m_pending;
  std::deque<int> m_inTheWay;
  std::vector<int> m_suspects;  ///< Edges that may have stopped being Delaunay.
  std::minstd_rand m_random;
};

}  // namespace delaunay
