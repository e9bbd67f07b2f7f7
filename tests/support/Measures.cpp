#include "support/Measures.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numbers>
#include <numeric>
#include <ostream>
#include <set>

namespace mhtest {
namespace {

using Corners = std::array<Vec3, 3>;

class Groups {
 public:
  explicit Groups(std::size_t count) : m_parent(count) { std::iota(m_parent.begin(), m_parent.end(), 0); }
  int Root(int i) {
    while (m_parent[i] != i) i = m_parent[i] = m_parent[m_parent[i]];
    return i;
  }
  void Join(int a, int b) { m_parent[Root(a)] = Root(b); }

 private:
  std::vector<int> m_parent;
};

Spread SpreadOf(const std::vector<double>& values) {
  if (values.empty()) return {};
  const auto [min, max] = std::minmax_element(values.begin(), values.end());
  return {*min, std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size()), *max};
}

/// Over `measure(corner, next, previous)` of all triangles.
template <class Measure>
Spread SpreadOverCorners(const Shape& shape, Measure measure) {
  std::vector<double> values;
  for (std::size_t t = 0; t < shape.triangles.size(); ++t) {
    const Corners p = shape.corners(t);
    for (int k = 0; k < 3; ++k) values.push_back(measure(p[k], p[(k + 1) % 3], p[(k + 2) % 3]));
  }
  return SpreadOf(values);
}

Box3 BoxOf(const Corners& corners) {
  Box3 box;
  for (const Vec3& corner : corners) box.Add(corner);
  return box;
}

double DistanceToTriangle(const Corners& p, const Vec3& point) {
  const Vec3 normal = Normalized(Cross(p[1] - p[0], p[2] - p[0]));
  bool overInterior = normal != Vec3{};
  double nearest = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 3; ++k) {
    const Vec3 side = p[(k + 1) % 3] - p[k];
    const double t = side == Vec3{} ? 0 : std::clamp(Dot(point - p[k], side) / SquaredLength(side), 0.0, 1.0);
    nearest = std::min(nearest, Distance(point, p[k] + t * side));
    overInterior &= Dot(Cross(side, point - p[k]), normal) >= 0;
  }
  return overInterior ? std::abs(Dot(point - p[0], normal)) : nearest;
}

double Orientation(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  return Dot(Cross(b - a, c - a), d - a);
}

bool SidePierces(const Corners& sides, const Corners& p) {
  for (int k = 0; k < 3; ++k) {
    const Vec3 &from = sides[k], &to = sides[(k + 1) % 3];
    if (Orientation(p[0], p[1], p[2], from) * Orientation(p[0], p[1], p[2], to) >= 0) continue;
    const double turn = Orientation(from, to, p[0], p[1]);
    if (turn * Orientation(from, to, p[1], p[2]) > 0 && turn * Orientation(from, to, p[2], p[0]) > 0) return true;
  }
  return false;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Topology& t) {
  return out << t.vertices << " vertices, " << t.edges << " edges, " << t.triangles << " triangles, " << t.shells
             << " shells; edges: " << t.freeEdges << " free, " << t.complexEdges << " complex, " << t.flippedEdges
             << " flipped; " << t.singularVertices << " singular vertices, " << t.duplicatedTriangles << " duplicates";
}

Topology TopologyOf(const Shape& shape) {
  // Corner 3 * t + k also stands for the side that starts there.
  const int cornerCount = 3 * static_cast<int>(shape.triangles.size());
  const auto pointAt = [&](int corner) { return shape.triangles[corner / 3][corner % 3]; };
  const auto next = [](int corner) { return corner - corner % 3 + (corner + 1) % 3; };

  std::map<std::pair<int, int>, std::vector<int>> sidesOfEdge;
  for (int side = 0; side < cornerCount; ++side) {
    const int from = pointAt(side), to = pointAt(next(side));
    sidesOfEdge[std::minmax(from, to)].push_back(side);
  }

  Topology topology{.edges = static_cast<int>(sidesOfEdge.size()), .triangles = cornerCount / 3};
  Groups shells(shape.triangles.size()), fans(cornerCount);
  for (const auto& [ends, sides] : sidesOfEdge) {
    topology.freeEdges += sides.size() == 1;
    topology.complexEdges += sides.size() > 2;
    topology.flippedEdges += sides.size() == 2 && pointAt(sides[0]) == pointAt(sides[1]);
    for (const int side : sides) {
      const bool parallel = pointAt(side) == pointAt(sides[0]);
      shells.Join(side / 3, sides[0] / 3);
      fans.Join(parallel ? side : next(side), sides[0]);
      fans.Join(parallel ? next(side) : side, next(sides[0]));
    }
  }

  std::vector<int> fansAt(shape.points.size());
  for (int corner = 0; corner < cornerCount; ++corner) fansAt[pointAt(corner)] += fans.Root(corner) == corner;
  for (const int count : fansAt) {
    topology.vertices += count > 0;
    topology.singularVertices += count > 1;
  }

  std::set<std::array<int, 3>> seen;
  for (int t = 0; t < topology.triangles; ++t) {
    std::array<int, 3> corners = shape.triangles[t];
    std::sort(corners.begin(), corners.end());
    topology.duplicatedTriangles += !seen.insert(corners).second;
    topology.shells += shells.Root(t) == t;
  }
  return topology;
}

double Area(const Shape& shape) {
  double area = 0;
  for (std::size_t t = 0; t < shape.triangles.size(); ++t) {
    const auto [a, b, c] = shape.corners(t);
    area += Length(Cross(b - a, c - a)) / 2;
  }
  return area;
}

double Volume(const Shape& shape) {
  double volume = 0;
  for (std::size_t t = 0; t < shape.triangles.size(); ++t) {
    const auto [a, b, c] = shape.corners(t);
    volume += Dot(a, Cross(b, c)) / 6;
  }
  return volume;
}

Box3 BoundsOf(const Shape& shape) {
  Box3 box;
  for (const Vec3& point : shape.points) box.Add(point);
  return box;
}

Spread EdgeLengths(const Shape& shape) {
  return SpreadOverCorners(shape, [](const Vec3& a, const Vec3& b, const Vec3&) { return Distance(a, b); });
}

Spread CornerAngles(const Shape& shape) {
  return SpreadOverCorners(
      shape, [](const Vec3& a, const Vec3& b, const Vec3& c) { return Angle(b - a, c - a) * 180 / std::numbers::pi; });
}

double SliverShare(const Shape& shape, double degrees) {
  const double limit = degrees * std::numbers::pi / 180;
  std::size_t slivers = 0;
  for (std::size_t t = 0; t < shape.triangles.size(); ++t) {
    const auto [a, b, c] = shape.corners(t);
    slivers += std::min({Angle(b - a, c - a), Angle(c - b, a - b), Angle(a - c, b - c)}) < limit;
  }
  return shape.triangles.empty() ? 0 : static_cast<double>(slivers) / static_cast<double>(shape.triangles.size());
}

double DistanceTo(const Shape& surface, const Vec3& point) {
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t t = 0; t < surface.triangles.size(); ++t) {
    const Corners corners = surface.corners(t);
    if (BoxOf(corners).SquaredDistanceTo(point) >= nearest * nearest) continue;
    nearest = std::min(nearest, DistanceToTriangle(corners, point));
  }
  return nearest;
}

Spread Distances(const Shape& from, const Shape& to) {
  const Shape used = from.triangles.empty() ? from : Without(from, [](const Vec3&) { return false; });
  std::vector<double> distances;
  for (const Vec3& point : used.points) distances.push_back(DistanceTo(to, point));
  return SpreadOf(distances);
}

int CrossingPairs(const Shape& shape) {
  std::vector<std::pair<Box3, std::size_t>> boxes;
  for (std::size_t t = 0; t < shape.triangles.size(); ++t) boxes.emplace_back(BoxOf(shape.corners(t)), t);
  std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.first.min.x < b.first.min.x; });

  int pairs = 0;
  for (auto a = boxes.begin(); a != boxes.end(); ++a) {
    for (auto b = a + 1; b != boxes.end() && b->first.min.x <= a->first.max.x; ++b) {
      if (!a->first.Overlaps(b->first)) continue;
      const auto &first = shape.triangles[a->second], &second = shape.triangles[b->second];
      if (std::find_first_of(first.begin(), first.end(), second.begin(), second.end()) != first.end()) continue;
      const Corners p = shape.corners(a->second), q = shape.corners(b->second);
      pairs += SidePierces(p, q) || SidePierces(q, p);
    }
  }
  return pairs;
}

}  // namespace mhtest
