#include "mh_polygon/MhExactPredicates.h"

#include <utility>

namespace mhns {
namespace {

using namespace exact;

// The orientation of four points is minus the determinant of their homogeneous coordinates. Moving a point along an
// axis adds a multiple of the minor without that row and that column, so the perturbed determinant is a polynomial in
// the moves whose coefficients are minors. The first that is not zero, by the size of its moves, decides.

struct Minor {
  int size = 0;
  std::array<int, 4> rows{}, columns{};
  bool isNegated = false;
};

constexpr int kUnmoved = -1;

/// The coefficient for moving the points of the given ranks along x, y and z.
constexpr Minor st_CoefficientOf(const std::array<int, 3>& movedRanks) {
  Minor minor{4, {0, 1, 2, 3}, {0, 1, 2, 3}, true};
  const auto strike = [&minor](std::array<int, 4>& kept, int struck) {
    const auto position = std::ranges::find(kept, struck);
    if ((position - kept.begin()) % 2 == 1) minor.isNegated = !minor.isNegated;
    std::rotate(position, position + 1, kept.end());
  };
  for (int axis = 0; axis < 3; ++axis) {
    if (movedRanks[axis] == kUnmoved) continue;
    strike(minor.rows, movedRanks[axis]);
    strike(minor.columns, axis);
    --minor.size;
  }
  return minor;
}

/// Any move along x dwarfs all along y, and those all along z; along one axis, lower ranks move farther. The list ends
/// with a weight alone, which is never zero.
constexpr auto kCoefficients = [] {
  std::array<Minor, 26> coefficients;
  std::size_t count = 0;
  for (int z = kUnmoved; z < 1; ++z) {
    for (int y = kUnmoved; y < 4; ++y) {
      for (int x = kUnmoved; x < 4; ++x) {
        const bool movesOneTwice = (x != kUnmoved && (x == y || x == z)) || (y != kUnmoved && y == z);
        const bool movesAny = x != kUnmoved || y != kUnmoved || z != kUnmoved;
        if (movesAny && !movesOneTwice && count < coefficients.size()) {
          coefficients[count++] = st_CoefficientOf({x, y, z});
        }
      }
    }
  }
  return coefficients;
}();
static_assert(kCoefficients.back().size == 1);

template <class Integer>
using FourPoints = std::array<Indexed<Homogeneous<Integer>>, 4>;

template <class Integer>
Integer st_Evaluate(const Minor& minor, const FourPoints<Integer>& points) {
  const auto at = [&](int row, int column) -> const Integer& {
    return points[minor.rows[row]].point[minor.columns[column]];
  };
  const auto ofFirstRows = [&](int left, int right) { return at(0, left) * at(1, right) - at(0, right) * at(1, left); };
  if (minor.size == 1) return at(0, 0);
  if (minor.size == 2) return ofFirstRows(0, 1);
  return at(2, 0) * ofFirstRows(1, 2) - at(2, 1) * ofFirstRows(0, 2) + at(2, 2) * ofFirstRows(0, 1);
}

/// The orientation of four points that lie in one plane. `Index` is the type as which their indices compare.
template <class Index, class Integer>
bool st_IsPositiveWhenPerturbed(FourPoints<Integer> points) {
  constexpr std::pair<int, int> kSortingNetwork[] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}, {1, 2}};
  bool isOddOrder = false;
  for (const auto& [low, high] : kSortingNetwork) {
    if (static_cast<Index>(points[low].index) <= static_cast<Index>(points[high].index)) continue;
    std::swap(points[low], points[high]);
    isOddOrder = !isOddOrder;
  }
  for (auto& vertex : points) vertex.point = WithPositiveWeight(vertex.point);

  for (const Minor& minor : kCoefficients) {
    const Integer value = st_Evaluate(minor, points);
    if (value != Integer()) return (value > Integer()) == (minor.isNegated == isOddOrder);
  }
  return false;  // Only for a point without weight.
}

template <class Integer>
bool st_IsPositivePluckerSide(const PluckerLine<Integer>& first, const PluckerLine<Integer>& second) {
  const Integer side = Dot(first.direction, second.moment) + Dot(first.moment, second.direction);
  if (!side.IsZero()) return side.IsPositive() == (first.weight.IsNegative() == second.weight.IsNegative());
  return st_IsPositiveWhenPerturbed<std::uint32_t, Integer>(
      {first.ends[0], first.ends[1], second.ends[0], second.ends[1]});
}

/// The largest fraction of `whole` that is below |numerator / denominator|; 0 for 0.
std::int64_t st_FractionBelow(const MhBigInteger& numerator, const MhBigInteger& denominator, std::int64_t whole) {
  const MhBigInteger divisor = denominator.Abs();
  MhBigInteger remainder = numerator.Abs();
  std::int64_t fraction = 0;
  for (std::int64_t bit = whole / 2; bit > 0; bit /= 2) {
    remainder = remainder + remainder;
    if (remainder <= divisor) continue;
    remainder = remainder - divisor;
    fraction += bit;
  }
  return fraction;
}

/// Completes two weights by the first, and moves the point off the triangle's sides.
TriangleWeights st_StrictlyInside(std::int64_t second, std::int64_t third, std::int64_t whole) {
  if (second == 0) {
    second = 1;
    third = std::max<std::int64_t>(third - 1, 1);
  } else if (third == 0) {
    second = std::max<std::int64_t>(second - 1, 1);
    third = 1;
  }
  const std::int64_t excess = std::max<std::int64_t>(second + third - (whole - 1), 0);
  second -= excess / 2;
  third -= excess - excess / 2;
  return {whole - second - third, second, third};
}

}  // namespace

bool g_IsPositiveOrientationOfGridPoints(const Indexed<GridPoint>& a, const Indexed<GridPoint>& b,
                                         const Indexed<GridPoint>& c, const Indexed<GridPoint>& d) {
  const auto fromA = [&a](const Indexed<GridPoint>& to) {
    const auto [x, y, z] = Difference(to.point, a.point);
    return IntegerVector<std::int64_t>{x, y, z};
  };
  const IntegerVector<std::int64_t> normal = Cross(fromA(b), fromA(c));
  const IntegerVector<std::int64_t> offset = fromA(d);
  const Int128 side = Int128{normal[0]} * offset[0] + Int128{normal[1]} * offset[1] + Int128{normal[2]} * offset[2];
  if (side != 0) return side > 0;

  // The minors all hold the column of weights, so they are products of two coordinates at most.
  const auto lifted = [](const Indexed<GridPoint>& vertex) {
    return Indexed<Homogeneous<std::int64_t>>{{vertex.point[0], vertex.point[1], vertex.point[2], 1}, vertex.index};
  };
  return st_IsPositiveWhenPerturbed<std::int32_t, std::int64_t>({lifted(a), lifted(b), lifted(c), lifted(d)});
}

bool g_IsPointOnPositiveSideOfTrianglePlane(const std::array<Indexed<BigPoint>, 3>& corners,
                                            const Indexed<BigPoint>& query) {
  const auto& [a, b, c] = corners;
  const BigVector normal =
      g_CalcCrossProductOfBigIntegerVectors(Difference(b.point, a.point), Difference(c.point, b.point));
  const MhBigInteger side = Dot(normal, g_CalcDifferenceOfHomogeneousBigIntegerPoints(query.point, a.point));
  if (!side.IsZero()) return side.IsPositive() != query.point[3].IsNegative();
  return st_IsPositiveWhenPerturbed<std::int32_t, MhBigInteger>({a, b, c, query});
}

bool g_IsPositivePluckerSideOfBigIntegerLines(const PluckerLine<MhBigInteger>& first,
                                              const PluckerLine<MhBigInteger>& second) {
  return st_IsPositivePluckerSide(first, second);
}

bool g_IsPositivePluckerSideOfHugeIntegerLines(const PluckerLine<MhHugeInteger>& first,
                                               const PluckerLine<MhHugeInteger>& second) {
  return st_IsPositivePluckerSide(first, second);
}

TriangleWeights g_CalcBarycentricWeightsOfPointInTriangle(const BigPoint& point, const std::array<BigPoint, 3>& corners,
                                                          std::int64_t whole) {
  // The point's weight is kept out of the sides, so that even a triple point needs no more than 240 bits.
  const BigPoint offset = g_CalcDifferenceOfHomogeneousBigIntegerPoints(point, corners[0]);
  const BigVector toSecond = Difference(corners[1], corners[0]);
  const BigVector toThird = Difference(corners[2], corners[0]);
  const BigVector normal = Scaled(Cross(toSecond, toThird), offset[3]);

  // Ratios of areas are the same in every projection in which the triangle has an area.
  for (const int axis : {2, 0, 1}) {
    if (normal[axis].IsZero()) continue;
    return st_StrictlyInside(st_FractionBelow(Cross(offset, toThird)[axis], normal[axis], whole),
                             st_FractionBelow(Cross(toSecond, offset)[axis], normal[axis], whole), whole);
  }
  return st_StrictlyInside(whole / 3, whole / 3, whole);
}

SegmentWeights g_CalcBarycentricWeightsOfPointOnSegment(const BigPoint& point, const std::array<BigPoint, 2>& ends,
                                                        std::int64_t whole) {
  const BigPoint along = g_CalcDifferenceOfHomogeneousBigIntegerPoints(ends[1], ends[0]);
  const BigPoint offset = g_CalcDifferenceOfHomogeneousBigIntegerPoints(point, ends[0]);
  for (const int axis : {0, 1, 2}) {
    if (along[axis].IsZero()) continue;
    const std::int64_t second =
        std::max<std::int64_t>(st_FractionBelow(offset[axis], along[axis] * offset[3], whole), 1);
    return {whole - second, second};
  }
  return {whole / 2, whole / 2};
}

}  // namespace mhns
