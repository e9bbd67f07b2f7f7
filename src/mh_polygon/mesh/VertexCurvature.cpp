#include <algorithm>
#include <cfloat>
#include <numbers>
#include <optional>

#include "mh_polygon/MhwVertexP.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwVertexP");

/// A sine, a cosine or a product of two side lengths below this counts as zero.
constexpr double kZeroTrigonometric = 1e-12f;
constexpr double kZeroArea = 1e-12;
constexpr double kZeroCurvature = 1e-12;
/// Stands for the cotangent of a corner of 0 degrees.
constexpr double kCotangentOfFlatCorner = 99.9;
constexpr float kMinCurvatureDivisor = 0.001f;
constexpr int kFittedRings = 2;

/// The sides and corners of a triangle; side i faces corner i.
struct TriangleAngles {
  explicit TriangleAngles(const std::array<Vec3, 3>& points) {
    std::array<Vec3, 3> sides;
    for (int i = 0; i < 3; ++i) {
      sides[i] = points[(i + 2) % 3] - points[(i + 1) % 3];
      length[i] = Length(sides[i]);
    }
    for (int i = 0; i < 3; ++i) {
      const double dot = -Dot(sides[(i + 1) % 3], sides[(i + 2) % 3]);
      const double lengths = length[(i + 1) % 3] * length[(i + 2) % 3];
      const double quotient = lengths >= kZeroTrigonometric ? dot / lengths : dot > kZeroTrigonometric ? 1.0 : dot;
      cosine[i] = std::clamp(quotient, -1.0, 1.0);
      sine[i] = std::sqrt(1.0 - cosine[i] * cosine[i]);
      if (cosine[i] < 0.0) obtuseCorner = i;
    }
  }

  double Cotangent(int i) const {
    return sine[i] >= kZeroTrigonometric ? cosine[i] / sine[i] : cosine[i] * kCotangentOfFlatCorner;
  }

  /// The right triangle between a corner, the middle of one of its sides and its other side.
  double AreaUnderBisector(int corner, int side) const {
    kLog.Assert(std::abs(cosine[corner]) > kZeroTrigonometric);
    return length[side] * length[side] * (sine[corner] / cosine[corner]) / 8.0;
  }

  std::array<double, 3> length{};
  std::array<double, 3> cosine{};
  std::array<double, 3> sine{};
  int obtuseCorner = -1;
};

/// The part of a triangle that is nearer to one corner than to the others; nothing when no corner has an angle.
std::optional<double> st_MixedArea(const MhwTriangleP& triangle, const TriangleAngles& angles, int corner) {
  const int next = (corner + 1) % 3;
  const int previous = (corner + 2) % 3;
  if (angles.obtuseCorner == corner) {
    const double area =
        triangle.area() - angles.AreaUnderBisector(previous, next) - angles.AreaUnderBisector(next, previous);
    kLog.Assert(area >= 0.0);
    return area;
  }
  if (angles.obtuseCorner >= 0) return angles.AreaUnderBisector(corner, angles.obtuseCorner == next ? previous : next);

  const auto open = std::ranges::find_if(angles.sine, [](double sine) { return sine >= kZeroTrigonometric; });
  if (open == angles.sine.end()) return std::nullopt;
  const double circumradius = angles.length[open - angles.sine.begin()] / (2.0 * *open);
  double area = 0.0;
  for (const double side : {angles.length[next], angles.length[previous]}) {
    const double squaredHeight = circumradius * circumradius - side * side / 4.0;
    if (squaredHeight > 0.0) area += side / 4.0 * std::sqrt(squaredHeight);
  }
  return area;
}

struct RingCurvature {
  float mean;
  float gaussian;

  /// Half the difference of the principal curvatures.
  float spread() const { return RootOrZero(mean * mean - gaussian); }
  float max() const { return mean + spread(); }
  float min() const { return mean - spread(); }

  static float RootOrZero(float value) { return value > 0.0f ? std::sqrt(value) : 0.0f; }
};

std::optional<RingCurvature> st_EstimateFromRing(const MhwVertexP& vertex) {
  Vec3 laplacian{};
  double angleSum = 0.0;
  double area = 0.0;
  for (const MhwTriangleP triangle : vertex.triangles()) {
    const std::array<Vec3, 3> points = triangle.points();
    const TriangleAngles angles(points);
    const int corner = triangle.CornerOf(vertex);
    const std::optional<double> share = st_MixedArea(triangle, angles, corner);
    if (!share) return std::nullopt;

    const int next = (corner + 1) % 3;
    const int previous = (corner + 2) % 3;
    laplacian += angles.Cotangent(next) * (points[previous] - points[corner]);
    laplacian += angles.Cotangent(previous) * (points[next] - points[corner]);
    angleSum += std::acos(angles.cosine[corner]);
    area += *share;
  }
  if (area < kZeroArea) return RingCurvature{FLT_MAX, FLT_MAX};
  return RingCurvature{static_cast<float>(Length(laplacian) / (2.0 * area)),
                       static_cast<float>((2.0 * std::numbers::pi - angleSum) / area)};
}

/// Writes one measure of the ring's curvature.
template <class Measure>
bool st_MeasureRing(const MhwVertexP& vertex, float* result, Measure measure) {
  if (!kLog.Assert(result && vertex.IsValid())) return false;
  const std::optional<RingCurvature> ring = st_EstimateFromRing(vertex);
  if (!kLog.Assert(ring.has_value())) return false;
  *result = std::invoke(measure, *ring);
  return true;
}

/// The vertex and those within kFittedRings edges of it, by index.
std::vector<MhwVertexP> st_CollectFittedRings(const MhwVertexP& vertex) {
  std::vector<MhwVertexP> reached{vertex};
  for (int ring = 0; ring < kFittedRings; ++ring) {
    for (std::size_t i = 0, inner = reached.size(); i < inner; ++i) {
      for (const MhwVertexP neighbour : reached[i].neighbours()) reached.push_back(neighbour);
    }
    std::ranges::sort(reached);
    reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
  }
  return reached;
}

struct Frame {
  explicit Frame(const Vec3& unitNormal) : normal(unitNormal) {
    const Vec3 acrossZ = Cross(normal, {0, 0, 1});
    const Vec3 acrossY = Cross(normal, {0, 1, 0});
    u = Normalized(Length(acrossY) > Length(acrossZ) ? acrossY : acrossZ);
    v = Normalized(Cross(normal, u));
  }

  Vec3 normal, u{}, v{};
};

/// The height xx * x^2 + xy * x y + yy * y^2 over a tangent plane.
struct Quadric {
  double xx, xy, yy;
};

std::optional<Quadric> st_FitQuadric(const MhwVertexP& vertex, const Frame& frame) {
  double normalMatrix[9] = {};
  double solution[3] = {};
  for (const MhwVertexP& sample : st_CollectFittedRings(vertex)) {
    const Vec3 offset = sample.point() - vertex.point();
    const double x = Dot(offset, frame.u);
    const double y = Dot(offset, frame.v);
    const double height = Dot(offset, frame.normal);
    const double terms[3] = {x * x, x * y, y * y};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) normalMatrix[3 * row + column] += terms[row] * terms[column];
      solution[row] += height * terms[row];
    }
  }
  if (hxSolveLEqGauss(3, 1, normalMatrix, solution) != 0) return std::nullopt;
  return Quadric{solution[0], solution[1], solution[2]};
}

/// The eigenvectors of a quadric for its two different eigenvalues, not of unit length.
std::array<Vec2, 2> st_PrincipalAxes(const Quadric& quadric, double larger, double smaller) {
  if (std::abs(quadric.xy) < kZeroCurvature) {
    return quadric.xx >= quadric.yy ? std::array<Vec2, 2>{{{1, 0}, {0, 1}}} : std::array<Vec2, 2>{{{0, 1}, {1, 0}}};
  }
  // The subtractions cancel when the axes nearly are those of the frame. Then the form's other row is the safe one.
  const double half = quadric.xy / 2.0;
  if (quadric.xx > quadric.yy) {
    const double sign = std::copysign(1.0, half);
    return {sign * Vec2{larger - quadric.yy, half}, sign * Vec2{-half, quadric.xx - smaller}};
  }
  return {Vec2{half, larger - quadric.xx}, Vec2{smaller - quadric.yy, half}};
}

}  // namespace

bool MhwVertexP::CalcMeanCurvature(float* curvature) const {
  return st_MeasureRing(*this, curvature, &RingCurvature::mean);
}

bool MhwVertexP::CalcGaussianCurvature(float* curvature) const {
  return st_MeasureRing(*this, curvature, &RingCurvature::gaussian);
}

bool MhwVertexP::CalcMaxCurvature(float* curvature) const {
  return st_MeasureRing(*this, curvature, &RingCurvature::max);
}

bool MhwVertexP::CalcMinCurvature(float* curvature) const {
  return st_MeasureRing(*this, curvature, &RingCurvature::min);
}

bool MhwVertexP::CalcRootMeanSquareCurvature(float* curvature) const {
  return st_MeasureRing(*this, curvature, [](const RingCurvature& ring) {
    return RingCurvature::RootOrZero(4.0f * ring.mean * ring.mean - 2.0f * ring.gaussian);
  });
}

bool MhwVertexP::CalcAbsoluteCurvature(float* curvature) const {
  return st_MeasureRing(*this, curvature, [](const RingCurvature& ring) {
    return 2.0f * (ring.gaussian > 0.0f ? ring.mean : ring.spread());
  });
}

bool MhwVertexP::CalcCurvatureFunctionForTest1(float* ratio) const {
  return st_MeasureRing(*this, ratio, [](const RingCurvature& ring) {
    const float min = ring.min();
    return ring.max() / (min > 0.0f ? std::max(min, kMinCurvatureDivisor) : std::min(min, -kMinCurvatureDivisor));
  });
}

bool MhwVertexP::CalcPrincipalCurvatureDirection(double* normal, double* curvatures, double (*directions)[3],
                                                 double& trace, double& discriminant, long& status) const {
  status = 0;
  if (!kLog.Assert(curvatures && directions && CalcNormal(normal, true))) return false;
  const Frame frame(Vec3::From(normal));
  const std::optional<Quadric> quadric = st_FitQuadric(*this, frame);
  if (!quadric) return false;

  const auto [xx, xy, yy] = *quadric;
  trace = xx + yy;
  discriminant = 4.0 * xx * yy - xy * xy;
  const double difference = std::sqrt((xx - yy) * (xx - yy) + xy * xy);
  curvatures[0] = (trace + difference) / 2.0;
  curvatures[1] = (trace - difference) / 2.0;

  std::array<Vec2, 2> axes{{{1, 0}, {0, 1}}};
  if (curvatures[0] - curvatures[1] < kZeroCurvature) {
    status = 1;
  } else {
    axes = st_PrincipalAxes(*quadric, curvatures[0], curvatures[1]);
  }
  for (int i = 0; i < 2; ++i) {
    Vec3 direction = axes[i].x * frame.u + axes[i].y * frame.v;
    if (!Normalize(direction)) return false;
    direction.CopyTo(directions[i]);
  }
  return true;
}

bool MhwVertexP::CalcPrincipalCurvatureDirection(double* normal, double* curvatures, double (*directions)[3],
                                                 long& status) const {
  double trace = 0.0;
  double discriminant = 0.0;
  return CalcPrincipalCurvatureDirection(normal, curvatures, directions, trace, discriminant, status);
}

bool MhwVertexP::CalcMaxCurvature1(float* curvature) const {
  if (!kLog.Assert(curvature && IsValid())) return false;
  double fitNormal[3];
  double curvatures[2] = {};
  double directions[2][3];
  long status = 0;
  CalcPrincipalCurvatureDirection(fitNormal, curvatures, directions, status);
  *curvature = static_cast<float>(std::max(std::abs(curvatures[0]), std::abs(curvatures[1])));
  return true;
}
