#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/base_surface/BaseSurfaceStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

using VertexPredicate = std::function<bool(_YX_VERTEX*)>;

/// A vertex may move unless another face at it takes priority over `face`.
bool st_IsPriorFaceAtVertex(_YX_FACE* face, _YX_VERTEX* vertex) {
  if (face == nullptr) return true;
  KernelArray<_YX_FACE*> faces;
  if (const long code = yx_GetVertexAllFace(vertex, faces.countOut(), faces.out())) {
    kLog.FailedWith(code, "yx_GetVertexAllFace");
    return true;
  }
  for (_YX_FACE* other : faces) {
    if (other == face) continue;
    bool isPrior = false;
    if (const long code = ZarGeomUtil::IsPriorFaceForProjection(face, other, &isPrior)) {
      kLog.FailedWith(code, "ZarGeomUtil::IsPriorFaceForProjection");
      continue;
    }
    if (!isPrior) return false;
  }
  return true;
}

/// Whether a face at the vertex is one of the known ones.
bool st_IsRelatedToKnownFace(const std::set<_YX_FACE*, HandleLess>& known, _YX_VERTEX* vertex) {
  return kLog.Guarded("st_IsRelatedToKnownFace", false, [&] {
    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetVertexAllFace(vertex, faces.countOut(), faces.out())) {
      kLog.Clear(mhns::MH_LOG_WARNING, "st_IsRelatedToKnownFace", code, "yx_GetVertexAllFace");
      return false;
    }
    return std::any_of(faces.begin(), faces.end(), [&](_YX_FACE* face) { return known.contains(face); });
  });
}

/// Moves one end vertex onto the surface when allowed and near enough. Returns where its projection lies, or the
/// vertex itself when the projection failed.
struct st_ProjectedEnd {
  Vec3 point;
  double uv[2] = {0.0, 0.0};
  bool moved = false;
};

st_ProjectedEnd st_ProjectVertex(const double* tolerances, double gap, const _nf_surf* surface, _YX_VERTEX* vertex,
                                 const VertexPredicate& mayMove, double& maxGap) {
  st_ProjectedEnd end;
  yx_GetVertexGeometry(vertex, end.point);
  Vec3 foot = end.point;
  double distance = 0.0;
  int outside = 0;
  if (const long code =
          gm_ProjectPntOntoSrf(tolerances, gap, surface, end.point, 0, foot, end.uv, &distance, &outside)) {
    kLog.FailedWith(code, "gm_ProjectPntOntoSrf");
    return end;
  }
  const Vec3 original = end.point;
  end.point = foot;
  if (!mayMove(vertex)) return end;
  if (distance < gap) {
    if (const long code = yx_ReplaceVertexGeometry(vertex, foot)) {
      kLog.FailedWith(code, "yx_ReplaceVertexGeometry");
    } else {
      end.moved = true;
      maxGap = std::max(maxGap, distance);
    }
  } else {
    const std::string message =
        mhns::Format("vertex couldn't be projected (large gap) (%lf, %lf, %lf); gap = (%lf) > Threshold (%lf)",
                     original.x, original.y, original.z, distance, gap);
    kLog.Failed(message.c_str());
  }
  return end;
}

long st_ProjectEdgeAndVertexOntoSurface(double gap, long count, _YX_EDGE* const* edges, const _nf_surf* surface,
                                        const VertexPredicate& mayMove) {
  return kLog.Guarded("st_ProjectEdgeAndVertexOntoSurface", 99L, [&]() -> long {
    double tolerances[3] = {1e-5, 1e-12, 0.005};
    yx_GetTol(tolerances);
    double maxGap = 0.0;
    for (long i = 0; i < count; ++i) {
      _YX_EDGE* edge = edges[i];
      if (edge == nullptr) return kLog.Error("null", 1);
      _YX_VERTEX *startVertex = nullptr, *endVertex = nullptr;
      if (const long code = yx_GetEdgeVertices(edge, &startVertex, &endVertex)) {
        kLog.FailedWith(code, "yx_GetEdgeVertices");
        return 1L;
      }
      // The ends start at the vertices, so that a failed projection leaves the curve where it is.
      const st_ProjectedEnd start = st_ProjectVertex(tolerances, gap, surface, startVertex, mayMove, maxGap);
      const st_ProjectedEnd end = st_ProjectVertex(tolerances, gap, surface, endVertex, mayMove, maxGap);

      _nw_curv* geometry = nullptr;
      _YX_CURVE* curve = nullptr;
      double length = 0.0;
      Vec3 startPoint;
      bool onSeam = false;
      if (const long code = yx_GetEdgeGeometryPtr(edge, &geometry)) {
        kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
        continue;
      }
      if (const long code = yx_GetEdgeCurve(edge, &curve)) {
        kLog.FailedWith(code, "yx_GetEdgeCurve");
        continue;
      }
      if (const long code = yx_clcvln(curve, &length)) {
        kLog.FailedWith(code, "yx_clcvln");
        continue;
      }
      if (const long code = gm_GetNbcTerminals(tolerances, geometry, 0, startPoint, nullptr)) {
        kLog.FailedWith(code, "gm_GetNbcTerminals");
        continue;
      }
      if (const long code = mhns::base_surface::IsVertexOnSeam(tolerances, surface, startPoint.data(), &onSeam)) {
        kLog.FailedWith(code, "st_IsVertexOnSeam");
        continue;
      }

      tbx::TbmAutoNwCurvPtr working;
      if (length > 2.0 * maxGap) {
        if (const long code = yx_ftcvvx2(tolerances, geometry, start.point, end.point, 1, working.Out())) {
          kLog.FailedWith(code, "yx_ftcvvx2");
          continue;
        }
      } else if (const long code = nwCpyNbs(geometry, working.Out())) {
        kLog.FailedWith(code, "nwCpyNbs");
        continue;
      }

      if (length < tolerances[0]) {
        Vec3 at;
        yx_GetVertexGeometry(startVertex, at);
        tbx::TbmAutoNwCurvPtr point;
        if (const long code = gm_CreateLineNbc(at, at, point.Out())) {
          kLog.FailedWith(code, "gm_CreateLineNbc");
          return 1L;
        }
        if (const long code = yx_ReplaceCurveGeometry(curve, point.Get()))
          kLog.FailedWith(code, "yx_ReplaceCurveGeometry");
        continue;
      }

      const double ends[4] = {start.uv[0], start.uv[1], end.uv[0], end.uv[1]};
      int liesOn = 0;
      double curveGap = -1.0;
      if (const long code = gm_CheckCurveOnSurf(tolerances, working.Get(), surface, ends, &liesOn, &curveGap)) {
        kLog.FailedWith(code, "gm_CheckCurveOnSurf");
        continue;
      }
      tbx::TbmAutoNwCurvPtr projected;
      if (liesOn) {
        if (const long code = nwCpyNbs(working.Get(), projected.Out())) {
          kLog.FailedWith(code, "nwCpyNbs");
          continue;
        }
      } else {
        const double* hint = start.moved ? ends : nullptr;
        if (!onSeam) {
          if (const long code = gm_ProjectCrvOntoSrf(tolerances, working.Get(), surface, hint, projected.Out())) {
            kLog.FailedWith(code, "gm_ProjectCrvOntoSrf");
            continue;
          }
        } else {
          // From the far end, so that the projection starts off the seam.
          tbx::TbmAutoNwCurvPtr reversed, projectedReversed;
          if (const long code = nwRevNbs(geometry, reversed.Out())) {
            kLog.FailedWith(code, "nwRevNbs");
            return 1L;
          }
          if (const long code =
                  gm_ProjectCrvOntoSrf(tolerances, reversed.Get(), surface, hint, projectedReversed.Out())) {
            kLog.FailedWith(code, "gm_ProjectCrvOntoSrf");
            continue;
          }
          if (const long code = nwRevNbs(projectedReversed.Get(), projected.Out())) {
            kLog.FailedWith(code, "nwRevNbs");
            return 1L;
          }
        }
      }
      int valid = 0;
      if (const long code =
              mhns::base_surface::CheckNewCurveValidity(tolerances, gap, geometry, projected.Get(), &valid)) {
        kLog.FailedWith(code, "st_CheckNewCurveValidity");
        continue;
      }
      if (valid) {
        if (const long code = yx_ReplaceCurveGeometry(curve, projected.Get()))
          kLog.FailedWith(code, "yx_ReplaceCurveGeometry");
      }
    }
    return 0L;
  });
}

}  // namespace

namespace mhns::base_surface {

long ProjectLoopOntoSurface(double gap, _YX_FACE* face, const _nf_surf* surface, const ZarEdgeSequence& loop) {
  const std::vector<_YX_EDGE*> edges = loop.EdgeHandles();
  return st_ProjectEdgeAndVertexOntoSurface(
      gap, static_cast<long>(edges.size()), edges.data(), surface,
      [face](_YX_VERTEX* vertex) { return st_IsPriorFaceAtVertex(face, vertex); });
}

long ProjectFaceEdgeOntoSurface(double gap, _YX_FACE* face, const std::set<_YX_FACE*, HandleLess>& knownFaces) {
  return kLog.Guarded("st_ProjectFaceEdgeOntoSurface", 99L, [&]() -> long {
    constexpr const char* kName = "st_ProjectFaceEdgeOntoSurface";
    _nf_surf* surface = nullptr;
    if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface))
      return kLog.Push(kName, code, "yx_GetFaceSurfGeometryPtr"), 11L;
    KernelArray<_YX_EDGE*> edges;
    if (const long code = yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out()))
      return kLog.Push(kName, code, "yx_CollectAllEdgeInFace"), 12L;
    std::vector<_YX_EDGE*> kept;
    for (_YX_EDGE* edge : edges) {
      KernelArray<_YX_FACE*> faces;
      if (const long code = yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()))
        return kLog.Push(kName, code, "yx_GetEdgeAllFace"), 13L;
      if (std::none_of(faces.begin(), faces.end(), [&](_YX_FACE* other) { return knownFaces.contains(other); }))
        kept.push_back(edge);
    }
    if (kept.empty()) return 0L;
    const std::set<_YX_FACE*, HandleLess> known = knownFaces;
    if (const long code = st_ProjectEdgeAndVertexOntoSurface(
            gap, static_cast<long>(kept.size()), kept.data(), surface,
            [&known](_YX_VERTEX* vertex) { return !st_IsRelatedToKnownFace(known, vertex); }))
      return kLog.Push(kName, code, "st_ProjectEdgesOntoSurface"), 13L;
    return 0L;
  });
}

}  // namespace mhns::base_surface
