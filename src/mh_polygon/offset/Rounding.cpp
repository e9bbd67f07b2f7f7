// The rounded parts of the offset layer: strips along edges and caps round vertices. Both are bounded by arcs of 2^h
// segments, so that any arc can be halved and any two can be zipped together evenly.

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "mh_polygon/offset/Layer.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

/// A single cap between arcs of this many segments already has a million triangles.
constexpr std::size_t kMaxArcSegments = 1024;
/// Only a cap whose arcs pass through its centre is still being divided at this depth, and then for ever.
constexpr int kMaxPatchDepth = 64;

Chain st_Reversed(const Chain& chain) { return {chain.rbegin(), chain.rend()}; }

/// The arc between two offset vertices of one input vertex, in segments of at most two steps; empty on failure.
Chain st_CreateArcVertices(Layer& layer, const MhwVertexP& from, const MhwVertexP& to) {
  const MhwVertexP centre = layer.mesh.vertex(layer.vertexSource.Get(from, -1));
  const double radius = std::abs(layer.distance);
  const double length = 2 * std::asin(std::min(1.0, Distance(from.point(), to.point()) / (2 * radius))) * radius;
  std::size_t segments = 1;
  while (segments <= kMaxArcSegments && length / static_cast<double>(segments) > 2 * layer.step) segments *= 2;
  if (!kLog.Assert(centre && to && segments <= kMaxArcSegments)) return {};

  Chain arc(segments + 1);
  arc.front() = from;
  arc.back() = to;
  for (std::size_t half = segments / 2; half > 0; half /= 2) {
    for (std::size_t middle = half; middle < segments; middle += 2 * half) {
      const Vec3 direction = Midpoint(arc[middle - half].point(), arc[middle + half].point()) - centre.point();
      arc[middle] = layer.AddVertex(layer.OnSphere(centre.point(), direction), centre);
      if (!kLog.Assert(arc[middle].IsValid())) return {};
    }
  }
  return arc;
}

/// The arcs at the ends of the strips. Two strips that end between the same two vertices share theirs.
class StripEnds {
 public:
  explicit StripEnds(Layer& layer) : m_layer(layer) {}

  /// Empty on failure.
  Chain Between(const MhwVertexP& from, const MhwVertexP& to) {
    if (from == to) return {from};
    const auto [entry, isNew] =
        m_arcs.try_emplace({std::min(from.index(), to.index()), std::max(from.index(), to.index())});
    if (isNew) entry->second = st_CreateArcVertices(m_layer, std::min(from, to), std::max(from, to));
    return from < to ? entry->second : st_Reversed(entry->second);
  }

 private:
  Layer& m_layer;
  std::map<std::pair<int, int>, Chain> m_arcs;
};

/// Fills the space between two chains, always advancing along the one that lags behind.
bool st_Zip(MhwMultiTriangle& mesh, const Chain& first, const Chain& second, bool forward) {
  if (first.empty() || second.empty()) return false;
  const std::size_t firstSegments = first.size() - 1, secondSegments = second.size() - 1;
  for (std::size_t i = 0, j = 0; i < firstSegments || j < secondSegments;) {
    const bool secondLags = (j + 1) * firstSegments < (i + 1) * secondSegments;
    if (!AddWound(mesh, forward, first[i], second[j], secondLags ? second[j + 1] : first[i + 1])) return false;
    ++(secondLags ? j : i);
  }
  return true;
}

/// Fills one loop of arcs round an input vertex: it is fanned into three-sided patches, and these are divided until
/// every side is a single edge.
class Cap {
 public:
  Cap(Layer& layer, bool forward) : m_layer(layer), m_forward(forward) {}

  bool Fill(const std::vector<Chain>& loop) {
    Fan(loop);
    while (!m_patches.empty() && !m_failed) {
      const Patch patch = std::move(m_patches.back());
      m_patches.pop_back();
      m_depth = patch.depth + 1;
      m_failed = m_depth > kMaxPatchDepth;
      Divide(patch.sides);
    }
    return !m_failed;
  }

 private:
  /// Each ends where the next begins.
  using Sides = std::array<Chain, 3>;
  struct Patch {
    Sides sides;
    int depth;
  };
  struct Halves {
    explicit Halves(const Chain& side)
        : first(side.begin(), side.begin() + std::ssize(side) / 2 + 1),
          second(side.begin() + std::ssize(side) / 2, side.end()) {}
    const MhwVertexP& middle() const { return second.front(); }
    Chain first, second;
  };

  static bool IsLong(const Chain& side) { return side.size() > 2; }

  Chain Arc(const MhwVertexP& from, const MhwVertexP& to) {
    Chain arc = st_CreateArcVertices(m_layer, from, to);
    m_failed |= arc.empty();
    return arc;
  }

  void Push(Chain a, Chain b, Chain c) { m_patches.push_back({{std::move(a), std::move(b), std::move(c)}, m_depth}); }

  void Fan(const std::vector<Chain>& loop) {
    // Diagonal j runs from the end of the first arc to the end of arc j.
    std::vector<Chain> diagonals{{}, loop[1]};
    for (std::size_t j = 2; j + 1 < loop.size(); ++j) diagonals.push_back(Arc(loop[0].back(), loop[j].back()));
    Push(loop.front(), diagonals.back(), loop.back());
    for (std::size_t j = 2; j < diagonals.size(); ++j) Push(diagonals[j - 1], loop[j], st_Reversed(diagonals[j]));
  }

  void Divide(const Sides& sides) {
    const auto from = [&](auto found, int shift) -> const Chain& { return sides[(found - sides.begin() + shift) % 3]; };
    switch (std::ranges::count_if(sides, IsLong)) {
      case 0:
        m_failed |= !AddWound(m_layer.mesh, m_forward, sides[0].front(), sides[1].front(), sides[2].front());
        break;
      case 1: {
        const auto base = std::ranges::find_if(sides, IsLong);
        DivideInTwo(*base, from(base, 1), from(base, 2));
        break;
      }
      case 2: {
        const auto base = std::ranges::find_if_not(sides, IsLong);
        DivideInThree(*base, Halves(from(base, 1)), Halves(from(base, 2)));
        break;
      }
      default: DivideInFour({Halves(sides[0]), Halves(sides[1]), Halves(sides[2])});
    }
  }

  void DivideInTwo(const Chain& longSide, const Chain& next, const Chain& previous) {
    const Halves base(longSide);
    const Chain median = Arc(next.back(), base.middle());
    Push(previous, base.first, st_Reversed(median));
    Push(next, median, base.second);
  }

  void DivideInThree(const Chain& shortSide, const Halves& next, const Halves& previous) {
    const Chain diagonal = Arc(shortSide.front(), next.middle());
    const Chain across = Arc(next.middle(), previous.middle());
    Push(shortSide, next.first, st_Reversed(diagonal));
    Push(next.second, previous.first, st_Reversed(across));
    Push(previous.second, diagonal, across);
  }

  void DivideInFour(const std::array<Halves, 3>& sides) {
    Sides inner;
    for (int k = 0; k < 3; ++k) inner[k] = Arc(sides[k].middle(), sides[(k + 1) % 3].middle());
    for (int k = 0; k < 3; ++k) Push(sides[k].first, st_Reversed(inner[(k + 2) % 3]), sides[(k + 2) % 3].second);
    Push(inner[0], inner[1], inner[2]);
  }

  Layer& m_layer;
  bool m_forward;
  std::vector<Patch> m_patches;
  int m_depth = 0;
  bool m_failed = false;
};

/// The open arcs that the strips have left round a vertex, in the order of its edges; nothing on failure.
std::optional<std::vector<Chain>> st_FindOpenArcs(const Layer& layer, const MhwVertexP& vertex) {
  std::set<MhwVertexP> offsetVertices;
  for (const MhwTriangleP triangle : vertex.triangles()) offsetVertices.insert(layer.OffsetVertex(triangle, vertex));
  if (offsetVertices.contains(MhwVertexP())) return std::nullopt;
  std::vector<Chain> arcs;
  if (offsetVertices.size() < 3) return arcs;

  std::vector<MhwEdgeP> spokes;
  if (!vertex.GetEdgesInOrder(spokes)) return std::nullopt;
  for (std::size_t i = 0; i < spokes.size(); ++i) {
    if (spokes[i].IsFree()) continue;
    MhwTriangleP ahead = spokes[i].triangles()[0], behind = spokes[i].triangles()[1];
    const MhwEdgeP& nextSpoke = spokes[(i + 1) % spokes.size()];
    if (ahead.SideOf(nextSpoke) < 0 && behind.SideOf(nextSpoke) >= 0) std::swap(ahead, behind);
    Chain arc =
        st_FindFreeEdgePath(layer.OffsetVertex(behind, vertex), layer.OffsetVertex(ahead, vertex), offsetVertices);
    if (arc.size() > 1) arcs.push_back(std::move(arc));
  }
  return arcs;
}

}  // namespace

bool st_CreateEdgeStrips(Layer& layer) {
  StripEnds ends(layer);
  for (const MhwEdgeP& edge : layer.inputEdges) {
    if (!edge.IsInnerNormal()) continue;
    const auto [start, end] = edge.vertices();
    const MhwTriangleP near = edge.triangles()[0], far = edge.triangles()[1];
    const MhwVertexP nearStart = layer.OffsetVertex(near, start), farStart = layer.OffsetVertex(far, start);
    const MhwVertexP nearEnd = layer.OffsetVertex(near, end), farEnd = layer.OffsetVertex(far, end);
    if (nearStart == farStart && nearEnd == farEnd) continue;

    const Chain atStart = ends.Between(nearStart, farStart);
    const Chain atEnd = ends.Between(nearEnd, farEnd);
    if (!kLog.Assert(st_Zip(layer.mesh, atStart, atEnd, RunsFromTo(layer.CopyOf(far), farStart, farEnd)))) return false;
  }
  return true;
}

bool st_CreateVertexCaps(Layer& layer) {
  for (const MhwVertexP& vertex : layer.inputVertices) {
    const std::optional<std::vector<Chain>> loop = st_FindOpenArcs(layer, vertex);
    if (!kLog.Assert(loop.has_value())) return false;
    if (loop->size() < 3 || loop->front().front() != loop->back().back()) continue;

    const Chain& arc = loop->front();
    const bool forward = RunsFromTo(arc[0].EdgeTo(arc[1]).triangles().front(), arc[1], arc[0]);
    if (!kLog.Assert(Cap(layer, forward).Fill(*loop))) return false;
  }
  return true;
}

}  // namespace mhns::offset
