#pragma once

// The cubic through a row of points, with its control points read back: the building block of the surfaces that
// interpolate a grid row by row and then column by column.

#include <vector>

#include "vector/Vec3.h"

namespace mhns {

class LogSource;

/// Which step of `InterpolateRow` failed; the caller adds its own base.
enum RowFailure : long { kRowTangents = 1, kRowCurve = 2, kRowRead = 3 };

/// The cubic through `points` at the rising `parameters` (first 0, last 1), with Bessel end tangents, and a knot at
/// each inner parameter. Its `points.size()` + 2 control points go into `controls`.
/// @param log the caller's, under whose name a failing call is logged with its code.
/// @param projectStart, projectEnd if given, the end tangents are first laid into these planes by their normals.
/// @return 0, or a `RowFailure`.
long InterpolateRow(const LogSource& log, const double* tolerances, const std::vector<Vec3>& points,
                    const double* parameters, std::vector<Vec3>& controls, const Vec3* projectStart = nullptr,
                    const Vec3* projectEnd = nullptr);

/// The same with the end tangents given, each the derivative at its end times the length of the end span.
long InterpolateRowWithTangents(const LogSource& log, const double* tolerances, const std::vector<Vec3>& points,
                                const double* parameters, const Vec3& startTangent, const Vec3& endTangent,
                                std::vector<Vec3>& controls);

/// Parameters k / n for k = 0 ... n.
std::vector<double> UniformParameters(long n);

}  // namespace mhns
