#pragma once

// Judges of a result. They are plain and slow, and share no code with the library.

#include <iosfwd>

#include "support/Shapes.h"

namespace mhtest {

/// Counts over the triangles of a shape; points that no triangle uses are ignored.
struct Topology {
  int vertices = 0, edges = 0, triangles = 0;
  int shells = 0;  ///< Connected across edges.
  int freeEdges = 0;
  int complexEdges = 0;      ///< With more than two triangles.
  int flippedEdges = 0;      ///< Between two triangles of opposite winding.
  int singularVertices = 0;  ///< With more than one fan.
  int duplicatedTriangles = 0;

  int euler() const { return vertices - edges + triangles; }
  bool closed() const { return triangles > 0 && freeEdges == 0; }
  bool manifold() const { return complexEdges == 0 && singularVertices == 0 && duplicatedTriangles == 0; }
  bool oriented() const { return flippedEdges == 0; }
  /// Manifold and oriented, but maybe open.
  bool sound() const { return manifold() && oriented(); }
  bool solid() const { return closed() && sound(); }
  bool operator==(const Topology&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Topology& topology);

Topology TopologyOf(const Shape& shape);

double Area(const Shape& shape);
/// Signed: negative for a closed shape that faces inwards.
double Volume(const Shape& shape);
Box3 BoundsOf(const Shape& shape);

struct Spread {
  double min = 0, mean = 0, max = 0;
};

/// Over the sides of all triangles.
Spread EdgeLengths(const Shape& shape);
/// Over the corners of all triangles, in degrees.
Spread CornerAngles(const Shape& shape);

/// The share of the triangles with a corner under that many degrees.
double SliverShare(const Shape& shape, double degrees);

double DistanceTo(const Shape& surface, const Vec3& point);
/// From each point of `from` that a triangle uses (from all, when it has none) to the surface of `to`.
Spread Distances(const Shape& from, const Shape& to);

/// Pairs of triangles without a common vertex, of which one pierces the other.
int CrossingPairs(const Shape& shape);

}  // namespace mhtest

/// Expects a closed, manifold and oriented shape, and prints its counts otherwise.
#define EXPECT_SOLID(shape) EXPECT_PRED1(std::mem_fn(&mhtest::Topology::solid), mhtest::TopologyOf(shape))
/// The same for one that may be open.
#define EXPECT_SOUND(shape) EXPECT_PRED1(std::mem_fn(&mhtest::Topology::sound), mhtest::TopologyOf(shape))
