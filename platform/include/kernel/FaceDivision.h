#pragma once

// Faces cut by a plane, and pieces of one surface joined again.

#include "kernel/Handles.h"
#include "vector/VecArg.h"

/// Cuts each face where the plane through `point` with unit `normal` crosses its loops: the edges are broken where
/// they cross the plane, and the crossings are joined in pairs, in their order along the line where the plane meets
/// the face, by new edges that follow the plane over the surface. A cut between two points of the outer loop makes a
/// new face on the same surface, and a hole that it leaves goes with the piece round it; a cut that reaches a hole
/// joins the hole's loop to the loop at its other end. The new edges are handed out in the order they were made.
/// @param tolerance below 0 for the kernel's point tolerance. A face that the plane only touches is left alone, and so
///        is a cut between two crossings of one hole.
/// @return 1 for a bad face; 2 for a normal of no length; 4 when a cut edge cannot be made.
MH_API long yx_DivideFacesByPlane(double tolerance, Vec3In point, Vec3In normal, long count, _YX_FACE* const* faces,
                                  long* edgeCount, _YX_EDGE*** edges);

/// What `sp_MergeMergeableFaces` needs; it frees it.
struct _SP_MERGE_DATA;

/// Whether two faces can become one: they share an edge, lie on one surface within `distance`, and their normals agree
/// within `degrees`. `data` is set only when they can; a later edit of the faces leaves it stale.
/// @return 1 for faces that are not two live ones; 2 for a null output.
MH_API long sp_CheckMergeableFaces(double distance, double degrees, long count, _YX_FACE* const* faces, long* mergeable,
                                   _SP_MERGE_DATA** data);
/// Joins the second face into the first: the edges that they share are deleted, with the vertices that no other edge
/// has, and the remaining uses of both are chained into loops of the first face, the widest first. Frees `data`.
/// @return 1 when a face of the record is gone; 2 when the remaining uses do not chain into closed loops, with nothing
///         changed.
MH_API long sp_MergeMergeableFaces(_SP_MERGE_DATA* data);

// --- Division along edges laid on faces ---

/// The attribute type that records the edges laid inside a face, until the face is divided along them.
inline constexpr long YX_ATTR_FACE_INNER_EDGES = 1000055;

/// A wire through points, each on its face: the smooth cubic through all of them, cut at the points into one edge from
/// each to the next. A piece whose two points lie on one face is laid onto that face's surface and reported with it.
/// A piece between neighbouring faces is cut where it passes their common edge, and each half is laid on its face;
/// any other piece is reported with no face. The arrays are for `tbx::TbzFreeMemory`.
/// @param points x, y, z of each point. @return 1 for fewer than two points or a bad face; 4 when a curve fails.
MH_API long en_CreateWireFrameFromPointOnFace(long count, const double* points, _YX_FACE* const* faces, long, long,
                                              long* edgeCount, _YX_EDGE*** edges, _YX_FACE*** edgeFaces);
/// Records edges as lying inside a face, for `yx_DivideFacesAndHealAroundFFIEdges`.
MH_API long yx_AddFaceFFIEdge(_YX_FACE* face, long count, _YX_EDGE* const* edges);
/// Divides each face along the chains of edges recorded inside it, in their order. An end within 0.01 of a loop edge
/// is joined to it there, the edge being broken; where a loop's edges stand off the face's surface, an end on the
/// surface is joined to the nearest of them that lies within 0.01 of it beyond the distance by which that edge stands
/// off there, as the end of a chain laid onto the surface from a point of such an edge lies that far from it. A chain
/// between two points of the outer loop cuts off a new face on the same surface, and the holes go with the piece round
/// them. A chain from the outer loop to a hole, or between two holes, joins their loops into one, used both ways along
/// the chain; a later chain across that loop divides the face, so that two chains from the outer loop to a hole cut a
/// ring into two pieces. Chains that do not reach a loop at both ends, or run from a hole back to it, are left as they
/// are. The records are dropped.
/// @return 1 for a bad face; 4 when a face cannot be cut.
MH_API long yx_DivideFacesAndHealAroundFFIEdges(long count, _YX_FACE* const* faces);

/// The faces of a shell, in its order.
MH_API long yx_GetShellAllFace(const _YX_SHELL* shell, long* count, _YX_FACE*** faces);
/// The element of a `YX_ELEMENT_TYPE` with this index in the body, or null, in constant time.
MH_API long yx_SearchElementByIdInBody(const _YX_BODY* body, long type, long id, void** element);
