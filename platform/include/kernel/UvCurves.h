#pragma once

/// @file
/// The loops of a face in the parameter plane of its surface. See Handles.h for the rules of all calls.
///
/// The uv curve of an edge use is the foot of the edge on the surface, as a curve (u, v, 0) with the parameter and
/// direction of the edge. The two uses of a seam lie on opposite sides of the domain. At a pole, consecutive curves end
/// apart on the collapsed side, and a degenerate edge, if there is one, runs between them. A loop that crosses a seam
/// carries on beyond [0, 1]. The curves are computed when first needed and dropped when an edit outdates them.

#include "kernel/Handles.h"

struct _nf_surf;
struct _nw_curv;

enum YX_UV_STATUS : long { YX_UV_NONE = 0, YX_UV_PRECISE = 1, YX_UV_ROUGH = 2 };
enum YX_BOUNDARY_FLAG : long {
  YX_BND_NONE = 0,
  YX_BND_U_MIN = 1,
  YX_BND_U_MAX = 2,
  YX_BND_V_MIN = 3,
  YX_BND_V_MAX = 4
};

/// Gives every use of the face a uv curve whose image is within `tolerance` of the foot of its edge.
MH_API long yx_CreateUVCurveOnFace(const double* tol, double tolerance, _YX_FACE* face);
/// The same within `tol[2]`.
MH_API long yx_CreateRoughUVCurveOnFace2(const double* tol, _YX_FACE* face, long);
/// The same within the kernel's approximation tolerance.
MH_API long yx_stfcpu(_YX_FACE* face);
/// The same within the kernel's point tolerance.
MH_API long yx_cluvfc(_YX_FACE* face);
/// How closely the writer of a file lays the uv curves of a face on this surface: within the kernel's point tolerance,
/// or a millionth of the surface's size where that is wider, which the parameters of a file resolve on a large
/// surface. @return 0; 2 for a null pointer.
MH_API long yx_GetUvcFileTolerance(const _nf_surf* surface, double* tolerance);

/// The `YX_UV_STATUS` of a use's uv curve.
MH_API long yx_GetUvcGeomStatus(const _YX_UVC* use, long* status);
/// Drops the uv curve of a use; it is computed again when next needed.
MH_API long yx_RemoveUvc2DGeometry(_YX_UVC* use);
/// Gives every use of every face of the model its uv curve within the kernel's point tolerance, or where a face's
/// curves cannot be fitted that closely, those that the writer of a file gives it: within the writer's tolerance, a
/// millionth of the surface's size, where that is wider, else within the approximation tolerance. Where the feet of an
/// edge on its face's surface jump about, so that not even that can be met, its curve goes straight across where they
/// jump (see nurbs::ParameterCurveAcrossJumps), and the face's curves count as laid within the approximation tolerance.
/// Polls for a cancel before each face and before each curve, since a face whose surface lies away from its edges can
/// take seconds and one such curve a second, and fails when asked to stop; the faces and loops done keep their new
/// curves, the loop stopped in the old ones. The curve of an edge whose feet jump about is the slowest: each fit of its
/// path that cannot meet the tolerance splits its spans up to the cap before it gives up, which takes seconds and polls
/// before each foot, and it takes two such fits at each tolerance. @return the first failure of a face within the
/// approximation tolerance.
MH_API long yx_cluval2(long, long);

/// Traces the face and makes the uv curves of each loop meet end to start: where one ends apart from where the next
/// begins, both ends move to the middle. Ends a period apart across a seam stay. @return 5 when two of them lie
/// farther apart on the surface than the model's gap tolerance; they stay apart, and the others are joined.
MH_API long yx_CompleteUvcConnectionInFace(_YX_FACE* face);

/// Lends the uv curve as it is, with its `YX_UV_STATUS`; null when there is none. Either output may be null.
MH_API long yx_GetUvc2DCurveGeometryPtr(const _YX_UVC* use, long* status, _nw_curv** geometry);
/// The side of the domain that the use runs along, as a `YX_BOUNDARY_FLAG`.
MH_API long yx_GetUvcBndFlag(_YX_UVC* use, long* flag);
/// Gives a `_tag_YX_CURVE_DEG`: whether the use's edge is a single point.
MH_API long yx_CheckUvcDegen(_YX_UVC* use, long* flag);
/// `isFull` gets 1 when the face has one loop, all of whose uses that are not degenerate run along the border of the
/// domain: the face is its whole surface. It gets 0 otherwise.
MH_API long yx_IsFullBoundaryFace(_YX_FACE* face, long* isFull);

/// `encloses` gets 0 when the loops of the face, together, go round its surface: on a surface that is closed without
/// a pole, loops that part a region from the rest go round it as often one way as the other, so such a face runs on
/// over an open side of its surface, where it has no edge, and no file can hold it as a face of a solid. It gets 1
/// otherwise. Fails for a face whose loops cannot be traced.
MH_API long yx_CheckFaceEnclosesRegion(_YX_FACE* face, long* encloses);

/// The area that a loop of a face encloses, positive when it turns counter-clockwise about the surface normal:
/// in the parameter plane for `mode` 1, on the surface for `mode` 2.
MH_API long yx_cllpar(long mode, _YX_LOOP* loop, double* area);

/// The loop as one closed polyline in the parameter plane: an array of curves of order 2. The caller frees both.
MH_API long yx_CreatePolylineFromLoop(long, _YX_LOOP* loop, long* count, _nw_curv*** polylines);
/// Sets `side` to -1 when (u, v) is inside the loop, whichever way it turns, to 0 on it and to 1 outside.
/// `count` and `polylines` hold the result of `yx_CreatePolylineFromLoop`, or are null to have it computed.
MH_API long yx_CheckLoopIncludeUVPnt2(const double* uv, _YX_LOOP* loop, long* side, const long* count,
                                      _nw_curv** const* polylines);

/// Marks each loop as outer or inner by how the loops nest, and counts both kinds. A face with several outer loops is
/// really several faces.
MH_API long yx_ClassifyLoopsInFace(_YX_FACE* face, long* outerCount, long* innerCount, void* = nullptr,
                                   void* = nullptr);
/// Makes a face of each outer loop of a face on the same surface, with the inner loops that lie directly inside it,
/// and moves the loops, their edges as they are, into these faces. The face itself is left without loops, for the
/// caller to delete; the new faces come in the order of their outer loops. The caller frees the array.
MH_API long yx_DivideFaceByLoops(_YX_FACE* face, long* count, _YX_FACE*** faces);
/// Classifies the loops and makes outer ones turn counter-clockwise, inner ones clockwise. When the largest outer loop
/// turns the wrong way, `mode` 2 flips the surface, so that the face keeps agreeing with its neighbours; `mode` 1
/// reverses the loop.
MH_API long yx_AlignLoopAndSurfaceDirection(_YX_FACE* face, long mode);
