// Guibas and Stolfi's divide and conquer. The cuts alternate between the axes (Dwyer), which keeps the halves compact
// and spares most of the long edges that a merge would only delete again.
#include "kernel/core/PlanarGraph.h"

#include <algorithm>

namespace delaunay {
namespace {

/// Orders vertices along x, or along x after a quarter turn, so that "left" and "right" below serve both cuts.
struct SweepOrder {
  bool operator()(int a, int b) const {
    const Point& p = graph.At(a);
    const Point& q = graph.At(b);
    if (!turned) return p[0] != q[0] ? p[0] < q[0] : p[1] < q[1];
    return p[1] != q[1] ? p[1] < q[1] : p[0] > q[0];
  }
  const PlanarGraph& graph;
  bool turned;
};

int st_ConnectTwoOrThree(PlanarGraph& graph, std::span<const int> sorted) {
  const int first = graph.AddEdge(sorted[0], sorted[1]);
  if (sorted.size() == 2) return first;

  const int second = graph.AddEdge(sorted[1], sorted[2]);
  graph.Splice(graph.Twin(first), second);
  const int side = graph.Side(first, sorted[2]);
  if (side != 0) graph.Connect(second, first);
  return side > 0 ? graph.Twin(first) : first;
}

/// The half-edge of the outer face that starts at the vertex which comes first in the given order.
template <class Order>
int st_OuterEdgeFromFirst(const PlanarGraph& graph, int outer, Order precedes) {
  int best = outer;
  for (int e = graph.Next(outer); e != outer; e = graph.Next(e)) {
    if (precedes(graph.From(e), graph.From(best))) best = e;
  }
  return best;
}

/// Joins two hulls by their lower common tangent, from the right hull to the left one.
int st_ConnectLowerTangent(PlanarGraph& graph, int leftHull, int rightHull, SweepOrder order) {
  int left = st_OuterEdgeFromFirst(graph, leftHull, [&](int a, int b) { return order(b, a); });
  int right = graph.Previous(st_OuterEdgeFromFirst(graph, rightHull, order));
  for (;;) {
    if (graph.Side(left, graph.To(right)) > 0) {
      left = graph.Next(left);
    } else if (graph.Side(right, graph.From(left)) > 0) {
      right = graph.Previous(right);
    } else {
      return graph.Connect(right, left);
    }
  }
}

/// The edge at one end of `base` that leads to that side's best third corner, or kNone. Removes the edges before it,
/// which cannot be Delaunay in the union.
template <class Turn>
int st_FindCandidate(PlanarGraph& graph, int base, int baseEnd, Turn turn) {
  int candidate = turn(baseEnd);
  if (graph.Side(base, graph.To(candidate)) >= 0) return PlanarGraph::kNone;
  for (int next = turn(candidate); next != baseEnd; next = turn(candidate)) {
    if (!graph.InCircle(graph.To(base), graph.From(base), graph.To(candidate), graph.To(next))) break;
    graph.Remove(candidate);
    candidate = next;
  }
  return graph.Side(base, graph.To(candidate)) < 0 ? candidate : PlanarGraph::kNone;
}

/// Fills the gap between two halves with triangles, upwards from their lower tangent.
void st_ZipUp(PlanarGraph& graph, int base) {
  constexpr int kNone = PlanarGraph::kNone;
  for (;;) {
    const int left = st_FindCandidate(graph, base, graph.Twin(base), [&](int e) { return graph.TurnLeft(e); });
    const int right = st_FindCandidate(graph, base, base, [&](int e) { return graph.TurnRight(e); });
    if (left == kNone && right == kNone) return;

    const bool takeRight = left == kNone || (right != kNone && graph.InCircle(graph.To(left), graph.From(left),
                                                                              graph.From(right), graph.To(right)));
    base = takeRight ? graph.Connect(right, graph.Twin(base)) : graph.Connect(graph.Twin(base), graph.Twin(left));
  }
}

int st_Connect(PlanarGraph& graph, std::span<int> vertices, bool turned) {
  const SweepOrder order{graph, turned};
  if (vertices.size() <= 3) {
    std::ranges::sort(vertices, order);
    return st_ConnectTwoOrThree(graph, vertices);
  }
  const size_t half = vertices.size() / 2;
  std::ranges::nth_element(vertices, vertices.begin() + half, order);
  const int leftHull = st_Connect(graph, vertices.first(half), !turned);
  const int rightHull = st_Connect(graph, vertices.subspan(half), !turned);
  const int tangent = st_ConnectLowerTangent(graph, leftHull, rightHull, order);
  st_ZipUp(graph, tangent);
  return tangent;
}

}  // namespace

int ConnectDelaunay(PlanarGraph& graph, std::span<int> vertices) { return st_Connect(graph, vertices, false); }

}  // namespace delaunay
