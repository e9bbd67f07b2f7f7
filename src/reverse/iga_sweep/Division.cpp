// The division of cells whose face is covered by the faces of several smaller neighbours, until every face meets
// its neighbour's face whole.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "mh_util/MhVector.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "reverse/iga_sweep/OwnedVolumes.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaVolumeNurbsUtil");

/// The coincidence distance when the kernel gives none.
constexpr double kDefaultCoincidence = 0.01;

/// A box of six doubles, the minima and then the maxima; empty while its minimum x is +HUGE_VAL.
using FaceBox = std::array<double, 6>;

bool st_IsEmpty(const FaceBox& box) { return !(box[0] < HUGE_VAL); }

/// The box of a face surface, widened by `margin` on every side.
long st_FaceBox(const double* tolerances, const _nf_surf* surface, double margin, FaceBox* box) {
  *box = {HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  Vec3 low, high;
  if (const long result = nfBoxNbf2(tolerances, surface, low, high)) return result;
  mhns::g_ExtendBoundingBox3D(box->data(), low.data());
  mhns::g_ExtendBoundingBox3D(box->data(), high.data());
  for (int axis = 0; axis < 3; ++axis) {
    (*box)[axis] -= margin;
    (*box)[axis + 3] += margin;
  }
  return 0;
}

}  // namespace

long IgaVolumeNurbsUtil::Divide1Volume(const double* tolerances, _nv_volume* cell, nv_face_id face, long patchCount,
                                       _nf_surf** patches, long* count, _nv_volume*** subVolumes, long debugLevel,
                                       const std::string& debugDir) {
  return kLog.Guarded("IgaVolumeNurbsUtil::Divide1Volume", mhns::kUnexpectedException, [&]() -> long {
    if (debugLevel > 0 && !debugDir.empty())
      nvDbgNbv(mhns::Format("%s/org_volume.nbv", debugDir.c_str()).c_str(), cell);
    int held = 0;
    tbx::TbmAutoNvVolumeArray pieces(&held);
    pieces.Alloc(static_cast<int>(patchCount));
    for (long i = 0; i < patchCount; ++i) {
      if (TruncateVolumeNurbs(tolerances, cell, face, i, patches[i], &pieces[i], debugLevel, debugDir) != 0)
        kLog.Throw("TruncateNurbsVolume");
    }
    if (count != nullptr) {
      *count = patchCount;
      if (subVolumes != nullptr) *subVolumes = pieces.Detach();
    }
    return 0L;
  });
}

long IgaVolumeNurbsUtil::DivideVolumeNurbsOnce(const std::vector<_nv_volume*>& cells, std::vector<_nv_volume*>* divided,
                                               bool* isDivided, long debugLevel, const std::string& debugDir) {
  static constexpr const char* kFunction = "IgaVolumeNurbsUtil::DivideVolumeNurbsOnce";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    const auto fail = [](long code, long calleeResult, const char* message, int line = __builtin_LINE()) {
      kLog.Clear(mhns::MH_LOG_ERROR, kFunction, calleeResult, message, line);
      return code;
    };
    *isDivided = false;
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    double coincidence = kDefaultCoincidence;
    yx_GetTolByIndex(0, &coincidence);
    const double boxTolerance = tolerances[1];

    mhns::IgaVertexMatrix vertices;
    mhns::IgaIndexMatrix cellCorners, faceCorners;
    mhns::IgaIndexVector neighbours;
    if (const long result = BuildVolumeTopology(tolerances, cells, vertices, cellCorners, faceCorners, neighbours))
      return fail(20, result, "IgaVolumeNurbsUtil::BuildVolumeTopology");

    const std::size_t faceCount = 6 * cells.size();
    int surfaceCount = 0;
    tbx::TbmAutoNfSurfArray surfaces(&surfaceCount);
    surfaces.Alloc(static_cast<int>(faceCount));
    std::vector<FaceBox> boxes(faceCount);
    for (std::size_t g = 0; g < faceCount; ++g) {
      const nv_face_id local = static_cast<nv_face_id>(g % 6);
      if (const long result = nvGetCellFaceSurface(tolerances, cells[g / 6], local, false, &surfaces[g]))
        return fail(21, result, "nvGetCellFaceSurface");
      if (const long result = st_FaceBox(tolerances, surfaces[g], coincidence / 2, &boxes[g]))
        return fail(22, result, "nfBoxNbf2");
    }

    // The first free face that the free faces of two or more other cells lie on.
    const auto isFree = [&](std::size_t g) {
      return neighbours[static_cast<Eigen::Index>(g)] == mhns::kIgaNoNeighbour;
    };
    std::size_t chosen = faceCount;
    std::vector<_nf_surf*> covering;
    for (std::size_t g = 0; g < faceCount && chosen == faceCount; ++g) {
      if (!isFree(g)) continue;
      covering.clear();
      for (std::size_t h = 0; h < faceCount; ++h) {
        if (!isFree(h) || h / 6 == g / 6) continue;
        if (!st_IsEmpty(boxes[g]) && !st_IsEmpty(boxes[h]) &&
            hxBoxChk(boxTolerance, boxes[g].data(), boxes[h].data()) == 0)
          continue;
        int liesOn = 0;
        if (const long result = gm_CheckOnNbf(tolerances, coincidence, surfaces[h], surfaces[g], &liesOn))
          return fail(22, result, "gm_CheckOnNbf");
        if (liesOn == 1) covering.push_back(surfaces[h]);
      }
      if (covering.size() >= 2) chosen = g;
    }
    if (chosen == faceCount) return 0L;

    const std::size_t dividedCell = chosen / 6;
    long pieceCount = 0;
    _nv_volume** pieces = nullptr;
    if (const long result = Divide1Volume(tolerances, cells[dividedCell], static_cast<nv_face_id>(chosen % 6),
                                          static_cast<long>(covering.size()), covering.data(), &pieceCount, &pieces,
                                          debugLevel, debugDir))
      return fail(30, result, "IgaVolumeNurbsUtil::Divide1Volume");
    mhns::OwnedVolumes made;
    made.Adopt(pieceCount, pieces);
    made.AddCopies(cells, dividedCell);
    const std::vector<_nv_volume*> appended = made.Release();
    divided->insert(divided->end(), appended.begin(), appended.end());
    *isDivided = true;
    return 0L;
  });
}

long IgaVolumeNurbsUtil::DivideVolumeNurbsRecursive(const std::vector<_nv_volume*>& cells,
                                                    std::vector<_nv_volume*>* result, long debugLevel,
                                                    const std::string& debugDir) {
  static constexpr const char* kFunction = "IgaVolumeNurbsUtil::DivideVolumeNurbsRecursive";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    mhns::OwnedVolumes working;
    working.AddCopies(cells);
    // Each pass divides one cell; the square of the count bounds the passes, computed wide.
    const std::int64_t passLimit = static_cast<std::int64_t>(cells.size()) * static_cast<std::int64_t>(cells.size());
    for (std::int64_t pass = 0; pass < passLimit; ++pass) {
      std::vector<_nv_volume*> next;
      bool isDivided = false;
      const long code = DivideVolumeNurbsOnce(working.list(), &next, &isDivided, debugLevel, debugDir);
      mhns::OwnedVolumes nextOwned;
      for (_nv_volume* volume : next) nextOwned.Add(volume);
      if (code != 0) {
        kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, "IgaVolumeNurbsUtil::DivideVolumeNurbsOnce");
        return 10L;
      }
      if (!isDivided) break;
      working = std::move(nextOwned);
    }
    *result = working.Release();
    return 0L;
  });
}
