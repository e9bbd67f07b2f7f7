// Stamping a four-sided patch of faces onto the free face of a block of cells.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "foundation/TbzMemory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga_sweep/OwnedVolumes.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaVolumeNurbsUtil");
constexpr const char* kFunction = "IgaVolumeNurbsUtil::StampVolumeNurbs";

/// The stamp's distance from the cell corners when the kernel gives none.
constexpr double kDefaultStampTolerance = 0.01;

/// The turn at which the stamp's boundary is split into sides.
constexpr double kCornerDegrees = 15.0;

/// The total length of a loop of edges; an edge whose length cannot be read adds nothing.
double st_LoopLength(long count, _YX_EDGE* const* edges) {
  double total = 0.0;
  for (long i = 0; i < count; ++i) {
    _YX_CURVE* curve = nullptr;
    double length = 0.0;
    if (yx_GetEdgeCurve(edges[i], &curve) == 0 && yx_clcvln(curve, &length) == 0) total += length;
  }
  return total;
}

}  // namespace

long IgaVolumeNurbsUtil::StampVolumeNurbs(const std::vector<_nv_volume*>& cells,
                                          const std::vector<_YX_FACE*>& stampFaces, bool propagate,
                                          std::vector<_nv_volume*>* result, StampVolumeNurbsError* reason,
                                          long debugLevel, const std::string& debugDir) {
  *reason = kStampUnknown;
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    const auto fail = [](long code, long calleeResult, const char* message, int line = __builtin_LINE()) {
      kLog.Clear(mhns::MH_LOG_ERROR, kFunction, calleeResult, message, line);
      return code;
    };
    const auto misfit = [&](StampVolumeNurbsError why, long code, const char* message, int line = __builtin_LINE()) {
      *reason = why;
      return fail(code, 0, message, line);
    };
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    double stampTolerance = kDefaultStampTolerance;
    yx_GetTolByIndex(0, &stampTolerance);

    if (stampFaces.empty()) return fail(1, 0, "nFace == 0");
    const bool dumping = debugLevel >= 2 && !debugDir.empty();
    const char* const directory = debugDir.c_str();
    if (dumping) {
      mhns::g_WriteEntitiesToWnfForDebug(static_cast<long>(stampFaces.size()), stampFaces.data(),
                                         mhns::Format("%s/stamp_faces.wnf", directory).c_str());
      for (std::size_t i = 0; i < cells.size(); ++i)
        nvDbgNbv(mhns::Format("%s/input_%ld.nbv", directory, static_cast<long>(i)).c_str(), cells[i]);
    }

    // The stamp: one connected group of faces, whose longest boundary loop has four sides.
    long groupCount = 0;
    long* groupSizes = nullptr;
    _YX_FACE*** groups = nullptr;
    const mhns::ScopeExit freeGroups([&] {
      tbx::TbzFreeDoubleArray(groupCount, &groups);
      tbx::TbzFreeMemory(&groupSizes);
    });
    if (const long code = yx_ClassifyFacesIntoConnectedFaces(static_cast<long>(stampFaces.size()), stampFaces.data(),
                                                             &groupCount, &groupSizes, &groups))
      return fail(1, code, "yx_ClassifyFacesIntoConnectedFaces");
    if (groupCount != 1) return misfit(kStampNotConnected, 2, "nFaceGroup != 1");

    long loopCount = 0;
    long* loopSizes = nullptr;
    _YX_EDGE*** loops = nullptr;
    const mhns::ScopeExit freeLoops([&] {
      tbx::TbzFreeDoubleArray(loopCount, &loops);
      tbx::TbzFreeMemory(&loopSizes);
    });
    if (const long code = yx_GetBoundayLoopsOfConnectedFaces(groupSizes[0], groups[0], &loopCount, &loopSizes, &loops))
      return fail(3, code, "yx_GetBoundayLoopsOfConnectedFaces");
    // A closed stamp has no boundary at all, so none with four sides.
    if (loopCount <= 0) return misfit(kStampNotFourSided, 11, "nBnd != 4");
    long chosen = 0;
    double longest = 0.0;
    for (long i = 0; i < loopCount && loopCount > 1; ++i) {
      const double length = st_LoopLength(loopSizes[i], loops[i]);
      if (length > longest) {
        longest = length;
        chosen = i;
      }
    }

    std::vector<ZarEdgeSequence> sides;
    std::vector<long> sharpCorners, concaveCorners;
    if (const long code = ZarGeomUtil::ExtractBoundaryFromLoop(
            tolerances, stampTolerance, kCornerDegrees, kCornerDegrees, _fw_vec{}, loopSizes[chosen], loops[chosen], {},
            &sides, &sharpCorners, &concaveCorners))
      return fail(10, code, "yx_GetBoundayLoopsOfConnectedFaces");
    if (sides.size() != 4) return misfit(kStampNotFourSided, 11, "nBnd != 4");

    mhns::IgaVertexMatrix vertices;
    mhns::IgaIndexMatrix cellCorners, faceCorners;
    mhns::IgaIndexVector neighbours;
    if (const long code = BuildVolumeTopology(tolerances, cells, vertices, cellCorners, faceCorners, neighbours))
      return fail(20, code, "IgaVolumeNurbsUtil::BuildVolumeTopology");

    // The cell vertices at the starts of the four sides.
    std::array<std::uint32_t, 4> corners{};
    for (std::size_t k = 0; k < 4; ++k) {
      Vec3 start;
      if (const long code = yx_GetVertexGeometry(sides[k].GetStartVertex(), start))
        return fail(21, code, "yx_GetVertexGeometry");
      double nearest = std::numeric_limits<double>::infinity();
      Eigen::Index nearestVertex = -1;
      for (Eigen::Index j = 0; j < vertices.cols(); ++j) {
        const double distance = Distance(start, Vec3{vertices(0, j), vertices(1, j), vertices(2, j)});
        if (distance < nearest) {
          nearest = distance;
          nearestVertex = j;
        }
      }
      if (!(nearest < stampTolerance)) return misfit(kStampNoCellFace, 22, "NoVolumeFaceFound");
      corners[k] = static_cast<std::uint32_t>(nearestVertex);
    }
    std::ranges::sort(corners);

    // The free cell face with those corners; a face shared by two cells is never stamped.
    const Eigen::Index faceCount = 6 * static_cast<Eigen::Index>(cells.size());
    Eigen::Index matched = -1;
    for (Eigen::Index g = 0; g < faceCount && matched < 0; ++g) {
      if (neighbours(g) != mhns::kIgaNoNeighbour) continue;
      bool same = true;
      for (int k = 0; k < 4; ++k) same = same && faceCorners(k, g) == corners[k];
      if (same) matched = g;
    }
    if (matched < 0) return misfit(kStampNoCellFace, 23, "NoVolumeFaceFound");
    const std::size_t matchedCell = static_cast<std::size_t>(matched / 6);
    const nv_face_id matchedFace = static_cast<nv_face_id>(matched % 6);

    // Each stamp face gives its whole surface as one patch.
    std::vector<_nf_surf*> patches;
    for (long i = 0; i < groupSizes[0]; ++i) {
      long isFull = 0;
      if (const long code = yx_IsFullBoundaryFace(groups[0][i], &isFull))
        return fail(30, code, "yx_IsFullBoundaryFace");
      if (isFull == 0) return misfit(kStampNotFullFace, 31, "NotFullBnd");
      _nf_surf* surface = nullptr;
      if (const long code = yx_GetFaceSurfGeometryPtr(groups[0][i], &surface))
        return fail(32, code, "yx_GetFaceSurfGeometryPtr");
      patches.push_back(surface);
    }

    long pieceCount = 0;
    _nv_volume** pieces = nullptr;
    if (const long code = Divide1Volume(tolerances, cells[matchedCell], matchedFace, static_cast<long>(patches.size()),
                                        patches.data(), &pieceCount, &pieces, debugLevel, debugDir))
      return fail(40, code, "IgaVolumeNurbsUtil::Divide1Volume");

    // The sub-volumes take the matched cell's place at the front; the other cells follow in their order.
    mhns::OwnedVolumes stamped;
    stamped.Adopt(pieceCount, pieces);
    stamped.AddCopies(cells, matchedCell);
    if (stamped.size() == 0) return fail(41, 0, "No Volume created");

    if (propagate) {
      std::vector<_nv_volume*> divided;
      if (const long code = DivideVolumeNurbsRecursive(stamped.list(), &divided, debugLevel, debugDir))
        return fail(50, code, "st_DivideVolumeNurbsRecursive");
      stamped.Clear();
      for (_nv_volume* volume : divided) stamped.Add(volume);
    }

    // The caller's vector takes the new volumes; what it held before is left to the caller.
    *result = stamped.Release();
    if (dumping) {
      for (std::size_t i = 0; i < result->size(); ++i)
        nvDbgNbv(mhns::Format("%s/stamp_%ld.nbv", directory, static_cast<long>(i)).c_str(), (*result)[i]);
    }
    *reason = kStampFits;
    return 0L;
  });
}
