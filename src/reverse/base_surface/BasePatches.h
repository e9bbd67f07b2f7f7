#pragma once

// The cutting lines (boundary constraints) across a base region and the base patches they cut it into, as the general
// path of the base-surface builder carries them from stage to stage. Ids are positions in the lists.

#include <cstdint>
#include <set>
#include <vector>

#include "kernel/Handles.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwPolyline.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/RvSharedPtrMember.h"
#include "reverse/ZarEdgeSequence.h"
#include "vector/Vec3.h"

struct _nf_surf;
struct _nw_curv;
struct MapZarEdgeToPolygonFreeEdge;
namespace tbx {
class TbmTriangleSet;
}

/// One cutting line across the region, from one boundary vertex of its mesh to another.
struct st_BoundaryConstraint {
  std::int32_t m_iId = -1;
  /// At the first terminal: its point, normal and a direction across the cut.
  MhDirectedVertex m_zDirectedVertex;
  std::int32_t m_aiVertexId[2] = {-1, -1};
  bool m_bSharpEdge = false;
  bool m_bPlanarBoundary = false;
  /// The path on the mesh from terminal 0 to terminal 1; after the cut, the one along the new mesh edges.
  MhwPolyline m_zPolyline;
  std::int32_t m_iBasePatchNum = 0;
  std::int32_t m_iBasePatchId1 = -1;
  std::int32_t m_iBasePatchId2 = -1;
  bool m_bDivided = false;
};

/// One piece of the region after the cut, with its surface and face.
struct st_BasePatch {
  std::int32_t m_iId = 0;
  std::vector<std::int32_t> m_viTriangleId;
  bool m_bRoot = false;
  std::vector<std::int32_t> m_viConstraintId;
  /// The constraint through which the tree walk reached the patch.
  std::int32_t m_iUseConstraintId = -1;
  /// The working surface was divided along the cut, which then runs along its side `m_iCutSide`.
  bool m_bIsoCut = false;
  bool m_bSurfaceFailed = false;
  /// 1 u = 0, 2 u = 1, 3 v = 0, 4 v = 1.
  std::int32_t m_iCutSide = 0;
  /// 0 at a constant u, 1 at a constant v.
  std::int32_t m_iCutDirection = -1;
  mhns::RvSharedNfSurf m_pzNbfOrg;
  mhns::RvSharedNfSurf m_zNbf;
  _YX_FACE* m_pFace = nullptr;
  std::int32_t m_iCutEdgeId = -1;
  std::vector<_YX_EDGE*> m_vpCutEdge;
  bool m_bG1Failed = false;
};

namespace mhns::base_surface {

/// Empties both surface holders of every patch.
void ReleaseBasePatchSurfaces(std::vector<st_BasePatch>& patches);

/// Cuts the mesh along the constraints' polylines and groups its triangles between them. Constraints that separate
/// nothing are dropped; the others get the polylines along the new mesh edges.
/// @param vertexGroups the vertices of each group, off the polylines, ascending
/// @return 0; 1 the division failed; 2 it gave another number of polylines; 10 the grouping failed.
long CutBaseRegionAlongBoundaryConstraints(tbx::TbmTriangleSet* mesh, std::vector<st_BoundaryConstraint>& constraints,
                                           std::vector<std::vector<std::int32_t>>& triangleGroups,
                                           std::vector<std::vector<std::int32_t>>& vertexGroups);
/// Cuts the region into patches, the largest first, each knowing the constraints beside it and they the patches.
/// @return 0; 1 no triangle; 2 the cut failed; 10 a constraint beside three patches; 99.
long CreateBasePatchFromBoundaryConstraints(tbx::TbmTriangleSet* mesh, std::vector<st_BoundaryConstraint>& constraints,
                                            std::vector<st_BasePatch>& patches);
/// Links the patches into a tree from patch 0, each knowing the constraint through which it is reached.
/// @param closed the region is closed, so that patches and constraints are as many
/// @return 0; 1 the counts do not make a tree; 2 the walk failed or came round again.
long CreateBasePatchTree(std::vector<st_BoundaryConstraint>& constraints, std::vector<st_BasePatch>& patches,
                         bool closed);
/// Fits one surface to the patch through the cross field, turned by its parent constraint's directed vertex.
/// @param surface may be null, which frees an accepted surface
/// @return 0; 1 the fitter failed; 2 it gave no surface; 3 the surface lies farther than a positive `tolGapMax`.
long CreateSurfaceByCrossField(tbx::TbmTriangleSet* mesh, double tolGap, double tolOffset, double tolGapMax,
                               double averageEdgeLength,
                               const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                               const std::vector<st_BoundaryConstraint>& constraints, const st_BasePatch& patch,
                               const std::set<int>& noiseVertices, bool noTree, _nf_surf** surface);

/// Which half of the surface divided along the cut belongs to the patch, and whether the division is sound: no
/// vertex lies more than 5 average edges on the wrong side, nor beyond the cut's ends more than `tolGapMax`.
/// @param uv the parameters of the two terminals; @param foot the parent constraint's directed vertex on the surface
/// @return 0 usable; -1 not usable (`keepFirstHalf` still set); 5 evaluation failed; 6 no side vector; 99.
long ChooseEffectiveSideFromDividedNbf(const double* tolerances, double tolGapMax, const _nf_surf* surface,
                                       const double uv[2][2], bool alongV, const Vec3& foot, const st_BasePatch& patch,
                                       double averageEdgeLength, tbx::TbmTriangleSet* mesh, bool* keepFirstHalf);
/// Makes the kernel edge along the patch's parent constraint: the isoparametric curve of the working surface through
/// a terminal, on which the surface is divided and the patch's half kept, or else a spline through the constraint.
/// Nothing to do for the root, a failed surface or a rebuilt constraint.
/// @return 0; 1 topology or projection; 2, 3 a terminal; 5 the side choice; 11-15 iso curves and division; 16 the
///   spline; 17 the reversal; 21, 22 the kernel curve and edge; 99.
long CreateCuttingCurveAlongBoundaryConstraint(const double* tolerances, double tolGapMax, double averageEdgeLength,
                                               tbx::TbmTriangleSet* mesh, st_BasePatch& patch,
                                               const std::vector<st_BoundaryConstraint>& constraints,
                                               const std::set<std::int64_t>& rebuiltCurveConstraints,
                                               const std::vector<_nw_curv*>& curves, const _nf_surf* surface);
/// A copy of the surface with each knot span of `direction` (0 u, 1 v) divided into `parts`.
/// @param refined may be null. @return 0, or 1.
long InsNt2Nbf(const double* tolerances, const _nf_surf* surface, int parts, int direction, _nf_surf** refined);
/// Lays the side of the cut of `surface` on the parent's surface, tangent to it, about the middle of the constraint.
/// @return 0; 1 no boundary curve; 2 the terminals were not projected; 5 the adjustment failed.
long MaintainBoundaryContinuityAlongEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, const st_BasePatch& patch,
                                         const st_BoundaryConstraint& constraint, const _nf_surf* surface,
                                         const _nf_surf* parentSurface, _nf_surf** adjusted);
/// Makes a patch surface divided along its cut meet its parent's with tangent continuity there, and lays the cutting
/// edge on the new side. Sharp and rebuilt constraints are left alone.
/// @return 0; -1 a working surface is missing; 1 a kernel call failed; 2 the adjustment failed.
long ModifyBaseSurfaceForG1Continuity(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                      const std::vector<st_BoundaryConstraint>& constraints,
                                      const std::set<std::int64_t>& rebuiltCurveConstraints,
                                      std::vector<st_BasePatch>& patches, st_BasePatch& patch);
/// Where exactly two loop edges meet a cutting edge's end, moves the vertex onto the cut's end and bends them to it.
/// @return 0; 11 the cut's ends were not read; 21, 22 a loop edge's curve was not read or replaced; 99.
long HealBoundaryEdgeTerminals(const double* tolerances, const st_BasePatch& patch);
/// Whether the face's outer loop stays within `threshold` of its surface's bounds. @return 0.
long CheckSmallSurface(const double* tolerances, _YX_FACE* face, double threshold, const _nf_surf* surface,
                       bool* passes);
/// Refits the face's surface to its edges and, unless they are kept, projects the edges back onto it.
void HealFaceEdgeSurfGap(double tolGap, _YX_FACE* face, const std::vector<_YX_FACE*>& faces, bool keepBoundaryEdge);

// ---- The stages round the patches that the general path calls ----

/// Finds the cutting lines of the region: between fillet corners, along sharp edges and planar borders, and across
/// necks and curved parts; a cancel of the job stops it after the detector that sees it, for the caller to find.
/// @return 0, or the code of the detector that failed.
long DetectBaseRegionCuttingLine(const double* tolerances, double averageEdgeLength, tbx::TbmTriangleSet* mesh,
                                 const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                                 std::int32_t cuttingMode, bool sharpEdgeConstraint,
                                 const std::vector<_fw_vec>& filletCorners, const std::vector<_nw_curv*>& curves,
                                 std::vector<st_BoundaryConstraint>& constraints);
/// Makes a face for each patch in `order`, on its surface, with the region's loops divided by the cutting edges.
/// @return 0; a positive code of the stage that failed; a negative one when the region is to become one face.
long CreateFacesFromBasePatches(const double* tolerances, tbx::TbmTriangleSet* mesh, bool keepBoundaryEdge, bool noTree,
                                double averageEdgeLength, const std::vector<std::int32_t>& order,
                                const std::set<std::int64_t>& rebuiltCurveConstraints,
                                std::vector<st_BasePatch>& patches, std::vector<st_BoundaryConstraint>& constraints,
                                std::vector<std::vector<ZarEdgeSequence>>& loops,
                                MapZarEdgeToPolygonFreeEdge& freeEdgeMap,
                                std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>& recoverPatches,
                                std::vector<std::vector<ZarEdgeSequence>>& leftOverLoops);
/// One patch and one face for the whole region, refilling both lists. @return 0, or the code of the failing step.
long CreateOneFaceForRecovery(const double* tolerances, tbx::TbmTriangleSet* mesh,
                              const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                              const std::set<int>& noiseVertices, std::int32_t cuttingMode, bool keepBoundaryEdge,
                              double tolGap, double tolOffset, double tolGapMax, double averageEdgeLength,
                              std::vector<std::vector<ZarEdgeSequence>>& loops,
                              std::vector<st_BoundaryConstraint>& constraints, std::vector<st_BasePatch>& patches);

}  // namespace mhns::base_surface
