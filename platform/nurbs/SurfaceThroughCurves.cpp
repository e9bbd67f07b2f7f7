#include "nurbs/Checks.h"
#include "nurbs/Deform.h"

namespace nurbs {
namespace {

/// Points along each curve, about evenly spread, so that a finely knotted curve does not outweigh the others.
std::vector<std::vector<Vec3>> st_Polylines(std::span<const Curve> curves) {
  constexpr int kSteps = 400, kFewestSteps = 4;
  std::vector<double> lengths;
  double total = 0.0;
  for (const Curve& curve : curves) total += lengths.emplace_back(ArcLength(curve));
  Require(total > 0.0, "the curves have no length", kDegenerate);

  std::vector<std::vector<Vec3>> polylines(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    const int steps = std::max(kFewestSteps, static_cast<int>(kSteps * lengths[i] / total));
    for (int step = 0; step <= steps; ++step) {
      polylines[i].push_back(curves[i].PointAt(curves[i].range().At(static_cast<double>(step) / steps)));
    }
  }
  return polylines;
}

/// True when a curve rises from the plane so steeply that the plane makes poor parameters for it.
bool st_IsSteep(const std::vector<std::vector<Vec3>>& polylines, const Vec3& normal) {
  constexpr double kSteepSine = 0.94;  // 70 degrees
  for (const std::vector<Vec3>& polyline : polylines) {
    for (size_t i = 1; i < polyline.size(); ++i) {
      if (std::abs(Dot(Normalized(polyline[i] - polyline[i - 1]), normal)) > kSteepSine) return true;
    }
  }
  return false;
}

double st_TotalLength(std::span<const Curve> curves) {
  double total = 0.0;
  for (const Curve& curve : curves) total += ArcLength(curve);
  return total;
}

/// The longest closed chain of the curves, each turned to run along it; empty when none closes within `gap`.
std::vector<Curve> st_LongestLoop(std::vector<Curve> unused, double gap) {
  std::erase_if(unused, [&](const Curve& curve) { return ArcLength(curve) == 0.0; });
  std::vector<Curve> longest;
  while (!unused.empty()) {
    std::vector<Curve> chain = {unused.front()};
    unused.erase(unused.begin());
    while (!unused.empty()) {
      const Vec3 end = chain.back().end();
      const auto distance = [&](const Curve& c) { return std::min(Distance(c.start(), end), Distance(c.end(), end)); };
      const auto next = std::ranges::min_element(unused, {}, distance);
      if (distance(*next) > gap || distance(*next) >= Distance(end, chain.front().start())) break;
      chain.push_back(Distance(next->start(), end) == distance(*next) ? *next : Reversed(*next));
      unused.erase(next);
    }
    const bool closes = Distance(chain.back().end(), chain.front().start()) <= gap;
    if (closes && st_TotalLength(chain) > st_TotalLength(longest)) longest = std::move(chain);
  }
  return longest;
}

/// The Coons patch of a loop, with its corners at the four sharpest joints or, lacking those, midway along the longest
/// sides.
Surface st_PatchOfLoop(std::vector<Curve> loop, double tolerance) {
  constexpr double kCornerAngle = 0.5;  // radians
  const auto turnBefore = [&](size_t i) {
    return Angle(EndTangent(loop[(i + loop.size() - 1) % loop.size()], true), EndTangent(loop[i], false));
  };
  std::vector<size_t> joints(loop.size());
  for (size_t i = 0; i < joints.size(); ++i) joints[i] = i;
  std::ranges::stable_sort(joints, std::greater(), turnBefore);
  while (joints.size() > 4 || (joints.size() > 1 && turnBefore(joints.back()) < kCornerAngle)) joints.pop_back();
  std::ranges::sort(joints);

  std::vector<Curve> sides;
  for (size_t step = 0; step < loop.size(); ++step) {
    const size_t i = (joints.front() + step) % loop.size();
    if (std::ranges::binary_search(joints, i)) {
      sides.push_back(loop[i]);
    } else {
      sides.back() = Joined(sides.back(), loop[i]);
    }
  }
  while (sides.size() < 4) {
    const auto longest = std::ranges::max_element(sides, {}, [](const Curve& side) { return ArcLength(side); });
    auto [head, tail] = Split(*longest, longest->range().middle());
    *longest = std::move(tail);
    sides.insert(longest, std::move(head));
  }
  for (Curve& side : sides) side = Approximate(side, tolerance);
  return CoonsPatch(sides[0], Reversed(sides[2]), Reversed(sides[3]), sides[1], tolerance);
}

}  // namespace

SurfaceFit SurfaceThroughCurves(std::span<const Curve> curves, double tolerance, const FitLimits& limits) {
  constexpr double kMargin = 0.05, kLoopGap = 0.01;  // of the extent
  RequireTolerance(tolerance);
  const std::vector<std::vector<Vec3>> polylines = st_Polylines(curves);
  std::vector<Vec3> points;
  for (const std::vector<Vec3>& polyline : polylines) points.insert(points.end(), polyline.begin(), polyline.end());
  Analytic plane = FitPlane(points);
  const double extent = std::hypot(plane.around.length(), plane.along.length());
  const FitTargets targets = {.curves = curves, .curveTolerance = tolerance};

  if (st_IsSteep(polylines, plane.axis)) {
    std::vector<Curve> loop = st_LongestLoop({curves.begin(), curves.end()}, kLoopGap * extent);
    if (!loop.empty()) return Deform(st_PatchOfLoop(std::move(loop), 0.5 * tolerance), targets, limits);
  }
  for (Interval* range : {&plane.around, &plane.along})
    *range = {range->first - kMargin * extent, range->last + kMargin * extent};
  return Deform(ToSurface(plane), targets, limits, Elsewhere::kBendsLeast);
}

}  // namespace nurbs
