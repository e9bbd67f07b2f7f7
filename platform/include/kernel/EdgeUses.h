#pragma once

/// @file
/// The uses of edges one by one, and what it takes to put one edge in the place of two. See Handles.h for the rules of
/// all calls.

#include "kernel/Handles.h"

struct _nw_curv;
struct _nf_surf;

// --- Reading ---

/// The same as `yx_GetVertexAllEdge`.
MH_API long yx_gtegvx(const _YX_VERTEX* vertex, long* count, _YX_EDGE*** edges);
/// The use before this one in its loop; the last comes before the first. Fails for a use in no loop.
MH_API long yx_GetUvcPrevInLoop(const _YX_UVC* use, _YX_UVC** previous);
/// The next use of the same edge, in order of creation; the first follows the last.
MH_API long yx_GetUvcNextInEdge(const _YX_UVC* use, _YX_UVC** next);
/// The surface of the use's face; null for a use in no face.
MH_API long yx_GetUvcTSur(const _YX_UVC* use, _YX_TSUR** tsur);
MH_API long yx_GetUvcSurfaceGeometryPtr(const _YX_UVC* use, _nf_surf** geometry);
MH_API long yx_GetCurveGeometryPtr(const _YX_CURVE* curve, _nw_curv** geometry);
/// Whether the vertex ends the edge: `flag` 1 at its start, 2 at its end; `bad` 1 when it is neither, or both.
MH_API long yx_CheckEdgeVtxConnection(const _YX_EDGE* edge, const _YX_VERTEX* vertex, long* bad, long* flag);
/// The uses of the edge that lie in faces, with their faces, in the same order; both arrays are freed with `yx_free`.
MH_API long yx_gtfueg(const _YX_EDGE* edge, long* count, _YX_UVC*** uses, _YX_FACE*** faces);
/// A copy of the use's curve in the parameter plane: `type` 1 with the curve, 0 and null when it has none.
MH_API long yx_CopyUvc2DCurveGeometry(const _YX_UVC* use, long* type, _nw_curv** curve);
/// Whether the edge is marked to lie between faces that continue each other: 1 or 0.
MH_API long yx_GetEdgeOfGXContinuousFaces(const _YX_EDGE* edge, long* marked);
/// Whether two vectors lie along one line, either way, within `degrees`. `parallel` gets 1 or 0.
MH_API long yx_chkpar(const double* tolerances, double degrees, const double* first, const double* second,
                      long* parallel);

// --- Editing ---

/// Moves `use` into the loop of `after`, right behind it.
MH_API long yx_InsertAfterUvc(_YX_UVC* use, _YX_UVC* after);
/// Takes a use out of its loop. It stays with its edge until that is deleted.
MH_API long yx_RemoveFromListUvc(_YX_UVC* use);
/// Takes a `YX_BOUNDARY_FLAG`, or 11 to 14.
MH_API long yx_SetUvcBndFlag(_YX_UVC* use, long flag);
MH_API long yx_MarkEdgeOfGXContinuousFaces(_YX_EDGE* edge, long marked);
/// A new curve element of the current body with the display attributes of `curve` and a copy of `geometry`.
MH_API long yx_CopyCurveSkeleton(const _YX_CURVE* curve, long, const _nw_curv* geometry, _YX_CURVE** copy);
/// Gives every face that shares its surface with another a copy of its own, in every body or in one.
MH_API long yx_MapOneFaceToOneSrfAll();
MH_API long yx_MapOneFaceToOneSrfInBody(_YX_BODY* body);

/// The same as `yx_DoForAll`, which already survives the deletions of its callback.
MH_API long yx_DoForAllByTable(const void* owner, long kind, long (*visit)(void* element), long);
