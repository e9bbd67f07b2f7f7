// Orientations within one triangle. A determinant of zero is replaced by how it changes when the points move a little,
// those of lower index first, as far as they may: a free point anywhere, a point on a side along that side.

#include <functional>
#include <initializer_list>
#include <utility>

#include "mh_polygon/MhExactPredicates.h"
#include "mh_util/MhReport.h"

namespace mhns {
namespace {

constexpr LogSource kLog("mh_util/MhBigInteger");

/// Side k is where weight k is zero.
constexpr int kNoSide = 3;

/// How the determinant changes when the second or the third weight of a point grows.
struct Move {
  std::int64_t second, third;

  Move operator-() const { return {-second, -third}; }
  /// Towards the higher corner of a side.
  std::int64_t Along(int side) const { return side == 2 ? second : side == 1 ? third : third - second; }
};

/// For a determinant that is the cross product of the moved point with `to` - `from`.
Move st_MoveAgainst(const BarycentricPoint& from, const BarycentricPoint& to) {
  return {to.weights[2] - from.weights[2], from.weights[1] - to.weights[1]};
}

/// (to - from) x (otherTo - otherFrom).
Int128 st_Determinant(const BarycentricPoint& from, const BarycentricPoint& to, const BarycentricPoint& otherFrom,
                      const BarycentricPoint& otherTo) {
  const Move move = st_MoveAgainst(otherFrom, otherTo);
  return Int128{to.weights[1] - from.weights[1]} * move.second + Int128{to.weights[2] - from.weights[2]} * move.third;
}

Int128 st_Sign(bool isPositive) { return isPositive ? 1 : -1; }

Int128 st_FirstNonZero(std::initializer_list<std::int64_t> values, bool otherwisePositive) {
  for (const std::int64_t value : values) {
    if (value != 0) return value;
  }
  return st_Sign(otherwisePositive);
}

Int128 st_Undecidable(int line = __builtin_LINE()) {
  kLog.Assert(false, line);
  return 0;
}

int st_Next(int position) { return (position + 1) % 3; }

bool st_IsCorner(const BarycentricPoint& point) { return std::ranges::count(point.weights, 0) == 2; }

/// The number of a corner.
int st_CornerOf(const BarycentricPoint& point) { return point.weights[2] != 0 ? 2 : point.weights[1] != 0 ? 1 : 0; }

/// At a corner, the lower of its two sides.
int st_SideOf(const BarycentricPoint& point) {
  return static_cast<int>(std::ranges::find(point.weights, 0) - point.weights.begin());
}

/// Three points on one line. The rules do not change when the points are rotated, so positions count modulo 3.
class CollinearPoints {
 public:
  explicit CollinearPoints(const std::array<BarycentricPoint, 3>& points) : m_points(points) {}

  Int128 Orientation() const {
    switch (std::ranges::count_if(m_points, &BarycentricPoint::isFree)) {
      case 3: return OfThreeFree();
      case 2: return OfTwoFree(PositionOf(std::not_fn(&BarycentricPoint::isFree)) + 1);
      case 1: return OfOneFree(PositionOf(&BarycentricPoint::isFree));
      default: return OfNoneFree();
    }
  }

 private:
  const BarycentricPoint& At(int position) const { return m_points[position % 3]; }
  Move MoveOf(int position) const { return st_MoveAgainst(At(position + 1), At(position + 2)); }
  int PositionOf(auto predicate) const {
    return static_cast<int>(std::ranges::find_if(m_points, predicate) - m_points.begin());
  }

  /// On a line of constant third weight no change of a second weight tells, so the third weights are tried too, in
  /// the same order. Without them the answer would not depend on where the points lie.
  Int128 OfThreeFree() const {
    std::array order{0, 1, 2};
    std::ranges::sort(order, {}, [this](int position) { return std::pair(At(position).index, position); });
    const Move lowest = MoveOf(order[0]), next = MoveOf(order[1]);
    return st_FirstNonZero({lowest.second, next.second, lowest.third, next.third}, order[1] == st_Next(order[0]));
  }

  /// The free points are at `first` and after it.
  Int128 OfTwoFree(int first) const {
    const bool isAscending = At(first).index < At(first + 1).index;
    const Move lower = MoveOf(isAscending ? first : first + 1);
    const Move higher = MoveOf(isAscending ? first + 1 : first);
    return st_FirstNonZero({lower.second, higher.second, lower.third}, isAscending);
  }

  Int128 OfOneFree(int position) const {
    const Move move = MoveOf(position);
    if (move.second != 0 || move.third != 0) return move.second != 0 ? move.second : move.third;

    // The other two coincide, so one of them has to slide.
    if (st_SideOf(At(position + 1)) == kNoSide || st_SideOf(At(position + 2)) == kNoSide) return st_Undecidable();
    for (const int step : {1, 2}) {
      const BarycentricPoint& sliding = At(position + step);
      const BarycentricPoint& other = At(position + 3 - step);
      if (st_IsCorner(sliding) || !(sliding.index < other.index || st_IsCorner(other))) continue;
      const int side = st_SideOf(sliding);
      return st_FirstNonZero({MoveOf(position + step).Along(side)}, (side == 2) == (step == 1));
    }
    return OfCornersAfter(position);
  }

  Int128 OfNoneFree() const {
    const auto corners = std::ranges::count_if(m_points, st_IsCorner);
    if (corners == 3) return st_Undecidable();
    if (corners == 2) return OfCornersAfter(PositionOf(std::not_fn(st_IsCorner)));
    if (corners == 1) return OfOneCorner(PositionOf(st_IsCorner));

    const std::array sides{st_SideOf(At(0)), st_SideOf(At(1)), st_SideOf(At(2))};
    if (sides[0] == sides[1] && sides[1] == sides[2]) return st_Undecidable();
    for (const int first : {0, 1, 2}) {
      if (sides[first] == sides[st_Next(first)]) return OfPairOnOneSide(first);
    }
    return st_Sign(st_Next(sides[0]) != sides[1]);
  }

  Int128 OfOneCorner(int position) const {
    const int firstSide = st_SideOf(At(position + 1));
    const int secondSide = st_SideOf(At(position + 2));
    if (firstSide == secondSide) return OfPairOnOneSide(position + 1);
    const bool sidesMeetInCorner = 3 - firstSide - secondSide == st_CornerOf(At(position));
    return st_Sign(sidesMeetInCorner == (st_Next(firstSide) == secondSide));
  }

  /// As if the point at `position` were inside the triangle.
  Int128 OfCornersAfter(int position) const {
    return st_Sign(st_Next(st_CornerOf(At(position + 2))) == st_CornerOf(At(position + 1)));
  }

  /// The pair is at `position` and after it, and the third point counts as inside the triangle.
  Int128 OfPairOnOneSide(int position) const {
    const BarycentricPoint& first = At(position);
    const BarycentricPoint& second = At(position + 1);
    const int side = st_SideOf(first);
    if (side == kNoSide) return st_Undecidable();
    const int along = side == 1 ? 2 : 1;
    if (first.weights[along] == second.weights[along]) {
      return st_Sign(side == 1 ? first.index > second.index : first.index < second.index);
    }
    return st_Sign((first.weights[along] > second.weights[along]) == (side == 2));
  }

  const std::array<BarycentricPoint, 3>& m_points;
};

/// An end of one of two parallel segments.
struct MovingEnd {
  int index;
  Move move;
  /// The orientation when no single move tells.
  bool fallback;
};

/// Takes a first end that is free, unless neither end of `a` is.
Int128 st_OrientationOfParallelSegments(const BarycentricSegment& a, const BarycentricSegment& b) {
  const Move moveA1 = st_MoveAgainst(b[0], b[1]);
  const Move moveB0 = st_MoveAgainst(a[0], a[1]);
  const MovingEnd a0{a[0].index, -moveA1, b[1].index < b[0].index};
  const MovingEnd a1{a[1].index, moveA1, b[0].index < b[1].index};

  if (!a[0].isFree) {
    if (moveB0.second != 0 || moveB0.third != 0) {
      const Move move = b[0].index < b[1].index ? moveB0 : -moveB0;
      return move.second != 0 ? move.second : move.third;
    }
    const bool firstSlides = a[0].index < a[1].index || b[1].isFree;
    const int side = st_SideOf(a[firstSlides ? 0 : 1]);
    if (side == kNoSide) return st_Undecidable();
    return st_FirstNonZero({(firstSlides ? a0 : a1).move.Along(side)}, (firstSlides == (side != 2) ? a0 : a1).fallback);
  }

  if (!a[1].isFree) {
    std::array ends{a0, MovingEnd{b[0].index, moveB0, true}, MovingEnd{b[1].index, -moveB0, false}};
    std::ranges::stable_sort(ends, {}, &MovingEnd::index);
    return st_FirstNonZero({ends[0].move.second, ends[1].move.second, ends[2].move.second, ends[0].move.third},
                           ends[0].fallback);
  }

  std::array ends{a0, a1, MovingEnd{b[0].index, moveB0, a[0].index < a[1].index},
                  MovingEnd{b[1].index, -moveB0, a[1].index < a[0].index}};
  for (const auto& [low, high] : {std::pair{0, 2}, {1, 3}, {0, 1}, {2, 3}, {1, 2}}) {
    if (ends[low].index > ends[high].index) std::swap(ends[low], ends[high]);
  }
  return st_FirstNonZero(
      {ends[0].move.second, ends[1].move.second, ends[2].move.second, ends[3].move.second, ends[0].move.third},
      ends[0].fallback);
}

bool st_LiesToOneSide(const BarycentricSegment& segment, const BarycentricSegment& line) {
  const Int128 first = g_CalcOrientationOfBarycentricPoints(line[0], line[1], segment[0]);
  const Int128 second = g_CalcOrientationOfBarycentricPoints(line[0], line[1], segment[1]);
  return (first > 0 && second > 0) || (first < 0 && second < 0);
}

}  // namespace

Int128 g_CalcOrientationOfBarycentricPoints(const BarycentricPoint& p0, const BarycentricPoint& p1,
                                            const BarycentricPoint& p2) {
  const Int128 determinant = st_Determinant(p1, p0, p1, p2);
  return determinant != 0 ? determinant : CollinearPoints({p0, p1, p2}).Orientation();
}

Int128 g_CalcOrientationOfBarycentricSegments(BarycentricSegment a, BarycentricSegment b) {
  if (const Int128 determinant = st_Determinant(a[0], a[1], b[0], b[1])) return determinant;
  if (a[0].isFree || !(a[1].isFree || b[0].isFree)) return st_OrientationOfParallelSegments(a, b);

  std::swap(a[0], a[1]);
  std::swap(b[0].isFree, b[1].isFree);
  return -st_OrientationOfParallelSegments(a, b);
}

bool g_IsCrossingBarycentricSegments(const BarycentricSegment& a, const BarycentricSegment& b) {
  return !st_LiesToOneSide(b, a) && !st_LiesToOneSide(a, b);
}

}  // namespace mhns
