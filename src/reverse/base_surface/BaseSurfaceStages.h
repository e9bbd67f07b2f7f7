#pragma once

// What the source files of the base-surface builder share: access to the builder's members for its stages, the map of
// boundary edges to the mesh's free edges, and the stages that more than one file calls.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "kernel/Handles.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/RvCreateAnalyticSurface.h"

struct _nf_surf;
struct _nw_curv;
struct _YX_ATTR;
namespace tbx {
class TbmTriangleSet;
}

/// The boundary edges of a region matched to stretches of its mesh's free edges: for each boundary edge a body group
/// "BEInLoop" of its kernel edges, with the mesh vertices of its stretch in order. The owner deletes the groups.
struct MapZarEdgeToPolygonFreeEdge {
  std::map<_YX_ATTR*, std::vector<std::int32_t>, HandleLess> m_mapBodyGroupToVertexIds;
  bool m_bAssigned = false;
};

/// The members of the builder that its file-local stages read and write.
struct MhwBaseSurfaceAccess {
  static std::vector<std::vector<ZarEdgeSequence>>& Loops(MhwBaseSurface& builder) {
    return builder.m_vvzZarEdgeSequence;
  }
  /// The surface that surface-only mode keeps; the builder owns it.
  static const _nf_surf* Surface(const MhwBaseSurface& builder) { return builder.m_pSurface; }
};

namespace mhns::base_surface {

/// The id of the region being built, for messages and dump names.
long CurrentRegionId();
void SetCurrentRegionId(long id);

/// The analytic fitter's options from the kinds; the cone's pole only when asked for.
RvCreateAnalyticSurface::SurfaceTypeFlags ConvertSurfaceTypeFlags(const MhwBaseSurface::SurfaceTypeFlags& flags,
                                                                  bool withConeOption);

/// Makes the kernel surface of `surface` and one face with a loop for each sequence, divided where the loops make
/// separate regions, each with its outer loop first and its surface turned to agree with the loops.
/// @return 0; 1 a kernel call failed or an edge is gone; 2 the trimmed surface failed; 10 no surface or no loop;
///   12 an empty loop. Faces made so far stay in `faces`.
long CreateSurfaceWithBoundaryLoop(const _nf_surf* surface, const std::vector<ZarEdgeSequence>& loops,
                                   std::vector<_YX_FACE*>& faces);
/// Adds a loop to the face for each sequence and orders all its loops: the one of largest area outer and first, the
/// others inner; when every loop turns the wrong way it is the surface that is turned. @return 0; 2 for no sequence;
///   1, 11-13, 21-25, 31 for the step that failed, with the loops added so far left on the face.
long AddAdditionalInnerLoop2Face(_YX_FACE* face, const std::vector<ZarEdgeSequence>& loops);
/// Joins to the face a loop that runs back along a stretch of one of the face's loops: such a loop bounds the area
/// beside the face, not a hole in it. The face's loop then goes round the loop's other edges in place of the stretch,
/// whose edges are taken out of it and handed back, in no loop any more, for the caller to delete.
/// @param joined the loop's other edges, in the face's loop now. @param freed the edges of the stretch.
/// @return 0 joined; 1 the loop shares no stretch of single-use edges with the face, or shares all of it, and
///   nothing changed; 2, 3, 4 for the kernel call that failed before anything changed; 5 when placing the new edge
///   uses failed, with the face's loop left half joined.
long JoinLoopAlongSharedEdges(_YX_FACE* face, const ZarEdgeSequence& loop, ZarEdgeSequence* joined,
                              std::vector<_YX_EDGE*>* freed);
/// A recover patch of the region being built for a patch without face: its loops, with the edges that a loop runs
/// along twice taken out (and deleted where no face uses them), and a mesh of its triangles.
/// @return 0; -1 when a loop cannot be cleaned or added, leaving `result` alone; 99.
long CreateRecoverPatch(long patchId, const std::vector<ZarEdgeSequence>& loops, tbx::TbmTriangleSet* mesh,
                        const std::vector<std::int32_t>& triangles, tbx::TbuRefCountPtr<MhwRecoverPatch>* result);
/// Makes the loop of largest area outer and first, the others inner; transposes the surface when every loop turns
/// the wrong way about it. @return 0; 1, 5, 6, 10, 20, 30 for the kernel call that failed; 99.
long OrderLoopsInFace(_YX_FACE* face);

// ---- The boundary edges on the mesh's free edges ----

/// Matches the region's loops to the free-edge loops of the mesh and records each boundary edge's stretch.
/// @return 0 (with `done` set); 11, 12, 20, 21, 30 for the step that failed; 99.
long AssignFreeEdgeToZarEdgeLoops(MapZarEdgeToPolygonFreeEdge& map, const double* tolerances, tbx::TbmTriangleSet* mesh,
                                  std::vector<std::vector<ZarEdgeSequence>>& loops, bool* done);
/// Deletes the body groups of the map and empties it.
void ReleaseFreeEdgeMap(MapZarEdgeToPolygonFreeEdge& map);

// ---- Loop checks and edge fitting ----

/// Whether every loop edge stays within `threshold` of the surface's bounds; else the first that strays, its middle
/// point and its distance. @param accepted preset to false by the caller. @return 0; 3, 5, 6, 10 a kernel call failed.
long CheckLoopOnDividedSurf(const double* tolerances, double threshold, const std::vector<ZarEdgeSequence>& loops,
                            const _nf_surf* surface, bool* accepted, double* point, double* gap);
/// Bends the ends of the edges at each vertex of the sequence onto it. @return 0; 1 vertices unread; 2 a fit failed.
long FitEdgeToVertexInLoop(const ZarEdgeSequence& sequence);
/// Bends the ends of all edges at the vertex onto it. @return 0, or 1 when the kernel fails.
long FitConnectedEdgeToVertex(_YX_VERTEX* vertex);
/// Splits, at its nearest point, the free edge nearest to each corner within `searchDistance`. Each corner looks at
/// every edge, and first asks whether the job is cancelled: when it is, the corners from there on are left.
void InsertFilletCornerToFreeEdge(tbx::TbmTriangleSet* mesh, const std::vector<_fw_vec>& corners,
                                  double searchDistance);
/// Whether the proposed curve and the current one lie within `gap` of each other both ways; always for a gap below
/// the kernel's second tolerance. @return 0; 1 or 2 when the first or second test fails.
long CheckNewCurveValidity(const double* tolerances, double gap, const _nw_curv* current, const _nw_curv* proposed,
                           int* valid);
/// Whether the point lies on the seam of a closed surface. @return 0; 1 bad input or a kernel failure; 99.
long IsVertexOnSeam(const double* tolerances, const _nf_surf* surface, const double* point, bool* onSeam);

// ---- Projection onto a surface ----

/// Projects the loop's vertices, where no other face at them takes priority over `face`, and its edge curves onto
/// the surface. @param face may be null. @return 0 (also when single edges were skipped); 1; 99.
long ProjectLoopOntoSurface(double gap, _YX_FACE* face, const _nf_surf* surface, const ZarEdgeSequence& loop);
/// Projects the edges of a face onto its own surface, leaving out those at the known faces.
/// @return 0; 11, 12, 13 a kernel call or the projection failed; 99.
long ProjectFaceEdgeOntoSurface(double gap, _YX_FACE* face, const std::set<_YX_FACE*, HandleLess>& knownFaces);

}  // namespace mhns::base_surface
