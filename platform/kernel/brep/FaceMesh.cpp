#include "kernel/brep/FaceMesh.h"

#include <cstddef>
#include <optional>
#include <set>

#include "foundation/TbuParallelFor.h"
#include "kernel/Delaunay.h"
#include "kernel/brep/Outline.h"
#include "kernel/brep/Topology.h"

namespace brep {
namespace {

using nurbs::Direction;
using nurbs::kU;
using nurbs::kV;
using Node = FaceMesh::Node;

/// How often a side or a triangle may be divided. Only a kink in the surface uses this up.
constexpr int kMaxRefinements = 8;
/// A side that the angle limit has just let through must not fail it by rounding when it is measured again.
constexpr double kAngleSlack = 1.05;

Node st_NodeAt(const Domain& domain, const Vec2& uv) { return {uv, domain.PointAt(uv), domain.NormalAt(uv)}; }

/// Whether the surface strays too far from the side between two of its points, or turns too much along it.
bool st_IsCoarse(const Node& a, const Node& b, const Node& middle, const MeshLimits& limits) {
  if (Distance(a.point, b.point) <= limits.minLength) return false;
  const double sag = std::abs(Dot(middle.point - Midpoint(a.point, b.point), middle.normal));
  return sag > limits.chord || Angle(a.normal, b.normal) > kAngleSlack * limits.angle;
}

/// The parameters at which edges are sampled: one list for each edge, which suits its curve and all its faces.
class st_EdgeSamples {
 public:
  explicit st_EdgeSamples(const MeshLimits& limits) : m_limits(limits) {}

  void Suit(const Use& use, const Domain& domain) {
    std::vector<double>& parameters = m_parameters[use.edge];
    if (parameters.empty()) parameters = nurbs::Tessellate(use.edge->geometry(), m_limits.chord, m_limits.angle);
    std::vector<double> finer = {parameters.front()};
    for (std::size_t i = 1; i < parameters.size(); ++i) Divide(use, domain, parameters[i - 1], parameters[i], 0, finer);
    parameters = std::move(finer);
  }

  /// In the direction of the use.
  std::vector<double> Along(const Use& use) const {
    std::vector<double> parameters = m_parameters.at(use.edge);
    if (use.reversed()) std::ranges::reverse(parameters);
    return parameters;
  }

 private:
  void Divide(const Use& use, const Domain& domain, double from, double to, int depth, std::vector<double>& out) const {
    const auto nodeAt = [&](double t) { return st_NodeAt(domain, UvOf(use.uv->PointAt(t))); };
    const double middle = 0.5 * (from + to);
    const Node start = nodeAt(from), end = nodeAt(to), between = nodeAt(middle);
    if (depth == kMaxRefinements || (!st_IsCoarse(start, end, between, m_limits) && !StraysAside(domain, start, end))) {
      return out.push_back(to);
    }
    Divide(use, domain, from, middle, depth + 1, out);
    Divide(use, domain, middle, to, depth + 1, out);
  }

  /// Whether the line between two samples in the parameter plane, which bounds the mesh there, runs on the surface
  /// farther aside from the chord between them than the chord height, as where the parameters of a surface filled over
  /// a wide loop run unevenly: a node of the mesh inside the face there would lie outside it, as across the hole of a
  /// rim along its straight edge. Aside is within the surface: off it the line sags as the surface does, and the other
  /// test takes that. Not next to a pole, round which a line in the parameters swings whatever the edge does.
  bool StraysAside(const Domain& domain, const Node& start, const Node& end) const {
    const double length = Distance(start.point, end.point);
    if (length <= m_limits.minLength || domain.CollapsedAt(start.uv) || domain.CollapsedAt(end.uv)) return false;
    const Vec3 along = (end.point - start.point) / length;
    const Node middle = st_NodeAt(domain, 0.5 * (start.uv + end.uv));
    Vec3 aside = middle.point - Midpoint(start.point, end.point);
    aside -= Dot(aside, along) * along;
    aside -= Dot(aside, middle.normal) * middle.normal;
    return Length(aside) > m_limits.chord;
  }

  MeshLimits m_limits;
  std::unordered_map<const Edge*, std::vector<double>> m_parameters;
};

/// Triangle sides that run through a face from one boundary point to another, by the coordinates of their ends.
/// Where an edge wiggles, the faces on both sides of it may cut the same corner, and would then touch along that side.
using st_Shortcuts = std::set<std::array<double, 6>>;

/// Triangulates one face in its parameter plane: the boundary, a grid inside, and more points where that is too coarse.
class st_FaceMesher {
 public:
  st_FaceMesher(const Face& face, const st_EdgeSamples& samples, const MeshLimits& limits)
      : m_face(face), m_domain(face.geometry()), m_samples(samples), m_limits(limits) {}

  /// Avoids the shortcuts of other faces, and adds its own to them.
  /// @param asked receives, if given, each shortcut looked up in `taken`: the mesh is the same with any other
  ///   shortcuts taken that hold none of them.
  FaceMesh Run(st_Shortcuts& taken, std::vector<std::array<double, 6>>* asked = nullptr) {
    m_asked = asked;
    for (const Direction direction : {kU, kV}) ChooseGridLines(direction);
    for (const Loop* loop : m_face.loops) AddLoop(*loop);
    if (m_nodes.empty()) AddWholeSquare();
    m_boundaryCount = static_cast<int>(m_nodes.size());
    AddGrid();

    delaunay::Triangulation triangulation = Triangulate();
    for (int round = 0; round < kMaxRefinements && Refine(triangulation, taken); ++round) triangulation = Triangulate();
    taken.merge(m_shortcuts);
    return Collect(triangulation);
  }

 private:
  /// Takes the lines from the iso-curve that needs most, and its length as the scale of that direction.
  void ChooseGridLines(Direction direction) {
    // The diagonal of a cell turns more than its sides. It also sags more, but curves are divided with that to spare.
    const double angle = m_limits.angle / std::sqrt(2.0);
    for (const double station : {0.5, 0.25, 0.75, 0.0, 1.0}) {
      const _nw_curv iso = nurbs::IsoCurve(m_domain.surface(), nurbs::Other(direction), station);
      const double length = nurbs::ArcLength(iso);
      m_scale[direction] = std::max(m_scale[direction], length);
      if (length <= m_limits.minLength) continue;
      std::vector<double> lines = nurbs::Tessellate(iso, m_limits.chord, angle);
      if (lines.size() > m_lines[direction].size()) m_lines[direction] = std::move(lines);
    }
  }

  /// The grid lines that lie strictly between two values, from the first towards the second.
  std::vector<double> LinesBetween(Direction direction, double from, double to) const {
    constexpr double kApart = 1e-6;
    const auto [low, high] = std::minmax(from, to);
    const int firstPeriod = m_domain.closed(direction) ? static_cast<int>(std::floor(low)) : 0;
    const int lastPeriod = m_domain.closed(direction) ? static_cast<int>(std::floor(high)) : 0;
    std::vector<double> lines;
    for (int period = firstPeriod; period <= lastPeriod; ++period) {
      for (const double line : m_lines[direction]) {
        const double value = line + period;
        if (value > (lines.empty() ? low : lines.back()) + kApart && value < high - kApart) lines.push_back(value);
      }
    }
    if (from > to) std::ranges::reverse(lines);
    return lines;
  }

  /// A node on the surface that will be put out at `point`.
  void AddNode(const Vec2& uv, const std::optional<Vec3>& point = std::nullopt) {
    m_nodes.push_back(st_NodeAt(m_domain, uv));
    m_points.push_back(point.value_or(m_nodes.back().point));
  }

  void AddGridCrossings(const Vec2& from, const Vec2& to, Direction direction, const std::optional<Vec3>& point) {
    Vec2 uv = from;
    for (const double line : LinesBetween(direction, from[direction], to[direction])) {
      uv[direction] = line;
      AddNode(uv, point);
    }
  }

  void CloseLoop(std::size_t firstNode) {
    std::vector<int> numbers;
    for (std::size_t i = firstNode; i < m_nodes.size(); ++i) numbers.push_back(static_cast<int>(i));
    if (!numbers.empty()) delaunay::AppendLoop(numbers, m_segments);
  }

  void AddLoop(const Loop& loop) {
    if (WindingOf(loop, m_domain) != Vec2{0, 0}) {
      throw nurbs::Error(nurbs::kDegenerate, "a loop goes round the surface without a seam");
    }
    const std::size_t firstNode = m_nodes.size();
    const std::vector<Use*> uses = ProperUses(loop);
    for (std::size_t i = 0; i < uses.size(); ++i) AddUse(*uses[i], EndUv(*uses[(i + uses.size() - 1) % uses.size()]));
    CutOffKnots(firstNode);
    CloseLoop(firstNode);
  }

  /// Where the loop that starts at `firstNode` crosses itself in the parameter plane, keeps the longer of the two ways
  /// round from the crossing, which becomes a node, until it crosses itself nowhere. A face's loop does not cross
  /// itself, but its picture can: where edges wiggle off the surface near a corner, or run beyond its border and back.
  /// The triangles inside such a knot would hang on to the rest of the mesh by single points.
  void CutOffKnots(std::size_t firstNode) {
    // Each cut leaves fewer nodes.
    for (;;) {
      const std::size_t count = m_nodes.size() - firstNode;
      const auto uvAt = [&](std::size_t k) { return Scaled(m_nodes[firstNode + k % count].uv); };
      const std::optional<LoopCrossing> crossing = FirstCrossing(count, uvAt);
      if (!crossing) return;
      CutOff(firstNode, *crossing, uvAt);
    }
  }

  /// Keeps the longer way round the loop between the two sides that cross, and the crossing.
  template <class UvAt>
  void CutOff(std::size_t firstNode, const LoopCrossing& crossing, const UvAt& uvAt) {
    const std::size_t count = m_nodes.size() - firstNode;
    const auto [first, second, ratio] = crossing;
    // Each way has a piece of both sides that cross: from the crossing on along `first`, and up to it along `second`.
    const Vec2 at = uvAt(first) + ratio * (uvAt(first + 1) - uvAt(first));
    double inner = Distance(at, uvAt(first + 1)) + Distance(uvAt(second), at);
    double outer = Distance(uvAt(first), at) + Distance(at, uvAt(second + 1));
    for (std::size_t k = 0; k < count; ++k) {
      if (k == first || k == second) continue;
      (k > first && k < second ? inner : outer) += Distance(uvAt(k), uvAt(k + 1));
    }
    const bool keepInner = inner > outer;
    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k < count; ++k) {
      if ((k > first && k <= second) == keepInner) kept.push_back(firstNode + k);
    }
    // The crossing takes the place of the way dropped: after node `first` when that is the way inside, else after
    // node `second`.
    const std::size_t from = firstNode + first, to = firstNode + (first + 1) % count;
    const Vec2 uv = m_nodes[from].uv + ratio * (m_nodes[to].uv - m_nodes[from].uv);
    const Vec3 point = Lerp(m_points[from], m_points[to], ratio);
    std::vector<Node> nodes;
    std::vector<Vec3> points;
    for (const std::size_t k : kept) {
      nodes.push_back(m_nodes[k]);
      points.push_back(m_points[k]);
      if (k == (keepInner ? firstNode + second : from)) {
        nodes.push_back(st_NodeAt(m_domain, uv));
        points.push_back(point);
      }
    }
    m_nodes.resize(firstNode);
    m_points.resize(firstNode);
    m_nodes.insert(m_nodes.end(), nodes.begin(), nodes.end());
    m_points.insert(m_points.end(), points.begin(), points.end());
  }

  /// Adds all samples but the last, which the next use brings.
  void AddUse(const Use& use, const Vec2& previousEnd) {
    const std::vector<double> parameters = m_samples.Along(use);
    const Vec3 corner = use.from() ? use.from()->point : use.edge->geometry().PointAt(parameters.front());
    if (const auto collapsed = m_domain.CollapsedAt(previousEnd)) {
      // The way along a pole is divided like the grid, so that the triangles round it form an even fan.
      AddNode(previousEnd, corner);
      AddGridCrossings(previousEnd, StartUv(use), *collapsed, corner);
    }
    AddNode(StartUv(use), corner);
    for (std::size_t i = 1; i + 1 < parameters.size(); ++i) {
      AddNode(UvOf(use.uv->PointAt(parameters[i])), use.edge->geometry().PointAt(parameters[i]));
    }
  }

  void AddWholeSquare() {
    constexpr std::array<Vec2, 5> kCorners = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}};
    for (std::size_t side = 0; side < 4; ++side) {
      AddNode(kCorners[side]);
      AddGridCrossings(kCorners[side], kCorners[side + 1], side % 2 == 0 ? kU : kV, std::nullopt);
    }
    CloseLoop(0);

    // Both sides of a seam, and all of a pole, must come out as the same points.
    constexpr double kExactlyAtPole = 1e-6;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
      Vec2 uv = m_nodes[i].uv;
      const auto collapsed = m_domain.CollapsedAt(uv, kExactlyAtPole);
      for (const Direction direction : {kU, kV}) {
        if (collapsed == direction || (m_domain.closed(direction) && uv[direction] == 1)) uv[direction] = 0;
      }
      m_points[i] = m_domain.PointAt(uv);
    }
  }

  /// Adds the grid points in the box of the boundary, except those so near it that they would make slivers.
  void AddGrid() {
    constexpr double kClearance = 0.4;  // of a cell
    std::array<std::vector<double>, 2> lines;
    for (const Direction direction : {kU, kV}) {
      const auto [low, high] = std::ranges::minmax(m_nodes, {}, [&](const Node& node) { return node.uv[direction]; });
      lines[direction] = LinesBetween(direction, low.uv[direction], high.uv[direction]);
      lines[direction].insert(lines[direction].begin(), low.uv[direction]);
      lines[direction].push_back(high.uv[direction]);
    }
    for (std::size_t i = 1; i + 1 < lines[kU].size(); ++i) {
      for (std::size_t j = 1; j + 1 < lines[kV].size(); ++j) {
        const Vec2 uv = {lines[kU][i], lines[kV][j]};
        const Vec2 cell = Scaled(Vec2{lines[kU][i + 1] - lines[kU][i - 1], lines[kV][j + 1] - lines[kV][j - 1]} / 2);
        if (!IsNearBoundary(uv, kClearance * std::min(cell.x, cell.y))) AddNode(uv);
      }
    }
  }

  bool IsNearBoundary(const Vec2& uv, double clearance) const {
    const Vec2 point = Scaled(uv);
    return std::ranges::any_of(m_segments, [&](const delaunay::Segment& segment) {
      const Vec2 from = Scaled(m_nodes[segment[0]].uv);
      const Vec2 to = Scaled(m_nodes[segment[1]].uv);
      if (point.x < std::min(from.x, to.x) - clearance || point.x > std::max(from.x, to.x) + clearance) return false;
      return DistanceToSegment(point, from, to) < clearance;
    });
  }

  /// A plane in which distances are roughly those on the surface.
  Vec2 Scaled(const Vec2& uv) const { return {uv.x * m_scale.x, uv.y * m_scale.y}; }

  /// Points where the boundary crosses itself become nodes too.
  delaunay::Triangulation Triangulate() {
    std::vector<delaunay::Point> points;
    for (const Node& node : m_nodes) points.push_back({Scaled(node.uv).x, Scaled(node.uv).y});
    delaunay::Triangulation triangulation =
        delaunay::Triangulate({.points = points, .segments = m_segments, .region = delaunay::Region::EvenOdd});
    if (triangulation.triangles.empty()) throw nurbs::Error(nurbs::kDegenerate, "the loops enclose nothing");

    for (const delaunay::Crossing& crossing : triangulation.crossings) {
      const auto [from, to] = crossing.between;
      AddNode(m_nodes[from].uv + crossing.ratio * (m_nodes[to].uv - m_nodes[from].uv),
              Lerp(m_points[from], m_points[to], crossing.ratio));
    }
    m_segments = triangulation.segmentEdges;
    return triangulation;
  }

  bool IsCollapsed(const delaunay::Triangle& triangle) const {
    const auto [a, b, c] = triangle;
    return m_points[a] == m_points[b] || m_points[b] == m_points[c] || m_points[c] == m_points[a];
  }

  /// Records a side if it is a shortcut. @return whether it is one that exists elsewhere.
  bool RepeatsShortcut(int a, int b, const st_Shortcuts& taken) {
    if (a >= m_boundaryCount || b >= m_boundaryCount) return false;
    // At a pole, the sides to neighbouring nodes are meant to be one and the same.
    if (m_domain.CollapsedAt(m_nodes[a].uv) || m_domain.CollapsedAt(m_nodes[b].uv)) return false;
    const Vec3& p = m_points[a];
    const Vec3& q = m_points[b];
    const auto key = std::min(std::array{p.x, p.y, p.z, q.x, q.y, q.z}, std::array{q.x, q.y, q.z, p.x, p.y, p.z});
    if (m_asked) m_asked->push_back(key);
    return taken.contains(key) || !m_shortcuts.insert(key).second;
  }

  /// Divides the inner sides that are too coarse or not this face's alone, and the triangles that sag although their
  /// sides do not.
  /// @return whether it added a node.
  bool Refine(const delaunay::Triangulation& triangulation, const st_Shortcuts& taken) {
    m_shortcuts.clear();
    const std::size_t countBefore = m_nodes.size();
    std::set<std::pair<int, int>> settled;
    for (const auto& [a, b] : triangulation.segmentEdges) settled.insert(std::minmax(a, b));

    for (const delaunay::Triangle& triangle : triangulation.triangles) {
      if (IsCollapsed(triangle)) continue;
      bool coarse = false;
      for (int corner = 0; corner < 3; ++corner) {
        const int a = triangle[corner];
        const int b = triangle[(corner + 1) % 3];
        const Node middle = st_NodeAt(m_domain, 0.5 * (m_nodes[a].uv + m_nodes[b].uv));
        const bool sideCoarse = st_IsCoarse(m_nodes[a], m_nodes[b], middle, m_limits);
        coarse |= sideCoarse;
        if (!settled.insert(std::minmax(a, b)).second) continue;
        if (sideCoarse || RepeatsShortcut(a, b, taken)) AddNode(middle.uv);
      }
      if (!coarse) DivideIfSagging(triangle);
    }
    return m_nodes.size() > countBefore;
  }

  void DivideIfSagging(const delaunay::Triangle& triangle) {
    const auto [a, b, c] = triangle;
    const Node centre = st_NodeAt(m_domain, (m_nodes[a].uv + m_nodes[b].uv + m_nodes[c].uv) / 3);
    const Vec3 centroid = (m_nodes[a].point + m_nodes[b].point + m_nodes[c].point) / 3;
    if (std::abs(Dot(centre.point - centroid, centre.normal)) > m_limits.chord) AddNode(centre.uv);
  }

  /// Drops the triangles that have no area at a pole, and the nodes that no triangle has.
  FaceMesh Collect(const delaunay::Triangulation& triangulation) const {
    FaceMesh mesh;
    std::vector<int> numberOf(m_nodes.size(), -1);
    for (delaunay::Triangle triangle : triangulation.triangles) {
      if (IsCollapsed(triangle)) continue;
      for (int& corner : triangle) {
        if (numberOf[corner] < 0) {
          numberOf[corner] = static_cast<int>(mesh.nodes.size());
          mesh.nodes.push_back({m_nodes[corner].uv, m_points[corner], m_nodes[corner].normal});
        }
        corner = numberOf[corner];
      }
      mesh.triangles.push_back(triangle);
    }
    return mesh;
  }

  const Face& m_face;
  const Domain m_domain;
  const st_EdgeSamples& m_samples;
  const MeshLimits m_limits;

  std::array<std::vector<double>, 2> m_lines;
  Vec2 m_scale = {0, 0};
  /// On the surface. The limits are checked on these, for no refinement can close the gap of an edge that misses it.
  std::vector<Node> m_nodes;
  /// Where each node is put out: on its edge, if it has one.
  std::vector<Vec3> m_points;
  std::vector<delaunay::Segment> m_segments;
  int m_boundaryCount = 0;  ///< The nodes of the boundary come first.
  st_Shortcuts m_shortcuts;
  /// Where the shortcuts looked up go, if anywhere.
  std::vector<std::array<double, 6>>* m_asked = nullptr;
};

/// A face meshed on its own, as if no other face had taken a shortcut.
struct st_MeshApart {
  std::optional<FaceMesh> mesh;  ///< none where the mesher failed
  st_Shortcuts taken;            ///< its own shortcuts
  std::vector<std::array<double, 6>> asked;
};

/// Meshes each face on its own on all cores. A face's mesher reads the samples and the face alone, and meets the
/// other faces only through the shortcuts that they took before it, which it looks up: so its mesh is the one that
/// the faces in order give, unless one of the shortcuts that it looked up was taken by a face before it.
std::vector<st_MeshApart> st_MeshEachApart(std::span<Face* const> faces, const st_EdgeSamples& samples,
                                           const MeshLimits& limits) {
  std::vector<st_MeshApart> apart(faces.size());
  tbx::ParallelFor(
      faces.size(),
      [&](std::size_t k) {
        st_MeshApart& one = apart[k];
        try {
          one.mesh = st_FaceMesher(*faces[k], samples, limits).Run(one.taken, &one.asked);
        } catch (...) {
          // Meshed again in order, where it fails as it would have.
          one.mesh.reset();
        }
      },
      1);
  return apart;
}

}  // namespace

std::vector<FaceMesh> MeshFaces(std::span<Face* const> faces, const MeshLimits& limits,
                                const std::function<bool()>& stopWanted) {
  const auto poll = [&] {
    if (stopWanted && stopWanted()) throw Stopped();
  };
  st_EdgeSamples samples(limits);
  for (const Face* face : faces) {
    poll();
    Trace(*face, stopWanted);
    const Domain domain(face->geometry());
    for (const Use* use : UsesOf(*face)) {
      if (!use->edge->degenerate()) samples.Suit(*use, domain);
    }
  }
  // The faces are meshed on all cores first, and each mesh is kept in order where the faces before took none of the
  // shortcuts that it looked up, else the face is meshed again as it comes. Those meshes are not polled: a face's
  // takes milliseconds, and thousands of them a second or so on a few cores.
  std::vector<st_MeshApart> apart = st_MeshEachApart(faces, samples, limits);
  std::vector<FaceMesh> meshes;
  st_Shortcuts shortcuts;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    poll();
    st_MeshApart& one = apart[k];
    const auto takenBefore = [&](const std::array<double, 6>& key) { return shortcuts.contains(key); };
    if (one.mesh && std::ranges::none_of(one.asked, takenBefore)) {
      meshes.push_back(std::move(*one.mesh));
      shortcuts.merge(one.taken);
    } else {
      meshes.push_back(st_FaceMesher(*faces[k], samples, limits).Run(shortcuts));
    }
  }
  return meshes;
}

}  // namespace brep
