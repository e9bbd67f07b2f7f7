#pragma once

// Steps of the four-sided merge: a boundary curve refitted with a whole number of segments, and the refinement of the
// merged surface until it follows the faces.

#include <vector>

#include "foundation/TbuMinMaxBoxN.h"
#include "kernel/Handles.h"
#include "reverse/ZarGeomUtil.h"

struct _nf_surf;
struct _nw_curv;

namespace mhns::iga_quad {

/// A cubic through `count` + 1 points at equal parameter steps of a curve over [0, 1], leaving and arriving in the
/// curve's own end directions.
/// @param refit receives the curve; the caller owns it.
/// @return 0; 4 when a point cannot be evaluated; 5 when the ends cannot be read; 21 when the end tangents of the
///         points cannot be estimated; 22 when the cubic cannot be made; 1 for a count below 1.
long st_GetBoundaryCurve(const double* tolerances, const _nw_curv* curve, long count, _nw_curv** refit);

/// A copy of a bicubic surface with knots added, one at a time at the middle of the span whose middle lies farthest
/// from the faces, and the points along each new knot line moved onto the faces, until every span's middle lies
/// within `maxDeviation` or 2 nu nv knots have been added. Spans shorter than 2 `minKnotGap` both ways are not
/// measured, nor split across.
/// @param refined receives the copy on success; the caller owns it.
/// @return 0; -1 for a surface that is not bicubic; 1, 2, 11 to 14, 20, 21, 30 when a step fails.
long st_RefineSurfaceByKnotInsertion(const double* tolerances, double maxDeviation, double minKnotGap,
                                     const _nf_surf* surface, const std::vector<_YX_FACE*>& faces,
                                     const std::vector<tbx::TbuMinMaxBoxN<3>>& boxes,
                                     const std::vector<ZarGeomUtil::FacePolyData>& prepared, _nf_surf** refined,
                                     long debugLevel, const char* debugDirectory);

/// The segment counts of the four sides of lengths `lengths`, in modes 1 (the shorter of opposite sides) and 2 (the
/// longer), each side pair rounded to a whole number of `segmentLength` and at least 1.
void st_SegmentCounts(const double lengths[4], long mode, double segmentLength, long counts[4]);

/// The fill parameter of the merge: the long segment length, or in mode 0 fifty times the deviation when that is not
/// more.
double st_FillParameter(long mode, double maxDeviation, double segLenLong);

/// A dump path, or empty when there is no directory to write into.
std::string st_DumpPath(const char* directory, const std::string& name);

}  // namespace mhns::iga_quad
