#include "nurbs/Checks.h"
#include "nurbs/Fit.h"
#include "nurbs/Rows.h"

namespace nurbs {
namespace {

void st_RequireRising(std::span<const double> parameters) {
  Require(parameters.size() >= 2, "at least two points are needed");
  const double smallestStep = kKnotResolution * (parameters.back() - parameters.front());
  RequireFinite(smallestStep);
  for (size_t i = 1; i < parameters.size(); ++i) {
    Require(parameters[i] - parameters[i - 1] > std::abs(smallestStep), "the parameters do not rise");
  }
}

std::vector<Weighted> st_Homogeneous(std::span<const Vec3> points) {
  std::vector<Weighted> result;
  result.reserve(points.size());
  for (const Vec3& point : points) result.push_back(Weighted::From(point));
  return result;
}

/// The Bessel derivatives of every column: a row for the start, then one for the end.
std::vector<Weighted> st_BesselRows(std::span<const Weighted> points, std::span<const double> t) {
  const size_t count = t.size(), width = points.size() / count;
  std::vector<Weighted> ends(2 * width);
  for (size_t column = 0; column < width; ++column) {
    const auto slope = [&](size_t i) {
      return (1.0 / (t[i + 1] - t[i])) * (points[(i + 1) * width + column] - points[i * width + column]);
    };
    const auto bessel = [&](size_t outer, size_t inner) {
      const double outerStep = t[outer + 1] - t[outer], innerStep = t[inner + 1] - t[inner];
      return slope(outer) + outerStep / (outerStep + innerStep) * (slope(outer) - slope(inner));
    };
    ends[column] = count == 2 ? slope(0) : bessel(0, 1);
    ends[width + column] = count == 2 ? slope(0) : bessel(count - 2, count - 3);
  }
  return ends;
}

/// Gives rows that close without a corner one derivative at their seam.
void st_SmoothSeam(std::span<const Weighted> points, std::vector<Weighted>& ends) {
  constexpr double kCornerAngle = 0.6;  // radians
  const size_t width = ends.size() / 2;
  const double coincidence = 1e-9 * BoxOf(points).diagonal();
  for (size_t column = 0; column < width; ++column) {
    if (Distance(points[column].point(), points[points.size() - width + column].point()) > coincidence) return;
    if (Angle(ends[column].xyz(), ends[width + column].xyz()) > kCornerAngle) return;
  }
  for (size_t column = 0; column < width; ++column) {
    Weighted &start = ends[column], &end = ends[width + column];
    // Each end keeps its own speed.
    const double startSpeed = Length(start.xyz()), endSpeed = Length(end.xyz());
    if (startSpeed == 0.0 || endSpeed == 0.0) continue;
    const Weighted mean = 0.5 / startSpeed * start + 0.5 / endSpeed * end;
    start = startSpeed * mean;
    end = endSpeed * mean;
  }
}

}  // namespace

Rows InterpolateRows(std::span<const Weighted> points, std::span<const double> parameters,
                     std::span<const Weighted> ends) {
  st_RequireRising(parameters);
  const int count = static_cast<int>(parameters.size()), width = static_cast<int>(points.size() / count);
  std::vector<Weighted> estimated;
  if (ends.empty()) {
    estimated = st_BesselRows(points, parameters);
    st_SmoothSeam(points, estimated);
    ends = estimated;
  }

  Rows rows = {Basis::FromBreaks(kCubic, parameters), width,
               std::vector<Weighted>(static_cast<size_t>(count + 2) * width)};
  const double firstStep = parameters[1] - parameters[0], lastStep = parameters[count - 1] - parameters[count - 2];
  for (int column = 0; column < width; ++column) {
    rows[0][column] = points[column];
    rows[1][column] = points[column] + firstStep / 3.0 * ends[column];
    rows[count + 1][column] = points[points.size() - width + column];
    rows[count][column] = rows[count + 1][column] - lastStep / 3.0 * ends[width + column];
  }

  // Point i is met by rows i, i + 1 and i + 2. The system is totally positive, so it needs no pivoting.
  std::vector<double> upper(count, 0.0);
  for (int i = 1; i + 1 < count; ++i) {
    BasisValues basis;
    rows.basis.Evaluate(parameters[i], 0, basis);
    const double* factors = basis.derivative[0];
    const double inversePivot = 1.0 / (factors[1] - factors[0] * upper[i - 1]);
    upper[i] = factors[2] * inversePivot;
    for (int column = 0; column < width; ++column) {
      rows[i + 1][column] =
          inversePivot * (points[static_cast<size_t>(i) * width + column] - factors[0] * rows[i][column]);
    }
  }
  for (int i = count - 2; i >= 1; --i) {
    for (int column = 0; column < width; ++column) rows[i + 1][column] += -upper[i] * rows[i + 2][column];
  }

  // Rounding must not make a polynomial column rational.
  for (int column = 0; column < width; ++column) {
    bool constant = true;
    for (int i = 1; i < count; ++i)
      constant &= SameWeight(points[static_cast<size_t>(i) * width + column].w, points[column].w);
    for (int row = 0; constant && row < count + 2; ++row) rows[row][column].w = points[column].w;
  }
  return rows;
}

EndDerivatives BesselDerivatives(std::span<const Vec3> points, std::span<const double> parameters) {
  Require(points.size() == parameters.size(), "each point needs a parameter");
  st_RequireRising(parameters);
  RequireFinite(points);
  const std::vector<Weighted> ends = st_BesselRows(st_Homogeneous(points), parameters);
  return {ends[0].xyz(), ends[1].xyz()};
}

Curve Interpolate(std::span<const Vec3> points, std::span<const double> parameters,
                  const std::optional<EndDerivatives>& ends) {
  Require(points.size() == parameters.size(), "each point needs a parameter");
  std::vector<Weighted> derivatives;
  if (ends) {
    for (const Vec3& d : {ends->start, ends->end}) derivatives.push_back({d.x, d.y, d.z, 0.0});
  }
  return CurveOf(InterpolateRows(st_Homogeneous(points), parameters, derivatives));
}

std::vector<double> ChordParameters(std::span<const Vec3> points) {
  RequireFinite(points);
  std::vector<double> parameters = {0.0};
  for (size_t i = 1; i < points.size(); ++i)
    parameters.push_back(parameters.back() + Distance(points[i], points[i - 1]));
  const double length = parameters.back();
  Require(length > 0.0, "the points coincide", kDegenerate);
  for (double& parameter : parameters) parameter /= length;
  return parameters;
}

Surface Skin(std::span<const Curve> curves, std::span<const double> parameters) {
  Require(curves.size() == parameters.size() && !curves.empty(), "each curve needs a parameter");
  const std::vector<Curve> compatible = MadeCompatible(curves);
  std::vector<Weighted> points;
  for (const Curve& curve : compatible) {
    const double scale = 1.0 / curve.controlPoints().front().w;
    for (const Weighted& point : curve.controlPoints()) points.push_back(scale * point);
  }
  return SurfaceOf(InterpolateRows(points, parameters), kV, compatible.front().basis());
}

}  // namespace nurbs
