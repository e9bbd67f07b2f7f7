#pragma once

/// @file
/// Rebuilding edges and vertices from the faces that meet there, the test of a curve for turning back on itself that
/// keeps a rebuilt edge from looping, and marks that keep faces out of it.
/// See Handles.h for the rules of all calls.

#include "kernel/Handles.h"

struct _nw_curv;

// --- Forbid-change marks, attributes of the types YX_ATTR_FORBID_CHANGE and YX_ATTR_FORBID_CHANGE_RELATED. Healing
// leaves marked faces, and once related also their edges and vertices, alone ---

/// Makes the face a member of the body's forbid-change attribute, which the first mark creates.
MH_API long yx_MarkForbidChangeFace(_YX_FACE* face);
/// Marks the edges and vertices of the marked faces as well, in an attribute of the related type.
MH_API long yx_SetForbidChangeAttrRelatedElemInBody(_YX_BODY* body);
/// Deletes the attributes of the related type; the marks of the faces stay until their attributes are deleted.
MH_API long yx_RemoveForbidChangeAttrRelatedElemInBody(_YX_BODY* body);
/// Whether the element is marked, directly or as related.
MH_API bool yx_IsForbidChangeElement(const void* element);

// --- Healing ---

/// Rebuilds the curve of an edge from its faces: laid alternately onto the surfaces of two faces until it lies on
/// both, or projected onto the surface of a single face. Where that fails, or leaves the curve's largest gap to those
/// surfaces larger than it was, or leaves it turning back on itself where it did not, the curve stays: a curve may go
/// farther off one surface where it comes nearer to the surface that it lay farthest from, and the feet of a curve that
/// bends more tightly than it lies off a surface can run back over themselves, which loops in the parameters of the
/// faces. A marked edge, one without faces, and one that a surface does not reach, being short of it by more than the
/// approximation tolerance, are left alone.
MH_API long hl_Heal1Edge(const double* tol, _YX_EDGE* edge);
/// Whether the curve turns back on itself, in a loop or a cusp: somewhere it comes back within five approximation
/// tolerances of a point that it passed, after a stretch more than five times as long as that gap. A curve that closes
/// on itself, coming back to its start after its whole length, does not. An edge whose curve does so loops in the
/// parameters of each face that it bounds, however near to their surfaces it lies.
MH_API bool hl_CurveDoublesBack(const double* tol, const _nw_curv& curve);
/// Moves the vertex to the point nearest to the surfaces of all faces at it. `moved` gets 1 when it moved, else 0.
/// A marked vertex stays.
MH_API long hl_RefineVertexCod(const double* tol, _YX_VERTEX* vertex, int* moved);
/// Bends the curve of the edge so that it ends at the points of its vertices. A marked edge stays.
MH_API long yx_AdjustCurveTerminalToVertex(const double* tol, long, long, long, long, _YX_EDGE* edge);
/// Gives the uses of the face's loops their curves in the parameter plane and the sides of the domain they run
/// along.
MH_API long yx_SetBoundaryFlagToFace(const double* tol, _YX_FACE* face);
