// The base patches of a region: its mesh cut along the boundary constraints, the triangles grouped between the cuts,
// the patches linked with their constraints into a tree, and one cross-field surface fitted to each patch.

#include "reverse/base_surface/BasePatches.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "reverse/RvCreateSurfaceByCrossField.h"
#include "reverse/base_surface/BaseSurfaceStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

/// The patch on the other side of the constraint from `patch`.
std::int32_t st_OtherSide(const st_BoundaryConstraint& constraint, std::int32_t patch) {
  return constraint.m_iBasePatchId1 == patch ? constraint.m_iBasePatchId2 : constraint.m_iBasePatchId1;
}

long st_AttachConstraintRecursive(std::int32_t constraint, std::int32_t patch,
                                  std::vector<st_BoundaryConstraint>& constraints, std::vector<st_BasePatch>& patches,
                                  std::int32_t root, std::uint64_t* calls) {
  ++*calls;
  if (*calls > patches.size() + 1 || patch < 0 || patch >= static_cast<std::int32_t>(patches.size()))
    return kLog.Error("exceptional case at st_AttachConstraintRecursive", 1);
  st_BasePatch& entered = patches[static_cast<std::size_t>(patch)];
  entered.m_iUseConstraintId = constraint;
  if (patch == root) return 0;
  const std::vector<std::int32_t> next = entered.m_viConstraintId;
  for (const std::int32_t d : next) {
    if (d == constraint) continue;
    const std::int32_t other = st_OtherSide(constraints[static_cast<std::size_t>(d)], patch);
    if (st_AttachConstraintRecursive(d, other, constraints, patches, root, calls) != 0)
      return kLog.Error("at st_AttachConstraintRecursive", 2);
  }
  return 0;
}

}  // namespace

namespace mhns::base_surface {

void ReleaseBasePatchSurfaces(std::vector<st_BasePatch>& patches) {
  for (st_BasePatch& patch : patches) {
    patch.m_zNbf.Reset();
    patch.m_pzNbfOrg.Reset();
  }
}

long CutBaseRegionAlongBoundaryConstraints(tbx::TbmTriangleSet* mesh, std::vector<st_BoundaryConstraint>& constraints,
                                           std::vector<std::vector<std::int32_t>>& triangleGroups,
                                           std::vector<std::vector<std::int32_t>>& vertexGroups) {
  triangleGroups.clear();
  vertexGroups.clear();
  if (constraints.empty()) {
    std::vector<std::int32_t> all;
    for (const MhwTriangleP triangle : TrianglesOf(mesh)) all.push_back(triangle.index());
    triangleGroups.push_back(std::move(all));
    return 0;
  }
  std::vector<MhwPolyline> polylines;
  for (const st_BoundaryConstraint& constraint : constraints) polylines.push_back(constraint.m_zPolyline);
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  std::vector<MhwPolyline> divided;
  const long code = g_DividePolygonAlongMultiPolyline2(tolerances, mesh, polylines, divided);
  if (code != 0 || divided.empty()) return kLog.FailedWith(code, "g_DividePolygonAlongMultiPolyline2"), 1;
  if (divided.size() != constraints.size()) return kLog.Error("NewPolyline.size() != BC.size()", 2);
  std::vector<std::vector<int>> groups;
  if (const long grouped = g_GroupingTrianglesByPolylines(mesh, divided, &groups)) {
    kLog.Push("st_CutBaseRegionAlongBoundaryConstraints", grouped, "g_GroupingTrianglesByPolylines");
    return 10;
  }
  std::set<int> onPolylines;
  for (std::size_t i = 0; i < divided.size(); ++i) {
    divided[i].CollectIntVtx(onPolylines);
    constraints[i].m_zPolyline.Swap(divided[i]);
  }
  for (std::vector<int>& group : groups) std::sort(group.begin(), group.end());
  std::vector<st_BoundaryConstraint> kept;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    std::set<int> touched;
    constraints[i].m_zPolyline.CollectRelatedTriangle(touched);
    int sides = 0;
    for (const std::vector<int>& group : groups)
      if (std::any_of(group.begin(), group.end(), [&](int t) { return touched.contains(t); })) ++sides;
    if (sides < 2) {
      kLog.InfoWith(static_cast<long>(i), "Inner-Seam BoundaryConstraint will be ignored");
      continue;
    }
    kept.push_back(std::move(constraints[i]));
  }
  constraints = std::move(kept);
  for (const std::vector<int>& group : groups) {
    std::set<std::int32_t> vertices;
    for (const int t : group) {
      MhwVertexP corners[3];
      if (!MhwTriangleP(mesh, t).GetVertices(corners)) continue;
      for (const MhwVertexP& corner : corners)
        if (!onPolylines.contains(corner.index())) vertices.insert(corner.index());
    }
    triangleGroups.emplace_back(group.begin(), group.end());
    vertexGroups.emplace_back(vertices.begin(), vertices.end());
  }
  return 0;
}

long CreateBasePatchFromBoundaryConstraints(tbx::TbmTriangleSet* mesh, std::vector<st_BoundaryConstraint>& constraints,
                                            std::vector<st_BasePatch>& patches) {
  constexpr const char* kName = "st_CreateBasePatchFromBoundaryConstraints";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    if (TrianglesOf(mesh).begin() == TrianglesOf(mesh).end())
      return kLog.Error("exceptional case at st_CreateBasePatchFromBoundaryConstraints", 1);
    std::vector<std::vector<std::int32_t>> triangleGroups, vertexGroups;
    if (const long code = CutBaseRegionAlongBoundaryConstraints(mesh, constraints, triangleGroups, vertexGroups)) {
      kLog.Clear(MH_LOG_ERROR, kName, code, "st_CutBaseRegionAlongBoundaryConstraints");
      return 2L;
    }
    for (std::size_t i = 0; i < constraints.size(); ++i) constraints[i].m_iId = static_cast<std::int32_t>(i);
    if (triangleGroups.empty()) return 0L;
    std::size_t largest = 0;
    for (std::size_t g = 1; g < triangleGroups.size(); ++g)
      if (triangleGroups[g].size() > triangleGroups[largest].size()) largest = g;
    std::swap(triangleGroups[0], triangleGroups[largest]);
    if (vertexGroups.size() == triangleGroups.size()) std::swap(vertexGroups[0], vertexGroups[largest]);
    vertexGroups.resize(triangleGroups.size());
    std::vector<std::set<std::int32_t>> constraintsOfGroup(triangleGroups.size());
    for (const st_BoundaryConstraint& constraint : constraints) {
      MhwPolyline path = constraint.m_zPolyline;
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) path.Reverse();
        std::vector<int> inner;
        if (const long code = path.CollectInnerVtx(mesh, {}, inner))
          kLog.Clear(MH_LOG_WARNING, kName, code, "CollectInnerVtx");
        std::sort(inner.begin(), inner.end());
        long best = -1;
        std::size_t winner = 0;
        for (std::size_t g = 0; g < vertexGroups.size(); ++g) {
          std::vector<int> common;
          std::set_intersection(inner.begin(), inner.end(), vertexGroups[g].begin(), vertexGroups[g].end(),
                                std::back_inserter(common));
          if (static_cast<long>(common.size()) > best) {
            best = static_cast<long>(common.size());
            winner = g;
          }
        }
        if (best > 0) constraintsOfGroup[winner].insert(constraint.m_iId);
      }
    }
    for (std::size_t g = 0; g < triangleGroups.size(); ++g) {
      st_BasePatch patch;
      patch.m_iId = static_cast<std::int32_t>(g);
      std::set<std::int32_t> triangles(triangleGroups[g].begin(), triangleGroups[g].end());
      patch.m_viTriangleId.assign(triangles.begin(), triangles.end());
      for (const std::int32_t c : constraintsOfGroup[g]) {
        st_BoundaryConstraint& constraint = constraints[static_cast<std::size_t>(c)];
        if (constraint.m_iBasePatchNum == 0) {
          constraint.m_iBasePatchId1 = patch.m_iId;
        } else if (constraint.m_iBasePatchNum == 1) {
          constraint.m_iBasePatchId2 = patch.m_iId;
        } else {
          return kLog.Error("exceptional case at st_CreateBasePatchFromBoundaryConstraints", 10);
        }
        ++constraint.m_iBasePatchNum;
        patch.m_viConstraintId.push_back(c);
      }
      patches.push_back(std::move(patch));
    }
    return 0L;
  });
}

long CreateBasePatchTree(std::vector<st_BoundaryConstraint>& constraints, std::vector<st_BasePatch>& patches,
                         bool closed) {
  const long difference = static_cast<long>(patches.size()) - static_cast<long>(constraints.size());
  if (patches.empty() || difference != (closed ? 0 : 1))
    return kLog.Error("exceptional case at st_CreateBasePatchTree", 1);
  if (!closed) patches[0].m_bRoot = true;
  std::uint64_t calls = 0;
  const std::vector<std::int32_t> first = patches[0].m_viConstraintId;
  for (const std::int32_t c : first) {
    const std::int32_t other = st_OtherSide(constraints[static_cast<std::size_t>(c)], 0);
    if (st_AttachConstraintRecursive(c, other, constraints, patches, 0, &calls) != 0)
      return kLog.Error("st_AttachConstraintRecursive", 2);
  }
  return 0;
}

long CreateSurfaceByCrossField(tbx::TbmTriangleSet* mesh, double tolGap, double tolOffset, double tolGapMax,
                               double averageEdgeLength,
                               const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                               const std::vector<st_BoundaryConstraint>& constraints, const st_BasePatch& patch,
                               const std::set<int>& noiseVertices, bool noTree, _nf_surf** surface) {
  MhDirectedVertex reference;
  if (!patch.m_bRoot && !noTree && !patch.m_viConstraintId.empty()) {
    std::int32_t chosen = patch.m_viConstraintId.front();
    for (const std::int32_t c : patch.m_viConstraintId)
      if (c >= 0 && c < static_cast<std::int32_t>(constraints.size()) &&
          constraints[static_cast<std::size_t>(c)].m_iId == patch.m_iUseConstraintId) {
        chosen = c;
        break;
      }
    if (chosen >= 0 && chosen < static_cast<std::int32_t>(constraints.size()))
      reference = constraints[static_cast<std::size_t>(chosen)].m_zDirectedVertex;
  }
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  tbx::TbmAutoNfSurfPtr fitted;
  double distance = 0.0;
  const long result = RvCreateSurfaceByCrossField::CreateNbf(
      CurrentRegionId(), patch.m_iId, tolerances, tolGap, tolOffset, -1.0, averageEdgeLength, mesh,
      patch.m_viTriangleId, noiseVertices, curvature, reference, true, true, fitted.Out(), &distance);
  if (result != 0) return kLog.FailedWith(result, "RvCreateSurfaceByCrossField::CreateNbf"), 1;
  if (!fitted) return kLog.FailedWith(patch.m_iId, "Failed to Create surface patch"), 2;
  if (tolGapMax > 0.0 && distance > tolGapMax) {
    char text[256];
    std::snprintf(text, sizeof(text), "patch[%ld] surface-polygon gap = (%lf) > limit tolerance (%lf)",
                  static_cast<long>(patch.m_iId), distance, tolGapMax);
    kLog.Failed(text);
    return 3;
  }
  if (surface) *surface = fitted.Detach();
  return 0;
}

}  // namespace mhns::base_surface
