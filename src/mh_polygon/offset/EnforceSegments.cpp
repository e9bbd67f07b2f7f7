// A segment becomes an edge by taking out the pieces that it crosses and filling the cavity on either side of it.

#include <optional>

#include "mh_polygon/offset/Cutting.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

/// The border of one side of a cavity, from the segment's first end to its second.
using Chain = std::vector<MhwVertexP>;

/// One segment in one input triangle.
class SegmentInsertion {
 public:
  SegmentInsertion(Cutting& cutting, const TriangleSplitNode& root, const MhwVertexP& from, const MhwVertexP& to)
      : m_cutting(cutting), m_root(root), m_from(from), m_to(to) {}

  bool Run() {
    if (std::ranges::any_of(m_from.EdgeTo(m_to).triangles(), [&](const auto& piece) { return IsPiece(piece); })) {
      return true;
    }
    m_segment = {At(m_from), At(m_to)};
    if (!kLog.Assert(st_CollectEdgesCrossedBySegment())) return false;

    for (const MhwTriangleP& piece : m_crossedPieces) m_nodePool.push_back(m_cutting.splitNodes.Get(piece));
    for (const Chain& chain : CavityChains()) {
      if (!kLog.Assert(st_TriangulateSegmentCavitySide(chain))) return false;
    }
    return kLog.Assert(m_cutting.mesh.DeleteTriangles({m_crossedPieces.begin(), m_crossedPieces.end()}));
  }

 private:
  const BarycentricPoint& At(const MhwVertexP& vertex) const { return Locate(m_cutting, m_root, vertex); }

  bool IsPiece(const MhwTriangleP& triangle) const {
    return SourceIndexOf(m_cutting.splitNodes, triangle) == m_root.rootIndex;
  }

  bool Crosses(const MhwEdgeP& edge) const {
    const auto [first, second] = edge.vertices();
    return g_IsCrossingBarycentricSegments(m_segment, {At(first), At(second)});
  }

  bool st_CollectEdgesCrossedBySegment() {
    for (const MhwTriangleP piece : m_from.triangles()) {
      if (!IsPiece(piece)) continue;
      const MhwEdgeP edge = piece.GetOppositeEdge(m_from);
      if (Crosses(edge)) return st_TraceSegmentAcrossTriangles(edge, piece);
    }
    return false;
  }

  /// Walks on from the first piece, which the segment leaves through `edge`.
  bool st_TraceSegmentAcrossTriangles(MhwEdgeP edge, MhwTriangleP piece) {
    m_crossedPieces.insert(piece);
    for (;;) {
      m_crossedEdges.push_back(edge);
      const TriangleRange onEdge = edge.triangles();
      const auto next =
          std::ranges::find_if(onEdge, [&](const auto& other) { return other != piece && IsPiece(other); });
      if (!kLog.Assert(next != onEdge.end())) return false;
      piece = *next;
      if (!kLog.Assert(m_crossedPieces.insert(piece).second)) return false;
      if (piece.Contains(m_to)) return true;

      const std::array<MhwEdgeP, 3> sides = piece.edges();
      const auto exit =
          std::ranges::find_if(sides, [&](const MhwEdgeP& side) { return side != edge && Crosses(side); });
      if (!kLog.Assert(exit != sides.end())) return false;
      edge = *exit;
    }
  }

  /// Each crossed edge shares one end with the one before it, and adds its other end to the other chain.
  std::array<Chain, 2> CavityChains() const {
    const auto [left, right] = m_crossedEdges.front().vertices();
    std::array<Chain, 2> chains{Chain{m_from, left}, Chain{m_from, right}};
    for (std::size_t i = 1; i < m_crossedEdges.size(); ++i) {
      const MhwEdgeP& edge = m_crossedEdges[i];
      const int pivotChain = edge.Contains(chains[0].back()) ? 0 : 1;
      chains[1 - pivotChain].push_back(edge.GetAnotherVertex(chains[pivotChain].back()));
    }
    for (Chain& chain : chains) chain.push_back(m_to);
    return chains;
  }

  /// Whether the crossed pieces are wound the way the chain runs.
  bool IsWoundAlong(const Chain& chain) const {
    for (const MhwTriangleP piece : chain[0].EdgeTo(chain[1]).triangles()) {
      if (m_crossedPieces.contains(piece)) return piece.CornerOf(chain[1]) == (piece.CornerOf(chain[0]) + 1) % 3;
    }
    return true;
  }

  /// Three positions of a chain, ascending.
  using Ear = std::array<std::size_t, 3>;

  bool st_TriangulateSegmentCavitySide(const Chain& chain) {
    const bool keepOrder = IsWoundAlong(chain);
    for (const auto& [first, middle, last] : EarsOf(chain)) {
      if (!kLog.Assert(!m_nodePool.empty())) return false;
      const MhwTriangleP piece =
          m_cutting.mesh.AddTriangle(chain[keepOrder ? first : last], chain[middle], chain[keepOrder ? last : first]);
      if (!kLog.Assert(piece && m_cutting.splitNodes.Set(piece, m_nodePool.back()))) return false;
      m_nodePool.pop_back();
    }
    return true;
  }

  /// Every vertex of the chain sees the segment. The one nearest to its line therefore sees both ends of any stretch
  /// that holds it, and divides that stretch in two.
  std::vector<Ear> EarsOf(const Chain& chain) const {
    std::vector<Ear> ears;
    for (std::vector<std::pair<std::size_t, std::size_t>> stretches{{0, chain.size() - 1}}; !stretches.empty();) {
      const auto [first, last] = stretches.back();
      stretches.pop_back();
      if (const std::optional<std::size_t> apex = NearestInnerVertex(chain, first, last)) {
        ears.push_back({first, *apex, last});
        stretches.insert(stretches.end(), {{*apex, last}, {first, *apex}});
      } else {
        AddFansAlongSides(chain, first, last, ears);
      }
    }
    return ears;
  }

  /// Of the vertices between two positions that are inside the input triangle.
  std::optional<std::size_t> NearestInnerVertex(const Chain& chain, std::size_t first, std::size_t last) const {
    std::optional<std::size_t> nearest;
    bool isOnRight = false;
    for (std::size_t position = first + 1; position < last; ++position) {
      const BarycentricPoint& point = At(chain[position]);
      if (!point.isFree) continue;
      if (!nearest) {
        nearest = position;
        isOnRight = g_CalcOrientationOfBarycentricPoints(m_segment[0], m_segment[1], point) > 0;
        continue;
      }
      // These flags keep the tie-break from sliding an end of the segment that is a corner.
      BarycentricSegment step{At(chain[*nearest]), point};
      step[0].isFree = IsCornerOf(m_root, m_from);
      step[1].isFree = IsCornerOf(m_root, m_to);
      const Int128 leftwards = g_CalcOrientationOfBarycentricSegments(m_segment, step);
      if (isOnRight ? leftwards > 0 : leftwards < 0) nearest = position;
    }
    return nearest;
  }

  /// For a stretch that runs along the border of the input triangle. No ear may have all its corners on one side.
  void AddFansAlongSides(const Chain& chain, std::size_t first, std::size_t last, std::vector<Ear>& ears) const {
    const auto fanFromStart = [&](std::size_t centre, std::size_t from, std::size_t to) {
      for (std::size_t k = to; k > from; --k) ears.push_back({centre, k - 1, k});
    };
    const auto fanFromEnd = [&](std::size_t from, std::size_t to, std::size_t centre) {
      for (std::size_t k = from; k < to; ++k) ears.push_back({k, k + 1, centre});
    };
    if (last == first + 1) return;
    if (At(chain[first]).isFree) return fanFromStart(first, first + 1, last);
    if (At(chain[last]).isFree) return fanFromEnd(first, last - 1, last);

    const std::size_t firstRunEnd = EndOfRun(chain, first, last);
    const std::size_t lastRunStart = EndOfRun(chain, last, firstRunEnd);
    fanFromEnd(first, firstRunEnd, last);
    fanFromStart(firstRunEnd, lastRunStart, last);
    fanFromEnd(firstRunEnd, lastRunStart - 1, lastRunStart);
  }

  /// How far the chain stays within the side on which it sets out from `start`, short of `limit` and of a corner.
  std::size_t EndOfRun(const Chain& chain, std::size_t start, std::size_t limit) const {
    const auto next = [&](std::size_t position) { return start < limit ? position + 1 : position - 1; };
    const EdgeSplitNode* side = SideHolding(m_cutting, m_root, chain[start]);
    if (!side) {
      side = SideHolding(m_cutting, m_root, chain[next(start)]);
      if (!side || (side->vertices[0] != chain[start] && side->vertices[1] != chain[start])) return start;
    }
    std::size_t end = start;
    while (next(end) != limit && SideHolding(m_cutting, m_root, chain[next(end)]) == side) end = next(end);
    return end;
  }

  Cutting& m_cutting;
  const TriangleSplitNode& m_root;
  MhwVertexP m_from, m_to;
  BarycentricSegment m_segment{};
  /// From the first end to the second.
  std::vector<MhwEdgeP> m_crossedEdges;
  std::set<MhwTriangleP> m_crossedPieces;
  /// The nodes of the crossed pieces, for as many new ones.
  std::vector<TriangleSplitNode*> m_nodePool;
};

}  // namespace

bool st_EnforceIntersectionSegments(Cutting& cutting, const TriangleSplitNode& root, const Segments& segments) {
  return std::ranges::all_of(segments, [&](const std::pair<int, int>& ends) {
    return SegmentInsertion(cutting, root, cutting.mesh.vertex(ends.first), cutting.mesh.vertex(ends.second)).Run();
  });
}

}  // namespace mhns::offset
