// The inner lattice: the integer points of the scaled parameter plane that fall on the region's triangles, with their
// points on the mesh, and a straight line along each stretch of an integer iso-parameter line across one cell.

#include <cmath>
#include <limits>

#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "reverse/cross_field/CrossFieldStages.h"

namespace mhns::cross_field {
namespace {

constexpr LogSource kLog("reverse/RvCreateSurfaceByCrossField");

/// More lattice columns than this make a lattice dense enough.
constexpr std::size_t kFewestColumns = 10;
constexpr double kSmallestRatio = 0.01, kLargestRatio = 100.0;
constexpr double kRatioGrowth = 30.0;
constexpr int kMargin = 2;
/// The most positions that a lattice may span. The ratio from the mean edge length lays a line every three edges or
/// so: a region of 50,000 triangles spans some 5,000 positions, and one of a million would span 10^5, four times that
/// when refined. Where the ratio falls back to a line every unit of length, as on a part many metres across, the
/// lattice, and the outer lattice that fills its whole rectangle, would take more memory than there is.
constexpr double kMostPositions = 4e6;
constexpr std::size_t kFewestCrossings = 3;
/// Positions are placed at well under a microsecond each; a lattice near its largest takes seconds.
constexpr std::size_t kPositionsPerPoll = std::size_t{1} << 16;

using Crossings = std::map<int, std::map<int, std::vector<Vec3>>>;

int st_Truncated(double value) {
  // A value beyond int cannot be a lattice index; it is clamped rather than converted undefined.
  constexpr double kLimit = std::numeric_limits<int>::max() / 2;
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

void st_SetRectangle(double ratio, double uMin, double uMax, double vMin, double vMax, int rectangle[4]) {
  rectangle[0] = st_Truncated(ratio * uMin) - kMargin;
  rectangle[1] = st_Truncated(ratio * uMax) + kMargin;
  rectangle[2] = st_Truncated(ratio * vMin) - kMargin;
  rectangle[3] = st_Truncated(ratio * vMax) + kMargin;
}

/// The three corners of a triangle and their scaled parameters, if all have them.
struct st_ScaledTriangle {
  MhwVertexP corners[3];
  double u[3], v[3];
};

std::optional<st_ScaledTriangle> st_Scaled(const MhwTriangleP& triangle, const VertexParams& scaled) {
  st_ScaledTriangle result;
  int k = 0;
  for (const MhwVertexP& corner : triangle.vertices()) {
    const auto found = scaled.find(corner.index());
    if (found == scaled.end() || found->second.size() < 2) return std::nullopt;
    result.corners[k] = corner;
    result.u[k] = found->second[0];
    result.v[k] = found->second[1];
    ++k;
  }
  return result;
}

Vec3 st_CalcPointOnTriangle(const MhwVertexP corners[3], const double st[2]) {
  const Vec3 p0 = corners[0].point();
  Vec3 edges[2] = {corners[1].point() - p0, corners[2].point() - p0};
  Vec3 point = p0;
  for (int k = 0; k < 2; ++k) {
    const double length = hxVecNrm(1e-5, edges[k], edges[k]);
    point += edges[k] * (length * st[k]);
  }
  return point;
}

/// The integer positions of the scaled plane inside a triangle, inclusive of its border, with their mesh points.
bool st_CalcLatticePointsInTriangle(const double* tolerances, const st_ScaledTriangle& triangle,
                                    std::vector<Vec3>& points, std::vector<std::pair<int, int>>& positions) {
  const double uMax = std::max({triangle.u[0], triangle.u[1], triangle.u[2]});
  const double uMin = std::min({triangle.u[0], triangle.u[1], triangle.u[2]});
  const double vMax = std::max({triangle.v[0], triangle.v[1], triangle.v[2]});
  const double vMin = std::min({triangle.v[0], triangle.v[1], triangle.v[2]});
  if (!std::isfinite(uMax - uMin) || !std::isfinite(vMax - vMin)) return kLog.Failed("out of range");
  std::vector<int> columns, rows;
  const double columnCap = std::trunc(std::abs(uMax - uMin)) + 2;
  for (double i = std::floor(uMax); i >= uMin; i -= 1.0) {
    if (static_cast<double>(columns.size()) >= columnCap) return kLog.Failed("out of range");
    columns.push_back(st_Truncated(i));
  }
  for (double j = std::floor(vMax); j >= vMin; j -= 1.0) rows.push_back(st_Truncated(j));

  const double corners[3][3] = {
      {triangle.u[0], triangle.v[0], 0.0}, {triangle.u[1], triangle.v[1], 0.0}, {triangle.u[2], triangle.v[2], 0.0}};
  static constexpr double kCornerParameters[6] = {0, 0, 1, 0, 0, 1};
  for (const int i : columns) {
    for (const int j : rows) {
      const double place[3] = {static_cast<double>(i), static_cast<double>(j), 0.0};
      double st[2] = {}, distance = 0.0;
      if (gm_CalcDistBetweenTriangleAndPoint(tolerances, corners, kCornerParameters, place, nullptr, st, &distance) !=
          0) {
        continue;
      }
      if (st[0] < 0.0 || st[1] < 0.0 || st[0] + st[1] > 1.0 || distance > tolerances[YX_TOL_POINT]) continue;
      points.push_back(st_CalcPointOnTriangle(triangle.corners, st));
      positions.emplace_back(i, j);
    }
  }
  return !points.empty();
}

/// The crossings of the integer levels of a with a triangle's edges, filed under (level, cell of b), or the other way
/// round in mode 1.
long st_SearchIsoLineInTriangle(const double* tolerances, const st_ScaledTriangle& triangle, const double a[3],
                                const double b[3], int mode, Crossings& table) {
  for (int k = 0; k < 3; ++k) {
    int lo = k, hi = (k + 1) % 3;
    if (a[hi] < a[lo]) std::swap(lo, hi);
    const double span = a[hi] - a[lo];
    if (span < tolerances[YX_TOL_ZERO]) return kLog.Error("exceptional case at st_SearchIsoLineInTriangle");
    const Vec3 low = triangle.corners[lo].point(), high = triangle.corners[hi].point();
    const double levelCap = std::trunc(std::abs(span)) + 2;
    int walked = 0;
    for (double level = std::ceil(a[lo]); level < a[hi]; level += 1.0) {
      if (++walked > levelCap) return kLog.Error("out of range", 10);
      const double t = (level - a[lo]) / span;
      const Vec3 point = (1.0 - t) * low + t * high;
      const int cell = st_Truncated(std::floor((1.0 - t) * b[lo] + t * b[hi]));
      Vec3 copy = point;
      if (hxVecNrm(tolerances[YX_TOL_ZERO], copy, copy) < tolerances[YX_TOL_POINT]) continue;
      const int c = st_Truncated(level);
      table[mode == 0 ? c : cell][mode == 0 ? cell : c].push_back(point);
    }
  }
  return 0;
}

/// A unit segment from the centroid of the points along their dominant direction.
void st_CalcLineThroughPoints(const double* tolerances, const std::vector<Vec3>& points, Vec3& start, Vec3& end) {
  start = {};
  for (const Vec3& point : points) start += point;
  start /= static_cast<double>(points.size());
  Vec3 direction{};
  bool first = true;
  for (std::size_t k = 0; k < points.size(); ++k) {
    for (std::size_t m = k + 1; m < points.size(); ++m) {
      Vec3 difference = points[k] - points[m];
      if (first) {
        direction = difference;
        first = false;
        continue;
      }
      if (hxVecAng(tolerances[YX_TOL_ZERO], difference, direction) > std::numbers::pi / 2.0) difference = -difference;
      direction += difference;
    }
  }
  hxVecNrm(tolerances[YX_TOL_ZERO], direction, direction);
  end = start + direction;
}

/// @return false when cancelled, with the lattice part filled.
bool st_AddLatticePoints(const double* tolerances, tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles,
                         const std::set<int>* noiseVertices, LatticeData& data) {
  std::vector<Vec3> points;
  std::vector<std::pair<int, int>> positions;
  std::size_t placed = 0;
  for (const int index : triangles) {
    const MhwTriangleP triangle(mesh, index);
    if (!kLog.Assert(triangle.IsValid())) continue;
    if (noiseVertices != nullptr && std::ranges::all_of(triangle.vertices(), [&](const MhwVertexP& corner) {
          return noiseVertices->contains(corner.index());
        })) {
      continue;
    }
    const std::optional<st_ScaledTriangle> scaled = st_Scaled(triangle, data.scaledParams);
    if (!scaled) continue;
    points.clear();
    positions.clear();
    st_CalcLatticePointsInTriangle(tolerances, *scaled, points, positions);
    for (std::size_t k = 0; k < points.size(); ++k) {
      data.lattice[positions[k].first][positions[k].second] = {points[k], index, {}, true};
    }
    // Polled by the positions placed rather than by the triangles, since a triangle may hold one or thousands.
    const std::size_t before = placed;
    placed += points.size();
    if (placed / kPositionsPerPoll != before / kPositionsPerPoll && mhns::Cancelled()) return false;
  }
  return true;
}

long st_CreateInnerLatticeByVertexParameterizationOnce(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                       const std::vector<int>& triangles, double ratio, double uMax,
                                                       double uMin, double vMax, double vMin,
                                                       const VertexParams& params, const std::set<int>& noiseVertices,
                                                       LatticeData& data) {
  data.scaledParams.clear();
  data.lattice.clear();
  for (const auto& [vertex, values] : params) data.scaledParams[vertex] = {ratio * values[0], ratio * values[1]};
  st_SetRectangle(ratio, uMin, uMax, vMin, vMax, data.rectangle);
  return st_AddLatticePoints(tolerances, mesh, triangles, &noiseVertices, data) ? 0 : kCancelled;
}

void st_FitLines(const double* tolerances, const Crossings& table, IsoLines& lines) {
  for (const auto& [i, cells] : table) {
    for (const auto& [j, points] : cells) {
      if (points.size() < kFewestCrossings) continue;
      Vec3 start{}, end{};
      st_CalcLineThroughPoints(tolerances, points, start, end);
      if (Distance(start, end) < tolerances[YX_TOL_POINT]) continue;
      _nw_curv* line = nullptr;
      gm_CreateLineNbc(start, end, &line);
      _nw_curv*& slot = lines[i][j];
      if (slot != nullptr) nwFreNbs(&slot);
      slot = line;
    }
  }
}

}  // namespace

long st_CreateInnerLatticeByVertexParameterization(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles,
                                                   double latticeRatio, const VertexParams& params,
                                                   const std::set<int>& noiseVertices, LatticeData& data) {
  if (params.size() < 3) return kLog.Error("exceptional case at st_CreateInnerLatticeByVertexParameterization");
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  double uMin = HUGE_VAL, vMin = HUGE_VAL, uMax = -HUGE_VAL, vMax = -HUGE_VAL;
  for (const auto& [vertex, values] : params) {
    uMax = std::max(uMax, values[0]);
    uMin = std::min(uMin, values[0]);
    vMax = std::max(vMax, values[1]);
    vMin = std::min(vMin, values[1]);
  }

  const auto tooFine = [&](double ratio) {
    const double positions = (ratio * (uMax - uMin) + 2 * kMargin + 1) * (ratio * (vMax - vMin) + 2 * kMargin + 1);
    return !(positions <= kMostPositions);
  };

  // The ratio doubles until more than ten columns of the lattice fall on the region.
  double ratio = latticeRatio < kSmallestRatio || latticeRatio > kLargestRatio ? 1.0 : latticeRatio;
  const double largestRatio = kRatioGrowth * ratio;
  for (;;) {
    if (tooFine(ratio)) return kLog.Error("the lattice would span too many positions");
    if (st_CreateInnerLatticeByVertexParameterizationOnce(tolerances, mesh, triangles, ratio, uMax, uMin, vMax, vMin,
                                                          params, noiseVertices, data) == kCancelled) {
      return kCancelled;
    }
    if (data.lattice.size() > kFewestColumns) break;
    if (ratio > largestRatio) return kLog.Error("dLatticeRatio > dLatticeRatioMax");
    ratio *= 2.0;
  }

  for (const auto& [vertex, values] : params) {
    std::vector<double>& scaled = data.scaledParams[vertex];
    scaled.push_back(ratio * values[0]);
    scaled.push_back(ratio * values[1]);
  }
  st_SetRectangle(ratio, uMin, uMax, vMin, vMax, data.rectangle);
  if (!st_AddLatticePoints(tolerances, mesh, triangles, nullptr, data)) return kCancelled;

  Crossings uCrossings, vCrossings;
  for (const int index : triangles) {
    const MhwTriangleP triangle(mesh, index);
    if (!kLog.Assert(triangle.IsValid())) continue;
    const std::optional<st_ScaledTriangle> scaled = st_Scaled(triangle, data.scaledParams);
    if (!scaled) continue;
    st_SearchIsoLineInTriangle(tolerances, *scaled, scaled->u, scaled->v, 0, uCrossings);
    st_SearchIsoLineInTriangle(tolerances, *scaled, scaled->v, scaled->u, 1, vCrossings);
  }
  st_FitLines(tolerances, uCrossings, data.uLines);
  st_FitLines(tolerances, vCrossings, data.vLines);
  return 0;
}

}  // namespace mhns::cross_field
