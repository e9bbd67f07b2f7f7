// How noisy the scan is, measured on the meshes of the base regions, and the refit of the surfaces of error and
// segment faces to their edges.

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "DriverStages.h"
#include "foundation/TbuParallelFor.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhNoiseDetection.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// The share of the fitting errors below the noise level.
constexpr double kNoiseQuantile = 0.95;
constexpr long kCancelled = -1;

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
      tbx::ParallelFor(vertices.size(), [&](std::size_t k) {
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
      // On a noisy scan of a torus a refit bent a face 0.8 mm off where it lay, to close gaps of 0.3 mm.
      const long code =
          ZarGeomUtil::RefitWithinGaps(face, [&] { return ZarGeomUtil::FitSurfaceToEdges(face, true, stopWanted); });
      if (code == 0) continue;
      if (mhns::Cancelled()) return kCancelled;
      kLog.Clear(mhns::MH_LOG_WARNING, "st_FitSurfaceToEdgesForErrorAndSegmentFaces", code,
                 "ZarGeomUtil::FitSurfaceToEdges");
    }
    return 0L;
  });
}

}  // namespace mhns::driver_stages
