#pragma once

// Laying the front edges of a fillet onto its new surface, before the face's loop takes them in. The tolerance array
// is the model's; its entry 1 serves as the length tolerance.

#include "kernel/Handles.h"

struct _nf_surf;
struct _nw_curv;

namespace mhns::fillet {

/// Gives an edge on an open border of the mesh, where the mesh says nothing reliable about its shape, the curve on the
/// surface of the straight parameter segment between the feet of its vertices.
/// @return false, with the edge unchanged, when a step fails.
bool st_SimplifyEdgeOnSurface(const double* tolerances, _YX_EDGE* edge, const _nf_surf* surface);

/// Projects an edge's curve onto the surface, keeping its shape and its end points exactly. A curve that lies on the
/// surface already is left alone.
/// @return false, with the edge unchanged, when the projection or its replacement fails.
bool st_ProjectEdgeOnSurface(const double* tolerances, _YX_EDGE* edge, const _nf_surf* surface);

/// Projects a curve that may lie too far from the surface for a direct projection: the feet of its knot points are
/// interpolated with its end tangents laid into the surface, and that curve is projected.
/// @param projected may be null.
/// @return 0; 10 to 17 when a knot, point, foot or normal fails; 30 or 31 when interpolating or projecting fails; 99
///         after an exception, such as an end tangent without length.
long st_ProjectCurveOntoFarSurface(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface,
                                   _nw_curv** projected);

/// A curve that lies exactly on the surface: the image of the parameter curve of one that lies near it.
/// @return 0; 1 to 3 when the parameter curve, its image or the approximation fails; 99 after an exception.
long st_CreateUv3DForNbc(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface, _nw_curv** result);

}  // namespace mhns::fillet
