#include "kernel/core/ConstrainedMesh.h"

#include <algorithm>

namespace delaunay {
namespace {

constexpr int kNone = PlanarGraph::kNone;

/// The distance from p to the segment, in units of the rounding error of the segment's coordinates.
double st_GapInRoundings(const Point& p, const Point& a, const Point& b) {
  const auto distance = [](const Point& u, const Point& v) { return std::hypot(u[0] - v[0], u[1] - v[1]); };
  const auto beyond = [&](const Point& end, const Point& other) {
    return (p[0] - end[0]) * (other[0] - end[0]) + (p[1] - end[1]) * (other[1] - end[1]) < 0.0;
  };
  const double gap = beyond(a, b)   ? distance(p, a)
                     : beyond(b, a) ? distance(p, b)
                                    : std::abs(AccurateDoubleArea(a, b, p)) / distance(a, b);
  const double magnitude = std::max({std::abs(a[0]), std::abs(a[1]), std::abs(b[0]), std::abs(b[1])});
  return gap / (magnitude * std::numeric_limits<double>::epsilon());
}

}  // namespace

ConstrainedMesh::ConstrainedMesh(std::vector<Point> points, std::span<int> vertices) : m_graph(std::move(points)) {
  const int hull = ConnectDelaunay(m_graph, vertices);
  m_outer.resize(m_graph.HalfEdgeCount());
  m_segmentCounts.resize(m_graph.HalfEdgeCount() / 2);
  for (int e = hull; !m_outer[e]; e = m_graph.Next(e)) m_outer[e] = true;
}

bool ConstrainedMesh::InsertSegment(int from, int to) {
  // A rounded crossing bends both segments, which can make them cross others. That settles within a few steps in
  // practice but has no proven bound, hence the limit.
  constexpr long kStepsPerHalfEdge = 16;
  long stepsLeft = kStepsPerHalfEdge * m_graph.HalfEdgeCount();

  m_pending.push_back({from, to, 1});
  while (!m_pending.empty()) {
    if (--stepsLeft < 0) return false;
    const Stretch stretch = m_pending.back();
    m_pending.pop_back();
    if (stretch.from != stretch.to) InsertFirstEdge(stretch);
    RestoreDelaunay();
  }
  return true;
}

/// Fixes the stretch as far as the first vertex on it, and queues the rest.
void ConstrainedMesh::InsertFirstEdge(const Stretch& stretch) {
  int e = FindDeparture(stretch.from, stretch.to);
  if (m_graph.Side(e, stretch.to) != 0) {
    // Each crossed half-edge runs from the right of the stretch to its left.
    m_inTheWay.clear();
    int crossed = m_graph.Next(e);
    for (;;) {
      if (SegmentCount(crossed) > 0) return RouteThroughCrossing(stretch, crossed);
      m_inTheWay.push_back(crossed);
      const int behind = m_graph.Twin(crossed);
      const int side = m_graph.Side(stretch.from, stretch.to, m_graph.Apex(behind));
      if (side == 0) break;
      crossed = side > 0 ? m_graph.Next(behind) : m_graph.Previous(behind);
    }
    e = FlipAside(stretch.from, m_graph.Apex(m_graph.Twin(crossed)));
  }
  m_segmentCounts[e / 2] += stretch.count;
  if (m_graph.To(e) != stretch.to) m_pending.push_back({m_graph.To(e), stretch.to, stretch.count});
}

/// The half-edge at `from` that points at `to`, or else the one whose left triangle the way there starts in.
int ConstrainedMesh::FindDeparture(int from, int to) const {
  const bool ascending = m_graph.At(from) < m_graph.At(to);
  for (int e = m_graph.Leaving(from);; e = m_graph.TurnLeft(e)) {
    if (m_graph.To(e) == to) return e;
    const int side = m_graph.Side(e, to);
    if (side == 0 && (m_graph.At(from) < m_graph.At(m_graph.To(e))) == ascending) return e;
    if (side > 0 && !IsOuter(e) && m_graph.Side(m_graph.TurnLeft(e), to) < 0) return e;
  }
}

/// Flips the edges in the way until one of them joins the two vertices (Sloan), and returns that half-edge.
int ConstrainedMesh::FlipAside(int from, int to) {
  int joining = kNone;
  while (!m_inTheWay.empty()) {
    const int e = m_inTheWay.front();
    m_inTheWay.pop_front();
    const int left = m_graph.Apex(e);
    const int right = m_graph.Apex(m_graph.Twin(e));
    const bool convex = m_graph.Side(left, right, m_graph.From(e)) * m_graph.Side(left, right, m_graph.To(e)) < 0;
    if (convex) Flip(e);

    if (!convex || m_graph.Side(from, to, left) * m_graph.Side(from, to, right) < 0) {
      m_inTheWay.push_back(e);
    } else if (std::minmax(left, right) == std::minmax(from, to)) {
      joining = m_graph.From(e) == from ? e : m_graph.Twin(e);
    }
  }
  return joining;
}

/// Frees the fixed edge in the way, and queues both it and the stretch again by way of a common vertex.
void ConstrainedMesh::RouteThroughCrossing(const Stretch& stretch, int obstacle) {
  const Stretch crossed{m_graph.From(obstacle), m_graph.To(obstacle), std::exchange(m_segmentCounts[obstacle / 2], 0)};
  m_suspects.push_back(obstacle);
  const int junction = MakeJunction(stretch, obstacle);
  for (const Stretch& whole : {stretch, crossed}) {
    m_pending.push_back({junction, whole.to, whole.count});
    m_pending.push_back({whole.from, junction, whole.count});
  }
}

/// A new vertex at the crossing, unless an end of one segment touches the other to within rounding.
int ConstrainedMesh::MakeJunction(const Stretch& stretch, int obstacle) {
  constexpr double kTouchingRoundings = 4.0;
  const std::array ends{stretch.from, stretch.to, m_graph.From(obstacle), m_graph.To(obstacle)};
  const Point a = m_graph.At(ends[0]), b = m_graph.At(ends[1]), c = m_graph.At(ends[2]), d = m_graph.At(ends[3]);
  const std::array gaps{st_GapInRoundings(a, c, d), st_GapInRoundings(b, c, d), st_GapInRoundings(c, a, b),
                        st_GapInRoundings(d, a, b)};
  const auto nearest = std::ranges::min_element(gaps) - gaps.begin();
  if (gaps[nearest] <= kTouchingRoundings) return ends[nearest];

  const double areaAtC = AccurateDoubleArea(a, b, c);
  const double ratio = areaAtC / (areaAtC - AccurateDoubleArea(a, b, d));
  Point point;
  for (const int axis : {0, 1}) {
    // The clamp keeps a segment that is parallel to an axis exactly straight.
    const auto [low, high] = std::minmax(a[axis], b[axis]);
    point[axis] = std::clamp(std::round(std::lerp(c[axis], d[axis], ratio)), low, high);
  }
  const int vertexCount = m_graph.VertexCount();
  const int junction = InsertPoint(point, obstacle);
  if (junction == vertexCount) m_crossings.push_back({point, {ends[2], ends[3]}, ratio});
  return junction == kNone ? ends[nearest] : junction;
}

int ConstrainedMesh::Locate(const Point& point, int start) {
  const auto separates = [&](int e) {
    return Orientation(m_graph.At(m_graph.From(e)), m_graph.At(m_graph.To(e)), point) < 0;
  };
  int e = IsOuter(start) ? m_graph.Twin(start) : start;
  while (!IsOuter(e)) {
    // Among fixed edges a walk that always prefers the same side can go round in circles.
    std::array sides{e, m_graph.Next(e), m_graph.Previous(e)};
    std::ranges::rotate(sides, sides.begin() + m_random() % 3);
    const auto exit = std::ranges::find_if(sides, separates);
    if (exit == sides.end()) return e;
    e = m_graph.Twin(*exit);
  }
  return kNone;
}

/// The vertex at the point, new if there was none; kNone for a point that is not strictly inside the hull.
int ConstrainedMesh::InsertPoint(const Point& point, int start) {
  int rim = Locate(point, start);
  if (rim == kNone) return kNone;

  int underneath = kNone;
  for (const int e : {rim, m_graph.Next(rim), m_graph.Previous(rim)}) {
    if (m_graph.At(m_graph.From(e)) == point) return m_graph.From(e);
    if (Orientation(m_graph.At(m_graph.From(e)), m_graph.At(m_graph.To(e)), point) == 0) underneath = e;
  }
  if (underneath != kNone && IsOuter(m_graph.Twin(underneath))) return kNone;

  const int vertex = m_graph.AddVertex(point);
  if (underneath != kNone) {
    if (const int count = std::exchange(m_segmentCounts[underneath / 2], 0); count > 0) {
      m_pending.push_back({m_graph.From(underneath), m_graph.To(underneath), count});
    }
    rim = m_graph.Next(underneath);
    m_graph.Remove(underneath);
  }

  const int firstSpoke = m_graph.AddEdge(m_graph.From(rim), vertex);
  m_graph.Splice(firstSpoke, rim);
  for (int spoke = firstSpoke; m_graph.Next(rim) != firstSpoke; rim = m_graph.TurnRight(spoke)) {
    spoke = m_graph.Connect(rim, m_graph.Twin(spoke));
    m_suspects.insert(m_suspects.end(), {rim, spoke});
  }
  m_suspects.insert(m_suspects.end(), {rim, firstSpoke});
  m_outer.resize(m_graph.HalfEdgeCount());
  m_segmentCounts.resize(m_graph.HalfEdgeCount() / 2);
  return vertex;
}

void ConstrainedMesh::Flip(int e) {
  m_graph.Flip(e);
  const int twin = m_graph.Twin(e);
  m_suspects.insert(m_suspects.end(),
                    {e, m_graph.Next(e), m_graph.Previous(e), m_graph.Next(twin), m_graph.Previous(twin)});
}

void ConstrainedMesh::RestoreDelaunay() {
  while (!m_suspects.empty()) {
    const int e = m_suspects.back();
    m_suspects.pop_back();
    const int twin = m_graph.Twin(e);
    if (SegmentCount(e) > 0 || IsOuter(e) || IsOuter(twin)) continue;
    if (m_graph.InCircle(m_graph.From(e), m_graph.To(e), m_graph.Apex(e), m_graph.Apex(twin))) Flip(e);
  }
}

}  // namespace delaunay
