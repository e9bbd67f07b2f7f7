#pragma once

/// @file
/// Making B-rep elements, bottom up. See Handles.h for the rules of all calls.
///
/// An `id` is the index of the new element in its body: one below 1 takes the next index, one in use fails. Elements go
/// to the body of what they are built on, or else to the current body. Outputs may be null. Unnamed arguments describe
/// the geometry (form, closedness, planarity and the like), which the kernel reads from the geometry itself.

#include "kernel/Handles.h"
#include "vector/VecArg.h"

struct _nw_curv;
struct _nf_surf;

// --- Vertices and edges ---

/// A vertex without edges. Nothing refers to vertices by index, so an `id` in use gives way to the next one.
MH_API long yx_AddVertex(long id, long layer, long visible, long selectable, long color, long marker, Vec3In point,
                         _YX_VERTEX** vertex);
inline constexpr auto& yx_addvtx = yx_AddVertex;

/// A curve element without an edge. A curve that is a single point counts as degenerate whatever `degenerate` says.
MH_API long yx_crecrv(long layer, long visible, long selectable, long color, long style, long width, long degenerate,
                      const _nw_curv* geometry, _YX_CURVE** curve);
/// An edge without vertices on a curve element, or on a copy of it when another edge has it.
MH_API long yx_creedg(long id, _YX_CURVE* curve, _YX_EDGE** edge);

/// `yx_crecrv` and `yx_creedg` in one.
MH_API long yx_CreateEdge2(long id, long layer, long visible, long selectable, long color, long style, long width, long,
                           long degenerate, long, long, long, long, long, long, const void*, const void*,
                           const _nw_curv* geometry, _YX_EDGE** edge);
/// The same without the degeneracy flag.
MH_API long yx_AddEdge(long id, long layer, long visible, long selectable, long color, long style, long width, long,
                       long, long, long, long, long, long, const void*, const void*, const _nw_curv* geometry,
                       _YX_EDGE** edge);
inline constexpr auto& yx_addedg2 = yx_AddEdge;

/// Gives an edge new vertices at the ends of its curve where it has none; one for both ends of a closed curve, within
/// `tol[0]`.
MH_API long yx_CreateVertexForEdge(const double* tol, _YX_EDGE* edge);
/// Sets the ends of an edge, in the direction of its curve. A null vertex leaves that end as it is.
MH_API long yx_AttachVertexToEdge(_YX_EDGE* edge, _YX_VERTEX* start, _YX_VERTEX* end);

// --- Surfaces and faces ---

/// A surface element.
MH_API long yx_cresrf(long layer, long visible, long selectable, long color, long style, const _nf_surf* geometry,
                      _YX_SURFACE** surface);
/// The numbered surface on a surface element, or on a copy of it when it has one already.
MH_API long yx_cretsr(long id, _YX_SURFACE* surface, _YX_TSUR** tsur);

inline constexpr auto& yx_CreateSurface = yx_cresrf;

/// `yx_cresrf` and `yx_cretsr` in one.
MH_API long yx_CreateSrf(long id, long layer, long visible, long selectable, long color, long style, long, long, long,
                         long, long, long, long, long, long, long, long, long, long, const void*, const void*,
                         const void*, const _nf_surf* geometry, _YX_TSUR** tsur);
inline constexpr auto& yx_addsrf2 = yx_CreateSrf;

/// A face without loops; its normal is that of the surface. With a shell, the shell uses it forwards, or backwards for
/// a negative `direction`.
MH_API long yx_addfac2(_YX_SHELL* shell, _YX_TSUR* tsur, long id, long direction, long layer, long visible,
                       long selectable, long style, long color, _YX_FACE** face);
/// The same by indices in the current body; a `shellId` below 1 means no shell.
MH_API long yx_addfac(long shellId, long tsurId, long id, long direction, long layer, long visible, long selectable,
                      long style, long color, _YX_FACE** face);

// --- Loops ---

/// An empty loop of unknown kind, last in its face. A null face gives a loop that belongs to none.
MH_API long yx_addlop2(_YX_FACE* face, long id, _YX_LOOP** loop);
/// The same by the index of the face in the current body; one below 1 means no face.
MH_API long yx_addlop(long faceId, long id, _YX_LOOP** loop);

/// A use of an edge that is in no loop yet. `tsur` may be null. `direction` is a `GR_DIR`.
/// `knots` and (u, v, 0, w) `controlPoints`, where given, make a first, rough curve in the parameter plane.
MH_API long yx_adduv2(_YX_TSUR* tsur, _YX_EDGE* edge, long, long direction, long boundaryFlag, long, long order,
                      long controlCount, const double* knots, const double* controlPoints, _YX_UVC** use);
/// Appends a use to a loop, taking it out of the loop that it is in.
MH_API long yx_atlpuv2(_YX_LOOP* loop, _YX_UVC* use);

/// Sets the direction of every use of a loop from the vertices of its edge: the first runs towards the edge of the
/// second, each later one from where the one before it ends. A use whose edge does not connect keeps running forward.
MH_API long yx_CheckUvcDirectionSimple(_YX_LOOP* loop);

/// A face in the body of `tsur` with one outer loop round the border of its surface: an edge for each side, a seam
/// edge used twice where the surface is closed, and vertices shared by corners within `tol[0]`.
MH_API long yx_CreateFullBoundaryFace(const double* tol, _YX_TSUR* tsur, _YX_FACE** face);

/// Orders and orients edges by their vertices into a loop without a face. Edges that already form a chain keep their
/// order; edges that form several chains give them one after another. `closed` gets 1 for a single closed chain.
MH_API long yx_CreateTemporaryLoop(long count, _YX_EDGE* const* edges, _YX_LOOP** loop, long* closed = nullptr);

// --- Shells and volumes ---

MH_API long yx_addvol2(_YX_BODY* body, long id, long layer, long visible, long selectable, long color, double, double,
                       const char* name, _YX_VOLUME** volume);
/// The same in the body with index `bodyId`.
MH_API long yx_addvol(long bodyId, long id, long layer, long visible, long selectable, long color, double, double,
                      const char* name, _YX_VOLUME** volume);
MH_API long yx_addshl2(_YX_VOLUME* volume, long id, long, _YX_SHELL** shell);
/// Puts a face into a shell, backwards for a negative `direction`. A face that is there already keeps its one use.
MH_API long yx_addtfc(_YX_FACE* face, _YX_SHELL* shell, long direction, _YX_TFACE** faceUse);
/// Turns faces of each shell of the volume round, by transposing their surfaces and reversing their loops, until every
/// edge that two of its faces use is used in opposite directions. The first face of each connected part keeps its side.
MH_API long yx_ChangeFaceDirectionInVolume(long, _YX_VOLUME* volume);

// --- Copies ---

/// Remembers which elements have been copied, so that copies share what their originals share.
struct _tag_mapping_array {
  struct Pairs;
  Pairs* pairs = nullptr;
};
MH_API long yx_InitMappingArray(_tag_mapping_array* mapping);
MH_API long yx_FreeMappingArray(_tag_mapping_array* mapping);

/// Copies a face with its surface, loops, edges and vertices into `shell`, or into the current body for a null one.
/// Properties are copied; the copies join no attributes. `mapping` may be null.
MH_API long yx_CopyFace(const _YX_FACE* face, _YX_SHELL* shell, long, long, _tag_mapping_array* mapping,
                        _YX_FACE** copy);
