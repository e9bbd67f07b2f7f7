#pragma once

// Steps on NURBS curves and surfaces that several of the geometry helpers take.

struct _nf_surf;

namespace mhns {

/// Makes the four boundary rows of control points of `target` those of `source`, whose grid has to be the same.
/// @return 0; 1 or 2 when a grid cannot be read; 3 or 4 when the counts in u or v differ, with nothing changed; 11 to
///         42 when a point cannot be read or written; 99 after an exception.
long st_MaintainBoundaryCpt(const _nf_surf* source, _nf_surf* target);

}  // namespace mhns
