#include "kernel/Delaunay.h"

#include <algorithm>
#include <numeric>

#include "kernel/core/ConstrainedMesh.h"

namespace delaunay {
namespace {

/// Scales by a power of two to whole numbers below 2^240. That changes no significant bit, and keeps the predicates
/// clear of overflow and underflow whatever the unit of the input.
class Lattice {
 public:
  explicit Lattice(std::span<const Point> points) {
    constexpr int kBits = 240;
    for (const Point& p : points) m_reach = std::max({m_reach, std::abs(p[0]), std::abs(p[1])});
    int exponent = 0;
    std::frexp(m_reach, &exponent);
    m_shift = kBits - exponent;
  }

  bool Covers(const Point& p) const { return std::abs(p[0]) <= m_reach && std::abs(p[1]) <= m_reach; }
  Point Enter(const Point& p) const {
    return {std::round(std::ldexp(p[0], m_shift)), std::round(std::ldexp(p[1], m_shift))};
  }
  Point Leave(const Point& p) const { return {std::ldexp(p[0], -m_shift), std::ldexp(p[1], -m_shift)}; }

 private:
  double m_reach = 0.0;
  int m_shift = 0;
};

Status st_Validate(const Input& input) {
  const auto finite = [](const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); };
  const auto exists = [&](int number) { return number >= 0 && number < std::ssize(input.points); };
  if (!std::ranges::all_of(input.points, finite) || !std::ranges::all_of(input.holes, finite)) {
    return Status::InvalidPoint;
  }
  const bool joinPoints = std::ranges::all_of(input.segments, [&](Segment s) { return exists(s[0]) && exists(s[1]); });
  return joinPoints ? Status::Ok : Status::InvalidSegment;
}

/// The first of each set of coincident points.
std::vector<int> st_DistinctPoints(const std::vector<Point>& points, std::vector<int>& representative) {
  std::vector<int> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  std::ranges::stable_sort(order, [&](int a, int b) { return points[a] < points[b]; });

  std::vector<int> distinct;
  representative.resize(points.size());
  for (const int number : order) {
    if (distinct.empty() || points[distinct.back()] != points[number]) distinct.push_back(number);
    representative[number] = distinct.back();
  }
  return distinct;
}

bool st_SpanAnArea(const std::vector<Point>& points, const std::vector<int>& distinct) {
  return std::ranges::any_of(distinct, [&](int number) {
    return Orientation(points[distinct.front()], points[distinct.back()], points[number]) != 0;
  });
}

/// What becomes of the face on the left of each half-edge.
enum class Fate : char { Open, Kept, Dropped };

/// Gives `fate` to the open triangle at `seed` and to all that are not fenced off from it by segments. `onFence` gets
/// the half-edges on the far side of the fence.
template <class OnFence>
void st_Flood(const ConstrainedMesh& mesh, int seed, Fate fate, std::vector<Fate>& fates, OnFence onFence) {
  const PlanarGraph& graph = mesh.graph();
  if (fates[seed] != Fate::Open) return;
  for (std::vector<int> front{seed}; !front.empty();) {
    const int first = front.back();
    front.pop_back();
    for (int e = first; fates[e] == Fate::Open; e = graph.Next(e)) {
      fates[e] = fate;
      if (mesh.SegmentCount(e) == 0) {
        front.push_back(graph.Twin(e));
      } else {
        onFence(graph.Twin(e));
      }
    }
  }
}

/// Works inwards from the outer face; every segment on the way changes between dropping and keeping.
void st_ApplyEvenOdd(const ConstrainedMesh& mesh, int outer, std::vector<Fate>& fates) {
  for (std::vector<std::pair<int, bool>> seeds{{outer, false}}; !seeds.empty();) {
    const int seed = seeds.back().first;
    const bool inside = seeds.back().second;
    seeds.pop_back();
    st_Flood(mesh, seed, inside ? Fate::Kept : Fate::Dropped, fates,
             [&](int e) { seeds.emplace_back(e, inside != (mesh.SegmentCount(e) % 2 == 1)); });
  }
}

std::vector<Fate> st_DecideFates(ConstrainedMesh& mesh, const Input& input, const Lattice& lattice) {
  const PlanarGraph& graph = mesh.graph();
  int outer = 0;
  while (!mesh.IsOuter(outer)) ++outer;

  std::vector<Fate> fates(graph.HalfEdgeCount(), Fate::Open);
  if (input.region == Region::EvenOdd) {
    st_ApplyEvenOdd(mesh, outer, fates);
    std::ranges::replace(fates, Fate::Kept, Fate::Open);
  }
  const auto drop = [&](int seed) { st_Flood(mesh, seed, Fate::Dropped, fates, [](int) {}); };
  if (input.region == Region::Enclosed) drop(outer);
  for (int e = outer; fates[e] == Fate::Open; e = graph.Next(e)) fates[e] = Fate::Dropped;

  int start = outer;
  for (const Point& hole : input.holes) {
    const int found = lattice.Covers(hole) ? mesh.Locate(lattice.Enter(hole), start) : PlanarGraph::kNone;
    if (found == PlanarGraph::kNone) continue;
    drop(found);
    start = found;
  }
  return fates;
}

void st_Collect(const ConstrainedMesh& mesh, const std::vector<Fate>& fates, Triangulation& result) {
  const PlanarGraph& graph = mesh.graph();
  for (int e = 0; e < graph.HalfEdgeCount(); ++e) {
    if (!graph.IsAlive(e) || graph.From(e) > graph.To(e)) continue;
    if (mesh.SegmentCount(e) > 0) result.segmentEdges.push_back({graph.From(e), graph.To(e)});
    if (fates[e] != Fate::Dropped && graph.From(e) < graph.Apex(e)) {
      result.triangles.push_back({graph.From(e), graph.To(e), graph.Apex(e)});
    }
  }
}

Triangulation st_Failure(Status status) {
  Triangulation result;
  result.status = status;
  return result;
}

}  // namespace

Triangulation Triangulate(const Input& input) {
  if (const Status status = st_Validate(input); status != Status::Ok) return st_Failure(status);

  const Lattice lattice(input.points);
  std::vector<Point> points(input.points.size());
  std::ranges::transform(input.points, points.begin(), [&](const Point& p) { return lattice.Enter(p); });

  Triangulation result;
  std::vector<int> distinct = st_DistinctPoints(points, result.representative);
  if (!st_SpanAnArea(points, distinct)) return result;

  ConstrainedMesh mesh(std::move(points), distinct);
  for (const auto [from, to] : input.segments) {
    if (!mesh.InsertSegment(result.representative[from], result.representative[to])) return st_Failure(Status::Tangled);
  }
  st_Collect(mesh, st_DecideFates(mesh, input, lattice), result);
  result.crossings = mesh.crossings();
  for (Crossing& crossing : result.crossings) crossing.point = lattice.Leave(crossing.point);
  return result;
}

void AppendLoop(std::span<const int> loop, std::vector<Segment>& segments) {
  for (size_t i = 0; i < loop.size(); ++i) segments.push_back({loop[i], loop[(i + 1) % loop.size()]});
}

}  // namespace delaunay
