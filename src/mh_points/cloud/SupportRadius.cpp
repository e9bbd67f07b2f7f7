#include "mh_points/cloud/SupportRadius.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <span>

#include "kernel/ErrorStack.h"
#include "mh_util/MhRandom.h"
#include "vector/vm.h"

namespace mhns::points {
namespace {

constexpr std::size_t kMaxProbes = 1000;
constexpr double kRadiusWithoutPoints = 0.01;
constexpr double kMinVariance = 1e-12;

/// A neighbourhood is tried at every size from kMinNeighbours up to, not including, kMaxNeighbours; the first tries
/// only count towards kMinDistinctTries, and only once it is wider than kMinWidth.
constexpr std::size_t kMinNeighbours = 20;
constexpr std::size_t kMaxNeighbours = 100;
constexpr int kMinDistinctTries = 10;
constexpr double kMinWidth = 1e-6;

/// The largest ratio of thickness to width of a flat neighbourhood.
constexpr double kFlatness = 0.5;
constexpr double kCubicTolerance = 1e-12;

/// The characteristic polynomial of the points' scatter matrix, from the cubic term down.
std::array<double, 4> st_PrepareDataToCalc(std::span<const Vec3> points) {
  Vec3 centre{};
  for (const Vec3& point : points) centre += point;
  centre /= static_cast<double>(points.size());

  Vec3 x{}, y{}, z{};  // The rows of the matrix.
  for (const Vec3& point : points) {
    const Vec3 offset = point - centre;
    x += offset.x * offset;
    y += offset.y * offset;
    z += offset.z * offset;
  }
  const double minors = Cross(y, z).x + Cross(z, x).y + Cross(x, y).z;
  return {-1, x.x + y.y + z.z, -minors, Dot(x, Cross(y, z))};
}

/// The eigenvalues of the points' scatter matrix, as many as rounding leaves real. @return 0 for success.
long vmCalcDeviationOfPoints(double tolerance, std::span<const Vec3> points, int* rootCount, double* roots) {
  const auto fail = [](long code, const char* text) {
    erPush("vmCalcDeviationOfPoints", code, text);
    return code;
  };
  if (points.size() < 3) return fail(1, "Point number is less than 3");
  if (vmSolEqu3(tolerance, st_PrepareDataToCalc(points).data(), rootCount, roots) != 0) return fail(11, "vmSolEqu3");
  return 0;
}

bool st_IsFlat(std::span<const Vec3> points) {
  int rootCount = 0;
  std::array<double, 3> spreads{};
  if (vmCalcDeviationOfPoints(kCubicTolerance, points, &rootCount, spreads.data()) != 0 || rootCount != 3) return false;
  std::ranges::sort(spreads);
  return spreads[0] >= 0 && std::sqrt(spreads[0]) < kFlatness * std::sqrt(spreads[1]);
}

/// The radius at which the neighbourhood of a point first looks flat. If it never does, the number of whole cells
/// that it takes to reach kMaxNeighbours points.
double st_CalcNeighbourhoodRadius(const std::vector<Vec3>& points, const st_PointGrid& grid, const Vec3& centre) {
  const auto nearest = grid.Nearest(centre, kMaxNeighbours);
  const auto holdsAll = [&](double radius) {
    return nearest.size() == kMaxNeighbours && nearest.back().distanceSq < radius * radius;
  };
  int cells = 1;
  while (cells < st_PointGrid::kDivisions - 1 && !holdsAll(cells * grid.cellSize())) ++cells;
  const double searchRadius = cells * grid.cellSize();
  if (!holdsAll(searchRadius)) return searchRadius;

  std::vector<Vec3> neighbourhood;
  int distinctTries = 0;
  for (const st_PointGrid::Neighbour& neighbour : std::span(nearest).first(kMaxNeighbours - 1)) {
    neighbourhood.push_back(points[neighbour.index]);
    const double width = std::sqrt(neighbour.distanceSq);
    if (neighbourhood.size() < kMinNeighbours || width < kMinWidth) continue;
    if (++distinctTries >= kMinDistinctTries && st_IsFlat(neighbourhood)) return width;
  }
  return searchRadius;
}

}  // namespace

double st_EstimateSupportRadius(const std::vector<Vec3>& points, const st_PointGrid& grid) {
  if (points.empty()) return kRadiusWithoutPoints;
  std::set<unsigned> probes;
  g_GenerateUniqueRandomNumbers(static_cast<int>(std::min(points.size(), kMaxProbes)), 0,
                                static_cast<unsigned>(points.size() - 1), probes, nullptr);

  double sum = 0, sumOfSquares = 0;
  for (const unsigned probe : probes) {
    const double radius = st_CalcNeighbourhoodRadius(points, grid, points[probe]);
    sum += radius;
    sumOfSquares += radius * radius;
  }
  const auto count = static_cast<double>(probes.size());
  const double variance = (sumOfSquares - sum * sum / count) / count;
  return sum / count + (variance >= kMinVariance ? 2 * std::sqrt(variance) : 0);
}

}  // namespace mhns::points
