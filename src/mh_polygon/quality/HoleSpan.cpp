// The width of a hole. A slit may be long and still be safe to close.

#include <span>

#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/quality/Holes.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhDistance.h"
#include "mh_util/MhReport.h"
#include "nurbs/AnalyticCalls.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

using Segment = std::array<Vec3, 2>;

/// Each vertex once: both ends of every other edge, so that point p lies on edge p - p % 2.
std::vector<Vec3> st_LoopPoints(const std::vector<MhwEdgeP>& loop) {
  std::vector<Vec3> points;
  for (std::size_t i = 0; i < loop.size(); i += 2) {
    const bool closesLoop = i + 1 == loop.size();
    for (const MhwVertexP& end : loop[i].vertices()) {
      if (!closesLoop || !loop.front().Contains(end)) points.push_back(end.point());
    }
  }
  return points;
}

/// The points at which one coordinate in the plane is lowest and highest.
struct Extremes {
  explicit Extremes(std::size_t pointCount) : highest(pointCount / 2) {}

  void Add(std::size_t point, double coordinate) {
    if (coordinate < low) std::tie(low, lowest) = std::pair(coordinate, point);
    if (coordinate > high) std::tie(high, highest) = std::pair(coordinate, point);
  }

  std::size_t lowest = 0, highest;
  double low = 1, high = 0;
};

/// The edges at the two ends of the hole's longer axis.
std::pair<std::size_t, std::size_t> st_FindTips(const std::vector<MhwEdgeP>& loop) {
  const std::vector<Vec3> points = st_LoopPoints(loop);
  const double* tolerances = kKernelTolerances.data();
  KernelArray<_nf_geom> plane;
  if (!kLog.Assert(points.size() == loop.size() &&
                   gm_CalcPlaneFromPoints(tolerances, std::ssize(points), points.data(), plane.out()) == 0)) {
    return {0, loop.size() / 2};
  }

  Extremes alongU(points.size()), alongV(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    Vec3 foot{};
    double u = 0, v = 0;
    if (nfPlnPrp(tolerances, plane.data(), points[i], foot, &u, &v) != 0) continue;
    alongU.Add(i, u);
    alongV.Add(i, v);
  }
  const auto reach = [&](const Extremes& axis) { return SquaredDistance(points[axis.lowest], points[axis.highest]); };
  const Extremes& longer = reach(alongU) > reach(alongV) ? alongU : alongV;
  const std::size_t first = longer.lowest / 2 * 2, second = longer.highest / 2 * 2;
  return {first, first == second ? (first + 1) % loop.size() : second};
}

/// The edges from one position up to another, going round if need be.
std::vector<Segment> st_Stretch(const std::vector<MhwEdgeP>& loop, std::size_t from, std::size_t to) {
  std::vector<Segment> segments;
  for (std::size_t i = from; i != to; i = (i + 1) % loop.size()) segments.push_back(loop[i].points());
  return segments;
}

struct Gap {
  double width = 0;
  Vec3 from{}, to{};
};

/// From the farther end of an edge to another edge.
Gap st_GapBetween(const Segment& edge, const Segment& other) {
  Gap gaps[2];
  for (int end = 0; end < 2; ++end) {
    gaps[end].from = edge[end];
    gaps[end].width = g_MhCalcDistanceBetweenPointAndSegment(edge[end], other[0], other[1] - other[0], gaps[end].to);
  }
  return gaps[0].width > gaps[1].width ? gaps[0] : gaps[1];
}

/// Raises `widest` to the largest of the gaps from each edge of one side to the nearest edge of the other.
void st_Widen(std::span<const Segment> side, std::span<const Segment> otherSide, std::optional<Gap>& widest) {
  for (const Segment& edge : side) {
    std::optional<Gap> nearest;
    const auto cannotWiden = [&] { return widest && nearest->width < widest->width; };
    for (const Segment& other : otherSide) {
      const Gap gap = st_GapBetween(edge, other);
      if (!nearest || gap.width < nearest->width) nearest = gap;
      if (cannotWiden()) break;
    }
    if (nearest && !cannotWiden()) widest = nearest;
  }
}

}  // namespace

void st_MeasureHoleSpan(const std::vector<MhwEdgeP>& loop, float span[6]) {
  if (!kLog.Assert(span != nullptr) || loop.size() < 3) return;
  const auto [firstTip, secondTip] = st_FindTips(loop);
  const std::size_t parting = std::min(secondTip + 1, loop.size() - 1);
  const std::vector<Segment> side = st_Stretch(loop, firstTip, parting);
  const std::vector<Segment> otherSide = st_Stretch(loop, parting, firstTip);

  std::optional<Gap> widest;
  st_Widen(side, otherSide, widest);
  st_Widen(otherSide, side, widest);
  if (!widest || !std::isfinite(widest->width)) return;
  widest->from.CopyTo(span);
  widest->to.CopyTo(span + 3);
}

}  // namespace mhns::quality
