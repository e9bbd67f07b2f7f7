// How noisy the scan is, measured on the meshes of the base regions, and the refit of the surfaces of error and
// segment faces to their edges.

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "DriverStages.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhNoiseDetection.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "mh_util/ParallelFor.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// The share of the fitting errors below the noise level.
constexpr double kNoiseQuantile = 0.95;
constexpr long kCancelled = -1;

/// Each edge of a face is followed on its surface in this many steps of its parameter range.
constexpr double kOutlineSteps = 32;
/// The face's box in its surface's parameters is probed on a grid of this many steps a side.
constexpr int kProbeSteps = 16;
/// How much farther than the widest gap it closes a refit may move a face: the model's gap tolerance is 0.01 mm.
constexpr double kMoveBeyondGapsOfGapTol = 10;

/// The edges of a face as they lie on its surface: segments in its parameters and the widest gap between them.
struct FaceOutline {
  std::vector<std::pair<Vec2, Vec2>> segments;
  double uMin = HUGE_VAL, uMax = -HUGE_VAL, vMin = HUGE_VAL, vMax = -HUGE_VAL;
  double widestGap = 0;
};

/// Follows every edge of the face on the surface. @return false where an edge cannot be followed.
bool st_OutlineOnSurface(const double* tolerances, _YX_FACE* face, const _nf_surf* surface, FaceOutline& outline) {
  KernelArray<_YX_EDGE*> edges;
  if (yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out()) != 0) return false;
  for (_YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    double first = 0, last = 0;
    Vec3 start, end, foot;
    double startU = 0, startV = 0, distance = 0;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || gm_GetCurveParamRange(curve, &first, &last) != 0 ||
        gm_GetNbcTerminals(tolerances, curve, 0, start, end) != 0 ||
        yx_scstpt(tolerances, start, surface, foot, &startU, &startV, &distance) != 0) {
      return false;
    }
    long count = 0;
    KernelArray<Vec3> curvePoints, feet;
    KernelArray<double> parameters;
    KernelArray<Vec2> uvs;
    if (gm_ProjectPointsOnCrvOntoSrf(tolerances, curve, surface, startU, startV, nullptr,
                                     (last - first) / kOutlineSteps, &count, curvePoints.out(), feet.out(),
                                     parameters.out(), uvs.out(), 0.0, -1) != 0 ||
        count < 2) {
      return false;
    }
    for (long i = 0; i < count; ++i) {
      const Vec2& uv = uvs.data()[i];
      outline.uMin = std::min(outline.uMin, uv.x), outline.uMax = std::max(outline.uMax, uv.x);
      outline.vMin = std::min(outline.vMin, uv.y), outline.vMax = std::max(outline.vMax, uv.y);
      outline.widestGap = std::max(outline.widestGap, Distance(curvePoints.data()[i], feet.data()[i]));
      if (i > 0) outline.segments.emplace_back(uvs.data()[i - 1], uv);
    }
  }
  return !outline.segments.empty();
}

/// Whether the parameters lie inside the outline, by the even-odd rule, which needs no order of the edges.
bool st_InsideOutline(const FaceOutline& outline, const Vec2& at) {
  bool inside = false;
  for (const auto& [a, b] : outline.segments) {
    if ((a.y > at.y) == (b.y > at.y)) continue;
    const double crossing = a.x + (at.y - a.y) / (b.y - a.y) * (b.x - a.x);
    if (crossing > at.x) inside = !inside;
  }
  return inside;
}

/// Refits the face's surface to its edges, and takes the refit back where it moves the face farther than the
/// widest gap it closes and a little more: there the fitter bent the surface to reach its edges, and on a noisy scan
/// of a torus a face came out 0.8 mm off where it lay to close gaps of 0.3 mm.
long st_RefitWithinGaps(_YX_FACE* face, const std::function<bool()>& stopWanted) {
  _nf_surf* surface = nullptr;
  tbx::TbmAutoNfSurfPtr before;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || surface == nullptr || nfCpyNbf(surface, before.Out()) != 0) {
    before.Reset();
  }
  if (const long code = ZarGeomUtil::FitSurfaceToEdges(face, true, stopWanted)) return code;
  _nf_surf* after = nullptr;
  if (!before || yx_GetFaceSurfGeometryPtr(face, &after) != 0 || after == nullptr) return 0;
  double moved = 0, widestGap = 0;
  if (!mhns::driver_stages::st_MeasureSurfaceMove(face, before.Get(), after, &moved, &widestGap)) return 0;
  double gapTol = 0.01;
  yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gapTol);
  if (moved <= widestGap + kMoveBeyondGapsOfGapTol * gapTol) return 0;
  kLog.Info(
      mhns::Format("A refit to the edges moved the face by %lf for gaps of %lf: taken back", moved, widestGap).c_str());
  if (const long code = yx_ReplaceFaceBaseSurface(face, before.Get())) {
    kLog.Clear(mhns::MH_LOG_WARNING, "st_FitSurfaceToEdgesForErrorAndSegmentFaces", code, "yx_ReplaceFaceBaseSurface");
  }
  return 0;
}

}  // namespace

long MhwReverse::EstimateNoiseFromBaseRegion(MhwReverseData& data, double* noise) {
  return kLog.Guarded("EstimateNoseFromBaseRegion", mhns::kUnexpectedException, [&] {
    std::vector<double> errors;
    for (const MhwBaseRegion& region : data.GetBaseRegionArray()) {
      // A region of a fine scan has hundreds of thousands of vertices to fit.
      if (mhns::Cancelled()) return kCancelled;
      tbx::TbmTriangleSet* mesh = region.m_pWDMTNew.GetData();
      if (!mesh) {
        kLog.Clear(mhns::MH_LOG_ERROR, "EstimateNoiseFromBaseRegion", 0, "zBaseRegion.m_pWDMTNew == NULL");
        continue;
      }
      // Each vertex is fitted on its own, and the only thing a fit stores is its centre's normal, so the vertices
      // are shared among the threads and their errors kept in the order of the vertices.
      std::vector<int> vertices;
      for (const MhwVertexP vertex : MhwMultiTriangle(mesh).vertices()) vertices.push_back(vertex.index());
      std::vector<double> fitted(vertices.size());
      std::vector<char> hasFit(vertices.size(), 0);
      mhns::ParallelFor(vertices.size(), [&](std::size_t k) {
        hasFit[k] = mhns::g_CalcQuadricFittingError(mesh, vertices[k], &fitted[k]) == 0;
      });
      for (std::size_t k = 0; k < vertices.size(); ++k) {
        if (hasFit[k]) errors.push_back(fitted[k]);
      }
    }
    if (errors.empty()) return 1L;
    const std::size_t at = static_cast<std::size_t>(std::floor(kNoiseQuantile * static_cast<double>(errors.size())));
    const std::size_t index = std::min(at, errors.size() - 1);
    std::nth_element(errors.begin(), errors.begin() + static_cast<long>(index), errors.end());
    *noise = errors[index];
    return 0L;
  });
}

namespace mhns::driver_stages {

bool st_MeasureSurfaceMove(_YX_FACE* face, const _nf_surf* before, const _nf_surf* after, double* moved,
                           double* widestGap) {
  return kLog.Guarded("st_MeasureSurfaceMove", false, [&] {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    FaceOutline outline;
    if (!st_OutlineOnSurface(tolerances, face, before, outline)) return false;
    double largest = 0;
    for (int i = 0; i <= kProbeSteps; ++i) {
      for (int j = 0; j <= kProbeSteps; ++j) {
        const Vec2 at{outline.uMin + (outline.uMax - outline.uMin) * i / kProbeSteps,
                      outline.vMin + (outline.vMax - outline.vMin) * j / kProbeSteps};
        if (!st_InsideOutline(outline, at)) continue;
        Vec3 point, foot;
        double u = 0, v = 0, distance = 0;
        if (yx_sfvect(tolerances, 0, at.x, at.y, before, point) != 0 ||
            gm_SfPrp1(after, point, at.x, at.y, foot, &u, &v, &distance) != 0) {
          return false;
        }
        largest = std::max(largest, distance);
      }
    }
    *moved = largest;
    *widestGap = outline.widestGap;
    return true;
  });
}

long st_FitSurfaceToEdgesForErrorAndSegmentFaces(const MhwReverseData& data, bool skipErrorRegions) {
  return kLog.Guarded("st_FitSurfaceToEdgesForErrorAndSegmentFaces", kUnexpectedException, [&] {
    // By kernel id, so that the refits and their warnings come in the same order on every run.
    std::set<_YX_FACE*, HandleLess> faces;
    if (!skipErrorRegions) {
      std::vector<_YX_FACE*> errorFaces;
      const long iRcF = MhwReverseUtil::CollectErrorRegionFaces(data, errorFaces);
      MH_VERIFY(iRcF == 0);
      faces.insert(errorFaces.begin(), errorFaces.end());
    }
    std::vector<_YX_FACE*> segmentFaces;
    const long iRcF = MhwReverseUtil::CollectSegmentRegionFaces(data, segmentFaces);
    MH_VERIFY(iRcF == 0);
    faces.insert(segmentFaces.begin(), segmentFaces.end());
    // The face of a segmented region of a fine scan takes up to tens of seconds to deform onto its edges, and the fit
    // polls between its rounds too.
    const auto stopWanted = [] { return mhns::Cancelled(); };
    for (_YX_FACE* face : faces) {
      if (mhns::Cancelled()) return kCancelled;
      const long code = st_RefitWithinGaps(face, stopWanted);
      if (code == 0) continue;
      if (mhns::Cancelled()) return kCancelled;
      kLog.Clear(mhns::MH_LOG_WARNING, "st_FitSurfaceToEdgesForErrorAndSegmentFaces", code,
                 "ZarGeomUtil::FitSurfaceToEdges");
    }
    return 0L;
  });
}

}  // namespace mhns::driver_stages
