#pragma once

/// @file
/// Reading the links and geometry of B-rep elements. See Handles.h for the rules of all calls.
/// A link that is not set (an open end, an edge without uses, a face without loops) succeeds with null.

#include "kernel/Handles.h"
#include "vector/VecArg.h"

struct _nw_curv;
struct _nf_surf;

// --- Bodies ---

MH_API long yx_GetAllFaceInBody(const _YX_BODY* body, long* count, _YX_FACE*** faces);
MH_API long yx_GetAllEdgeInBody(const _YX_BODY* body, long* count, _YX_EDGE*** edges);
/// The edges without any use. A loop without a face counts as a user.
MH_API long yx_CollectIsolateEdgeInBody(const _YX_BODY* body, long* count, _YX_EDGE*** edges);
inline constexpr auto& yx_GetAllIsoEdge = yx_CollectIsolateEdgeInBody;

// --- Vertices ---

MH_API long yx_GetVertexGeometry(const _YX_VERTEX* vertex, Vec3Out point);
/// In the order in which they were attached; a closed edge once.
MH_API long yx_GetVertexAllEdge(const _YX_VERTEX* vertex, long* count, _YX_EDGE*** edges);
inline constexpr auto& yx_CollectAllEdgesAroundVertex = yx_GetVertexAllEdge;
/// The first edge at the vertex.
MH_API long yx_GetVertexFirstVtxEdg(const _YX_VERTEX* vertex, _YX_EDGE** edge);
/// Each face once.
MH_API long yx_GetVertexAllFace(const _YX_VERTEX* vertex, long* count, _YX_FACE*** faces);

// --- Edges and curves ---

MH_API long yx_GetEdgeStartVertex(const _YX_EDGE* edge, _YX_VERTEX** vertex);
MH_API long yx_GetEdgeEndVertex(const _YX_EDGE* edge, _YX_VERTEX** vertex);
/// Either output may be null.
MH_API long yx_GetEdgeVertices(const _YX_EDGE* edge, _YX_VERTEX** start, _YX_VERTEX** end);
MH_API long yx_GetEdgeCurve(const _YX_EDGE* edge, _YX_CURVE** curve);
MH_API long yx_GetEdgeGeometryPtr(const _YX_EDGE* edge, _nw_curv** geometry);
/// A copy for the caller to free.
MH_API long yx_CopyEdgeGeometry(const _YX_EDGE* edge, _nw_curv** geometry);
/// All uses, with or without a face, in order of creation.
MH_API long yx_GetEdgeAllUvc(const _YX_EDGE* edge, long* count, _YX_UVC*** uses);
/// The first use by a face; failing that, the first use of any kind.
MH_API long yx_GetEdgeFirstUvc(const _YX_EDGE* edge, _YX_UVC** use);
/// A face for each use that has one: a seam lists its face twice.
MH_API long yx_GetEdgeAllFace(const _YX_EDGE* edge, long* count, _YX_FACE*** faces);
/// The first use of the edge by the face; null when the face does not use it.
MH_API long yx_GetEdgeUvcCorresponding2Face(const _YX_EDGE* edge, const _YX_FACE* face, _YX_UVC** use);

/// Gives a `_tag_YX_CURVE_DEG`.
MH_API long yx_GetCurveDegenFlag(const _YX_CURVE* curve, long* flag);
/// The arc length.
MH_API long yx_clcvln(const _YX_CURVE* curve, double* length);

// --- Edge uses and loops ---

MH_API long yx_GetUvcEdge(const _YX_UVC* use, _YX_EDGE** edge);
MH_API long yx_GetUvcFace(const _YX_UVC* use, _YX_FACE** face);
/// Gives a `GR_DIR`.
MH_API long yx_GetUvcDirectionFlag(const _YX_UVC* use, long* direction);
inline constexpr auto& yx_getdir = yx_GetUvcDirectionFlag;
/// The first use follows the last. Fails for a use that is in no loop.
MH_API long yx_GetUvcNextInLoop(const _YX_UVC* use, _YX_UVC** next);
/// The curve of the edge, in the direction of the edge.
MH_API long yx_GetUvc3DCurveGeometryPtr(const _YX_UVC* use, _nw_curv** geometry);

/// Gives a `YX_LOOP_KIND`.
MH_API long yx_GetLoopType(const _YX_LOOP* loop, long* kind);
MH_API long yx_GetLoopAllUVc(const _YX_LOOP* loop, long* count, _YX_UVC*** uses);
/// Null for a loop without uses.
MH_API long yx_GetLoopFirstUvc(const _YX_LOOP* loop, _YX_UVC** use);
MH_API long yx_GetAllNonDegenUvcInLoop(const _YX_LOOP* loop, long* count, _YX_UVC*** uses);
/// An edge for each use: a seam comes twice.
MH_API long yx_GetLoopAllEdge(const _YX_LOOP* loop, long* count, _YX_EDGE*** edges);
inline constexpr auto& yx_CollectAllEdgeInLoop = yx_GetLoopAllEdge;

// --- Faces ---

MH_API long yx_GetFaceTSur(const _YX_FACE* face, _YX_TSUR** tsur);
MH_API long yx_GetTSurSurface(const _YX_TSUR* tsur, _YX_SURFACE** surface);
MH_API long yx_GetFaceSurfGeometryPtr(const _YX_FACE* face, _nf_surf** geometry);
MH_API long yx_GetFaceAllLoop(const _YX_FACE* face, long* count, _YX_LOOP*** loops);
MH_API long yx_GetFaceFirstLoop(const _YX_FACE* face, _YX_LOOP** loop);
/// The first loop marked as outer; failing that, the first that is not marked as inner.
MH_API long yx_GetFaceFirstOuterLoop(const _YX_FACE* face, _YX_LOOP** loop);
/// Each edge once, in loop order.
MH_API long yx_CollectAllEdgeInFace(const _YX_FACE* face, long* count, _YX_EDGE*** edges);
MH_API long yx_GetFaceFirstTFace(const _YX_FACE* face, _YX_TFACE** faceUse);
MH_API long yx_GetFaceRelatedShell(const _YX_FACE* face, long* count, _YX_SHELL*** shells);

// --- Sets of faces ---

/// The faces on any of the edges, each once.
MH_API long yx_GetEdgesAllConnectedFaces(long edgeCount, _YX_EDGE* const* edges, long, long* count, _YX_FACE*** faces);
/// The edges of the faces that exactly one face of the body uses, each once, in the order of the faces and their loops.
/// Degenerate edges are left out, and so is a use by a loop without a face.
MH_API long yx_CollectAllFreeEdgeInFaces2(long faceCount, _YX_FACE* const* faces, long, long, long* count,
                                          _YX_EDGE*** edges);
/// The other faces that share an edge with one of the given faces, each once.
MH_API long yx_GetFacesAllConnectedFaces(long faceCount, _YX_FACE* const* faces, long, long* count,
                                         _YX_FACE*** neighbours);
/// Splits faces into groups joined by edges. Groups and their faces keep the order of the input.
/// The caller frees `sizes`, each group and `groups`.
MH_API long yx_ClassifyFacesIntoConnectedFaces(long faceCount, _YX_FACE* const* faces, long* groupCount, long** sizes,
                                               _YX_FACE**** groups);
/// The edges that the faces use exactly once, as loops that run the way the faces use them. Degenerate edges are left
/// out. The caller frees `sizes`, each loop and `loops`.
MH_API long yx_GetBoundayLoopsOfConnectedFaces(long faceCount, _YX_FACE* const* faces, long* loopCount, long** sizes,
                                               _YX_EDGE**** loops);
