// The general path of the base-surface builder: the region cut into base patches along its constraints, a cross-field
// surface for each, cutting edges between them made tangent, a face per patch healed and checked, and a single face
// for the whole region when the patch faces cannot be made.

#include <map>
#include <set>

#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/base_surface/BasePatches.h"
#include "reverse/base_surface/BaseSurfaceStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
constexpr const char* kSelf = "MhwBaseSurface::CreateMultiSurfaceByCrossField";
constexpr long kCancelled = -1;

/// Depth first from each new patch: a patch before those that hang from it. @return false on a cycle.
bool st_VisitBasePatch(std::int32_t p, const std::vector<st_BoundaryConstraint>& constraints,
                       const std::vector<st_BasePatch>& patches, std::vector<int>& state,
                       std::vector<std::int32_t>& order) {
  if (state[static_cast<std::size_t>(p)] == 1) return false;
  if (state[static_cast<std::size_t>(p)] == 2) return true;
  state[static_cast<std::size_t>(p)] = 1;
  const st_BasePatch& patch = patches[static_cast<std::size_t>(p)];
  for (const std::int32_t c : patch.m_viConstraintId) {
    if (c == patch.m_iUseConstraintId || c < 0 || c >= static_cast<std::int32_t>(constraints.size())) continue;
    const st_BoundaryConstraint& constraint = constraints[static_cast<std::size_t>(c)];
    std::int32_t other = -1;
    if (constraint.m_iBasePatchId1 == p) {
      other = constraint.m_iBasePatchId2;
    } else if (constraint.m_iBasePatchId2 == p) {
      other = constraint.m_iBasePatchId1;
    }
    if (other < 0 || other >= static_cast<std::int32_t>(patches.size())) continue;
    if (!st_VisitBasePatch(other, constraints, patches, state, order)) return false;
  }
  state[static_cast<std::size_t>(p)] = 2;
  order.push_back(p);
  return true;
}

bool st_SortBasePatch(const std::vector<st_BoundaryConstraint>& constraints, const std::vector<st_BasePatch>& patches,
                      std::vector<std::int32_t>& order) {
  order.clear();
  std::vector<int> state(patches.size(), 0);
  for (std::size_t p = 0; p < patches.size(); ++p)
    if (state[p] == 0 && !st_VisitBasePatch(static_cast<std::int32_t>(p), constraints, patches, state, order))
      return false;
  std::reverse(order.begin(), order.end());
  return true;
}

/// Deletes each patch's cutting edge and the edges it added to close its loops, every edge once.
void st_DeleteBasePatchCutEdges(std::vector<st_BasePatch>& patches) {
  std::set<_YX_EDGE*, HandleLess> edges;
  for (const st_BasePatch& patch : patches) {
    _YX_EDGE* cut = nullptr;
    if (patch.m_iCutEdgeId > 0 && yx_ckegid(patch.m_iCutEdgeId, &cut) == 0 && cut != nullptr) edges.insert(cut);
    for (_YX_EDGE* edge : patch.m_vpCutEdge)
      if (edge != nullptr) edges.insert(edge);
  }
  for (_YX_EDGE* edge : edges) yx_deledg(&edge);
}

/// Deletes the patches' faces, which the caller is not to see after a failure.
void st_DeleteBasePatchFaces(std::vector<st_BasePatch>& patches) {
  for (st_BasePatch& patch : patches) {
    if (patch.m_pFace != nullptr) yx_delfac(0, patch.m_pFace);
    patch.m_pFace = nullptr;
  }
}

void st_FitEdgesToVerticesInLoops(const std::vector<std::vector<ZarEdgeSequence>>& loops) {
  for (const std::vector<ZarEdgeSequence>& loop : loops)
    for (const ZarEdgeSequence& sequence : loop)
      if (const long code = mhns::base_surface::FitEdgeToVertexInLoop(sequence))
        kLog.FailedWith(code, "st_FitEdgeToVertexInLoop");
}

}  // namespace

long MhwBaseSurface::CreateMultiSurfaceByCrossField(
    tbx::TbmTriangleSet* mesh, const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
    const std::vector<_nw_curv*>& curves, const std::set<int>& noiseVertices,
    std::vector<std::vector<ZarEdgeSequence>>& loops, const std::vector<_fw_vec>& filletCorners,
    MapZarEdgeToPolygonFreeEdge& freeEdgeMap, std::vector<_YX_FACE*>& faces, std::uint64_t* failedCount) {
  using namespace mhns::base_surface;
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  std::vector<st_BoundaryConstraint> constraints;
  std::vector<st_BasePatch> patches;
  if (m_bDetectConstraint) {
    if (const long code = DetectBaseRegionCuttingLine(tolerances, m_dAverageEdgeLength, mesh, curvature, m_iCuttingMode,
                                                      m_bSharpEdgeConstraint, filletCorners, curves, constraints)) {
      constraints.clear();
      // The search for the ends of bands takes seconds on a fine region.
      if (mhns::Cancelled()) return kCancelled;
      kLog.InfoWith(code, "st_DetectBaseRegionCuttingLine");
    }
  }
  if (const long code = CreateBasePatchFromBoundaryConstraints(mesh, constraints, patches)) {
    kLog.FailedWith(code, "st_CreateBasePatchFromBoundaryConstraints");
    return 1;
  }
  bool noTree = false;
  if (const long code = CreateBasePatchTree(constraints, patches, m_iCuttingMode == 2)) {
    kLog.FailedWith(code, "st_CreateBasePatchTree");
    noTree = true;
  }
  yx_GetTol(tolerances);
  std::set<std::size_t> failedPatches;
  for (std::size_t p = 0; p < patches.size(); ++p) {
    st_BasePatch& patch = patches[p];
    tbx::TbmAutoNfSurfPtr fitted;
    const long code = CreateSurfaceByCrossField(mesh, m_dTolGap, m_dTolOffset, m_dTolGapMax, m_dAverageEdgeLength,
                                                curvature, constraints, patch, noiseVertices, noTree, fitted.Out());
    if (code != 0) {
      kLog.FailedWith(code, "st_CreateBasePatchSurface");
      if (!m_bAllowFailedPatch) {
        ReleaseBasePatchSurfaces(patches);
        return 20;
      }
      patch.m_bSurfaceFailed = true;
      failedPatches.insert(p);
    }
    if (m_bSurfaceOnly) {
      ReleaseBasePatchSurfaces(patches);
      if (code != 0 || !fitted) return 20;
      // A surface of an earlier run on this object goes.
      const tbx::TbmAutoNfSurfPtr earlier(m_pSurface);
      m_pSurface = fitted.Detach();
      return 0;
    }
    patch.m_zNbf.Reset();
    patch.m_pzNbfOrg.Reset();
    if (fitted) {
      _nf_surf* copy = nullptr;
      if (const long copied = nfCpyNbf(fitted.Get(), &copy)) {
        kLog.Clear(mhns::MH_LOG_ERROR, kSelf, copied, "nfCpyNbf");
        ReleaseBasePatchSurfaces(patches);
        return 99;
      }
      patch.m_pzNbfOrg.SetData(fitted.Detach());
      patch.m_zNbf.SetData(copy);
    }
  }
  // A cancel during a patch's fit fails it and every patch after it, but the curves and faces of the others would
  // still take seconds.
  if (mhns::Cancelled()) {
    ReleaseBasePatchSurfaces(patches);
    return kCancelled;
  }
  if (failedPatches.size() == patches.size()) {
    kLog.Failed("Failed to create all of the base patch surfaces");
    ReleaseBasePatchSurfaces(patches);
    return 20;
  }
  std::vector<std::int32_t> order;
  const bool sorted = st_SortBasePatch(constraints, patches, order);
  if (!sorted) {
    kLog.Failed("could not sort base-patch");
    order.clear();
    for (std::size_t p = 0; p < patches.size(); ++p) order.push_back(static_cast<std::int32_t>(p));
  }
  std::set<std::int64_t> rebuilt;
  if (!failedPatches.empty()) {
    std::set<std::int64_t> besideFailed;
    for (const st_BasePatch& patch : patches)
      if (patch.m_bSurfaceFailed) besideFailed.insert(patch.m_viConstraintId.begin(), patch.m_viConstraintId.end());
    for (const st_BasePatch& patch : patches)
      if (!patch.m_bRoot && besideFailed.contains(patch.m_iUseConstraintId)) rebuilt.insert(patch.m_iUseConstraintId);
  }
  if (!noTree) {
    for (const std::int32_t p : order) {
      st_BasePatch& patch = patches[static_cast<std::size_t>(p)];
      if (const long code =
              CreateCuttingCurveAlongBoundaryConstraint(tolerances, m_dTolGapMax, m_dAverageEdgeLength, mesh, patch,
                                                        constraints, rebuilt, curves, patch.m_zNbf.GetData())) {
        kLog.FailedWith(code, "st_CreateCuttingCurveAlongBoundaryConstraint");
        ReleaseBasePatchSurfaces(patches);
        st_DeleteBasePatchCutEdges(patches);
        return 21;
      }
    }
    for (const std::int32_t p : order) {
      st_BasePatch& patch = patches[static_cast<std::size_t>(p)];
      if (const long code = ModifyBaseSurfaceForG1Continuity(tolerances, mesh, constraints, rebuilt, patches, patch)) {
        kLog.FailedWith(code, "st_ModifyBaseSurfaceForG1Continuity");
        patch.m_bG1Failed = true;
      }
    }
  }
  if (!m_bKeepBoundaryEdge) st_FitEdgesToVerticesInLoops(loops);
  // A failure once patch faces exist takes them and the cutting edges away again, as the caller builds the region
  // by other means.
  const auto failAfterFaces = [&](long code, const char* what) {
    kLog.Push(kSelf, code, what);
    st_DeleteBasePatchFaces(patches);
    st_DeleteBasePatchCutEdges(patches);
    ReleaseBasePatchSurfaces(patches);
    return code;
  };
  std::vector<std::vector<ZarEdgeSequence>> leftOver;
  const long made = CreateFacesFromBasePatches(tolerances, mesh, m_bKeepBoundaryEdge, noTree, m_dAverageEdgeLength,
                                               sorted ? order : std::vector<std::int32_t>{}, rebuilt, patches,
                                               constraints, loops, freeEdgeMap, m_vpzRecoverPatch, leftOver);
  if (made > 0) return failAfterFaces(made, "st_CreateFacesFromBasePatches");
  if (made < 0) {
    kLog.Warning("st_CreateFacesFromBasePatches was failed. To be recovered as a face.");
    m_vpzRecoverPatch.clear();
    st_DeleteBasePatchFaces(patches);
    st_DeleteBasePatchCutEdges(patches);
    ReleaseBasePatchSurfaces(patches);
    patches.clear();
    constraints.clear();
    if (const long code = CreateOneFaceForRecovery(tolerances, mesh, curvature, noiseVertices, m_iCuttingMode,
                                                   m_bKeepBoundaryEdge, m_dTolGap, m_dTolOffset, m_dTolGapMax,
                                                   m_dAverageEdgeLength, loops, constraints, patches))
      return failAfterFaces(code, "st_CreateOneFaceForRecovery");
    order.clear();
    for (std::size_t p = 0; p < patches.size(); ++p) order.push_back(static_cast<std::int32_t>(p));
  }
  std::set<long> invalidFaces;
  std::set<_YX_FACE*, HandleLess> projected;
  if (!m_bKeepBoundaryEdge) {
    for (const std::int32_t p : order) {
      st_BasePatch& patch = patches[static_cast<std::size_t>(p)];
      if (const long code = HealBoundaryEdgeTerminals(tolerances, patch))
        return failAfterFaces(code, "st_HealBoundaryEdgeTerminals");
      if (patch.m_zNbf.IsEmpty() || patch.m_pFace == nullptr) continue;
      _nf_surf* surface = nullptr;
      if (const long code = yx_GetFaceSurfGeometryPtr(patch.m_pFace, &surface))
        return failAfterFaces(code, "yx_GetFaceSurfGeometryPtr"), 5;
      bool passes = true;
      CheckSmallSurface(tolerances, patch.m_pFace, 10.0 * m_dAverageEdgeLength, surface, &passes);
      if (!passes) {
        long index = 0;
        yx_getidx(patch.m_pFace, &index);
        invalidFaces.insert(index);
      } else {
        if (const long code = ProjectFaceEdgeOntoSurface(m_dAverageEdgeLength, patch.m_pFace, projected))
          return failAfterFaces(code, "st_ProjectFaceEdgeOntoSurface"), 6;
        projected.insert(patch.m_pFace);
      }
    }
  }
  ReleaseBasePatchSurfaces(patches);
  st_FitEdgesToVerticesInLoops(loops);
  const std::size_t before = faces.size();
  for (st_BasePatch& patch : patches) {
    if (patch.m_pFace == nullptr) {
      kLog.Warning(mhns::Format("=== No Face was created === Region[%ld] patch(%ld)",
                                static_cast<long>(m_iBaseRegionId), static_cast<long>(patch.m_iId))
                       .c_str());
      continue;
    }
    long index = 0;
    yx_getidx(patch.m_pFace, &index);
    if (invalidFaces.contains(index)) {
      kLog.Failed(mhns::Format("=== Invalid Face was deleted! === Region[%ld] patch(%ld)",
                               static_cast<long>(m_iBaseRegionId), static_cast<long>(patch.m_iId))
                      .c_str());
      if (const long code = yx_delfac(0, patch.m_pFace)) kLog.Clear(mhns::MH_LOG_WARNING, kSelf, code, "yx_delfac");
      patch.m_pFace = nullptr;
      continue;
    }
    faces.push_back(patch.m_pFace);
  }
  if (noTree) {
    const std::vector<_YX_FACE*> made(faces.begin() + static_cast<std::ptrdiff_t>(before), faces.end());
    for (const st_BasePatch& patch : patches)
      if (patch.m_pFace != nullptr) HealFaceEdgeSurfGap(m_dTolGap, patch.m_pFace, made, m_bKeepBoundaryEdge);
  }
  if (failedCount) *failedCount = patches.size() - (faces.size() - before);
  return 0;
}
