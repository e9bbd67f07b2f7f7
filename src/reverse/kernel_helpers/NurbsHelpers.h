#pragma once

// Steps on NURBS curves and surfaces that several of the geometry helpers take.

#include <cstddef>
#include <vector>

struct _nf_surf;
struct _nw_curv;

namespace mhns {

class LogSource;

/// A copy of the curve, reversed when asked, and raised to cubic where its order is lower: one side of a four-sided
/// filling, turned the way the surface runs.
/// @param log if not null, a failing call is logged there with its code.
/// @return 0; 2 when the copy fails, 3 when the reversal does; 10 when the order cannot be read or raised.
long st_OrientedCubicCopy(const double* tolerances, const _nw_curv* curve, bool reversed, _nw_curv** copy,
                          const LogSource* log = nullptr);

/// Makes the four boundary rows of control points of `target` those of `source`, whose grid has to be the same.
/// @return 0; 1 or 2 when a grid cannot be read; 3 or 4 when the counts in u or v differ, with nothing changed; 11 to
///         42 when a point cannot be read or written; 99 after an exception.
long st_MaintainBoundaryCpt(const _nf_surf* source, _nf_surf* target);

/// Whether two knots of the curve's range lie closer together than `minSpan`; repeated knots count.
/// @throws MhException when the curve cannot be read.
bool st_HasShortKnotSpan(double minSpan, const _nw_curv* curve);

/// A copy of the curve without weights and without knot spans shorter than the tolerance entry 1: the curve itself
/// where it has neither, or where removing knots cures its spans, and else its approximation.
/// @return 0; 1 when the weights cannot be read; 10 when the copy fails; 11 when the approximation does; 99 after an
///         exception, also for a null output.
long st_PrepareNbcForAdjust2Curve(const double* tolerances, const _nw_curv* curve, _nw_curv** prepared);

/// Divides every span between knots of the first of two curves on which either is longer than `maxLength`, at the
/// same parameters in both, into as many equal parts as the length holds `maxLength` whole.
/// @return 0; 1 when the knots cannot be read, 2 when a length cannot be measured, 3 when an insertion fails. The
///         insertions made before a failure stay, so the two curves may then differ in their knots.
long st_InsertKnotForLargeSegment(const double* tolerances, double maxLength, _nw_curv* curves[2]);

/// The place of the inner point (i, j) of a grid at which the cubic spans on both of its sides, in u and in v, bend
/// least, with its four neighbours and six first derivatives held.
/// @param grid a row for each v, with x, y, z and a weight for each u; the weights are not read.
/// @param derivatives the derivative in u at (i - 1, j), (i, j), (i + 1, j), then in v at (i, j - 1), (i, j),
///        (i, j + 1), three doubles each.
/// @return 0; 1 or 2 when i or j is not inner; 3 or 4 when a neighbouring parameter step in u or v is shorter than
///         the tolerance entry 1.
long st_CalcFairedPointOnSurface(const double* tolerances, const std::vector<std::vector<double>>& grid,
                                 const std::vector<double>& parametersU, const std::vector<double>& parametersV,
                                 std::size_t i, std::size_t j, const double* derivatives, double* point);

/// Rewrites the rows 0 to `level` of the control points along a boundary of a bicubic surface, between the indices of
/// `range`, so that the surface meets the reference surface there with that continuity (0 position, 1 tangent).
/// @param side a `nurbs::Side`.
/// @return 0, also with an unchanged copy when the surface has too few rows across the boundary; 11 or 12 when the
///         surface cannot be read; 13 for another side; 22 when the boundary curve cannot be made; 23 for a surface
///         that is not bicubic; 31 or 32 when a station fails; 41 or 42 when a row cannot be interpolated; 51 when the
///         surface cannot be made; 99 after an exception.
long st_MaintainNbfBoundaryContinuity2(const double* tolerances, const _nf_surf* reference, const _nf_surf* surface,
                                       long side, long level, const long range[2], _nf_surf** adjusted);

}  // namespace mhns
