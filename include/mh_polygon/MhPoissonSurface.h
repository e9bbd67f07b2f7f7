#pragma once

// A closed surface through a cloud of points, by screened Poisson reconstruction. The reconstruction and the trimming
// of poorly supported parts are done by two programs that come with the host, in the folder "Reverse" of the program
// directory: "PoissonRecon.exe" and "SurfaceTrimmer.exe" (docs/guide.md gives their command lines). The library
// prepares the points and their normals, runs the two, and reads the result.

#include <string>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"
#include "vector/Vec3.h"

namespace tbx {
class TbmPointCloud;
}

namespace mhns {

class Progress;

/// What the reconstruction answers.
enum PoissonResult : long {
  kPoissonDone = 0,
  kPoissonCancelled = -1,      ///< The cancel request is acknowledged.
  kPoissonNoNormals = 1,       ///< g_CalculateNormalForPoints failed.
  kPoissonNoInput = 2,         ///< The points could not be written, or old results removed, in the work directory.
  kPoissonReconstruction = 3,  ///< The reconstruction program is missing or failed.
  kPoissonTrimming = 4,        ///< The trimmer is missing or failed.
  kPoissonNoResult = 5,        ///< The trimmed surface could not be read.
  kPoissonOutOfMemory = 6,     ///< The reconstruction program or the trimmer ran out of memory.
  kPoissonBadInput = 11,       ///< More points than a 32-bit count can hold.
  kPoissonException = 99,
};

/// Reconstructs a surface and puts it in place of the content of `mesh`, which is left as it was on every failure.
///
/// Points that are not finite are dropped, and so are exact repeats; the others are passed on sorted by x, then y,
/// then z. The exchange files "input.ply", "poisson.ply" and "trimmed.ply" stay in `workDirectory`, which must exist
/// and must not serve two calls at once; those of an earlier call are deleted first. Both folders may be relative to
/// the current directory, and their paths may hold any character.
/// @param programDirectory the folder that holds "Reverse".
/// @param neighbourCount for the normals, see g_CalculateNormalForPoints; 15 suits most scans.
/// @param depth of the reconstruction's octree: each level halves the cell. 8 suits a scan of 100,000 points.
/// @param fullDepth the depth to which the octree is complete; a negative value means 5.
/// @param trimming how much of the poorly supported surface the trimmer removes; 0 removes nothing.
/// @param progressRange the first and the last percentage of the sub-meter to report, or null for none.
/// @return a PoissonResult.
MH_API long g_GeneratePoissonSurface(const std::string& programDirectory, const std::string& workDirectory,
                                     const tbx::TbmPointCloud* cloud, tbx::TbmTriangleSet* mesh, int neighbourCount,
                                     int depth, int fullDepth, double trimming, const double* progressRange);
MH_API long g_GeneratePoissonSurfaceFromPoints(const std::string& programDirectory, const std::string& workDirectory,
                                               std::vector<_fw_vec> points, tbx::TbmTriangleSet* mesh,
                                               int neighbourCount, int depth, int fullDepth, double trimming,
                                               const double* progressRange);

/// Gives each point a unit normal, fitted to it and its `neighbourCount` nearest points, and orients them alike along
/// a spanning forest of the neighbours whose normals agree best. Each tree is turned so that the normal at its highest
/// point has no downward component; so cavities of a closed scan may face the wrong way.
/// @param xyz and `normals`: three floats a point.
/// @param progress if not null, asked every few thousand points of the fitting and between the fitting, the pairing
///        of neighbours, the spanning forest and the orientation whether to go on.
/// @return 0; 11 when a point has too few neighbours or no plane fits them (the normals that were fitted are then
/// written, but not oriented), or for a negative count; -1 when the progress says stop, with the normals fitted so far
/// written, but not oriented.
MH_API long g_CalculateNormalForPoints(long pointCount, const float* xyz, int neighbourCount, float* normals,
                                       const Progress* progress = nullptr);

/// Proposes the parameters for rebuilding `mesh` from `points` that were sampled from it. The depth makes the cell
/// about twice the typical shortest edge of the triangles, lowered for a cloud that is to be thinned out.
/// @param requestedDepth kept when it lies in 6 to 12; otherwise the depth is estimated.
/// @param requestedRatio the share of points to keep, when it lies strictly between 0 and 1.
/// @param level from 0 to 5: how coarse the spacing and how low the ratio are to be; 0 sets only the depth.
/// @param depth set to 8, `spacing` to 1 and `ratio` to -1 before anything can fail, then to the proposal.
/// @return 0; 1 for a null output; 2 for a level outside 0 to 5; 5 when the points have no extent; 11 when the mesh has
/// no sound triangle to measure. The triangles are drawn by the library's shared generator.
MH_API long g_PreparePoissonParamsFromPolygon(tbx::TbmTriangleSet* mesh, std::vector<_fw_vec> points,
                                              int requestedDepth, double requestedRatio, int level, int* depth,
                                              double* spacing, double* ratio);

/// Decides whether a new mesh faces the other way than a reference, by comparing the normals at up to 100 of its
/// vertices, drawn by the library's shared generator, with those of the reference at the nearest points.
/// @param tolerances the snapping distance of the nearest-point search, then the tolerance of normalising.
/// @param triangles those of the new mesh whose vertices to sample; null for all of them.
/// @param isReversed set to false, and to the answer on success: whether more than half of the samples disagree.
/// @return 0; 11 for a drawn vertex that is not alive; 21 when no sample could be compared.
MH_API long g_CheckNewPolygonShouldBeReversed(const double* tolerances, tbx::TbmTriangleSet* newMesh,
                                              const std::vector<long>* triangles, tbx::TbmTriangleSet* reference,
                                              bool* isReversed);

}  // namespace mhns
