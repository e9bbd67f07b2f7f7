#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>

#include "mh_polygon/MhPointArrays.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhSparseSolver.h"

namespace mhns {
namespace {

constexpr size_t kMinResampledCount = 10;
constexpr size_t kMinFairedCount = 7;
/// How far the fairing may move a point sideways, in spacings.
constexpr double kSidewaysShare = 0.7;
constexpr double kShortestTangent = 1e-12;

/// The fairing minimises the squared second differences plus the squared moves of the points, the latter with this
/// weight. A row of its equations is thus half the fourth difference, with the weight added in the middle.
constexpr double kAnchorWeight = 0.01;
constexpr double kFarWeight = 0.5;
constexpr double kNearWeight = -2.0;
constexpr std::array<double, 5> kStencil = {kFarWeight, kNearWeight, 3.0 + kAnchorWeight, kNearWeight, kFarWeight};
constexpr double kSolverTolerance = 1e-12;
constexpr int kMaxIterations = 10000;

double st_LengthOf(const std::vector<Vec3>& points) {
  double length = 0.0;
  for (size_t i = 1; i < points.size(); ++i) length += Distance(points[i - 1], points[i]);
  return length;
}

std::vector<Vec3> st_ResampleEvenly(const std::vector<Vec3>& points) {
  const double stride = st_LengthOf(points) / static_cast<double>(points.size() - 1);
  std::vector<Vec3> samples = {points.front()};
  double sinceLastSample = 0.0;
  for (size_t i = 1; i < points.size(); ++i) {
    const double length = Distance(points[i - 1], points[i]);
    sinceLastSample += length;
    while (sinceLastSample > stride && samples.size() + 1 < points.size()) {
      sinceLastSample -= stride;
      samples.push_back(Lerp(points[i - 1], points[i], (length - sinceLastSample) / length));
    }
  }
  samples.push_back(points.back());
  return samples;
}

/// Divides the long segments and merges the short ones. Empty when the samples would be too many to count.
std::vector<Vec3> st_ResampleAtSpacing(const std::vector<Vec3>& points, double spacing) {
  if (!(spacing > 0.0 && st_LengthOf(points) / spacing < std::numeric_limits<int>::max())) return {};

  std::vector<Vec3> samples = {points.front()};
  double skipped = 0.0;
  for (size_t i = 1; i < points.size(); ++i) {
    const double length = Distance(points[i - 1], points[i]);
    if (length > 2.0 * spacing) {
      const int pieces = static_cast<int>(length / spacing);
      for (int j = 1; j < pieces; ++j) samples.push_back(Lerp(points[i - 1], points[i], 1.0 * j / pieces));
    } else if (length < 0.5 * spacing && i + 1 < points.size()) {
      skipped += length;
      if (skipped < spacing) continue;
    }
    samples.push_back(points[i]);
    skipped = 0.0;
  }
  return samples;
}

/// The band matrix of the fairing, in the solver's compressed rows.
struct FairingMatrix {
  explicit FairingMatrix(int order) {
    for (int row = 0; row < order; ++row) {
      for (int column = std::max(row - 2, 0); column <= std::min(row + 2, order - 1); ++column) {
        values.push_back(kStencil[column - row + 2]);
        columns.push_back(column + 1);
      }
      rowStarts.push_back(static_cast<int>(values.size()) + 1);
    }
  }

  std::vector<double> values;
  std::vector<int> columns;
  std::vector<int> rowStarts = {1};
};

/// The stencil reaches over each end to a point that continues the first or last segment.
std::vector<Vec3> st_RightSides(std::span<const Vec3> points) {
  std::vector<Vec3> sides;
  for (size_t i = 1; i + 1 < points.size(); ++i) sides.push_back(kAnchorWeight * points[i]);

  const auto fixEnd = [](const Vec3& end, const Vec3& neighbour, Vec3& outerRow, Vec3& innerRow) {
    outerRow -= kNearWeight * end + kFarWeight * (2.0 * end - neighbour);
    innerRow -= kFarWeight * end;
  };
  fixEnd(points.front(), points[1], sides.front(), sides[1]);
  fixEnd(points.back(), points[points.size() - 2], sides.back(), sides[sides.size() - 2]);
  return sides;
}

/// All the points after fairing, with the ends in place; nothing when the solver fails.
std::optional<std::vector<Vec3>> st_Fair(std::span<const Vec3> points) {
  const int order = static_cast<int>(points.size()) - 2;
  const FairingMatrix matrix(order);
  CsrMatrixView view;
  g_MakeCsrMatrix(&view, matrix.values.data(), matrix.columns.data(), matrix.rowStarts.data());
  const std::vector<Vec3> sides = st_RightSides(points);

  std::vector<Vec3> faired(points.begin(), points.end());
  std::vector<double> side(order), solution(order);
  for (const size_t axis : {0, 1, 2}) {
    for (int i = 0; i < order; ++i) {
      side[i] = sides[i][axis];
      solution[i] = points[i + 1][axis];
    }
    if (g_SolveSparseSymmetricByCG(kSolverTolerance, kMaxIterations, order, &view, side.data(), solution.data(),
                                   nullptr) != kSparseConverged) {
      return std::nullopt;
    }
    for (int i = 0; i < order; ++i) faired[i + 1][axis] = solution[i];
  }
  return faired;
}

/// The point that was moved farthest across the faired line, if that is beyond the tolerance.
std::optional<size_t> st_FindCorner(double tolerance, std::span<const Vec3> points, const std::vector<Vec3>& faired) {
  std::optional<size_t> corner;
  double largest = tolerance;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    Vec3 tangent = faired[i + 1] - faired[i - 1];
    if (!Normalize(tangent, kShortestTangent)) continue;
    if (const double sideways = Length(Rejected(faired[i] - points[i], tangent)); sideways > largest) {
      largest = sideways;
      corner = i;
    }
  }
  return corner;
}

/// Fairs the points, or else both sides of their worst corner in the same way. The sides wait on a list, since a jagged
/// line can nest them as deep as it is long.
void st_SmoothPolylineRecursively(double tolerance, std::vector<Vec3>& points) {
  std::vector<std::span<Vec3>> pending = {points};
  while (!pending.empty()) {
    const std::span<Vec3> stretch = pending.back();
    pending.pop_back();
    if (stretch.size() < kMinFairedCount) continue;
    const std::optional<std::vector<Vec3>> faired = st_Fair(stretch);
    if (!faired) continue;

    if (const std::optional<size_t> corner = st_FindCorner(tolerance, stretch, *faired)) {
      pending.push_back(stretch.first(*corner + 1));
      pending.push_back(stretch.subspan(*corner));
    } else {
      std::ranges::copy(*faired, stretch.begin());
    }
  }
}

void st_Dump(const char* fileName, const std::vector<Vec3>& points, const char* colour) {
  const DebugFileOpen file(fileName);
  if (!file.GetFileP()) return;
  for (const auto& [x, y, z] : points) file.Print("%lf, %lf, %lf, %s\n", x, y, z, colour);
  file.Print("\n");
}

}  // namespace

void g_SmoothPointArray(int count, const double (*points)[3], bool atSpacing, double spacing,
                        std::vector<double>& smoothed) {
  std::vector<Vec3> line;
  for (int i = 0; points && i < count; ++i) line.push_back(Vec3::From(points[i]));

  if (line.size() > 2) {
    st_Dump("Smoothed_Point_Before.txt", line, "255, 255, 0");
    std::vector<Vec3> samples = atSpacing ? st_ResampleAtSpacing(line, spacing) : st_ResampleEvenly(line);
    if (samples.size() >= kMinResampledCount) {
      line = std::move(samples);
      st_SmoothPolylineRecursively(kSidewaysShare * spacing, line);
      st_Dump("Smoothed_Point_After.txt", line, "0, 0, 255");
    }
  }

  smoothed.resize(3 * line.size());
  for (size_t i = 0; i < line.size(); ++i) line[i].CopyTo(&smoothed[3 * i]);
}

}  // namespace mhns
