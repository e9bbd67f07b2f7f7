#include "TouchingEdges.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "BodyElements.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "nurbs/Curve.h"
#include "nurbs/Fit.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/Surface.h"
#include "reverse/LoopCorners.h"
#include "vector/Angle.h"

namespace host {
namespace {

/// How near in degrees the normals of two faces must come along an edge for them to touch there. Our choice: the
/// surfaces of a scan's smooth joins leave each other by a degree or two, and faces that meet at a crease by far more.
constexpr double kTouchingDegrees = 10;
/// Points along an edge at which the normals of its faces are compared.
constexpr int kTouchSamples = 5;
/// Points taken along each edge of a run for each control point of its curve, and at least.
constexpr int kSamplesPerControlPoint = 4;
constexpr int kLeastSamples = 64;
/// Half the stretch of a run over which its points are averaged, as a share of the run's length, and how many times
/// they are: three averages of a stretch come close to a bell of the same half width. Our choice: the zigzag of an edge
/// across the band of contact on a scan repeats every few triangles, some thirty times round a rim, and a rim comes
/// out round after an average over a thirty-second of its length either way.
constexpr double kWindowShare = 1.0 / 32;
constexpr int kAveragingPasses = 3;
/// How much longer than its averaged points a run must be to count as wandering, as a share of their length.
constexpr double kWanderShare = 0.1;
/// The largest turn in degrees between two edges of a run at a vertex of theirs that is taken for a hook of their ends,
/// and laid smooth, where the run does not wander: a curve fitted through points faired along a scan keeps the
/// direction of its first triangle side at each end, and turns by twenty or thirty degrees there. Our choice: a turn
/// past this is taken for a corner of the line of contact, which stays.
constexpr double kHookDegrees = 45;

/// An edge of a run, and whether the run follows it from its start to its end.
struct RunEdge {
  _YX_EDGE* edge = nullptr;
  bool forward = true;
};

/// A run of edges between the same two faces, edge after edge through vertices that only they share among the edges of
/// those faces.
struct Run {
  std::vector<RunEdge> edges;
  bool closed = false;
  std::set<_YX_FACE*> faces;
};

/// One end of an edge.
using EdgeEnd = std::pair<_YX_EDGE*, bool>;

std::set<_YX_FACE*> st_FacesOf(_YX_EDGE* edge) {
  KernelArray<_YX_FACE*> faces;
  if (yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()) != 0) return {};
  return {faces.begin(), faces.end()};
}

_nw_curv* st_CurveOf(_YX_EDGE* edge) {
  _nw_curv* curve = nullptr;
  return yx_GetEdgeGeometryPtr(edge, &curve) == 0 ? curve : nullptr;
}

/// The foot of a point on a face's surface and the unit normal there; none where the surface cannot be read.
std::optional<std::pair<Vec3, Vec3>> st_FootOn(_YX_FACE* face, const Vec3& point) {
  _nf_surf* surface = nullptr;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface) return std::nullopt;
  Vec3 foot{};
  double u = 0.5, v = 0.5, distance = 0;
  if (nfSfPrp0(surface, point, foot, &u, &v, &distance) > 0) return std::nullopt;
  const Vec3 normal = surface->NormalAt({u, v});
  if (Length(normal) <= 0) return std::nullopt;
  return std::pair{foot, normal};
}

/// Whether the two faces of an edge meet tangentially all along it.
bool st_Touch(_YX_EDGE* edge, const std::set<_YX_FACE*>& faces) {
  const _nw_curv* curve = st_CurveOf(edge);
  if (!curve || faces.size() != 2) return false;
  for (int k = 0; k < kTouchSamples; ++k) {
    const Vec3 point = curve->PointAt(curve->range().At(static_cast<double>(k) / (kTouchSamples - 1)));
    const auto first = st_FootOn(*faces.begin(), point), second = st_FootOn(*faces.rbegin(), point);
    if (!first || !second || std::abs(Dot(first->second, second->second)) < std::cos(ToRadians(kTouchingDegrees)))
      return false;
  }
  return true;
}

/// The runs of the edges along which two faces touch.
std::vector<Run> st_RunsOf(_YX_BODY* body) {
  std::map<_YX_EDGE*, std::set<_YX_FACE*>> touching;
  std::vector<_YX_EDGE*> order;
  for (_YX_EDGE* edge : EdgesOf(body)) {
    std::set<_YX_FACE*> faces = st_FacesOf(edge);
    if (faces.size() == 2 && st_Touch(edge, faces)) {
      order.push_back(edge);
      touching.emplace(edge, std::move(faces));
    }
  }
  // At each vertex, the ends of touching edges between the same two faces, linked where there are two alone.
  std::map<_YX_VERTEX*, std::vector<EdgeEnd>> endsAt;
  for (_YX_EDGE* edge : order) {
    _YX_VERTEX *start = nullptr, *end = nullptr;
    if (yx_GetEdgeVertices(edge, &start, &end) != 0 || !start || !end) continue;
    endsAt[start].emplace_back(edge, true);
    endsAt[end].emplace_back(edge, false);
  }
  std::map<EdgeEnd, EdgeEnd> linked;
  for (const auto& [vertex, ends] : endsAt) {
    for (std::size_t i = 0; i < ends.size(); ++i) {
      std::vector<std::size_t> alike;
      for (std::size_t j = 0; j < ends.size(); ++j) {
        if (j != i && touching[ends[j].first] == touching[ends[i].first]) alike.push_back(j);
      }
      if (alike.size() == 1) linked[ends[i]] = ends[alike.front()];
    }
  }
  std::vector<Run> runs;
  std::set<_YX_EDGE*> taken;
  for (_YX_EDGE* edge : order) {
    if (taken.contains(edge)) continue;
    // Back to where the run begins, or round to this edge again.
    RunEdge first{edge, true};
    for (std::size_t steps = 0; steps < order.size(); ++steps) {
      const auto before = linked.find({first.edge, first.forward});
      if (before == linked.end() || before->second.first == edge) break;
      first = {before->second.first, !before->second.second};
    }
    Run run{{}, false, touching[edge]};
    RunEdge at = first;
    while (run.edges.size() < order.size() && !taken.contains(at.edge)) {
      taken.insert(at.edge);
      run.edges.push_back(at);
      const auto next = linked.find({at.edge, !at.forward});
      if (next == linked.end()) break;
      at = {next->second.first, next->second.second};
      if (at.edge == first.edge && at.forward == first.forward) run.closed = true;
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

/// Points along a curve from one end to the other, evenly by length, `spans` apart.
std::vector<Vec3> st_EvenPoints(const std::vector<Vec3>& dense, int spans) {
  std::vector<double> at{0};
  for (std::size_t k = 1; k < dense.size(); ++k) at.push_back(at.back() + Distance(dense[k - 1], dense[k]));
  std::vector<Vec3> points;
  std::size_t segment = 1;
  for (int k = 0; k <= spans; ++k) {
    const double wanted = at.back() * k / spans;
    while (segment + 1 < dense.size() && at[segment] < wanted) ++segment;
    const double length = at[segment] - at[segment - 1];
    const double share = length > 0 ? std::clamp((wanted - at[segment - 1]) / length, 0.0, 1.0) : 0.0;
    points.push_back(dense[segment - 1] + share * (dense[segment] - dense[segment - 1]));
  }
  return points;
}

double st_LengthOf(const std::vector<Vec3>& points) {
  double length = 0;
  for (std::size_t k = 1; k < points.size(); ++k) length += Distance(points[k - 1], points[k]);
  return length;
}

/// The points of a run: each edge's curve taken at even lengths, about as far apart along every edge, in the run's
/// direction, with the index of each vertex; a closed run does not repeat its first point.
struct RunPoints {
  std::vector<Vec3> points;
  std::vector<std::size_t> vertices;
};

std::optional<RunPoints> st_PointsOf(const Run& run) {
  std::vector<std::vector<Vec3>> dense;
  double length = 0;
  std::size_t samples = 0;
  for (const RunEdge& edge : run.edges) {
    const _nw_curv* curve = st_CurveOf(edge.edge);
    if (!curve) return std::nullopt;
    const int count = std::max(kLeastSamples, kSamplesPerControlPoint * curve->count());
    std::vector<Vec3>& points = dense.emplace_back();
    for (int k = 0; k <= count; ++k) {
      const double share = static_cast<double>(k) / count;
      points.push_back(curve->PointAt(curve->range().At(edge.forward ? share : 1 - share)));
    }
    length += st_LengthOf(points);
    samples += points.size();
  }
  if (length <= 0) return std::nullopt;
  const double spacing = length / static_cast<double>(samples);
  RunPoints result;
  for (const std::vector<Vec3>& points : dense) {
    const int spans = std::max(1, static_cast<int>(std::lround(st_LengthOf(points) / spacing)));
    std::vector<Vec3> even = st_EvenPoints(points, spans);
    result.vertices.push_back(result.points.size());
    result.points.insert(result.points.end(), even.begin(), even.end() - 1);
  }
  if (!run.closed) {
    result.vertices.push_back(result.points.size());
    result.points.push_back(dense.back().back());
  }
  return result;
}

/// The direction in which an edge of a run leaves its start, or arrives at its end, along the run.
std::optional<Vec3> st_DirectionOf(const RunEdge& edge, bool atEnd) {
  const _nw_curv* curve = st_CurveOf(edge.edge);
  if (!curve) return std::nullopt;
  const bool atCurveEnd = atEnd == edge.forward;
  const Vec3 derivative = curve->Evaluate(atCurveEnd ? curve->range().At(1) : curve->range().At(0), 1).first;
  if (Length(derivative) <= 0) return std::nullopt;
  return (edge.forward ? 1.0 : -1.0) * Normalized(derivative);
}

/// Whether the run closes round, as a rim does, and turns at a vertex between two of its edges by more than the loops
/// of its faces run on through, but no more than a hook: the loops would part into sides there, and the edges would not
/// be joined. A run that closes round is one line of contact, which has no corner; one that ends where other edges
/// meet it may turn for real between its ends, as between the faces of a scanned part, and keeps its curves.
bool st_Hooks(const Run& run) {
  const std::size_t count = run.edges.size();
  if (!run.closed || count < 2) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const auto in = st_DirectionOf(run.edges[k], true), out = st_DirectionOf(run.edges[(k + 1) % count], false);
    if (!in || !out) continue;
    const double turn = Angle(*in, *out);
    if (turn > ToRadians(mhns::kSideSplitDegrees) && turn <= ToRadians(kHookDegrees)) return true;
  }
  return false;
}

/// Averages each point with those within `reach` of it either way, a closed row round its end; in an open row the
/// stretch shrinks towards the ends, which stay.
void st_Average(std::vector<Vec3>& points, std::size_t reach, bool closed) {
  const std::size_t count = points.size();
  std::vector<Vec3> sums(count + 1, Vec3{0, 0, 0});
  for (std::size_t k = 0; k < count; ++k) sums[k + 1] = sums[k] + points[k];
  const auto sumOf = [&](long from, long to) {  // from .. to, inclusive, round the end of a closed row
    const long n = static_cast<long>(count);
    Vec3 sum{0, 0, 0};
    long start = ((from % n) + n) % n;
    long left = to - from + 1;
    while (left > 0) {
      const long take = std::min(left, n - start);
      sum = sum + (sums[static_cast<std::size_t>(start + take)] - sums[static_cast<std::size_t>(start)]);
      left -= take;
      start = 0;
    }
    return sum;
  };
  std::vector<Vec3> averaged(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t half = closed ? std::min(reach, (count - 1) / 2) : std::min({reach, k, count - 1 - k});
    const long from = static_cast<long>(k) - static_cast<long>(half), to = static_cast<long>(k + half);
    averaged[k] = sumOf(from, to) / static_cast<double>(to - from + 1);
  }
  points = std::move(averaged);
}

/// The run's points averaged along it and moved back through its vertices, where the averages miss them by amounts
/// that change evenly from vertex to vertex.
std::vector<Vec3> st_Averaged(const Run& run, const RunPoints& raw, std::size_t reach) {
  std::vector<Vec3> points = raw.points;
  for (int pass = 0; pass < kAveragingPasses; ++pass) st_Average(points, reach, run.closed);
  const std::size_t count = points.size(), vertices = raw.vertices.size();
  std::vector<Vec3> misses;
  for (const std::size_t at : raw.vertices) misses.push_back(raw.points[at] - points[at]);
  std::vector<Vec3> moved = points;
  for (std::size_t v = 0; v < vertices; ++v) {
    if (!run.closed && v + 1 == vertices) break;
    const std::size_t from = raw.vertices[v], next = (v + 1) % vertices;
    const std::size_t to = run.closed && next == 0 ? raw.vertices[0] + count : raw.vertices[next];
    for (std::size_t k = from; k < to; ++k) {
      const double share = static_cast<double>(k - from) / static_cast<double>(to - from);
      moved[k % count] = points[k % count] + (1 - share) * misses[v] + share * misses[next];
    }
  }
  for (const std::size_t at : raw.vertices) moved[at] = raw.points[at];
  return moved;
}

/// Lays averaged points of a run midway between their feet on its two surfaces; its vertices stay.
void st_LayOnFaces(const Run& run, const RunPoints& raw, std::vector<Vec3>& points) {
  for (Vec3& point : points) {
    const auto first = st_FootOn(*run.faces.begin(), point), second = st_FootOn(*run.faces.rbegin(), point);
    if (first && second) point = 0.5 * (first->first + second->first);
  }
  for (const std::size_t at : raw.vertices) points[at] = raw.points[at];
}

/// The unit direction of the smoothed run through a point of it, taken between the points `reach` before and after,
/// or from the point on where the run ends there.
Vec3 st_DirectionAt(const std::vector<Vec3>& points, std::size_t at, std::size_t reach, bool closed) {
  const long n = static_cast<long>(points.size()), k = static_cast<long>(at), r = static_cast<long>(reach);
  const auto point = [&](long index) {
    return points[static_cast<std::size_t>(closed ? ((index % n) + n) % n : std::clamp(index, 0L, n - 1))];
  };
  return Normalized(point(k + r) - point(k - r));
}

/// Lays one edge of a run anew through the smoothed points of its stretch, `from` to `to` (past the end of a closed
/// run's points where it wraps), with the run's directions at its vertices. @return whether it did.
bool st_LayEdge(const RunEdge& edge, const std::vector<Vec3>& smoothed, std::size_t from, std::size_t to,
                std::size_t reach, bool closed, double spacing) {
  std::vector<Vec3> stretch;
  for (std::size_t k = from; k <= to; ++k) stretch.push_back(smoothed[k % smoothed.size()]);
  const int spans = std::max(2, static_cast<int>(std::lround(st_LengthOf(stretch) / spacing)));
  std::vector<Vec3> points = st_EvenPoints(stretch, spans);
  Vec3 startDirection = st_DirectionAt(smoothed, from % smoothed.size(), reach, closed);
  Vec3 endDirection = st_DirectionAt(smoothed, to % smoothed.size(), reach, closed);
  if (!edge.forward) {
    std::ranges::reverse(points);
    std::swap(startDirection, endDirection);
    startDirection = -startDirection;
    endDirection = -endDirection;
  }
  if (st_LengthOf(points) <= 0) return false;
  const std::vector<double> parameters = nurbs::ChordParameters(points);
  // The run's directions, as long as the ends of the parabolas through the end points would have them.
  const nurbs::EndDerivatives parabolas = nurbs::BesselDerivatives(points, parameters);
  const _nw_curv curve = nurbs::Interpolate(
      points, parameters,
      nurbs::EndDerivatives{Length(parabolas.start) * startDirection, Length(parabolas.end) * endDirection});
  return yx_ReplaceEdgeGeometry(edge.edge, &curve) == 0;
}

}  // namespace

long SmoothEdgesWhereFacesTouch(_YX_BODY* body) {
  long laid = 0;
  for (const Run& run : st_RunsOf(body)) {
    const std::optional<RunPoints> raw = st_PointsOf(run);
    if (!raw || raw->points.size() < 8) continue;
    const double length = st_LengthOf(raw->points) + (run.closed ? Distance(raw->points.back(), raw->points[0]) : 0);
    const double spacing = length / static_cast<double>(raw->points.size());
    const double window = kWindowShare * length;
    const std::size_t reach = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(window / spacing)));
    std::vector<Vec3> smoothed = st_Averaged(run, *raw, reach);
    const double smoothLength = st_LengthOf(smoothed) + (run.closed ? Distance(smoothed.back(), smoothed[0]) : 0);
    if (length <= (1 + kWanderShare) * smoothLength && !st_Hooks(run)) continue;
    st_LayOnFaces(run, *raw, smoothed);
    const std::size_t count = raw->vertices.size();
    for (std::size_t k = 0; k < run.edges.size(); ++k) {
      const std::size_t from = raw->vertices[k];
      const std::size_t to = k + 1 < count ? raw->vertices[k + 1] : raw->vertices[0] + smoothed.size();
      if (st_LayEdge(run.edges[k], smoothed, from, to, reach, run.closed, window)) ++laid;
    }
  }
  return laid;
}

}  // namespace host
