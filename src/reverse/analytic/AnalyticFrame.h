#pragma once

// What the four analytic extractors share: the outputs' contract, the seeded sampler, the refinement's settings, the
// orientation-free angles and the margin of the ranges.

#include <array>
#include <cmath>
#include <vector>

#include "mh_util/MhLevenbergMarquardt.h"
#include "nurbs/AnalyticCalls.h"
#include "reverse/MhExtractAnalyticSurface.h"

namespace mhns::analytic {

using PointNormals = MhExtractAnalyticSurface::PointNormals;

/// Tolerance of the unit-vector and angle calls of the cylinder, cone and sphere.
inline constexpr double kVectorTolerance = 1e-15;

/// Sets the found flag false, the surface null and the error values that are wanted to -1.0.
/// @return false, with a soft assertion, when the flag or the surface pointer is null.
bool ResetOutputs(bool* found, _nf_surf** surface, double* maxError, double* outRatio);

/// Writes the largest deviation and the share of points outside the tolerance where wanted.
void WriteErrors(double* maxError, double* outRatio, double largestDeviation, double outsideShare);

/// Seeds the shared generator with the key of every extraction.
void SeedRandomizer();

/// Three distinct indices in [0, count - 1], in the order drawn. `count` must be at least 3.
std::array<int, 3> DrawThreeSamples(int count);

/// The angle between a normal and a direction of the model, the normal first turned to the direction's side: in
/// [0, pi/2]. 0 when either counts as zero.
double FoldedAngle(double tolerance, const Vec3& normal, const Vec3& direction);

/// The range [lo, hi] widened by 20 % about its centre.
std::array<double, 2> Widened(double lo, double hi);

/// The points alone, in order: the user data of the refinement.
std::vector<Vec3> PointsOf(const PointNormals& pointNormals);

/// The largest edge of the points' axis-aligned box.
double LargestExtent(const std::vector<Vec3>& points);

/// The settings of every refinement: damping 1e-3, the three stop thresholds 1e-15, 200 iterations.
const lm_options& RefinementOptions();

/// The m parameters refined over every point; the parameters stay as they are when the solver declines.
void Refine(lm_function residual, lm_jacobian jacobian, double* parameters, int parameterCount,
            std::vector<Vec3>& points);

/// The derivative of a point's distance from an axis by the axis point, along one coordinate, given the point's
/// offset from the axis point, its parameter t along the unit axis D and its distance rho. On the axis it stays finite.
inline double AxisDistanceDerivative(double offset, double along, double axisComponent, double distance) {
  constexpr double kOnAxis = 1e-15;
  if (!(distance > kOnAxis)) return std::sqrt(std::abs(1.0 - axisComponent * axisComponent));
  return (along * axisComponent - offset) / distance;
}

}  // namespace mhns::analytic
