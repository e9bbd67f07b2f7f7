#pragma once

// The kernel's routines on points, lines, triangles and boxes. They keep no state and are safe to call from several
// threads. Results are 0 on success and 1 for input that is null or not finite, unless stated otherwise. `tolerance` is
// the length up to which a vector counts as zero, `tolerances` are the model tolerances, and any output may be null.
// A segment runs from parameter 0 to 1 and may have no length. A box is its minimum x, y, z, then its maximum x, y, z.

#include "mh_export.h"
#include "vector/VecArg.h"

// ---- Distances ----

/// Where on a segment a nearest point lies.
inline constexpr long kInsideSegment = 0;
inline constexpr long kAtSegmentStart = 1;
inline constexpr long kAtSegmentEnd = 2;

/// The distance from a point to the segment (not the whole line) from `start` to `end`.
MH_API long gm_CalcDistFromPointToLine2(double tolerance, Vec3In start, Vec3In end, Vec3In point, double* parameter,
                                        Vec3Out nearest, long* position, double* distance);

inline long gr_CalcDistFromPointToLine2(double tolerance, Vec3In start, Vec3In end, Vec3In point, double* parameter,
                                        Vec3Out nearest, long* position, double* distance) {
  return gm_CalcDistFromPointToLine2(tolerance, start, end, point, parameter, nearest, position, distance);
}

/// The nearest points of two segments; parallel ones give one of their nearest pairs.
MH_API long gm_CalcDistBetweenTwoSegments(double tolerance, Vec3In start1, Vec3In end1, Vec3In start2, Vec3In end2,
                                          double* parameter1, double* parameter2, Vec3Out nearest1, Vec3Out nearest2,
                                          double* distance);

/// The same; `intersects` becomes 1 when the distance is within the first model tolerance, else 0.
MH_API long gm_CalcDistAndIntBetweenTwoSegm(const double* tolerances, double tolerance, Vec3In start1, Vec3In end1,
                                            Vec3In start2, Vec3In end2, int* intersects, double* parameter1,
                                            double* parameter2, Vec3Out nearest1, Vec3Out nearest2, double* distance);

/// The nearest points of two infinite lines, each at `origin + parameter * direction`. Parallel lines, and directions
/// that count as zero, succeed with `parallel` set to 1; the first point is then `origin1`.
MH_API long gm_CalcDistBetweenTwoInfLines(double tolerance, Vec3In origin1, Vec3In direction1, Vec3In origin2,
                                          Vec3In direction2, int* parallel, double* parameter1, double* parameter2,
                                          Vec3Out nearest1, Vec3Out nearest2, double* distance);

/// The nearest points of the infinite line `origin + lineParameter * direction` and a segment. A segment parallel to
/// the line gives its start. Fails when the direction counts as zero.
MH_API long gr_CalcDistInfLineToSegment(double tolerance, Vec3In origin, Vec3In direction, Vec3In start, Vec3In end,
                                        double* lineParameter, double* segmentParameter, Vec3Out nearestOnLine,
                                        Vec3Out nearestOnSegment, double* distance);

/// The point of a triangle nearest to `point`. The triangle may be degenerate.
/// @param cornerParameters three pairs of parameters, one for each corner; null stands for (0, 0), (1, 0), (0, 1).
/// @param parameters receives the pair interpolated at the nearest point. With the default pairs it is an (s, t) that
///        keeps s >= 0, t >= 0 and s + t <= 1 exactly.
MH_API long gm_CalcDistBetweenTriangleAndPoint(const double* tolerances, PointsIn corners,
                                               const double* cornerParameters, Vec3In point, Vec3Out nearest,
                                               double parameters[2], double* distance);

/// The distance between a triangle and the infinite line through two points; when these coincide, that point.
MH_API long gm_CalcDistBetweenTriangleAndLine(double tolerance, PointsIn corners, Vec3In linePoint1, Vec3In linePoint2,
                                              double* distance);

/// The distance from a point to a solid box: 0 inside. Fails for an empty box.
MH_API long gm_CalcDistPointBox(Vec3In point, const double box[6], double* distance, Vec3Out nearest);

// ---- Intersections ----

/// Sets `intersects` to 1 when a triangle, degenerate or not, meets or touches the box grown by `tolerance`, else to 0.
MH_API long gm_CheckBoxTriangleIntersect(double tolerance, const double box[6], PointsIn corners, int* intersects);

/// Finds where a segment passes through a triangle, or misses it by at most `distanceTolerance`.
/// @return 0 for a hit; -1 for none, which includes a segment parallel to the triangle and a degenerate triangle.
MH_API long gm_CheckIntersectionOfSegmentAndTriangle(double tolerance, double distanceTolerance, Vec3In start,
                                                     Vec3In end, Vec3In corner0, Vec3In corner1, Vec3In corner2,
                                                     Vec3Out hit, double* parameter);

// ---- Axes, and frames of three perpendicular unit axes ----

/// The height of a point along `axis`, its distance from the axis, and its angle from `xAxis` towards `yAxis` in
/// [0, 2 pi). A point on the axis has the angle 0.
MH_API long gm_GetCylindricalCod(double tolerance, Vec3In origin, Vec3In xAxis, Vec3In yAxis, Vec3In axis, Vec3In point,
                                 double* height, double* radius, double* angle);

/// Turns a frame about `axis`, from `xAxis` towards `yAxis`: what lay at `angle` then lies at 0. Fails for a zero axis.
MH_API long gm_RotateLocalAxis(double angle, Vec3In xAxis, Vec3In yAxis, Vec3In axis, Vec3Out newXAxis,
                               Vec3Out newYAxis);

/// The foot of a point on a plane, and its distance, positive on the side of `normal`. Fails for a zero normal.
MH_API long yx_PntProjPln(Vec3In point, Vec3In origin, Vec3In normal, Vec3Out foot, double* distance);
inline constexpr auto& ts_PntProjPln = yx_PntProjPln;

/// The foot of a point on a whole line, its distance, and how far the foot lies from `origin` along `direction`, as a
/// signed length. Fails for a zero direction.
MH_API long yx_PntProjLin(Vec3In point, Vec3In origin, Vec3In direction, Vec3Out foot, double* distance, double* along);

/// The point common to three planes, each through a point with a normal. Fails when the planes share no single point:
/// the test is relative, so it does not depend on the unit of length. `tolerances` may be null.
MH_API long yx_PntOn3Pln(const double* tolerances, Vec3In point0, Vec3In point1, Vec3In point2, Vec3In normal0,
                         Vec3In normal1, Vec3In normal2, Vec3Out common);

/// The line in which two planes, each through a point with a normal, meet: its point nearest to the first plane's
/// point, and its unit direction. Fails for parallel planes, whose normals make an angle whose sine is within the zero
/// tolerance of `tolerances` (the kernel's when null).
MH_API long gm_IntPlnPln(const double* tolerances, Vec3In origin1, Vec3In normal1, Vec3In origin2, Vec3In normal2,
                         Vec3Out point, Vec3Out direction);

/// Turns a vector about `axis` by the right-hand rule; `angle` is in radians. Fails for a zero axis.
MH_API long yx_RotateVec(double tolerance, Vec3In vector, Vec3In axis, double angle, Vec3Out turned);

// ---- Equations ----

/// Solves a tridiagonal system whose right-hand sides and unknowns are points (x, y, z, x, ...), without pivoting. Row
/// i reads lower[i] P[i - 1] + diagonal[i] P[i] + upper[i] P[i + 1] = rightSides[i].
/// @return 0; 1 for bad arguments; 2 for a pivot up to `tolerance`, with `solution` unchanged.
MH_API long gr_mcClTriD(double tolerance, long order, const double* lower, const double* diagonal, const double* upper,
                        PointsIn rightSides, double* solution);
