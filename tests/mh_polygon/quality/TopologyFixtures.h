#pragma once

#include <algorithm>

#include "mh_polygon/MhPDQ.h"
#include "support/Mesh.h"

namespace mhtest {

/// A mesh with its quality object, in which every triangle is labelled with its index.
struct Patient {
  explicit Patient(const Shape& shape) : mesh(shape), original(mesh.shape()) {
    for (const MhwTriangleP triangle : mesh.triangles()) labels.Set(triangle, triangle.index());
  }

  Topology topology() const { return TopologyOf(mesh.shape()); }

  /// Whether every triangle has a label, and lies on the original triangle of that index.
  bool LabelsFollowed() const {
    return std::ranges::all_of(mesh.triangles(), [&](const MhwTriangleP& triangle) {
      const std::optional<long> label = labels.Find(triangle);
      return label && DistanceTo({original.points, {original.triangles[*label]}}, triangle.centre()) < 1e-5;
    });
  }

  /// Attaches a slot in which each vertex has its index.
  unsigned long NumberVertices() {
    numbers.Attach(mesh);
    for (const MhwVertexP vertex : mesh.vertices()) numbers.Set(vertex, vertex.index());
    return numbers.slot();
  }

  /// Whether each numbered vertex is there once, at its place.
  bool KeptAllVertices() const {
    std::set<int> found;
    for (const MhwVertexP vertex : mesh.vertices()) {
      const std::optional<int> number = numbers.Find(vertex);
      if (!number || original.points[*number] != vertex.point() || !found.insert(*number).second) return false;
    }
    return found.size() == original.points.size();
  }

  Mesh mesh;
  Shape original;
  mhns::TriangleLabels labels{mesh};
  mhns::VertexWorkDataManager<int> numbers;
  MhPDQ quality{mesh};
};

/// Unit cubes at the given corners, welded wherever they touch.
inline Shape Cubes(const std::vector<Vec3>& corners, int divisions = 1) {
  Shape cubes;
  for (const Vec3& corner : corners) cubes = Joined(std::move(cubes), Moved(Box({1, 1, 1}, divisions), corner));
  return Welded(cubes);
}

/// A second copy of the chosen triangles, on the same points.
inline Shape Doubled(Shape shape, const Selection& selection) {
  for (std::size_t i = 0, count = shape.triangles.size(); i < count; ++i) {
    const auto [a, b, c] = shape.corners(i);
    if (selection((a + b + c) / 3)) shape.triangles.push_back(shape.triangles[i]);
  }
  return shape;
}

/// Triangles drawn at random over a few points, with every kind of bad topology.
inline Shape Tangle(std::uint64_t seed, std::size_t points, std::size_t triangles) {
  Random random(seed);
  Shape tangle;
  while (tangle.points.size() < points) tangle.points.push_back(random.InCube());
  while (tangle.triangles.size() < triangles) {
    const int a = int(random.Index(points)), b = int(random.Index(points)), c = int(random.Index(points));
    if (a != b && b != c && c != a) tangle.triangles.push_back({a, b, c});
  }
  return tangle;
}

}  // namespace mhtest
