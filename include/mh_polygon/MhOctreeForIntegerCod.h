#pragma once

#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhExactPredicates.h"
#include "mh_polygon/MhSimplex.h"
#include "mh_polygon/MhwWorkData.h"

namespace mhns {

/// The exact place of each vertex: a grid point with the weight 1, or a point of an intersection line.
using ExactCoordinates = VertexWorkDataManager<BigPoint>;

/// A point of an intersection line.
struct IntersectionPoint {
  int vertex = kUnsetIndex;
  /// What the point lies in: an edge and the triangle it pierces, in the order of the segment's triangles; twice the
  /// vertex at which the line ends; or the three triangles of a triple point.
  std::array<MhSimplex, 3> simplices;
};

using IntersectionLine = std::list<IntersectionPoint>;
/// For each segment of a line, the two triangles that meet in it. A closed line has as many pairs as points, the last
/// leading back to the start; an open line has one fewer.
using TrianglePairs = std::list<std::pair<int, int>>;

}  // namespace mhns

/// Finds, without rounding, the lines along which a mesh passes through itself.
class MH_API MhOctreeForIntegerCod {
 public:
  /// @param coordinateSlot of mhns::ExactCoordinates, with a grid point for every vertex. The mesh must outlive the
  ///        object; neither it nor the slot may change between the build and the search.
  MhOctreeForIntegerCod(MhwMultiTriangle& mesh, unsigned long coordinateSlot);
  virtual ~MhOctreeForIntegerCod();

  /// Splits cells of more than `nodeLimit` triangles, down to `depth` levels. The result of the search depends on
  /// neither number. @return false for a mesh without vertices, and for a vertex without coordinates.
  bool BuildAdaptiveOctree(int depth, unsigned long long nodeLimit);

  /// Replaces the content of both lists, which run in parallel. Each point of a line gets a vertex without triangles
  /// and with exact coordinates; three lines share the vertex of a triple point. A line is closed, or runs between
  /// vertices of the mesh.
  /// @param triangleSlot may be null. Otherwise a line is dropped when each of its pairs has a triangle with a value in
  ///        this slot.
  /// @param maxCrossings bounds the edges that pass through triangles, each of which makes a point, so that a search
  ///        that would take more memory than the caller has fails before it builds any point.
  /// @return false without a tree, when a line reaches a free or a complex edge, and beyond `maxCrossings`.
  bool GetIntersectionLines(std::deque<mhns::IntersectionLine>& lines, std::deque<mhns::TrianglePairs>& pairs,
                            unsigned long coordinateSlot, unsigned long* triangleSlot,
                            std::size_t maxCrossings = std::numeric_limits<std::size_t>::max());

  /// The vertices of those elements that the last search found to touch, where others cross cleanly: a vertex in a
  /// triangle, an edge on an edge, two planes that are one. The lines are then consistent in how they connect, but
  /// their points may coincide or have no definite place.
  const std::set<int>& touchingVertices() const { return m_touchingVertices; }

 private:
  class Node;

  /// Replaces the content of the set by each (edge, triangle) of which the one pierces the other.
  bool CollectIntersectingEdgeAndTriangle(std::set<std::pair<int, int>>& crossings) const;

  MhwMultiTriangle* m_mesh;
  int m_depth = 0;
  std::unique_ptr<Node> m_root;
  unsigned long m_coordinateSlot;
  std::vector<mhns::GridPoint> m_gridPoints;
  std::set<int> m_touchingVertices;
};
