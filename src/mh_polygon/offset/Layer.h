#pragma once

// The raw offset of a mesh by triangle normals: a second layer of triangles, added beside the input, that still crosses
// itself wherever the surface is concave.

#include <set>
#include <vector>

#include "mh_polygon/MhPDQ.h"

namespace mhns::offset {

/// Distances and weights below this are none.
inline constexpr double kNegligible = 1e-12;

struct Layer {
  /// Takes the present content of the mesh as the input.
  Layer(MhwMultiTriangle& mesh, double distance, double step, bool reversed);

  /// The corner of the triangle's copy that stands for the vertex; empty when there is none.
  MhwVertexP OffsetVertex(const MhwTriangleP& triangle, const MhwVertexP& vertex) const;
  MhwTriangleP CopyOf(const MhwTriangleP& triangle) const { return mesh.triangle(triToOffset.Get(triangle, -1)); }
  /// Adds a vertex that belongs to an input vertex; empty on failure.
  MhwVertexP AddVertex(const Vec3& point, const MhwVertexP& source);
  /// The point at the offset distance from `centre` in the given direction; without a direction, next to the centre.
  Vec3 OnSphere(const Vec3& centre, Vec3 direction) const;

  MhwMultiTriangle& mesh;
  const double distance;
  const double step;
  /// The layer faces back at the input, so that both can become one shell. Its border is then never rounded.
  const bool reversed;

  const std::vector<MhwVertexP> inputVertices;
  const std::vector<MhwEdgeP> inputEdges;
  const std::vector<MhwTriangleP> inputTriangles;
  TriangleWorkDataManager<int> triToOffset;  ///< On an input triangle, its copy.
  VertexWorkDataManager<int> vertexSource;   ///< On a vertex of the layer, the input vertex that it belongs to.
};

/// Vertices in a row, each joined to the next.
using Chain = std::vector<MhwVertexP>;

// The stages, in their order. Each answers false after a soft assertion, and leaves what it has added.

/// Copies each triangle along its normal. Neighbouring copies share a corner where theirs lie within a step.
bool st_CreateOffsetTriangles(Layer& layer);
/// Closes the gap between the copies on the two sides of an edge with a piece of a cylinder.
bool st_CreateEdgeStrips(Layer& layer);
/// Closes the hole that the strips leave round a vertex with a piece of a sphere.
bool st_CreateVertexCaps(Layer& layer);
/// Joins the borders of the input and of a reversed layer. `walls` may be null.
bool st_CreateSideWalls(Layer& layer, MhPDQ::WallPairs* walls);

/// The way along free edges from one vertex to another that meets no stop before it; empty when there is none.
Chain st_FindFreeEdgePath(const MhwVertexP& start, const MhwVertexP& goal, const std::set<MhwVertexP>& stops);

/// Whether `to` follows `from` among the corners of the triangle.
inline bool RunsFromTo(const MhwTriangleP& triangle, const MhwVertexP& from, const MhwVertexP& to) {
  return (triangle.CornerOf(from) + 1) % 3 == triangle.CornerOf(to);
}

/// Adds the triangle (a, b, c), or (b, a, c) unless `forward`. Empty on failure.
inline MhwTriangleP AddWound(MhwMultiTriangle& mesh, bool forward, const MhwVertexP& a, const MhwVertexP& b,
                             const MhwVertexP& c) {
  return forward ? mesh.AddTriangle(a, b, c) : mesh.AddTriangle(b, a, c);
}

}  // namespace mhns::offset
