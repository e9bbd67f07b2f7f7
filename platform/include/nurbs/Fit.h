#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "nurbs/Surface.h"

// Interpolation, approximation and filling. Unless said otherwise a result is a non-rational cubic with simple knots.
namespace nurbs {

// Interpolation

/// The first derivatives at both ends of a row of points.
struct EndDerivatives {
  Vec3 start, end;
};

/// The derivatives of the parabolas through the first and the last three points. The parameters must rise.
MH_API EndDerivatives BesselDerivatives(std::span<const Vec3> points, std::span<const double> parameters);

/// The spline through n >= 2 points, with n + 2 control points and its knots at the rising parameters.
/// Without `ends` it takes the Bessel derivatives, made equal where the row closes without a corner.
MH_API Curve Interpolate(std::span<const Vec3> points, std::span<const double> parameters,
                         const std::optional<EndDerivatives>& ends = std::nullopt);

/// Parameters from 0 to 1 in proportion to the length of the polyline. @throws Error when it has no length.
MH_API std::vector<double> ChordParameters(std::span<const Vec3> points);

/// The surface through n >= 2 curves, which run along u over [0, 1] and stand at the rising parameters in v, where it
/// is cubic with n + 2 control points. Along u it has the common basis and the weights of the curves.
MH_API Surface Skin(std::span<const Curve> curves, std::span<const double> parameters);

// Approximation

/// A curve within `tolerance` of `function` at every parameter, and equal to it at both ends. A jump is bridged.
/// @param breaks rising parameters, ends included, between which the function is about as smooth as a cubic
/// @param keptKnots knots that the result must have, ends included; may be empty
/// @param unmet if given, receives the parameters at which the result still misses the function: those of the jumps
MH_API Curve Approximate(const std::function<Vec3(double)>& function, std::span<const double> breaks, double tolerance,
                         std::span<const double> keptKnots = {}, std::vector<double>* unmet = nullptr);

/// Within `tolerance` of the input at every parameter, with few knots.
/// @param keepEndTangents whether the result leaves and reaches its ends in the directions of the input, so that a
///        boundary meets its neighbours at the angle it had
MH_API Curve Approximate(const Curve& curve, double tolerance, bool keepEndTangents = false);
MH_API Surface Approximate(const Surface& surface, double tolerance);

/// A curve over [0, 1] from the first to the last point that passes all others, in order, within `tolerance`.
/// @throws Error (kDegenerate) when all points lie within `coincidence` of the first.
MH_API Curve ApproximatePoints(std::span<const Vec3> points, double tolerance, double coincidence);

// Curves on surfaces. Each result has the parameters of the curve given. Where the feet of a far curve jump, the
// path goes straight across the parameter plane.

/// The path of a curve's foot points in space.
MH_API Curve ProjectCurve(const Curve& curve, const Surface& surface, double tolerance);
/// The path of a curve's foot points in the parameter plane; on the surface it is true within `tolerance`.
/// A path that starts or ends on a seam or a pole does so on the side where the rest of it lies. One that runs along a
/// seam takes the side of `hint`, if given. One that crosses a seam goes on outside the range, without a jump.
/// @param stopWanted asked before each foot is sought: a path that cannot be fitted so closely can take a minute to
/// give
///        up
/// @throws Error; `Stopped` once `stopWanted` answers true.
MH_API Curve ParameterCurve(const Curve& curve, const Surface& surface, double tolerance,
                            const std::optional<Vec2>& hint = std::nullopt,
                            const std::function<bool()>& stopWanted = {});
/// As ParameterCurve, and where no path within `tolerance` can be fitted because the feet jump about between the
/// points at which the path is sought, as they may near a fold of the surface or where feet held on two sides of an
/// open surface meet at a pole, the path runs straight from the foot of each such point to the next, and the fit
/// follows that. Its image may then stray from the feet by about the distance between two such points.
MH_API Curve ParameterCurveAcrossJumps(const Curve& curve, const Surface& surface, double tolerance,
                                       const std::optional<Vec2>& hint = std::nullopt,
                                       const std::function<bool()>& stopWanted = {});
/// As ParameterCurve, with the foot of the curve's start, or with `atEnd` of its end, held at `foot`, and the path
/// followed from there until it comes back to the one that ParameterCurve takes, or else all the way: where a surface
/// folds, as it can at a corner whose sides run on in one direction, a point has feet on two sheets, and a curve that
/// ends at a vertex must end where the next curve begins. A periodic surface may move the whole path, the held foot
/// too, by whole periods. Where the feet jump, the path goes straight across, and its image may stray from the curve.
/// @throws Error; `Stopped` once `stopWanted` answers true.
MH_API Curve ParameterCurveHeld(const Curve& curve, const Surface& surface, double tolerance, bool atEnd,
                                const Vec2& foot, const std::function<bool()>& stopWanted = {});
/// The curve in space that a curve of the parameter plane traces on a surface.
MH_API Curve SpaceCurve(const Curve& parameterCurve, const Surface& surface, double tolerance);

// Filling

/// The Coons patch between two curves along u (at v = 0 and v = 1) and two along v (at u = 0 and u = 1), over
/// [0, 1] x [0, 1] and on their own knots. Rational sides are first approximated within `tolerance`.
MH_API Surface CoonsPatch(const Curve& v0, const Curve& v1, const Curve& u0, const Curve& u1, double tolerance);

/// The surface with one side bent onto `curve`, whichever way that runs; the opposite side stays. Along the side the
/// result is a non-rational cubic with simple knots, into which the surface is first approximated within `tolerance`
/// where it is none already; only then may the opposite side move, by as much.
MH_API Surface WithBoundary(const Surface& surface, Side side, const Curve& curve, double tolerance);

// Deformation

/// What a surface fit may spend.
struct FitLimits {
  int iterations = 12;
  /// The work of the fit's solves, in units of kSolveWorkPerUnit. It is counted, not read from a clock, so that a fit
  /// bends a surface alike on every machine and at any load.
  double work = 120;
  int controlPoints = 20000;
  /// Asked before each round, each of which solves for the whole net: on a large face a fit takes seconds. Once it
  /// answers true the fit throws `Stopped`. None for a fit that runs to its end.
  std::function<bool()> stopWanted;
};

/// One unit of FitLimits::work. A solve for a net of n control points counts n^1.5, which follows the cost of its
/// sparse factorisation over small and large nets alike. A unit is a little more than the most that a second of solving
/// gets through on a current processor (2 to 7 million on the nets of real scans), so that a limit meant in seconds
/// stops a fit no earlier than a clock would have.
inline constexpr double kSolveWorkPerUnit = 1e7;

/// What a surface is to pass through.
struct FitTargets {
  std::span<const Curve> curves;
  double curveTolerance = 0.0;
  std::span<const Vec3> points;
  std::span<const Vec2> pointGuesses;  ///< rough parameters of the points; may be empty
  double pointTolerance = 0.0;
};

struct SurfaceFit {
  Surface surface;
  double gapBefore;  ///< the largest distance of a target from the input
  double gapAfter;
  bool withinTolerance;
};

/// Bends a surface towards the targets as smoothly as it can, adding knots where they are missed. Far from all targets
/// it stays near the input. Weights, seams and poles are kept, orders below 4 raised. The result is the best surface
/// met within the limits, which may be the input.
MH_API SurfaceFit Deform(const Surface& surface, const FitTargets& targets, const FitLimits& limits = {});

/// A four-sided surface through curves that bound a piece of it, in any order and direction.
MH_API SurfaceFit SurfaceThroughCurves(std::span<const Curve> curves, double tolerance, const FitLimits& limits = {});

}  // namespace nurbs
