#pragma once

// Steps that the stages of the driver share across its source files: the curvature stage's meter before its walks,
// unit vectors and the points of a section, the stitching of free edges, the tests that drop needless fillets and
// vertex blends or keep error regions for later, the check that every boundary edge has its base faces, the debug
// layers of the faces, the surfaces grown over their faces' edges, the rebuilding of the uv curves and the refitting of
// error and segment faces.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "vector/hx.h"

class MhwBaseRegion;
class MhwFillet;
class MhwVertexBlend;
class RvResultLog;
struct _YX_BODY;
struct _YX_FACE;

namespace mhns::driver_stages {

/// Layers of the faces of each kind of region, for looking at a result by kind.
enum FaceLayer : long {
  LAYER_FILLET = 30,
  LAYER_VERTEX_BLEND = 40,
  LAYER_ERROR_VERTEX_BLEND = 10,
  LAYER_ERROR_QUAD_FACE = 11,
  LAYER_ERROR_UNKNOWN = 19,
  LAYER_RECOVERY_SEGMENT = 20,
  LAYER_RECOVERY_QUAD_FACE = 21,
  LAYER_RECOVERY_UNKNOWN = 29,
};

/// Where the curvature stage's meter stands once the curvatures are smoothed: the walks that judge the fillet regions,
/// about half the stage on one thread, move it on from there to the end.
constexpr int kPercentBeforeJudgingWalks = 95;

/// The unit vector of `v`; false, with `unit` zero unless it is `v`, when `v` is not longer than 1e-12. The same as
/// the vector library's, written out here because the judging walks take it at every step, and the call passed the
/// vector through memory and stalled each one.
inline bool st_Unit(const Vec3& v, Vec3& unit) {
  constexpr double kShortest = 1e-12;
  const double length = Length(v);
  if (!(length > kShortest && std::isfinite(length))) {
    if (&unit != &v) unit = Vec3{};
    return false;
  }
  unit = v / length;
  return true;
}

/// Hands each face of the body to `act`, in order of creation, within the guard of `function`. @return the number of
/// faces for which it answered true; 0 when the faces cannot be listed, and after an exception.
template <class Act>
long st_CountFacesWhere(const mhns::LogSource& log, const char* function, _YX_BODY* body, Act&& act) {
  return log.Guarded(function, 0L, [&] {
    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetAllElement(body, YX_ALL_FACE, faces.countOut(), faces.out())) {
      return log.FailedWith(code, "yx_GetAllElement"), 0L;
    }
    return static_cast<long>(std::ranges::count_if(faces, act));
  });
}

/// Grows the surface of every plane and free-form face of the body until it holds the face's edges and vertices. A
/// surface is made only as wide as the points of its region, and the edges that meet its neighbours, with the
/// vertices at their corners, can reach past it: their uv curves would be cut off at its side and run along it, where
/// a loop can cross itself and a reader finds the edge away from its curve on the face. A plane grows as the same
/// plane over the same parameters, unless its net is not a plain rectangle; a free-form surface goes on along its
/// tangents across each side that an edge passes by more than the kernel's approximation tolerance. @return the
/// number of faces whose surface grew.
long st_GrowSurfacesOverTheirEdges(_YX_BODY* body);

/// Writes the current kernel model under `name` in the debug directory, when there is one.
void st_DumpModel(const std::string& name);

/// Stitches the edges that the model marked for stitching, within `tolerance`.
void st_StitchFreeEdges(const MhwReverseData& data, double tolerance);
/// Takes the stitch mark off every edge of the body that already has two or more faces.
void st_UnmarkStitchedEdges(_YX_BODY* body, MhwReverseData& data);

/// True when the fillet's place went to base regions, or when it has no polygon and other regions hold most of the
/// length of its boundary; also true after an exception.
bool st_IsNeedlessFillet(const MhwReverseData& data, const MhwFillet& fillet);
bool st_IsFilletBELoopValid(const MhwReverseData& data, const MhwFillet& fillet);
long st_IsFilletReplacedByOtherRegion(const MhwReverseData& data, const MhwFillet& fillet);
/// As st_IsNeedlessFillet, for a vertex blend.
bool st_IsNeedlessVertexBlend(const MhwReverseData& data, const MhwVertexBlend& vertexBlend);
bool st_IsVertexBlendBELoopValid(const MhwReverseData& data, const MhwVertexBlend& vertexBlend);
long st_IsVertexBlendReplacedByOtherRegion(const MhwReverseData& data, const MhwVertexBlend& vertexBlend);

/// Logs every boundary edge whose kernel edges have fewer faces than it has base-region sides.
/// @return 0; 1 when the kernel cannot be asked; 99 after an exception.
long st_DetectBaseFaceAbsence(const MhwReverseData& data);
/// True when an error region of the given mode is to get its faces in the second pass: most of its boundary faced
/// fillets or vertex blends that were dropped for a topological error. A positive `loopLimit` bounds its loops in
/// the quad-face mode.
bool st_IsErrorRegionToCreateLater(const double* tol, long mode, long loopLimit, const MhwReverseData& data,
                                   const MhwBaseRegion& region);
/// The summed curve length of the kernel edges. @return 0; 99 after an exception.
long st_CalcZarEdgesLength(const double* tol, const std::vector<ZarEdgeDir>& edges, double& length);

void st_SetFacesLayer(const std::vector<_YX_FACE*>& faces, long layer);
void st_SetFilletFaceLayer(const MhwReverseData& data);
void st_SetVertexBlendFaceLayer(const MhwReverseData& data);
void st_SetErrorAndSegmentFaceLayer(const RvResultLog& log);

/// Drops the plane geometry of every uv curve of the current model that is not to be kept, and rebuilds them all.
/// @return true when the rebuild succeeded.
bool st_CreateAllUVCurve();
/// Removes, with the edges and vertices that nothing else uses, every face of the body whose loops go round its
/// surface on balance (`yx_CheckFaceEnclosesRegion`), with a warning that names it. Such a face has no boundary where
/// it runs over an open side of its surface, and a reader takes it for invalid; where its loops also cross, as those
/// of edges that lie well off a narrow surface do, the reader's healing of the whole body gives up on it, and the
/// faces beside it read back broken too. The body gets a hole there instead, whose edges are free, and the base region
/// or fillet of the model that made the face loses it, as a face that failed. @return the number of faces removed.
long st_RemoveFacesThatEncloseNothing(_YX_BODY* body, MhwReverseData& data);
/// Takes the spikes out of the loops of the body's faces that cross themselves (`yx_CutSpikesOfLoopsInBody`), with
/// sides within a tenth of `meanEdge` of each other: where a loop runs out along an edge and comes back along the next,
/// the two faces beside it meet along one edge instead. The mesh could show no such spike between its triangles: its
/// two sides are one border of the two faces, which the loop goes round twice, and a reader takes its face for invalid
/// where the loop crosses itself there. @return the number of spikes cut; their faces' uv curves are to be laid again.
long st_CutSpikesOfLoops(_YX_BODY* body, double meanEdge);
/// Removes from every face of the body, with their edges and the vertices that nothing else uses, the inner loops whose
/// edges no other loop has, that close in the parameter plane and that are narrower than a tenth of `meanEdge` on the
/// mean: twice their area over their length. Such a loop is a crack of the mesh inside a region, whose sides lie on
/// each other, and no hole; a reader takes its face for invalid, as its loop crosses itself or its orientation cannot
/// be told. The face covers the crack instead. @return the number of faces that lost such loops.
long st_RemoveSlitsFromFaces(_YX_BODY* body, double meanEdge);

/// Refits the surface of each face of the segmented base regions, and of the error regions unless
/// `skipErrorRegions`, to the face's edges. A refit that moves a face farther than the widest gap between its edges
/// and its old surface, and 0.1 mm more, is taken back. Polls for a cancel before each face. @return 0; -1 when
/// cancelled, with the faces before refitted; 99 when a collection failed or after an exception.
long st_FitSurfaceToEdgesForErrorAndSegmentFaces(const MhwReverseData& data, bool skipErrorRegions);

/// Gives every face of every base region the model's base-region colour.
void st_SetFaceColor(MhwReverseData& data);

}  // namespace mhns::driver_stages
