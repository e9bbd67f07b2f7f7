#include "nurbs/Rows.h"

#include <numeric>

#include "nurbs/BasisFunctions.h"
#include "nurbs/Checks.h"

namespace nurbs {
namespace {

using Factors = std::array<double, kMaxOrder>;

/// The factors of the `order` control points of a span in the blossom of its polynomial at `arguments`.
/// For arguments that follow each other in a refined knot vector these are convex (the Oslo algorithm).
Factors st_Blossom(const double* spanStart, int order, const double* arguments) {
  Factors factors = {1.0};
  for (int degree = 1; degree < order; ++degree) {
    const double t = arguments[degree - 1];
    double carried = 0.0;
    for (int i = 0; i < degree; ++i) {
      const double left = spanStart[i + 1 - degree], right = spanStart[i + 1];
      const double share = (t - left) / (right - left);
      const double factor = factors[i];
      factors[i] = carried + (1.0 - share) * factor;
      carried = share * factor;
    }
    factors[degree] = carried;
  }
  return factors;
}

/// The blossom of the polynomial raised by one degree: the mean over leaving out each of the `order` arguments.
Factors st_RaisedBlossom(const double* spanStart, int order, const double* arguments) {
  Factors mean = {};
  for (int omitted = 0; omitted < order; ++omitted) {
    Factors kept;
    std::copy(arguments + omitted + 1, arguments + order, std::copy(arguments, arguments + omitted, kept.begin()));
    const Factors factors = st_Blossom(spanStart, order, kept.data());
    for (int i = 0; i < order; ++i) mean[i] += factors[i] / order;
  }
  return mean;
}

/// Keeps weights that are all equal in the input exactly so, which rounding would not.
Weighted st_CombineKeepingWeight(const Factors& factors, const Weighted* points, int count, size_t stride) {
  Weighted sum = Combine(factors.data(), points, count, stride);
  if (SameWeight(sum.w, points->w)) sum.w = points->w;
  return sum;
}

/// How far replacing the control point `original` by `changed` can move a spline whose polygon has legs of `reach`.
double st_Displacement(const Weighted& original, const Weighted& changed, double reach) {
  if (changed.w <= 0.0) return HUGE_VAL;
  return Length(changed.point() - original.point()) + reach * std::abs(changed.w - original.w) / original.w;
}

/// The removal of one occurrence of a knot: the rows from `firstRow` on become `points`, and the next one goes.
struct Removal {
  int firstRow;
  std::vector<Weighted> points;
  double displacement = 0.0;
};

/// Inserting the knot again must give the old points back, which is one equation more than there are new points.
/// They are solved from both ends, and the two answers for the middle one are averaged.
Removal st_PlanRemoval(const Rows& rows, int lastOccurrence, int multiplicity) {
  const std::vector<double>& knots = rows.basis.knots();
  const int order = rows.basis.order();
  const int first = lastOccurrence - order + 1, last = lastOccurrence - multiplicity;
  const int unknowns = last - first;
  const auto share = [&](int i) { return (knots[lastOccurrence] - knots[i]) / (knots[i + order] - knots[i]); };

  Removal removal = {first, std::vector<Weighted>(static_cast<size_t>(unknowns) * rows.width)};
  for (int column = 0; column < rows.width; ++column) {
    const auto old = [&](int i) { return rows[i][column]; };
    // Entry k is the new point first - 1 + k; the outer two do not change.
    std::array<Weighted, kMaxOrder + 1> fresh;
    fresh[0] = old(first - 1);
    fresh[unknowns + 1] = old(last + 1);
    const auto fromLeft = [&](int k) {
      const double a = share(first + k - 1);
      return (1.0 / a) * (old(first + k - 1) - (1.0 - a) * fresh[k - 1]);
    };
    const auto fromRight = [&](int k) {
      const double a = share(first + k);
      return (1.0 / (1.0 - a)) * (old(first + k) - a * fresh[k + 1]);
    };
    if (unknowns > 0) {
      // Each side stops where its division would start to magnify errors.
      int middle = 1;
      while (middle < unknowns && share(first + middle) >= 0.5) ++middle;
      for (int k = 1; k < middle; ++k) fresh[k] = fromLeft(k);
      for (int k = unknowns; k > middle; --k) fresh[k] = fromRight(k);
      const double trustLeft = std::pow(share(first + middle - 1), 2);
      const double trustRight = std::pow(1.0 - share(first + middle), 2);
      fresh[middle] =
          (1.0 / (trustLeft + trustRight)) * (trustLeft * fromLeft(middle) + trustRight * fromRight(middle));
    }

    const double reach =
        Length(old(last + 1).point() - old(first).point()) + Length(old(first).point() - old(first - 1).point());
    for (int k = 1; k <= unknowns; ++k) {
      if (SameWeight(fresh[k].w, fresh[0].w)) fresh[k].w = fresh[0].w;
      if (fresh[k].w <= 0.0) fresh[k] = 0.5 * (old(first + k - 1) + old(first + k));
      removal.points[static_cast<size_t>(k - 1) * rows.width + column] = fresh[k];
    }
    for (int k = 0; k <= unknowns; ++k) {
      const double a = share(first + k);
      const Weighted restored = a * fresh[k + 1] + (1.0 - a) * fresh[k];
      removal.displacement = std::max(removal.displacement, st_Displacement(old(first + k), restored, reach));
    }
  }
  return removal;
}

/// A knot that occurs more often than the degree splits the spline: a row is unused, or two rows face each other.
Removal st_PlanJumpRemoval(const Rows& rows, int lastOccurrence, int multiplicity) {
  const int order = rows.basis.order();
  if (multiplicity > order) return {lastOccurrence - order, {}};
  Removal removal = {lastOccurrence - order, {}};
  for (int column = 0; column < rows.width; ++column) {
    const Weighted before = rows[removal.firstRow][column], after = rows[removal.firstRow + 1][column];
    removal.points.push_back(0.5 * (before + after));
    removal.displacement = std::max(removal.displacement, Length(after.point() - before.point()));
  }
  return removal;
}

int st_LastOccurrence(const Rows& rows, double knot) { return rows.basis.FindSpan(knot); }

Removal st_Plan(const Rows& rows, double knot) {
  const int multiplicity = rows.basis.Multiplicity(knot);
  const auto plan = multiplicity < rows.basis.order() ? st_PlanRemoval : st_PlanJumpRemoval;
  return plan(rows, st_LastOccurrence(rows, knot), multiplicity);
}

void st_Apply(Rows& rows, double knot, const Removal& removal) {
  std::vector<double> knots = rows.basis.knots();
  knots.erase(knots.begin() + st_LastOccurrence(rows, knot));
  rows.basis = Basis(rows.basis.order(), std::move(knots));
  const auto firstRow = rows.points.begin() + static_cast<ptrdiff_t>(removal.firstRow) * rows.width;
  const auto dropped = std::ranges::copy(removal.points, firstRow).out;
  rows.points.erase(dropped, dropped + rows.width);
}

}  // namespace

std::vector<Weighted> Transposed(std::span<const Weighted> points, int columns) {
  std::vector<Weighted> result;
  result.reserve(points.size());
  for (int column = 0; column < columns; ++column) {
    for (size_t i = column; i < points.size(); i += columns) result.push_back(points[i]);
  }
  return result;
}

Rows RowsOf(const Surface& surface, Direction direction) {
  const std::vector<Weighted>& points = surface.controlPoints();
  return {surface.basis(direction), surface.count(Other(direction)),
          direction == kU ? points : Transposed(points, surface.count(kV))};
}

Surface SurfaceOf(Rows rows, Direction direction, const Basis& across, std::optional<AnalyticForm> form) {
  if (direction == kU) return {std::move(rows.basis), across, std::move(rows.points), form};
  return {across, std::move(rows.basis), Transposed(rows.points, rows.width), form};
}

Rows Rebased(int order, std::span<const double> knots, std::span<const Weighted> points, const Basis& target) {
  Require(target.order() >= order, "the order cannot be lowered");
  if (target.order() > order + 1) {
    const Basis raised = Basis(order, {knots.begin(), knots.end()}).Raised(order + 1);
    return Rebased(Rebased(order, knots, points, raised), target);
  }

  const int count = static_cast<int>(knots.size()) - order;
  const int width = static_cast<int>(points.size() / count);
  const auto blossom = target.order() == order ? st_Blossom : st_RaisedBlossom;
  const double resolution = kKnotResolution * (knots[count] - knots[order - 1]);
  Rows result = {target, width, {}};
  result.points.reserve(static_cast<size_t>(target.count()) * width);
  for (int row = 0; row < target.count(); ++row) {
    const double* targetKnots = &target.knots()[row];
    // A target knot may stand for one of ours that lies a rounding error above it, but not step over a span of its
    // own, however short: the piece of that span is the one to take.
    const double next = *std::upper_bound(targetKnots, targetKnots + target.order() + 1, targetKnots[0]);
    const double inside = std::min(targetKnots[0] + resolution, std::midpoint(targetKnots[0], next));
    const int span = FindSpan(knots.data(), order, count, inside);
    const Factors factors = blossom(&knots[span], order, targetKnots + 1);
    const Weighted* source = &points[static_cast<size_t>(span - order + 1) * width];
    for (int column = 0; column < width; ++column) {
      result.points.push_back(st_CombineKeepingWeight(factors, source + column, order, width));
    }
  }
  return result;
}

Rows Clamped(int order, std::span<const double> knots, std::vector<Weighted> points) {
  const int count = static_cast<int>(knots.size()) - order;
  for (const double knot : knots) RequireFinite(knot);
  Require(std::ranges::is_sorted(knots), "the knots fall");
  for (int i = 0; i < count; ++i) Require(knots[i] < knots[i + order], "a knot occurs more often than the order");
  Require(knots[order - 1] < knots[count], "the knots have no range");

  std::vector<double> clamped(knots.begin(), knots.end());
  for (double& knot : clamped) knot = std::clamp(knot, knots[order - 1], knots[count]);
  Basis basis(order, std::move(clamped));
  if (!std::ranges::equal(basis.knots(), knots)) return Rebased(order, knots, points, basis);
  const int width = static_cast<int>(points.size() / count);
  return {std::move(basis), width, std::move(points)};
}

Surface ClampedSurface(int orderU, std::span<const double> knotsU, int orderV, std::span<const double> knotsV,
                       std::vector<Weighted> points) {
  const Rows alongU = Clamped(orderU, knotsU, std::move(points));
  return SurfaceOf(Clamped(orderV, knotsV, Transposed(alongU.points, alongU.width)), kV, alongU.basis);
}

Rows Reversed(const Rows& rows) {
  Rows result = {rows.basis.Reversed(), rows.width, {}};
  for (int row = rows.basis.count() - 1; row >= 0; --row) {
    result.points.insert(result.points.end(), rows[row], rows[row] + rows.width);
  }
  return result;
}

void RemoveKnot(Rows& rows, double knot) {
  knot = rows.basis.Snap(knot);
  const Interval range = rows.basis.range();
  Require(knot > range.first && knot < range.last && rows.basis.Multiplicity(knot) > 0, "there is no such inner knot");
  st_Apply(rows, knot, st_Plan(rows, knot));
}

void RemoveKnotsWithin(Rows& rows, double tolerance) {
  const std::vector<double> breaks = rows.basis.Breaks();
  const auto breakIndex = [&](double knot) { return std::ranges::lower_bound(breaks, knot) - breaks.begin(); };
  std::vector<double> moved(breaks.size() - 1, 0.0);  // so far, over each span of the input

  const auto tryRemove = [&](double knot, double allowed) {
    // Once its neighbour has gone, a knot within the resolution of another stands for that one, or for an end.
    knot = rows.basis.Snap(knot);
    const Interval range = rows.basis.range();
    if (knot <= range.first || knot >= range.last || rows.basis.Multiplicity(knot) == 0) return false;
    const Removal removal = st_Plan(rows, knot);
    const std::vector<double>& knots = rows.basis.knots();
    const int lastRow = removal.firstRow + static_cast<int>(removal.points.size() / rows.width);
    const std::span affected(moved.begin() + breakIndex(knots[removal.firstRow]),
                             moved.begin() + breakIndex(knots[lastRow + rows.basis.order()]));
    if (!affected.empty() && std::ranges::max(affected) + removal.displacement > allowed) return false;
    for (double& distance : affected) distance += removal.displacement;
    st_Apply(rows, knot, removal);
    return true;
  };

  // The cheap removals go first, so that a costly one does not use up what many others could share.
  for (const double fraction : {1e-6, 1e-2, 0.1, 0.3, 1.0}) {
    for (size_t i = 1; i + 1 < breaks.size(); ++i) {
      while (tryRemove(breaks[i], fraction * tolerance)) {
      }
    }
  }
}

void RemoveJumps(Rows& rows) {
  const std::vector<Knot> knots = rows.basis.DistinctKnots();
  for (size_t i = 1; i + 1 < knots.size(); ++i) {
    for (int excess = knots[i].multiplicity - rows.basis.order() + 1; excess > 0; --excess)
      RemoveKnot(rows, knots[i].value);
  }
}

bool IsRigid(const Matrix4& matrix) {
  const auto column = [&](int j) { return Vec3{matrix[0][j], matrix[1][j], matrix[2][j]}; };
  const Vec3 x = column(0), y = column(1);
  const double defect = std::abs(Length(x) - 1.0) + std::abs(Length(y) - 1.0) + std::abs(Dot(x, y));
  return defect + Length(Cross(x, y) - column(2)) <= 1e-9;
}

}  // namespace nurbs
