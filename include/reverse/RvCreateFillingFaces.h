#pragma once

// Kernel faces for the holes of a body under construction: the loop of a vertex blend, or a region bounded by any
// number of loops, filled with three- and four-sided filling faces that join their neighbours tangentially.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TbuRefCountPtr.h"
#include "kernel/Handles.h"
#include "mh_export.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarTempElementGroup.h"
#include "vector/Vec3.h"

class MhImplicitSurface;
class MhwNearestPointFinder;
class MhwRecoverPatch;
class MhwReverseInternalSettings;
class VariationalRBF;
namespace tbx {
class TbmTriangleSet;
}
namespace mhns {
class RvDebugLog;
namespace filling {
class st_EdgeCurveMap;
}
}  // namespace mhns

namespace mhns {

/// The fillings of loops and regions. Every member is static. Tolerances are the array of `yx_GetTol`; faces are
/// made in the body of the loops' edges, and belong to it.
class MH_API RvCreateFillingFaces {
 public:
  /// Fills one closed loop, such as the corner where fillets meet. The filling follows a mesh polygonised from an
  /// implicit surface fitted to the loop and the mesh's far points where that stays near the mesh, else a copy of
  /// the mesh; the loop is cut by a cross-field layout first when asked, then into loops of three or four sides, each
  /// of which gets a tangent filling face. Sub-loops without one get a face of a fitted surface, then (when the
  /// settings allow) a face of their own edge curves. Dividing edges that no face took are deleted again.
  /// @param loopGap the gap between the loop and the mesh as the caller measured it; tolerances[0] or less for none.
  /// @param mesh the scan of the hole's area; null is refused.
  /// @param notG1Edges loop edges along which no tangency is wanted.
  /// @param faces replaced by the faces made, in the order made; each output may be null.
  /// @param failed the number of sub-loops left without a face. @param recovered the faces of the recovery passes.
  /// @param implicitUsed whether the implicit surface was followed.
  /// @param subdivisionError set when the cross-field subdivision failed rather than declined.
  /// It asks whether the job is cancelled after the layout, before and after each sub-loop's face and after the
  /// recovery.
  /// @return 0, also when no face could be made; -1 when cancelled, with no face made; 3 for no mesh or when the
  ///         sides of a sub-loop cannot be had; 10 when an edge has no curve, there is no body or the mesh cannot be
  ///         copied; 11 when a curve cannot be normalised; 21 when the faces of an edge cannot be read; 30 when no
  ///         sub-loop came out; 31 when the rough surface cannot be fitted, or the loop cannot be collected again
  ///         after a failed subdivision; 32 when a cell of the layout has other than one loop, or the collected loop
  ///         is open; 99 after an exception.
  ///         Nothing but the two flags is written unless 0.
  /// @param scanError how far a noisy scan's points stray from its surface, 0 for a clean scan: the faces' insides
  ///        may then stray from the scan they follow by a few times as far.
  static long CreateLoopFillingFaces(const double* tolerances, double loopGap, const RvDebugLog& debugLog,
                                     const std::string& name, ZarEdgeSequence loop, tbx::TbmTriangleSet* mesh,
                                     const std::vector<_YX_EDGE*>& notG1Edges, bool subdivide,
                                     const MhwReverseInternalSettings& settings, std::vector<_YX_FACE*>* faces,
                                     unsigned long long* failed, unsigned long long* recovered, bool* implicitUsed,
                                     bool* subdivisionError, double scanError = 0.0);

  /// Covers a region of one or more loops: an implicit surface fitted to the loops and the region's mesh, or the
  /// mesh repaired and remeshed, is cut into the cells of a cross-field quad layout, and each cell filled. A cell
  /// that keeps a patch without face loses all its faces and is handed back as a recovery patch.
  /// @param gapTolerance not read here; it goes into the inputs written for tests.
  /// @param loopGap the gap between the loops and the mesh; negative when none was measured.
  /// @param regionId the base region, which names the recovery patches.
  /// @param sharpEdges loop edges whose faces give no tangent conditions.
  /// @param faces, givenUp, patches each may be null; the vectors are replaced. Untouched unless 0.
  /// @return 0, also with no face; -1 when cancelled, before the layout, during it or before a cell, with no face
  ///         made; 1 when the faces of an edge cannot be
  ///         read; 8 when a cell's mesh cannot be copied or its filling fails (the faces of all cells are then
  ///         deleted); 10 when the mesh cannot be copied; 20 when the layout fails; 99 after an exception.
  static long CreateMultiLoopFillingFaces(const double* tolerances, double gapTolerance, double loopGap,
                                          const MhwReverseInternalSettings& settings, const RvDebugLog& debugLog,
                                          const std::string& name, long regionId,
                                          const std::vector<ZarEdgeSequence>& loops, tbx::TbmTriangleSet* mesh,
                                          const std::vector<_YX_EDGE*>& sharpEdges, std::vector<_YX_FACE*>* faces,
                                          unsigned long long* givenUp,
                                          std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>* patches);

 protected:
  /// Cuts the region of the loops into the patches of a quad layout over a cross field that the field program
  /// optimises on the mesh, and appends the loops of each patch, made of new kernel edges along the layout and pieces
  /// of the loops' edges.
  /// @param pseudoTangentDegrees joints of the loops that turn by at least this much are kept as layout vertices.
  /// @param minCorners a single loop with fewer corners is left alone; 0 or less for no test.
  /// @param loopGap twice this is the least gap that the layout allows between the loops and the field's mesh.
  /// @param finder not consulted.
  /// @param meshes receives a new array of the patches' meshes for `g_DeleteMeshArray`, or null; may be null.
  /// It asks whether the job is cancelled before the field program, after it and between the steps of the layout.
  /// @return 0; -1 for too few corners; -2 when the field has nothing to start a layout line; -3 when cancelled; 1
  ///         when the field program fails; 2 when the reduction of singular points fails; 10 when the layout fails;
  ///         11 when its patches cannot be extracted; 12 when their edges cannot be tied to or made in the kernel; 22
  ///         when a layout edge does not carry one kernel edge; 99 after an exception, such as for no loop.
  static long SubdivideByOptimizedCrossField(const RvDebugLog& debugLog, double pseudoTangentDegrees, long minCorners,
                                             double loopGap, const MhwReverseInternalSettings& settings,
                                             const std::vector<ZarEdgeSequence>& loops, tbx::TbmTriangleSet* mesh,
                                             MhwNearestPointFinder& finder,
                                             std::vector<std::vector<ZarEdgeSequence>>& regions,
                                             std::unique_ptr<tbx::TbmTriangleSet>** meshes);

  /// Fits `rbf` to the loops, their faces and points of the region's mesh far from its border, polygonises it and trims
  /// the polygon by the loops. The polygon is accepted only as a clean patch with one border per loop and no handle,
  /// near the mesh and, when `gapBound` exceeds tolerances[0], no farther from the loops than that.
  /// @param surfaceTolerance for the surface; the smaller of it and ten times tolerances[0] finds duplicate edges.
  /// @param farDistance the least distance from the border of a far point.
  /// @param polygon receives the accepted polygon, which the caller then owns; null otherwise.
  /// @return 0, accepted or not; 3 when the borders of the polygon cannot be had; 8 when it cannot be copied; 99.
  static long CreateImplicitSurfaceFromLoops(const double* tolerances, double surfaceTolerance, double farDistance,
                                             double gapBound, tbx::TbmTriangleSet* mesh,
                                             const std::vector<ZarEdgeSequence>& loops, double cellSizeCoefficient,
                                             const std::vector<_YX_FACE*>& faces, VariationalRBF* rbf,
                                             tbx::TbmTriangleSet** polygon, bool* accepted, long debugLevel,
                                             const std::string& debugDirectory);

  /// Fills one cell of a region: a single loop is divided into loops of three or four sides first, several loops stay
  /// one patch. Three- and four-sided patches get tangent filling faces; the others a face of a surface fitted to the
  /// cell's mesh, else, for one loop, a face of its own edge curves. Every face joins `createdFaces`.
  /// @param distance the model's tolerance for the sides; ten times it is the fit's tolerance.
  /// @param vertexNormals, edgeNormals shared by the cells of one region, so that neighbours share tangents.
  /// @param patchesWithoutFace receives the number of patches left without a face.
  /// @return 0; 3 when the sides of a patch cannot be had; 8 when the cell's mesh cannot be copied; 10 when the loop
  ///         cannot be divided; 99 after an exception, such as for a null group or count.
  static long MakeFillingFaceInRegion(const double* tolerances, double distance, double degrees,
                                      const RvDebugLog& debugLog, long regionNumber,
                                      const std::vector<_YX_FACE*>& g1Faces, _YX_SHELL* shell,
                                      tbx::TbmTriangleSet* workingMesh, MhwNearestPointFinder& finder,
                                      const MhImplicitSurface* implicit, const std::vector<ZarEdgeSequence>& loops,
                                      tbx::TbmTriangleSet* cellMesh,
                                      std::map<_YX_VERTEX*, Vec3, HandleLess>& vertexNormals,
                                      filling::st_EdgeCurveMap& edgeNormals, ZarTempFaceGroup::Ptr createdFaces,
                                      unsigned long long* patchesWithoutFace);
};

}  // namespace mhns
