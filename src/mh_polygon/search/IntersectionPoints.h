#pragma once

// What the stages of the search for intersection lines share.

#include <optional>

#include "mh_polygon/MhOctreeForIntegerCod.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"

namespace mhns::intersection {

inline constexpr LogSource kLog("mh_polygon/MhOctreeForIntegerCod");

/// Gives the points of the lines their vertices, and notes where elements only touch.
class PointBuilder {
 public:
  PointBuilder(MhwMultiTriangle& mesh, unsigned long coordinateSlot, std::set<int>& touchingVertices)
      : m_mesh(mesh), m_coordinates(mesh, coordinateSlot, kBorrow), m_touchingVertices(touchingVertices) {}

  MhwMultiTriangle& mesh() const { return m_mesh; }
  const ExactCoordinates& coordinates() const { return m_coordinates; }
  std::array<BigPoint, 3> CornersOf(const MhwTriangleP& triangle) const;

  /// These add a vertex with its exact coordinates, and give an empty handle on failure.
  MhwVertexP AddCrossing(const MhwEdgeP& edge, const MhwTriangleP& triangle);
  /// @param onLine stands in where the planes have a whole line in common.
  MhwVertexP AddTriplePoint(const std::array<MhwTriangleP, 3>& triangles, const BigPoint& onLine);

  /// For an edge or a triangle.
  void NoteTouching(const auto& element) {
    for (const MhwVertexP& vertex : element.vertices()) m_touchingVertices.insert(vertex.index());
  }

 private:
  MhwVertexP AddVertex(const Vec3& position, const BigPoint& point);

  MhwMultiTriangle& m_mesh;
  ExactCoordinates m_coordinates;
  std::set<int>& m_touchingVertices;
};

/// Finds where three triangles meet, and puts a shared point into the three segments there.
bool InsertTriplePoints(PointBuilder& builder, std::deque<IntersectionLine>& lines, std::deque<TrianglePairs>& pairs);

}  // namespace mhns::intersection
