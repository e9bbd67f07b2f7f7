#include <numbers>

#include "mh_points/MhPlanarLoop.h"
#include "mh_points/primitives/PlanarGeometry.h"

namespace mhns {

using namespace primitives;

namespace {

/// A closed walk through points of the region. It visits each end of a bridge to a hole twice.
using st_Boundary = std::vector<LoopPointRef>;

/// Whether `direction` lies strictly inside the counter-clockwise sweep from `from` to `to`.
bool st_IsDirectionBetween(const float normal[3], Double3 from, Double3 direction, Double3 to) {
  if (!g_MhVecUnt(from, kZeroLength) || !g_MhVecUnt(direction, kZeroLength) || !g_MhVecUnt(to, kZeroLength)) {
    return false;
  }
  // Formed this way the sine is exactly 0 for a direction equal to `from`.
  const auto turnTo = [&](const Double3& target) {
    const double angle = std::atan2(g_MhVecSum(Cross(from, target), normal), Dot(target, from));
    return angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
  };
  const double turn = turnTo(direction);
  return 0.0 < turn && turn < turnTo(to);
}

/// A point of a boundary with its two neighbours.
struct st_Corner {
  Double3 previous;
  Double3 point;
  Double3 next;
};

/// How a boundary turns at a corner, between the unit directions of its two edges.
struct st_Turn {
  double sine;  ///< Positive at a convex corner.
  double cosine;
};

class st_Region {
 public:
  st_Region(const float normal[3], const std::vector<PlanarLoop<double>>& loops) : m_normal(normal), m_loops(loops) {}

  /// The outer loop with every hole spliced in along a bridge; empty when the loops run the wrong way.
  st_Boundary MergeHolesIntoPolygon() const {
    if (!kUtilityLog.Assert(IsWellOriented())) return {};

    st_Boundary boundary = BoundaryOf(0);
    std::vector<st_Boundary> holes;
    for (int loop = 1; loop < std::ssize(m_loops); ++loop) holes.push_back(BoundaryOf(loop));
    while (!holes.empty()) {
      if (!kUtilityLog.Assert(JoinOneHole(boundary, holes))) break;
    }
    return boundary;
  }

  /// Cuts along diagonals, and finishes the piece that holds a boundary's start before the other.
  void DivideIntoSemiConvex(st_Boundary whole, std::vector<st_Boundary>& pieces) const {
    std::vector<st_Boundary> pending;
    pending.push_back(std::move(whole));
    while (!pending.empty()) {
      st_Boundary boundary = std::move(pending.back());
      pending.pop_back();

      std::size_t sharpest = 0;
      if (IsSemiConvex(boundary, sharpest)) {
        std::ranges::rotate(boundary, boundary.begin() + sharpest);
        pieces.push_back(std::move(boundary));
        continue;
      }
      const std::optional<std::size_t> target = FindDiagonalFrom(boundary, sharpest);
      if (!kUtilityLog.Assert(target.has_value())) {
        pieces.push_back(std::move(boundary));
        continue;
      }
      const auto low = boundary.begin() + std::min(sharpest, *target);
      const auto high = boundary.begin() + std::max(sharpest, *target);
      pending.emplace_back(low, high + 1);
      boundary.erase(low + 1, high);
      pending.push_back(std::move(boundary));
    }
  }

 private:
  const Double3& PointOf(const LoopPointRef& reference) const { return m_loops[reference.first][reference.second]; }

  st_Corner CornerAt(const st_Boundary& boundary, std::size_t position) const {
    const std::size_t count = boundary.size();
    return {PointOf(boundary[(position + count - 1) % count]), PointOf(boundary[position]),
            PointOf(boundary[(position + 1) % count])};
  }

  /// Nothing when one of the corner's edges has no length.
  std::optional<st_Turn> TurnAt(const st_Corner& corner) const {
    Double3 incoming = corner.point - corner.previous;
    Double3 outgoing = corner.next - corner.point;
    if (!g_MhVecUnt(incoming, kZeroLength) || !g_MhVecUnt(outgoing, kZeroLength)) return std::nullopt;
    return st_Turn{g_MhVecSum(Cross(incoming, outgoing), m_normal), Dot(incoming, outgoing)};
  }

  st_Boundary BoundaryOf(int loop) const {
    st_Boundary boundary;
    for (int point = 0; point < std::ssize(m_loops[loop]); ++point) boundary.emplace_back(loop, point);
    return boundary;
  }

  bool IsWellOriented() const {
    const auto isCounterClockwise = [&](const PlanarLoop<double>& loop) {
      return g_IsCounterClockwise(m_normal, loop);
    };
    return !m_loops.empty() && isCounterClockwise(m_loops.front()) &&
           std::none_of(m_loops.begin() + 1, m_loops.end(), isCounterClockwise);
  }

  /// Whether the line between two corners leaves each of them into the region.
  bool FaceEachOther(const st_Corner& a, const st_Corner& b) const {
    const auto faces = [&](const st_Corner& from, const Double3& target) {
      return st_IsDirectionBetween(m_normal, from.next - from.point, target - from.point, from.previous - from.point);
    };
    return faces(a, b.point) && faces(b, a.point);
  }

  /// Whether the line between two points meets an edge of `boundary` that ends at neither.
  bool IsBlocked(const LoopPointRef& from, const LoopPointRef& to, const st_Boundary& boundary) const {
    const Segment<double> line = {PointOf(from), PointOf(to)};
    for (std::size_t position = 0; position < boundary.size(); ++position) {
      const LoopPointRef& start = boundary[position];
      const LoopPointRef& end = boundary[(position + 1) % boundary.size()];
      if (start == from || start == to || end == from || end == to) continue;
      if (st_IsSegmentInterfere(m_normal, line, {PointOf(start), PointOf(end)}, kZeroLength)) return true;
    }
    return false;
  }

  /// The first position of `boundary` from which a bridge reaches a point of a hole.
  std::optional<std::size_t> FindBridgeTo(const st_Boundary& hole, std::size_t point, const st_Boundary& boundary,
                                          const std::vector<st_Boundary>& holes) const {
    const st_Corner holeCorner = CornerAt(hole, point);
    for (std::size_t position = 0; position < boundary.size(); ++position) {
      const auto blocks = [&](const st_Boundary& other) { return IsBlocked(boundary[position], hole[point], other); };
      if (FaceEachOther(holeCorner, CornerAt(boundary, position)) && !blocks(boundary) &&
          std::ranges::none_of(holes, blocks)) {
        return position;
      }
    }
    return std::nullopt;
  }

  /// Moves the first hole that can be reached from `holes` into `boundary`.
  bool JoinOneHole(st_Boundary& boundary, std::vector<st_Boundary>& holes) const {
    for (auto hole = holes.begin(); hole != holes.end(); ++hole) {
      for (std::size_t point = 0; point < hole->size(); ++point) {
        const std::optional<std::size_t> position = FindBridgeTo(*hole, point, boundary, holes);
        if (!position) continue;

        st_Boundary detour = std::move(*hole);
        holes.erase(hole);
        std::ranges::rotate(detour, detour.begin() + point);
        detour.insert(detour.end(), {detour.front(), boundary[*position]});
        boundary.insert(boundary.begin() + *position + 1, detour.begin(), detour.end());
        return true;
      }
    }
    return false;
  }

  /// @param sharpest receives the position of the sharpest corner that is not convex, if there is one.
  bool IsSemiConvex(const st_Boundary& boundary, std::size_t& sharpest) const {
    if (boundary.size() < 4) return true;

    int notConvex = 0;
    double leastCosine = std::numeric_limits<double>::max();
    for (std::size_t position = 0; position < boundary.size(); ++position) {
      const std::optional<st_Turn> turn = TurnAt(CornerAt(boundary, position));
      if (!turn || turn->sine > 0.0) continue;
      ++notConvex;
      if (turn->cosine < leastCosine) {
        leastCosine = turn->cosine;
        sharpest = position;
      }
    }
    return notConvex < 2;
  }

  /// The far end of a diagonal: the first reflex corner in sight, since that cut relieves two at once, or else the
  /// widest corner.
  std::optional<std::size_t> FindDiagonalFrom(const st_Boundary& boundary, std::size_t from) const {
    const std::size_t count = boundary.size();
    const st_Corner origin = CornerAt(boundary, from);
    const st_Boundary adjacent = {boundary[(from + count - 1) % count], boundary[from], boundary[(from + 1) % count]};

    std::optional<std::size_t> widest;
    double largestCosine = std::numeric_limits<double>::lowest();
    for (std::size_t step = 2; step + 2 <= count; ++step) {
      const std::size_t position = (from + step) % count;
      const st_Corner corner = CornerAt(boundary, position);
      if (std::ranges::count(adjacent, boundary[position]) > 0 || !FaceEachOther(origin, corner) ||
          IsBlocked(boundary[from], boundary[position], boundary)) {
        continue;
      }
      // A corner that faces another has edges of some length.
      const st_Turn turn = *TurnAt(corner);
      if (turn.sine < 0.0) return position;
      if (turn.cosine > largestCosine) {
        largestCosine = turn.cosine;
        widest = position;
      }
    }
    return widest;
  }

  const float* m_normal;
  const std::vector<PlanarLoop<double>>& m_loops;
};

}  // namespace

void g_DivideToSemiConvexPolygon(const float normal[3], const std::vector<PlanarLoop<double>>& loops,
                                 std::vector<std::vector<LoopPointRef>>& pieces) {
  pieces.clear();
  const st_Region region(normal, loops);
  st_Boundary boundary = region.MergeHolesIntoPolygon();
  if (kUtilityLog.Assert(!boundary.empty())) region.DivideIntoSemiConvex(std::move(boundary), pieces);
}

}  // namespace mhns
