#include <functional>
#include <tuple>

#include "mh_points/MhConvexHull.h"
#include "mh_points/primitives/PlanarGeometry.h"

namespace mhns {

using namespace primitives;

namespace {

constexpr double kCoincidentSquaredDistance = 1e-12;

template <class Real>
struct st_PlanePoint {
  Real x;
  Real y;
};

/// The points in the plane's coordinates, from left to right.
template <class Real, class Point>
std::vector<st_PlanePoint<Real>> st_ProjectAndSort(const Triple<Real>& origin, const Basis<double>& basis,
                                                   const std::vector<Point>& points) {
  std::vector<st_PlanePoint<Real>> projected;
  projected.reserve(points.size());
  for (const Point& point : points) {
    const Triple<Real> offset = Triple<Real>::From(point) - origin;
    const auto x = static_cast<Real>(g_MhVecSum(basis.u, offset));
    const auto y = static_cast<Real>(g_MhVecSum(basis.v, offset));
    if (std::isfinite(x) && std::isfinite(y)) projected.push_back({x, y});
  }
  std::ranges::stable_sort(projected, {}, [](const st_PlanePoint<Real>& point) { return std::tie(point.x, point.y); });
  return projected;
}

/// One of Andrew's monotone chains, from the leftmost point to the rightmost: the lower one for `std::greater_equal`,
/// the upper one for `std::less_equal`.
template <class Real, class Compare>
std::vector<st_PlanePoint<Real>> st_BuildChain(const std::vector<st_PlanePoint<Real>>& sorted, Compare isNoCorner) {
  std::vector<st_PlanePoint<Real>> chain;
  for (const st_PlanePoint<Real>& next : sorted) {
    while (chain.size() >= 2) {
      const st_PlanePoint<Real>& before = chain[chain.size() - 2];
      const st_PlanePoint<Real>& last = chain.back();
      if (!isNoCorner((next.x - before.x) * (last.y - before.y), (next.y - before.y) * (last.x - before.x))) break;
      chain.pop_back();
    }
    chain.push_back(next);
  }
  return chain;
}

template <class Real>
std::deque<Triple<Real>> st_WithoutCoincidentCorners(const std::deque<Triple<Real>>& hull) {
  std::deque<Triple<Real>> distinct = {hull.front()};
  for (std::size_t i = 1; i < hull.size(); ++i) {
    if (g_MhVecDstSq(hull[i], distinct.back()) <= kCoincidentSquaredDistance) continue;
    if (i + 1 == hull.size() && g_MhVecDstSq(hull[i], hull.front()) < kCoincidentSquaredDistance) break;
    distinct.push_back(hull[i]);
  }
  return distinct;
}

template <class Real, class Point>
bool st_ConstructConvexHull(const Real origin[3], const float normal[3], const std::vector<Point>& points,
                            std::deque<Triple<Real>>& hull) {
  const Basis<double> basis = st_CalcOrthogonalBasis(Double3::From(normal));
  const std::vector<st_PlanePoint<Real>> sorted = st_ProjectAndSort(Triple<Real>::From(origin), basis, points);
  if (sorted.size() < 2) return false;

  const auto toSpace = [&](const st_PlanePoint<Real>& point) {
    return Triple<Real>::From(Double3::From(origin) + basis.u * point.x + basis.v * point.y);
  };
  const std::vector<st_PlanePoint<Real>> lower = st_BuildChain(sorted, std::greater_equal<>{});
  const std::vector<st_PlanePoint<Real>> upper = st_BuildChain(sorted, std::less_equal<>{});
  std::transform(lower.begin(), lower.end() - 1, std::back_inserter(hull), toSpace);
  std::transform(upper.begin() + 1, upper.end(), std::front_inserter(hull), toSpace);

  std::deque<Triple<Real>> distinct = st_WithoutCoincidentCorners(hull);
  if (distinct.size() < 3) return false;
  hull = std::move(distinct);
  return true;
}

}  // namespace

bool g_ConstructConvexHull(const float origin[3], const float normal[3], const std::vector<Float3>& points,
                           std::deque<Float3>& hull) {
  return st_ConstructConvexHull(origin, normal, points, hull);
}

bool g_ConstructConvexHull(const double origin[3], const float normal[3], const std::vector<Double3>& points,
                           std::deque<Double3>& hull) {
  return st_ConstructConvexHull(origin, normal, points, hull);
}

bool g_ConstructConvexHull(const double origin[3], const float normal[3], const std::vector<Float3>& points,
                           std::deque<Double3>& hull) {
  return st_ConstructConvexHull(origin, normal, points, hull);
}

}  // namespace mhns
