#pragma once

#include <utility>
#include <vector>

#include "kernel/core/ExactPredicates.h"

namespace delaunay {

/// Straight edges between points of the plane. An edge is a pair of half-edges, e and e ^ 1, and the half-edges that
/// leave a vertex form a counter-clockwise ring.
class PlanarGraph {
 public:
  static constexpr int kNone = -1;

  explicit PlanarGraph(std::vector<Point> points) : m_points(std::move(points)), m_leaving(m_points.size(), kNone) {
    m_halves.reserve(6 * m_points.size());
  }

  int VertexCount() const { return static_cast<int>(m_points.size()); }
  int HalfEdgeCount() const { return static_cast<int>(m_halves.size()); }
  const Point& At(int vertex) const { return m_points[vertex]; }
  int Leaving(int vertex) const { return m_leaving[vertex]; }
  bool IsAlive(int e) const { return From(e) != kNone; }

  static int Twin(int e) { return e ^ 1; }
  int From(int e) const { return m_halves[e].from; }
  int To(int e) const { return From(Twin(e)); }
  int TurnLeft(int e) const { return m_halves[e].left; }
  int TurnRight(int e) const { return m_halves[e].right; }
  /// The neighbours of e along the face on its left.
  int Next(int e) const { return TurnRight(Twin(e)); }
  int Previous(int e) const { return Twin(TurnLeft(e)); }
  /// The third corner of the triangle on the left of e.
  int Apex(int e) const { return To(Next(e)); }

  int Side(int a, int b, int vertex) const { return Orientation(At(a), At(b), At(vertex)); }
  int Side(int e, int vertex) const { return Side(From(e), To(e), vertex); }
  bool InCircle(int a, int b, int c, int d) const { return delaunay::InCircle(At(a), At(b), At(c), At(d)); }

  int AddVertex(const Point& point) {
    m_points.push_back(point);
    m_leaving.push_back(kNone);
    return VertexCount() - 1;
  }

  /// A new edge that is in no ring yet.
  int AddEdge(int from, int to) {
    if (m_unused.empty()) {
      m_unused.push_back(HalfEdgeCount());
      m_halves.resize(m_halves.size() + 2);
    }
    const int e = m_unused.back();
    m_unused.pop_back();
    SetEnds(e, from, to);
    return e;
  }

  /// Joins the rings of a and b behind these two half-edges, or cuts their common ring there.
  void Splice(int a, int b) {
    std::swap(m_halves[a].left, m_halves[b].left);
    m_halves[TurnLeft(a)].right = a;
    m_halves[TurnLeft(b)].right = b;
  }

  /// A new edge from the end of a to the start of b, across the face on their left.
  int Connect(int a, int b) {
    const int e = AddEdge(To(a), From(b));
    Attach(e, a, b);
    return e;
  }

  void Remove(int e) {
    Detach(e);
    m_halves[e].from = m_halves[Twin(e)].from = kNone;
    m_unused.push_back(e);
  }

  /// Turns e into the other diagonal of its two triangles.
  void Flip(int e) {
    const int before = Next(Twin(e));
    const int after = Previous(e);
    Detach(e);
    SetEnds(e, To(before), From(after));
    Attach(e, before, after);
  }

 private:
  struct HalfEdge {
    int from;
    int left;
    int right;
  };

  void SetEnds(int e, int from, int to) {
    m_halves[e] = {from, e, e};
    m_halves[Twin(e)] = {to, Twin(e), Twin(e)};
    m_leaving[from] = e;
    m_leaving[to] = Twin(e);
  }

  void Attach(int e, int before, int after) {
    Splice(e, Next(before));
    Splice(Twin(e), after);
  }

  void Detach(int e) {
    for (const int half : {e, Twin(e)}) {
      const int neighbour = TurnRight(half);
      m_leaving[From(half)] = neighbour == half ? kNone : neighbour;
      Splice(half, neighbour);
    }
  }

  std::vector<Point> m_points;
  std::vector<int> m_leaving;
  std::vector<HalfEdge> m_halves;
  std::vector<int> m_unused;
};

/// Builds the Delaunay triangulation of two or more distinct vertices of a graph without edges; reorders `vertices`.
/// @return a half-edge that has the outer face on its left.
int ConnectDelaunay(PlanarGraph& graph, std::span<int> vertices);

}  // namespace delaunay
