// The faces of the base patches: the loops of the region divided along the patch borders, an outer loop and face for
// each patch, the loops left over as holes of the nearest patch (or joined to its face where they run back along its
// edges), recover patches for those without a face, and the one face that stands for the whole region when the patch
// faces cannot be made.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/EdgeUses.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/base_surface/BasePatches.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "reverse/base_surface/LoopEdgeGraph.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

using RecoverLoops = std::map<int, std::vector<ZarEdgeSequence>>;

std::vector<long long> st_WideTriangles(const std::vector<std::int32_t>& triangles) {
  return {triangles.begin(), triangles.end()};
}

/// Points along the loop's edges, a few per edge as the kernel's sampling gives them.
std::vector<Vec3> st_SampleLoop(const double* tolerances, const ZarEdgeSequence& loop) {
  std::vector<Vec3> points;
  for (const ZarEdgeDir& directed : loop) {
    _nw_curv* curve = nullptr;
    _YX_EDGE* edge = directed.GetEdge();
    if (edge == nullptr || yx_GetEdgeGeometryPtr(edge, &curve) != 0 || curve == nullptr) continue;
    KernelArray<double> parameters;
    if (gm_SamplePointsOnCurve(tolerances[1], curve, 2, parameters.countOut(), parameters.out()) != 0) {
      kLog.Error("gm_SamplePointsOnCurve", 0);
      continue;
    }
    for (const double t : parameters) {
      Vec3 point{};
      if (const long code = yx_gtptvc(tolerances, 0, t, curve, point)) kLog.FailedWith(code, "yx_gtptvc");
      points.push_back(point);
    }
  }
  return points;
}

/// The largest distance from the points to the finder's triangles; minus infinity without points.
double st_LargestDistance(const double* tolerances, const MhwNearestPointFinder& finder,
                          const std::vector<Vec3>& points, bool throwOnMiss) {
  double largest = -std::numeric_limits<double>::infinity();
  for (const Vec3& point : points) {
    MhwPolygonPoint nearest;
    double distance = 0.0;
    if (!finder.FindNearestPoint(tolerances[0], point, nearest, &distance) && throwOnMiss)
      kLog.Throw("FindNearestPoint");
    largest = std::max(largest, distance);
  }
  return largest;
}

void st_DeleteFaces(std::vector<_YX_FACE*>& faces) {
  for (_YX_FACE* face : faces)
    if (face != nullptr) yx_delfac(0, face);
  faces.clear();
}

/// The edge laid along the constraint when the patch surfaces were cut, by this patch or by the one hanging from it.
_YX_EDGE* st_GetConstraintCutEdge(const st_BoundaryConstraint& constraint, const st_BasePatch& patch,
                                  const std::vector<st_BasePatch>& patches) {
  long id = -1;
  if (patch.m_iUseConstraintId == constraint.m_iId) {
    id = patch.m_iCutEdgeId;
  } else {
    const std::int32_t other =
        constraint.m_iBasePatchId1 == patch.m_iId ? constraint.m_iBasePatchId2 : constraint.m_iBasePatchId1;
    if (other >= 0 && static_cast<std::size_t>(other) < patches.size() &&
        patches[static_cast<std::size_t>(other)].m_iUseConstraintId == constraint.m_iId)
      id = patches[static_cast<std::size_t>(other)].m_iCutEdgeId;
  }
  _YX_EDGE* edge = nullptr;
  if (id > 0 && yx_ckegid(id, &edge) != 0) edge = nullptr;
  return edge;
}

/// The parameters of the constraint's two terminal vertices on the curve, ascending. @return 0 or 1.
long st_TerminalParameters(const double* tolerances, tbx::TbmTriangleSet* mesh, const st_BoundaryConstraint& constraint,
                           const _nw_curv* curve, MhwVertexP* vertices, double* parameters) {
  for (int i = 0; i < 2; ++i) {
    vertices[i] = MhwVertexP(mesh, constraint.m_aiVertexId[i]);
    if (!vertices[i].IsValid()) return kLog.Error("null", 1);
    Vec3 point{};
    vertices[i].GetPoint(&point.x);
    if (yx_cvprp0(tolerances, tolerances[2], curve, point, &parameters[i]) != 0) return kLog.Error("yx_cvprp0", 1);
  }
  if (parameters[1] < parameters[0]) std::swap(parameters[0], parameters[1]);
  return 0;
}

long st_DivideByConstraint(const double* tolerances, double averageEdgeLength, tbx::TbmTriangleSet* mesh,
                           std::vector<std::vector<ZarEdgeSequence>>& regionLoops, MapZarEdgeToPolygonFreeEdge& edgeMap,
                           std::vector<ZarEdgeSequence>& pool, const st_BoundaryConstraint& constraint,
                           const _nw_curv* curve, std::vector<_YX_EDGE*>& created, bool logCode) {
  MhwVertexP vertices[2];
  double parameters[2] = {0.0, 0.0};
  if (const long code = st_TerminalParameters(tolerances, mesh, constraint, curve, vertices, parameters)) return code;
  bool divided = false;
  const long code =
      mhns::base_surface::DivideLoopsByCurve(tolerances, averageEdgeLength, mesh, regionLoops, pool, nullptr, curve,
                                             vertices, edgeMap, false, {}, created, &divided);
  if (code != 0 || !divided) {
    if (logCode)
      kLog.FailedWith(code, "st_DivideLoopsByCurve");
    else
      kLog.Failed("st_DivideLoopsByCurve");
    return 3;
  }
  return 0;
}

void st_AppendCutEdges(std::vector<st_BasePatch>& patches, std::int32_t id, const std::vector<_YX_EDGE*>& edges) {
  if (id < 0 || static_cast<std::size_t>(id) >= patches.size()) return;
  auto& target = patches[static_cast<std::size_t>(id)].m_vpCutEdge;
  target.insert(target.end(), edges.begin(), edges.end());
}

long st_CreateOneBaseSurfaceTopology2(const double* tolerances, double averageEdgeLength, tbx::TbmTriangleSet* mesh,
                                      std::vector<std::vector<ZarEdgeSequence>>& regionLoops,
                                      MapZarEdgeToPolygonFreeEdge& edgeMap, std::vector<ZarEdgeSequence>& pool,
                                      std::vector<st_BoundaryConstraint>& constraints,
                                      std::vector<st_BasePatch>& patches, const std::set<std::int64_t>& rebuilt,
                                      const st_BasePatch& patch) {
  for (const std::int32_t index : patch.m_viConstraintId) {
    if (index < 0 || static_cast<std::size_t>(index) >= constraints.size()) continue;
    st_BoundaryConstraint& constraint = constraints[static_cast<std::size_t>(index)];
    if (constraint.m_bDivided) continue;
    tbx::TbmAutoNwCurvPtr curve;
    _YX_EDGE* cutEdge = nullptr;
    if (!rebuilt.contains(constraint.m_iId)) {
      cutEdge = st_GetConstraintCutEdge(constraint, patch, patches);
      if (cutEdge == nullptr) kLog.FailedWith(constraint.m_iId, "No Edge in Constraint");
    }
    if (cutEdge != nullptr) {
      if (const long code = yx_CopyEdgeGeometry(cutEdge, curve.Out())) {
        kLog.FailedWith(code, "yx_CopyEdgeGeometry");
        return 1;
      }
    } else if (const long code = constraint.m_zPolyline.CreateNbc(tolerances, curve.Out(), false, false, true, 1.0)) {
      kLog.FailedWith(code, "CreateNbc");
      return 1;
    }
    std::vector<_YX_EDGE*> created;
    if (const long code = st_DivideByConstraint(tolerances, averageEdgeLength, mesh, regionLoops, edgeMap, pool,
                                                constraint, curve.Get(), created, true))
      return code;
    constraint.m_bDivided = true;
    st_AppendCutEdges(patches, constraint.m_iBasePatchId1, created);
    st_AppendCutEdges(patches, constraint.m_iBasePatchId2, created);
    if (cutEdge != nullptr) yx_deledg(&cutEdge);
  }
  return 0;
}

long st_CreateBaseSurfaceTopologyFillForcedlyMode(const double* tolerances, double averageEdgeLength,
                                                  tbx::TbmTriangleSet* mesh,
                                                  std::vector<std::vector<ZarEdgeSequence>>& regionLoops,
                                                  MapZarEdgeToPolygonFreeEdge& edgeMap,
                                                  std::vector<ZarEdgeSequence>& pool,
                                                  std::vector<st_BoundaryConstraint>& constraints,
                                                  std::vector<st_BasePatch>& patches) {
  for (const st_BoundaryConstraint& constraint : constraints) {
    tbx::TbmAutoNwCurvPtr curve;
    if (const long code = constraint.m_zPolyline.CreateNbc(tolerances, curve.Out(), false, false, true, 1.0)) {
      kLog.FailedWith(code, "CreateNbc");
      return 1;
    }
    std::vector<_YX_EDGE*> created;
    if (const long code = st_DivideByConstraint(tolerances, averageEdgeLength, mesh, regionLoops, edgeMap, pool,
                                                constraint, curve.Get(), created, false))
      return code;
    for (_YX_EDGE* edge : created) {
      st_AppendCutEdges(patches, constraint.m_iBasePatchId1, {edge});
      st_AppendCutEdges(patches, constraint.m_iBasePatchId2, {edge});
    }
  }
  return 0;
}

/// Fits the face's surface to the patch's constraint edges. The fit reaches edges up to 4 mean edge lengths away, and
/// is taken back where it moves the face farther than the gaps it closes: on a noisy scan it bent the patch round a
/// boss 0.48 mm into the boss to close gaps of 0.23 mm.
void st_FitToCutEdges(const st_BasePatch& patch, double averageEdgeLength) {
  double tolerance = 0.01;
  yx_GetTolByIndex(0, &tolerance);
  if (patch.m_vpCutEdge.empty()) return;
  if (const long code = ZarGeomUtil::RefitWithinGaps(patch.m_pFace, [&] {
        return ZarGeomUtil::FitSurfaceToEdges(
            patch.m_pFace, 0.5 * tolerance, std::max(10.0 * tolerance, 4.0 * averageEdgeLength),
            static_cast<long>(patch.m_vpCutEdge.size()), patch.m_vpCutEdge.data(), false);
      }))
    kLog.FailedWith(code, "FitSurfaceToEdges");
}

long st_AttachLoops2BasePatches(const double* tolerances, double averageEdgeLength, tbx::TbmTriangleSet* mesh,
                                std::size_t regionLoopCount, const std::vector<std::int32_t>& order,
                                std::vector<ZarEdgeSequence>& pool, std::vector<st_BasePatch>& patches,
                                RecoverLoops& recoverLoops, bool keepBoundaryEdge) {
  for (const std::int32_t id : order) {
    st_BasePatch& patch = patches[static_cast<std::size_t>(id)];
    std::set<std::size_t> candidates;
    for (_YX_EDGE* cut : patch.m_vpCutEdge) {
      std::set<std::size_t> holding;
      std::size_t occurrences = 0;
      for (std::size_t j = 0; j < pool.size(); ++j)
        for (const ZarEdgeDir& directed : pool[j]) {
          _YX_EDGE* edge = directed.GetEdge();
          if (edge != nullptr && edge == cut) {
            holding.insert(j);
            ++occurrences;
          }
        }
      if (holding.size() == 1 && occurrences > 1) continue;
      if (candidates.empty()) {
        candidates = holding;
      } else {
        std::set<std::size_t> common;
        for (const std::size_t j : holding)
          if (candidates.contains(j)) common.insert(j);
        if (common.empty())
          candidates.insert(holding.begin(), holding.end());
        else
          candidates = common;
      }
      if (candidates.size() == 1) break;
    }
    if (patches.size() == 1)
      for (std::size_t j = 0; j < regionLoopCount; ++j) candidates.insert(j);
    if (candidates.empty()) {
      const std::string text = "no loop :" + std::to_string(patch.m_iId);
      kLog.Failed(text.c_str());
      continue;
    }
    MhwNearestPointFinder finder;
    finder.SetTarget(mesh, st_WideTriangles(patch.m_viTriangleId));
    double best = std::numeric_limits<double>::infinity();
    std::size_t chosen = pool.size();
    for (std::size_t j = 0; j < pool.size(); ++j) {
      if (!candidates.contains(j)) continue;
      const std::vector<Vec3> points = st_SampleLoop(tolerances, pool[j]);
      if (points.empty()) continue;
      double sum = 0.0;
      for (const Vec3& point : points) {
        MhwPolygonPoint nearest;
        double distance = 0.0;
        finder.FindNearestPoint(tolerances[0], point, nearest, &distance);
        sum += distance;
      }
      const double mean = sum / static_cast<double>(points.size());
      if (mean < best) {
        best = mean;
        chosen = j;
      }
    }
    if (chosen == pool.size() || best > 10.0 * averageEdgeLength) {
      std::ostringstream text;
      text << "small/gap surface " << best;
      kLog.Failed(text.str().c_str());
      continue;
    }
    std::vector<ZarEdgeSequence> outer = {pool[chosen]};
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(chosen));
    if (patch.m_pzNbfOrg.IsEmpty() || patch.m_pzNbfOrg.GetData() == nullptr) {
      kLog.FailedWith(patch.m_iId, "zBasePatch.m_pzNbfOrg.IsNull()");
      recoverLoops[patch.m_iId] = outer;
      continue;
    }
    std::vector<_YX_FACE*> faces;
    const long made = mhns::base_surface::CreateSurfaceWithBoundaryLoop(patch.m_pzNbfOrg.GetData(), outer, faces);
    if (made != 0 || faces.size() != 1) {
      st_DeleteFaces(faces);
      kLog.FailedWith(made, "st_CreateSurfaceWithBoundaryLoop");
      recoverLoops[patch.m_iId] = outer;
      continue;
    }
    patch.m_pFace = faces.front();
    bool fit = !patch.m_bRoot;
    if (patch.m_bIsoCut) {
      bool onSurface = false;
      double point[3] = {0.0, 0.0, 0.0};
      double gap = 0.0;
      if (const long code = mhns::base_surface::CheckLoopOnDividedSurf(tolerances, averageEdgeLength, outer,
                                                                       patch.m_zNbf.GetData(), &onSurface, point, &gap))
        kLog.FailedWith(code, "st_CheckLoopOnDividedSurf");
      if (!onSurface) {
        char text[256];
        std::snprintf(text, sizeof(text),
                      " patch[%ld] : Used untrimmed surface : constraint at (%lf, %lf, %lf); gap = (%lf) > Threshold "
                      "(%lf)",
                      static_cast<long>(patch.m_iId), point[0], point[1], point[2], gap, averageEdgeLength);
        kLog.Failed(text);
        fit = true;
      } else {
        _YX_TSUR* trimmed = nullptr;
        if (const long code = yx_GetFaceTSur(patch.m_pFace, &trimmed)) {
          kLog.FailedWith(code, "yx_GetFaceTSur");
          return 8;
        }
        _YX_SURFACE* surface = nullptr;
        if (const long code = yx_GetTSurSurface(trimmed, &surface)) {
          kLog.FailedWith(code, "yx_GetTSurSurface");
          return 9;
        }
        if (const long code = yx_UpdateTSurGeometry(trimmed, patch.m_zNbf.GetData()))
          kLog.FailedWith(code, "yx_ReplaceSurfaceGeometry");
        fit = patch.m_bG1Failed && !patch.m_bRoot;
      }
    }
    if (fit) st_FitToCutEdges(patch, averageEdgeLength);
    if (keepBoundaryEdge) continue;
    for (const ZarEdgeSequence& loop : outer) {
      _nf_surf* surface = nullptr;
      if (const long code = yx_GetFaceSurfGeometryPtr(patch.m_pFace, &surface)) {
        kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
        return 6;
      }
      if (const long code =
              mhns::base_surface::ProjectLoopOntoSurface(1.5 * averageEdgeLength, patch.m_pFace, surface, loop))
        kLog.FailedWith(code, "st_ProjectLoopOntoSurface");
    }
  }
  return 0;
}

}  // namespace

namespace mhns::base_surface {

long AddAdditionalInnerLoop2Face(_YX_FACE* face, const std::vector<ZarEdgeSequence>& loops) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  long faceId = 0;
  if (const long code = yx_getidx(face, &faceId)) return kLog.FailedWith(code, "yx_getidx"), 1;
  if (loops.empty()) return kLog.Error("invalid input", 2);
  long loopId = 0;
  if (const long code = yx_mxlpid2(&loopId)) return kLog.FailedWith(code, "yx_mxlpid2"), 11;
  _YX_TSUR* trimmed = nullptr;
  if (const long code = yx_GetFaceTSur(face, &trimmed)) return kLog.FailedWith(code, "yx_GetFaceTSur"), 12;
  std::vector<_YX_LOOP*> faceLoops;
  {
    KernelArray<_YX_LOOP*> present;
    if (const long code = yx_GetFaceAllLoop(face, present.countOut(), present.out()))
      return kLog.FailedWith(code, "yx_GetFaceAllLoop"), 13;
    faceLoops.assign(present.begin(), present.end());
  }
  for (const ZarEdgeSequence& sequence : loops) {
    if (sequence.IsEmpty()) return kLog.Error("loop has no edge!", 21);
    _YX_LOOP* loop = nullptr;
    if (const long code = yx_addlop(faceId, ++loopId, &loop)) return kLog.FailedWith(code, "yx_addlop"), 22;
    for (const ZarEdgeDir& directed : sequence) {
      _YX_EDGE* edge = directed.GetEdge();
      if (edge == nullptr) return kLog.Error("null edge", 23);
      _YX_UVC* use = nullptr;
      if (const long code = yx_adduv2(trimmed, edge, 0, directed.m_dir, -1, -1, -1, -1, 0, 0, &use))
        return kLog.FailedWith(code, "yx_adduv2"), 24;
      if (const long code = yx_atlpuv2(loop, use)) return kLog.FailedWith(code, "yx_atlpuv2"), 25;
    }
    faceLoops.push_back(loop);
  }
  if (const long code = yx_CreateRoughUVCurveOnFace2(tolerances, face, 0))
    kLog.FailedWith(code, "yx_CreateRoughUVCurveOnFace2");
  long outerCount = 0, innerCount = 0;
  if (const long code = yx_ClassifyLoopsInFace(face, &outerCount, &innerCount))
    kLog.FailedWith(code, "yx_ClassifyLoopsInFace");
  _YX_LOOP* outer = faceLoops.front();
  double largest = 0.0;
  std::vector<double> areas;
  for (_YX_LOOP* loop : faceLoops) {
    double area = 0.0;
    yx_cllpar(2, loop, &area);
    areas.push_back(area);
    if (std::abs(area) > largest) {
      largest = std::abs(area);
      outer = loop;
    }
  }
  for (_YX_LOOP* loop : faceLoops) yx_SetLoopType(loop, loop == outer ? 0 : 1);
  // When every loop turns the wrong way, it is the surface that faces the wrong way: turn it, not the loops.
  bool allWrong = true, anySigned = false;
  for (std::size_t i = 0; i < faceLoops.size(); ++i) {
    if (areas[i] == 0.0) continue;
    anySigned = true;
    const bool isOuter = faceLoops[i] == outer;
    if ((isOuter && areas[i] > 0.0) || (!isOuter && areas[i] < 0.0)) allWrong = false;
  }
  if (anySigned && allWrong) {
    if (const long code = yx_TransposeSurface(trimmed)) kLog.FailedWith(code, "yx_TransposeSurface");
  } else {
    for (std::size_t i = 0; i < faceLoops.size(); ++i) {
      long kind = -1;
      yx_GetLoopType(faceLoops[i], &kind);
      if ((kind == 1 && areas[i] > 0.0) || (kind == 0 && areas[i] < 0.0)) yx_ReverseLoop(faceLoops[i]);
    }
  }
  if (const long code = yx_SetFaceFirstLoop(face, outer)) return kLog.FailedWith(code, "yx_SetFaceFirstLoop"), 31;
  return 0;
}

long JoinLoopAlongSharedEdges(_YX_FACE* face, const ZarEdgeSequence& given, ZarEdgeSequence* joined,
                              std::vector<_YX_EDGE*>* freed) {
  const std::size_t n = given.size();
  if (n < 2) return 1;
  // The face's uses of the loop's edges, with the loop turned, where it has to be, to run the first shared edge the
  // other way from the face, as a neighbour does.
  ZarEdgeSequence loop = given;
  std::vector<_YX_UVC*> uses(n, nullptr);
  for (int turn = 0; turn < 2; ++turn) {
    std::size_t shared = 0;
    for (std::size_t i = 0; i < n; ++i) {
      _YX_EDGE* edge = loop[i].GetEdge();
      if (edge == nullptr) return 1;
      if (const long code = yx_GetEdgeUvcCorresponding2Face(edge, face, &uses[i]))
        return kLog.FailedWith(code, "yx_GetEdgeUvcCorresponding2Face"), 2;
      if (uses[i] != nullptr) ++shared;
    }
    if (shared == 0 || shared == n) return 1;
    const std::size_t first = static_cast<std::size_t>(
        std::find_if(uses.begin(), uses.end(), [](const _YX_UVC* use) { return use != nullptr; }) - uses.begin());
    long direction = YX_DIR_UNKNOWN;
    if (const long code = yx_GetUvcDirectionFlag(uses[first], &direction))
      return kLog.FailedWith(code, "yx_GetUvcDirectionFlag"), 3;
    if (direction != loop[first].m_dir) break;
    if (turn == 1) return 1;
    std::vector<ZarEdgeDir> reversed;
    for (std::size_t i = n; i-- > 0;) reversed.push_back(loop[i].Reversed());
    loop = ZarEdgeSequence(reversed);
  }
  // One stretch of shared edges round the loop: the others begin right after it.
  std::size_t starts = 0, begin = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (uses[i] == nullptr && uses[(i + n - 1) % n] != nullptr) {
      ++starts;
      begin = i;
    }
  if (starts != 1) return 1;
  std::vector<ZarEdgeDir> others;
  std::vector<_YX_UVC*> stretch;
  std::vector<_YX_EDGE*> taken;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (begin + k) % n;
    if (uses[i] == nullptr) {
      others.push_back(loop[i]);
      continue;
    }
    // A shared edge that another face or loop uses too, or that the face runs the same way, is no border of two
    // areas; the loop is then left to the caller as it came.
    long count = 0;
    if (const long code = yx_GetEdgeAllUvc(loop[i].GetEdge(), &count, nullptr))
      return kLog.FailedWith(code, "yx_GetEdgeAllUvc"), 4;
    long direction = YX_DIR_UNKNOWN;
    if (const long code = yx_GetUvcDirectionFlag(uses[i], &direction))
      return kLog.FailedWith(code, "yx_GetUvcDirectionFlag"), 3;
    if (count != 1 || direction == loop[i].m_dir) return 1;
    stretch.push_back(uses[i]);
    taken.push_back(loop[i].GetEdge());
  }
  // The face's loop runs the stretch backwards, one use right after the other, and goes on elsewhere.
  for (std::size_t j = 0; j + 1 < stretch.size(); ++j) {
    _YX_UVC* next = nullptr;
    if (const long code = yx_GetUvcNextInLoop(stretch[j + 1], &next))
      return kLog.FailedWith(code, "yx_GetUvcNextInLoop"), 4;
    if (next != stretch[j]) return 1;
  }
  _YX_UVC* before = nullptr;
  if (const long code = yx_GetUvcPrevInLoop(stretch.back(), &before))
    return kLog.FailedWith(code, "yx_GetUvcPrevInLoop"), 4;
  if (before == nullptr || before == stretch.front()) return 1;
  _YX_TSUR* trimmed = nullptr;
  if (const long code = yx_GetFaceTSur(face, &trimmed)) return kLog.FailedWith(code, "yx_GetFaceTSur"), 2;
  // The new uses wait in a loop of no face until all of them are made, so that a failure takes them away with that
  // loop and leaves the face as it was.
  _YX_LOOP* waiting = nullptr;
  if (const long code = yx_addlop2(nullptr, -1, &waiting)) return kLog.FailedWith(code, "yx_addlop2"), 2;
  const mhns::ScopeExit dropWaiting([&] { yx_dellop(0, waiting); });
  std::vector<_YX_UVC*> added;
  for (const ZarEdgeDir& directed : others) {
    _YX_UVC* use = nullptr;
    if (const long code = yx_adduv2(trimmed, directed.GetEdge(), 0, directed.m_dir, -1, -1, -1, -1, 0, 0, &use))
      return kLog.FailedWith(code, "yx_adduv2"), 4;
    if (const long code = yx_atlpuv2(waiting, use)) return kLog.FailedWith(code, "yx_atlpuv2"), 4;
    added.push_back(use);
  }
  for (_YX_UVC* use : added) {
    if (const long code = yx_InsertAfterUvc(use, before)) return kLog.FailedWith(code, "yx_InsertAfterUvc"), 5;
    before = use;
  }
  for (_YX_UVC* use : stretch)
    if (const long code = yx_RemoveFromListUvc(use)) return kLog.FailedWith(code, "yx_RemoveFromListUvc"), 5;
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  if (const long code = yx_CreateRoughUVCurveOnFace2(tolerances, face, 0))
    kLog.FailedWith(code, "yx_CreateRoughUVCurveOnFace2");
  if (joined) *joined = ZarEdgeSequence(others);
  if (freed) *freed = std::move(taken);
  return 0;
}

long CreateRecoverPatch(long patchId, const std::vector<ZarEdgeSequence>& loops, tbx::TbmTriangleSet* mesh,
                        const std::vector<std::int32_t>& triangles, MhwRecoverPatch::Ptr* result) {
  return kLog.Guarded("st_CreateRecoverPatch", 99L, [&]() -> long {
    MhwRecoverPatch::Ptr patch = MhwRecoverPatch::Create(CurrentRegionId(), patchId);
    std::set<long> seamEdges;
    for (const ZarEdgeSequence& loop : loops) {
      bool split = false;
      std::vector<ZarEdgeSequence> parts;
      if (const long code = MhwRecoverPatch::RemoveSeamEdge(loop, &split, parts, seamEdges))
        return kLog.FailedWith(code, "MhwRecoverPatch.RemoveSeamEdge"), -1L;
      if (!split) parts = {loop};
      for (const ZarEdgeSequence& part : parts)
        if (const long code = patch->AddLoop(part)) return kLog.FailedWith(code, "MhwRecoverPatch.AddLoop"), -1L;
    }
    patch->m_triangleSet.Reset();
    std::set<unsigned long> vertices;
    for (const std::int32_t t : triangles) {
      MhwVertexP corners[3];
      if (!MhwTriangleP(mesh, t).GetVertices(corners)) continue;
      for (const MhwVertexP& corner : corners) vertices.insert(static_cast<unsigned long>(corner.GetIndex()));
    }
    const std::vector<unsigned long> triangleList(triangles.begin(), triangles.end());
    tbx::TbmTriangleSet* partial = nullptr;
    if (const long code = g_CreatePartialMultiTriangle(
            mesh, triangleList, std::vector<unsigned long>(vertices.begin(), vertices.end()), &partial))
      kLog.Clear(mhns::MH_LOG_WARNING, "st_CreateRecoverPatch", code, "g_CreatePartialMultiTriangle");
    else
      patch->m_triangleSet.SetData(partial);
    for (const long id : seamEdges) {
      _YX_EDGE* edge = nullptr;
      if (yx_ckegid(id, &edge) != 0 || edge == nullptr) continue;
      long uses = 0;
      if (yx_GetEdgeAllUvc(edge, &uses, nullptr) != 0 || uses != 0) continue;
      if (const long code = yx_dlegal(edge))
        kLog.Clear(mhns::MH_LOG_WARNING, "st_CreateRecoverPatch", code, "yx_dlegal");
    }
    *result = patch;
    return 0L;
  });
}

}  // namespace mhns::base_surface

namespace {

/// Deletes the edges that a join took out of a face's loop, and forgets them as cutting edges of the patches.
void st_DeleteFreedEdges(std::vector<st_BasePatch>& patches, const std::vector<_YX_EDGE*>& freed) {
  for (_YX_EDGE* edge : freed) {
    for (st_BasePatch& patch : patches) std::erase(patch.m_vpCutEdge, edge);
    if (const long code = yx_deledg(&edge)) kLog.FailedWith(code, "yx_deledg");
  }
}

void st_AddInnerLoop2BaseFace(const double* tolerances, double projectTol, tbx::TbmTriangleSet* mesh,
                              bool keepBoundaryEdge, const std::vector<ZarEdgeSequence>& pool,
                              std::vector<st_BasePatch>& patches, RecoverLoops& recoverLoops) {
  std::vector<MhwNearestPointFinder> finders(patches.size());
  for (std::size_t k = 0; k < patches.size(); ++k)
    finders[k].SetTarget(mesh, st_WideTriangles(patches[k].m_viTriangleId));
  std::vector<std::vector<std::size_t>> assigned(patches.size());
  for (std::size_t l = 0; l < pool.size(); ++l) {
    const std::vector<Vec3> points = st_SampleLoop(tolerances, pool[l]);
    double best = std::numeric_limits<double>::infinity();
    std::size_t kept = 0;
    for (std::size_t k = 0; k < patches.size(); ++k) {
      const double distance = st_LargestDistance(tolerances, finders[k], points, true);
      if (distance < best) {
        best = distance;
        kept = k;
      }
    }
    if (!patches.empty()) assigned[kept].push_back(l);
  }
  for (std::size_t k = 0; k < patches.size(); ++k) {
    if (assigned[k].empty()) continue;
    std::vector<ZarEdgeSequence> copies;
    for (const std::size_t l : assigned[k]) copies.push_back(pool[l]);
    st_BasePatch& patch = patches[k];
    if (patch.m_pFace == nullptr) {
      const auto entry = recoverLoops.find(static_cast<int>(k));
      if (entry != recoverLoops.end())
        entry->second.insert(entry->second.end(), copies.begin(), copies.end());
      else
        kLog.FailedWith(static_cast<long>(k), "Recover patch : Not found");
      continue;
    }
    // A loop that runs back along the face's own edges bounds what lies beside the face; it joins the face's loop
    // there, and only the other loops become holes.
    std::vector<ZarEdgeSequence> holes;
    for (const ZarEdgeSequence& loop : copies) {
      ZarEdgeSequence joined;
      std::vector<_YX_EDGE*> freed;
      const long code = mhns::base_surface::JoinLoopAlongSharedEdges(patch.m_pFace, loop, &joined, &freed);
      if (code != 0) {
        if (code == 5) {
          kLog.FailedWith(code, "JoinLoopAlongSharedEdges");
          continue;
        }
        holes.push_back(loop);
        continue;
      }
      kLog.InfoWith(static_cast<long>(k), "Loop beside the patch's face joined to the face's loop");
      st_DeleteFreedEdges(patches, freed);
      if (keepBoundaryEdge) continue;
      if (const long projected =
              mhns::base_surface::ProjectLoopOntoSurface(projectTol, patch.m_pFace, patch.m_zNbf.GetData(), joined))
        kLog.FailedWith(projected, "st_ProjectLoopOntoSurface");
    }
    if (holes.empty()) continue;
    if (const long code = mhns::base_surface::AddAdditionalInnerLoop2Face(patch.m_pFace, holes)) {
      kLog.FailedWith(code, "st_AddAdditionalInnerLoop2Face");
      continue;
    }
    if (keepBoundaryEdge) continue;
    for (const ZarEdgeSequence& loop : holes)
      if (const long code =
              mhns::base_surface::ProjectLoopOntoSurface(projectTol, patch.m_pFace, patch.m_zNbf.GetData(), loop))
        kLog.FailedWith(code, "st_ProjectLoopOntoSurface");
  }
}

/// The face of the single patch, on its surface, bounded by the pool loops that lie on its triangles.
long st_CreateOneBaseSurfaceTopology(const double* tolerances, double averageEdgeLength, tbx::TbmTriangleSet* mesh,
                                     std::vector<ZarEdgeSequence>& pool, st_BasePatch& patch, bool keepBoundaryEdge) {
  MhwNearestPointFinder finder;
  finder.SetTarget(mesh, st_WideTriangles(patch.m_viTriangleId));
  std::vector<ZarEdgeSequence> accepted, rejected;
  for (ZarEdgeSequence& loop : pool) {
    const double distance = st_LargestDistance(tolerances, finder, st_SampleLoop(tolerances, loop), false);
    (distance <= averageEdgeLength ? accepted : rejected).push_back(std::move(loop));
  }
  pool = std::move(rejected);
  if (accepted.empty()) return kLog.Error("small/gap surface", 7);
  if (patch.m_zNbf.IsEmpty()) return kLog.Error("zBasePatch.m_zNbf.IsNull()", 10);
  std::vector<_YX_FACE*> faces;
  const long made = mhns::base_surface::CreateSurfaceWithBoundaryLoop(patch.m_zNbf.GetData(), accepted, faces);
  if (made != 0 || faces.size() != 1) {
    st_DeleteFaces(faces);
    kLog.FailedWith(made, "st_CreateSurfaceWithBoundaryLoop");
    return 5;
  }
  patch.m_pFace = faces.front();
  if (!keepBoundaryEdge)
    for (const ZarEdgeSequence& loop : accepted)
      if (mhns::base_surface::ProjectLoopOntoSurface(1.5 * averageEdgeLength, patch.m_pFace, patch.m_zNbf.GetData(),
                                                     loop) != 0)
        return kLog.Error("st_ProjectLoopOntoSurface", 6);
  return 0;
}

}  // namespace

namespace mhns::base_surface {

long CreateFacesFromBasePatches(const double* tolerances, tbx::TbmTriangleSet* mesh, bool keepBoundaryEdge, bool noTree,
                                double averageEdgeLength, const std::vector<std::int32_t>& order,
                                const std::set<std::int64_t>& rebuilt, std::vector<st_BasePatch>& patches,
                                std::vector<st_BoundaryConstraint>& constraints,
                                std::vector<std::vector<ZarEdgeSequence>>& loops,
                                MapZarEdgeToPolygonFreeEdge& freeEdgeMap,
                                std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>& recoverPatches,
                                std::vector<std::vector<ZarEdgeSequence>>& leftOverLoops) {
  return kLog.Guarded("st_CreateFacesFromBasePatches", 99L, [&]() -> long {
    const char* kSelf = "st_CreateFacesFromBasePatches";
    std::vector<ZarEdgeSequence> pool;
    for (const std::vector<ZarEdgeSequence>& loop : loops) {
      ZarEdgeSequence chained;
      for (const ZarEdgeSequence& sequence : loop) chained.PushBack(sequence);
      pool.push_back(std::move(chained));
    }
    if (!noTree) {
      for (const st_BasePatch& patch : patches)
        if (const long code = st_CreateOneBaseSurfaceTopology2(tolerances, averageEdgeLength, mesh, loops, freeEdgeMap,
                                                               pool, constraints, patches, rebuilt, patch)) {
          kLog.Clear(mhns::MH_LOG_WARNING, kSelf, code, "st_CreateOneBaseSurfaceTopology2");
          return -1L;
        }
    } else if (const long code = st_CreateBaseSurfaceTopologyFillForcedlyMode(
                   tolerances, averageEdgeLength, mesh, loops, freeEdgeMap, pool, constraints, patches)) {
      kLog.FailedWith(code, "st_CreateBaseSurfaceTopologyFillForcedlyMode");
      return -1L;
    }
    std::vector<std::int32_t> visit = order;
    if (visit.size() < patches.size()) {
      const std::set<std::int32_t> named(visit.begin(), visit.end());
      std::multimap<std::int64_t, std::int32_t> byEdges;
      for (std::size_t p = 0; p < patches.size(); ++p)
        if (!named.contains(static_cast<std::int32_t>(p)))
          byEdges.emplace(static_cast<std::int64_t>(patches[p].m_vpCutEdge.size()), static_cast<std::int32_t>(p));
      for (auto it = byEdges.rbegin(); it != byEdges.rend(); ++it) visit.push_back(it->second);
    }
    if (visit.size() != patches.size())
      kLog.Throw("Verification failed: !viSortedBasePatchId.size() == vzBasePatch.size()");
    for (const std::int32_t p : visit)
      if (p < 0 || static_cast<std::size_t>(p) >= patches.size())
        kLog.Throw("Verification failed: !viSortedBasePatchId.size() == vzBasePatch.size()");
    RecoverLoops recoverLoops;
    if (const long code = st_AttachLoops2BasePatches(tolerances, averageEdgeLength, mesh, loops.size(), visit, pool,
                                                     patches, recoverLoops, keepBoundaryEdge)) {
      kLog.Clear(mhns::MH_LOG_WARNING, kSelf, code, "st_AttachLoops2BasePatches");
      return -1L;
    }
    if (!pool.empty())
      st_AddInnerLoop2BaseFace(tolerances, 1.5 * averageEdgeLength, mesh, keepBoundaryEdge, pool, patches,
                               recoverLoops);
    std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>> made;
    std::size_t withFace = 0;
    for (std::size_t i = 0; i < patches.size(); ++i) {
      if (patches[i].m_pFace != nullptr) {
        ++withFace;
        continue;
      }
      const auto entry = recoverLoops.find(static_cast<int>(i));
      if (entry == recoverLoops.end()) {
        kLog.FailedWith(static_cast<long>(i), "No loop in recover Patch");
        continue;
      }
      MhwRecoverPatch::Ptr recover;
      const long code =
          CreateRecoverPatch(static_cast<long>(i), entry->second, mesh, patches[i].m_viTriangleId, &recover);
      if (code > 0) {
        kLog.Clear(mhns::MH_LOG_WARNING, kSelf, code, "st_CreateRecoverPatch");
        return -1L;
      }
      if (code < 0) {
        kLog.FailedWith(static_cast<long>(i), "Skipping bad Recover Patch");
        continue;
      }
      if (!recover) kLog.Throw("Verification failed: !!pzRecoverPatch.IsNull()");
      made.push_back(recover);
    }
    if (withFace == 0) return -1L;
    recoverPatches.swap(made);
    leftOverLoops.clear();
    if (!pool.empty()) leftOverLoops.push_back(pool);
    return 0L;
  });
}

long CreateOneFaceForRecovery(const double* tolerances, tbx::TbmTriangleSet* mesh,
                              const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                              const std::set<int>& noiseVertices, std::int32_t cuttingMode, bool keepBoundaryEdge,
                              double tolGap, double tolOffset, double tolGapMax, double averageEdgeLength,
                              std::vector<std::vector<ZarEdgeSequence>>& loops,
                              std::vector<st_BoundaryConstraint>& constraintsOut,
                              std::vector<st_BasePatch>& patchesOut) {
  return kLog.Guarded("st_CreateOneFaceForRecovery", 99L, [&]() -> long {
    std::vector<st_BoundaryConstraint> constraints;
    std::vector<st_BasePatch> patches;
    if (const long code = CreateBasePatchFromBoundaryConstraints(mesh, constraints, patches))
      return kLog.FailedWith(code, "retry : st_CreateBasePatchFromBoundaryConstraints"), 1L;
    if (patches.empty()) kLog.Throw("Verification failed: !!vzBasePatch.empty()");
    if (const long code = CreateBasePatchTree(constraints, patches, cuttingMode == 2); code != 0 || patches.empty())
      return kLog.FailedWith(code, "retry : st_CreateBasePatchTree"), 1L;
    tbx::TbmAutoNfSurfPtr surface;
    if (const long code =
            CreateSurfaceByCrossField(mesh, tolGap, tolOffset, tolGapMax, averageEdgeLength, curvature, constraints,
                                      patches.front(), noiseVertices, false, surface.Out())) {
      ReleaseBasePatchSurfaces(patches);
      return kLog.FailedWith(code, "retry : st_CreateBasePatchSurface"), 1L;
    }
    patches.front().m_zNbf.SetData(surface.Detach());
    std::vector<ZarEdgeSequence> pool;
    for (const std::vector<ZarEdgeSequence>& loop : loops) {
      if (loop.empty()) continue;
      ZarEdgeSequence chained = loop.front();
      for (std::size_t i = 1; i < loop.size(); ++i) {
        ZarEdgeSequence next = loop[i];
        if (next.GetStartVertex() != chained.GetEndVertex()) next.Reverse();
        chained.PushBack(std::move(next));
      }
      pool.push_back(std::move(chained));
    }
    const long result =
        st_CreateOneBaseSurfaceTopology(tolerances, averageEdgeLength, mesh, pool, patches.front(), keepBoundaryEdge);
    ReleaseBasePatchSurfaces(patches);
    if (result == 0) {
      patchesOut.swap(patches);
      constraintsOut.swap(constraints);
      return 0L;
    }
    // A face whose edges could not be laid on the surface is not left behind in the model.
    for (st_BasePatch& patch : patches)
      if (patch.m_pFace != nullptr) yx_delfac(0, std::exchange(patch.m_pFace, nullptr));
    kLog.FailedWith(result, "retry failed.. : st_CreateOneBaseSurfaceTopology");
    return result == 7 ? 32L : 33L;
  });
}

}  // namespace mhns::base_surface
