// Before vertices move along their normals, concave creases get a margin: a row of new vertices on either side.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mh_polygon/offset/VertexOffset.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

constexpr double kCreaseDegrees = 30;
constexpr double kSmoothDegrees = 10;
constexpr double kMarginInDistances = 1.5;
/// The least share of an edge that lies between two points on it.
constexpr float kSmallestShare = 0.01F;
constexpr double kShortestCreaseEdge = 1e-5;

/// The concave edges that form lines.
class Creases {
 public:
  explicit Creases(const MhwMultiTriangle& mesh) : m_marks(mesh.EdgeIndexLimit()) {
    std::vector<MhwEdgeP> concave;
    for (const MhwEdgeP edge : mesh.edges()) {
      double bend = 0;
      if (!edge.IsInnerNormal() || !edge.CalcAngle(&bend, true) || bend < kCreaseDegrees || edge.IsConvex(true))
        continue;
      concave.push_back(edge);
      MarkOf(edge) = kCrease;
    }
    // Eating the loose ends away and growing them back leaves the long lines whole and removes the short ones.
    for (const Mark pass : {kFirstPruned, kSecondPruned}) Prune(concave, pass);
    for (const Mark pass : {kSecondPruned, kFirstPruned}) Restore(concave, pass);
    for (const MhwTriangleP triangle : mesh.triangles()) DropIfIsolated(triangle);
  }

  bool Contains(const MhwEdgeP& edge) const { return m_marks[edge.index()] == kCrease; }
  bool Touches(const MhwVertexP& vertex) const { return CountAt(vertex) > 0; }

 private:
  enum Mark : char { kNone, kFirstPruned, kSecondPruned, kCrease };

  Mark& MarkOf(const MhwEdgeP& edge) { return m_marks[edge.index()]; }
  std::ptrdiff_t CountAt(const MhwVertexP& vertex) const {
    return std::ranges::count_if(vertex.edges(), [&](const MhwEdgeP& edge) { return Contains(edge); });
  }

  void Prune(const std::vector<MhwEdgeP>& edges, Mark pass) {
    for (const MhwEdgeP& edge : edges) {
      if (Contains(edge) && (CountAt(edge.vertices()[0]) == 1 || CountAt(edge.vertices()[1]) == 1)) MarkOf(edge) = pass;
    }
  }

  void Restore(const std::vector<MhwEdgeP>& edges, Mark pass) {
    for (const MhwEdgeP& edge : edges) {
      if (MarkOf(edge) == pass && (Touches(edge.vertices()[0]) || Touches(edge.vertices()[1]))) MarkOf(edge) = kCrease;
    }
  }

  void DropIfIsolated(const MhwTriangleP& triangle) {
    if (!std::ranges::all_of(triangle.edges(), [&](const MhwEdgeP& side) { return Contains(side); })) return;
    if (std::ranges::any_of(triangle.vertices(), [&](const MhwVertexP& corner) { return CountAt(corner) > 2; })) return;
    for (const MhwEdgeP side : triangle.edges()) MarkOf(side) = kNone;
  }

  std::vector<Mark> m_marks;
};

bool st_IsSmooth(const MhwVertexP& vertex) {
  return std::ranges::none_of(vertex.edges(), [](const MhwEdgeP& edge) {
    double bend = 0;
    return edge.IsInnerNormal() && edge.CalcAngle(&bend, true) && !(bend < kSmoothDegrees);
  });
}

/// The share of the edge, from `end`, that lies within the margin of the creases there; nothing when it never leaves
/// it.
std::optional<float> st_ShareInMargin(const Creases& creases, const MhwEdgeP& edge, const MhwVertexP& end,
                                      double margin) {
  const Vec3 along = edge.GetAnotherVertex(end).point() - end.point();
  float share = kSmallestShare;
  for (const MhwEdgeP crease : end.edges()) {
    if (!creases.Contains(crease)) continue;
    Vec3 direction = crease.GetAnotherVertex(end).point() - end.point();
    if (!Normalize(direction, kShortestCreaseEdge)) return std::nullopt;
    const double alongCrease = std::max(0.0, Dot(along, direction));
    const double clearance = std::sqrt(SquaredLength(along) - alongCrease * alongCrease);
    if (!(clearance > std::numeric_limits<double>::min())) return std::nullopt;
    share = std::max(share, static_cast<float>(std::min(margin / clearance, 2.0)));
  }
  return share;
}

/// The new vertices on an edge, next to its first and to its second end; either may be empty.
using SplitPoints = std::array<MhwVertexP, 2>;

SplitPoints st_AddSplitPoints(MhwMultiTriangle& mesh, const Creases& creases, const MhwEdgeP& edge, float distance) {
  const std::array<MhwVertexP, 2> ends = edge.vertices();
  const std::array<bool, 2> onCrease{creases.Touches(ends[0]), creases.Touches(ends[1])};
  if (!(onCrease[0] || onCrease[1]) || !(edge.length() > distance)) return {};

  std::array<float, 2> places{kSmallestShare, 1 - kSmallestShare};
  for (int k = 0; k < 2; ++k) {
    if (!onCrease[k] && !st_IsSmooth(ends[k])) return {};
    if (!onCrease[k] || places[0] + kSmallestShare > places[1]) continue;
    const std::optional<float> share = st_ShareInMargin(creases, edge, ends[k], kMarginInDistances * distance);
    if (!share) return {};
    places[k] = k == 0 ? *share : 1 - *share;
  }
  Vec3 normal{};
  for (const MhwTriangleP triangle : edge.triangles()) normal += triangle.normal();
  if (!(places[1] > places[0]) || !Normalize(normal, 1e-12)) return {};

  SplitPoints points;
  for (int k = 0; k < 2; ++k) {
    if (onCrease[k] && (points[k] = mesh.AddPoint(edge.PointAt(places[k])))) points[k].SetNormal(normal);
  }
  return points;
}

/// The new vertices on a side of a triangle, in the side's direction. With one, both are that one.
struct Side {
  MhwVertexP first, last;

  int count() const { return !first ? 0 : first == last ? 1 : 2; }
};

using Corners = std::array<MhwVertexP, 3>;

/// Triangles that cover the one with the given corners and use all points on its sides. Side k begins at corner k.
std::vector<Corners> st_Retriangulate(const Corners& v, const std::array<Side, 3>& sides) {
  std::vector<Corners> pieces;
  const auto add = [&](std::initializer_list<Corners> more) { pieces.insert(pieces.end(), more); };
  for (int k = 0; k < 3; ++k) {
    if (sides[k].first && sides[(k + 2) % 3].last) add({{v[k], sides[k].first, sides[(k + 2) % 3].last}});
  }

  const auto isPlain = [](const Side& side) { return side.count() == 0; };
  const std::ptrdiff_t plainCount = std::ranges::count_if(sides, isPlain);
  if (plainCount == 0) {
    for (int k = 0; k < 3; ++k) {
      if (sides[k].count() == 2) add({{sides[k].first, sides[k].last, sides[(k + 1) % 3].first}});
    }
    add({{sides[0].first, sides[1].first, sides[2].first}});
  } else if (plainCount == 1) {
    // The corner that faces the plain side is already cut off.
    const auto k = std::ranges::find_if(sides, isPlain) - sides.begin();
    const MhwVertexP &left = v[k], &right = v[(k + 1) % 3];
    const Side &up = sides[(k + 1) % 3], &down = sides[(k + 2) % 3];
    if (up.count() == 2 && down.count() == 1) {
      add({{left, right, up.first}, {left, up.first, up.last}, {left, up.last, down.last}});
    } else if (up.count() == 1 && down.count() == 2) {
      add({{left, right, down.last}, {down.last, right, down.first}, {down.first, right, up.first}});
    } else {
      add({{left, right, down.last}, {right, up.first, down.last}});
      if (up.count() == 2) add({{down.first, down.last, up.first}, {down.first, up.first, up.last}});
    }
  } else if (plainCount == 2) {
    const auto k = std::ranges::find_if_not(sides, isPlain) - sides.begin();
    const MhwVertexP& apex = v[(k + 2) % 3];
    add({{v[k], sides[k].first, apex}});
    if (sides[k].count() == 2) add({{sides[k].first, sides[k].last, apex}});
    add({{sides[k].last, v[(k + 1) % 3], apex}});
  }
  return pieces;
}

}  // namespace

bool RefineConcaveCreases(MhwMultiTriangle& mesh, float distance, TriangleLabels* labels) {
  const Creases creases(mesh);
  std::unordered_map<MhwEdgeP, SplitPoints> splits;
  for (const MhwEdgeP edge : mesh.edges()) {
    const SplitPoints points =
        creases.Contains(edge) ? SplitPoints{} : st_AddSplitPoints(mesh, creases, edge, distance);
    if (points[0] || points[1]) splits[edge] = points;
  }

  // Every triangle at a crease must have a label, also one that no split reaches and that stays as it is.
  std::vector<MhwTriangleP> affected;
  std::ranges::copy_if(mesh.triangles(), std::back_inserter(affected), [&](const MhwTriangleP& triangle) {
    return std::ranges::any_of(triangle.vertices(), [&](const MhwVertexP& corner) { return creases.Touches(corner); });
  });
  for (const MhwTriangleP& triangle : affected) {
    if (labels && !kLog.Assert(labels->Has(triangle))) return false;
    const Corners corners = triangle.vertices();
    std::array<Side, 3> sides;
    for (int k = 0; k < 3; ++k) {
      const auto split = splits.find(triangle.edges()[k]);
      if (split == splits.end()) continue;
      auto [first, last] = split->second;
      if (split->first.vertices()[0] != corners[k]) std::swap(first, last);
      sides[k] = {first ? first : last, last ? last : first};
    }
    const std::vector<Corners> pieces = st_Retriangulate(corners, sides);
    if (pieces.empty()) continue;
    for (const Corners& piece : pieces) {
      if (!kLog.Assert(AddInPlaceOf(mesh, triangle, piece, labels).IsValid())) return false;
    }
    if (!kLog.Assert(mesh.DeleteTriangle(triangle))) return false;
  }
  return true;
}

}  // namespace mhns::offset
