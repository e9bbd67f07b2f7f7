#pragma once

// What the source files of the base-surface builder share: access to the builder's members for its stages, the map of
// boundary edges to the mesh's free edges, and the stages that more than one file calls.

#include <cstdint>
#include <map>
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
/// Makes the loop of largest area outer and first, the others inner; transposes the surface when every loop turns
/// the wrong way about it. @return 0; 1, 5, 6, 10, 20, 30 for the kernel call that failed; 99.
long OrderLoopsInFace(_YX_FACE* face);

}  // namespace mhns::base_surface
