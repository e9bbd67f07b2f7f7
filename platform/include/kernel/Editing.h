#pragma once

/// @file
/// Changing and deleting B-rep elements. See Handles.h for the rules of all calls.

#include "kernel/Handles.h"
#include "vector/VecArg.h"

struct _nw_curv;
struct _nf_surf;

// --- Geometry ---
// Handles, links and attributes stay. Curves in the parameter plane that depend on the old geometry are dropped.

/// Moves the vertex alone; the curves of its edges stay where they are.
MH_API long yx_ReplaceVertexGeometry(_YX_VERTEX* vertex, Vec3In point);
MH_API long yx_ReplaceEdgeGeometry(_YX_EDGE* edge, const _nw_curv* geometry);
MH_API long yx_ReplaceCurveGeometry(_YX_CURVE* curve, const _nw_curv* geometry);
inline constexpr auto& yx_UpdateCurveGeometry = yx_ReplaceCurveGeometry;
/// Changes this face only: one that shares its surface with others gets a surface of its own.
MH_API long yx_ReplaceFaceBaseSurface(_YX_FACE* face, const _nf_surf* geometry);

/// Moves a whole body by `offset`: its vertices, the curves of its edges and its surfaces. A move changes no parameter,
/// so the curves in the parameter plane and the loops traced with them stay. @return 0; 1 for a bad handle; 4 for an
/// offset that is not finite or that would carry the geometry beyond the finite numbers, with the body left as it was.
MH_API long yx_MoveBody(_YX_BODY* body, Vec3In offset);

/// Gives a surface new geometry, for all its faces; the curves of their loops in the parameter plane are derived again.
MH_API long yx_UpdateTSurGeometry(_YX_TSUR* tsur, const _nf_surf* geometry);
/// The same, given the surface element of `yx_GetTSurSurface`.
MH_API long yx_UpdateSurfGeometry(_YX_SURFACE* surface, const _nf_surf* geometry);
/// Exchanges the parameters of a surface, for all its faces, which turns its normal round; the loops stay as they are
/// and so turn the other way about it.
MH_API long yx_TransposeSurface(_YX_TSUR* tsur);
/// Takes from the curve of an edge, in place, an inner knot of each span whose arc is shorter than `tol[2]`, however
/// far that moves the curve between its ends, which stay.
MH_API long yx_RemoveSmallSegment(const double* tol, _YX_EDGE* edge);
/// Where a surface has patches narrower than `tol[2]`, removes the knots that it can do without.
/// `changed` gets 1 if any went.
MH_API long yx_RemoveSmallPatch2(const double* tol, _YX_TSUR* tsur, long, long* changed);

// --- Topology ---

/// Replaces an edge by two new ones, from its start to a new vertex at `parameter` and from there to its end. They take
/// its place in every loop and attribute, and copy its properties and display attributes.
/// @return -1, with nothing changed, when either piece would be shorter than `tolerance`.
MH_API long yx_Break1EdgeTo2_2(_YX_EDGE* edge, double parameter, double tolerance, _YX_EDGE** first, _YX_EDGE** second);

/// Lets all edges of `*other` end at `kept`, however far apart the two are, then deletes `*other` and clears the
/// handle. Curves do not move. `kept` joins the attributes of the other. Merging a vertex with itself does nothing.
MH_API long yx_mrgvtx(_YX_VERTEX* kept, _YX_VERTEX** other);

/// Sews two chains of edges, given in any order, onto each other: each is split where a vertex of the other lies on
/// it, vertices closer than `tolerance` are merged (those of the second chain stay), and an edge of the first chain
/// that then runs along an edge of the second, within `tolerance`, gives it its uses and is deleted. Null, deleted and
/// degenerate edges are passed over.
/// @param kept the edges of the second chain and those of the first left unsewn, for `tbx::TbzFreeMemory`.
/// @return 0 when every edge found its partner, or both chains are empty; 5 when some did not, with what was sewn
///   kept; 2 for a bad argument.
MH_API long yx_ForceToStitch2SetOfEdges2(long, double tolerance, long countA, _YX_EDGE* const* edgesA, long,
                                         long countB, _YX_EDGE* const* edgesB, long, long* count, _YX_EDGE*** kept);

/// Gives every edge of the body that more than two faces use copies of itself, between the same vertices along the
/// same curve, so that each keeps at most two uses that run against each other, taken in order of use.
/// @return 0; 1 for a bad handle.
MH_API long yx_UnstitchNonManifoldEdgesAllInBody(_YX_BODY* body);
/// Splits every vertex of the body round which the loops of its faces fall into separate fans: each fan after the
/// first gets a vertex of its own at the same point. Edges without uses stay at the old vertex.
/// @return 0; 1 for a bad handle.
MH_API long yx_SplitVertexByLoopsInBody(_YX_BODY* body);
/// Sews free edges onto each other: ends closer than `tolerance` are merged, and an edge that then runs along another
/// between the same vertices, within `tolerance`, gives it its uses and is deleted. Each edge is sewn once at most.
/// @return 0 when every edge found a partner; 5 when some did not, with what was sewn kept; 2 for a bad argument.
MH_API long yx_StitchEdgesWithTol(double tolerance, long count, _YX_EDGE* const* edges);
/// Takes the spikes out of the loops of the body's faces that cross themselves, as `YX_CHECK_CROSSED_LOOP` finds at
/// the model's gap tolerance, until they no longer do. A spike is where a loop runs out along one edge to a vertex and
/// comes back along the next edge, which ends inside the first, within `tolerance` of its curve and away from its
/// vertices, or where the edge before a vertex so starts inside the one after it. The longer edge is split where the
/// shorter ends, its curve's halves bent to end at the shorter's vertex; the piece along the shorter takes the
/// shorter's place in its other face, and the loop goes on without either: the two faces beside the spike meet along
/// the piece. Where one face lies beyond both edges, its loop runs there and back as well, and both loops lose the
/// piece and the shorter edge. Only edges of two uses are mended, in loops of at least four edges, where the two follow
/// each other straight and the longer is not closed; a loop that runs there and back along two whole edges loses them
/// the same way. `mended` gets the number of spikes taken out.
/// @return 0; 1 for a bad handle; 2 for a bad tolerance.
MH_API long yx_CutSpikesOfLoopsInBody(_YX_BODY* body, double tolerance, long* mended);

/// Cuts a face along lines of its surface's parameters, first those of constant u, then of v: each piece that a line
/// crosses twice on its outer loop becomes two, joined by a new edge along the line; edges are split where it crosses
/// them. A hole goes with the piece on its side of the line. The pieces share the shells of the face, and its surface,
/// except that a piece whose loop runs round a box of parameters bounded by the surface's border and by lines on
/// knots of multiplicity at least the degree gets that part of the net as a surface of its own, over [0, 1] (its uv
/// curves, if any, follow). The host is polled before each line and each piece's surface: a cancel stops the call
/// with 5, and the pieces cut so far stay, on the face's surface where they have none of their own yet.
/// @param faces all pieces, the face itself first, for `tbx::TbzFreeMemory`.
MH_API long yx_BreakFace2(_YX_FACE* face, long countU, const double* valuesU, long countV, const double* valuesV,
                          long* count, _YX_FACE*** faces);
/// Reverses the order and the directions of the uses.
MH_API long yx_ReverseLoop(_YX_LOOP* loop);
/// Takes a `YX_LOOP_KIND`.
MH_API long yx_SetLoopType(_YX_LOOP* loop, long kind);
/// Moves one of the loops of a face to the front.
MH_API long yx_SetFaceFirstLoop(_YX_FACE* face, _YX_LOOP* loop);
/// Takes a `GR_DIR`.
MH_API long yx_SetTFaceDirection(_YX_TFACE* faceUse, long direction);

// --- Deletion ---
// A deleted element drops out of everything that refers to it. Calls that take the address of a handle clear it.

/// Leaves the ends of its edges open.
MH_API long yx_delvtx(_YX_VERTEX** vertex);
/// Deletes the edge with its curve and uses. Its vertices stay.
MH_API long yx_deledg(_YX_EDGE** edge);
/// The same, together with the vertices that no other edge has. The vertex of a degenerate edge stays: it marks a pole.
MH_API long yx_dlegal(_YX_EDGE* edge);
/// The same; the two modes are accepted and change nothing.
MH_API long yx_dlega2(long, long, _YX_EDGE* edge);
/// Deletes the loop with the uses in it. Edges stay.
MH_API long yx_dellop(long, _YX_LOOP* loop);
/// Deletes the face with its loops, and its surface unless another face has it. Edges and vertices stay.
MH_API long yx_delfac(long, _YX_FACE* face);
/// The same, together with the edges and vertices that nothing else uses.
MH_API long yx_dlfcal(long, _YX_FACE* face);

// --- Display attributes: stored for the host, with no effect on geometry ---

enum YX_CURVE_DISPLAY : long { YX_CURVE_LAYER = 0, YX_CURVE_WIDTH = 4, YX_CURVE_COLOR = 5 };
enum YX_FACE_DISPLAY : long { YX_FACE_LAYER = 0, YX_FACE_COLOR = 4 };

MH_API long yx_SetCurveDispAttr(_YX_CURVE* curve, long attribute, long value);
MH_API long yx_GetCurveDispAttr(const _YX_CURVE* curve, long attribute, long* value);
MH_API long yx_SetFaceDispAttr(_YX_FACE* face, long attribute, long value);
MH_API long yx_GetFaceDispAttr(const _YX_FACE* face, long attribute, long* value);
/// Sets the colour of a vertex, edge, curve or face. A negative colour means none.
MH_API long yx_setcol(void* element, long color);

/// The colour id of red, green, blue and opacity, each from 0 to 100. An id carries no opacity.
MH_API long ConvertRgbToId(const std::int32_t* rgba);
/// Writes red, green and blue, each from 0 to 100. Ids 0 to 12 are a fixed palette, and ids from 100 to 1030400 those
/// of `ConvertRgbToId`; any other fails.
MH_API long ConvertIdToRgb(long id, std::int32_t* rgb);
