#pragma once

// The boundary of a region made ready for the quad layout: closed curves split in two, and a kernel edge for each
// curve, whose index the boundary then records.

#include <vector>

#include "kernel/Handles.h"
#include "reverse/MhQuadFaceGenerator.h"

struct _nw_curv;

namespace mhns::iga_quad {

/// Splits every closed curve of every loop at its middle parameter, in place; the halves follow the loop's direction.
/// A curve that cannot be split stays whole.
/// @return 0; 11 when a loop's curves and directions do not match; 99 after an exception.
long st_ModifyBoundaryGeometry(const double* tolerances, MhQuadFaceGenerator::InputBoundary& boundary);
long st_ModifyBoundaryGeometryInLoop(const double* tolerances, MhQuadFaceGenerator::InputBoundary& boundary,
                                     std::size_t loop);
/// The two halves of a curve broken at parameter 0.5, each over [0, 1], in loop order.
/// @return 0; -1 when the break would leave a piece no longer than `gap`; 1 to 4 when the kernel fails.
long st_DivideCurve(const double* tolerances, double gap, const _nw_curv* curve, GR_DIR direction,
                    std::vector<_nw_curv*>& halves);
/// A kernel vertex where each curve begins in loop direction and a kernel edge on each curve, in the curve's own
/// direction, with indices one above the body's largest. The curves stay with the boundary.
/// @param edges may be null; receives the new edges.
/// @return 0; 1 when the boundary's id lists are filled already; 11 to 14 when a kernel call fails, with what was
///         made so far left in the body and in `edges`; 99 after an exception.
long st_CreateBoundaryZarEdges(const double* tolerances, MhQuadFaceGenerator::InputBoundary& boundary, _YX_BODY* body,
                               std::vector<_YX_EDGE*>* edges);

}  // namespace mhns::iga_quad
