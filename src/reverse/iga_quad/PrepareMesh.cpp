// The mesh that the quad layout of a body works on: its faces tessellated, remeshed to a length read off the
// tessellation, and cleared of slivers.

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "foundation/TbzMemory.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhThreshold.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/IgaAutoQuadrangulation.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaAutoQuadrangulation");

/// The tessellation's largest chord height, in mm, and its largest turn along a triangle side, in degrees.
constexpr double kChordHeight = 0.1;
constexpr double kTurnDegrees = 30.0;
/// The typical edge of the tessellation is the one at this share of the sorted lengths; the remeshing aims at
/// multiples of it.
constexpr double kTypicalEdgeShare = 0.35;
constexpr double kLongEdgeFactor = 2.5;
constexpr double kShortEdgeFactor = 0.3;
/// Slivers are corners within this many degrees of 0 or 180; they are mended with these two thresholds.
constexpr double kSliverDegrees = 1.0;
constexpr double kSliverRepairFirst = 0.01;
constexpr double kSliverRepairSecond = 0.005;

/// Sets the remeshing's long and short edge lengths from the tessellation's typical edge. A mesh without edges keeps
/// the presets.
bool st_CalcRemeshEdgeLength(tbx::TbmTriangleSet* mesh, double* longLength, double* shortLength, double*, double*,
                             double*, int*) {
  std::vector<double> lengths;
  for (const MhwEdgeP edge : mhns::EdgesOf(mesh)) lengths.push_back(edge.length());
  if (lengths.empty()) return true;
  std::sort(lengths.begin(), lengths.end());
  const auto at = static_cast<std::size_t>(static_cast<double>(lengths.size()) * kTypicalEdgeShare);
  const double typical = lengths[std::min(at, lengths.size() - 1)];
  *longLength = kLongEdgeFactor * typical;
  *shortLength = kShortEdgeFactor * typical;
  return true;
}

}  // namespace

long IgaAutoQuadrangulation::PrepareMesh(_YX_BODY* body, tbx::TbmTriangleSet** mesh, long debugLevel,
                                         const char* debugDirectory) {
  return kLog.Guarded("IgaAutoQuadrangulation::PrepareMesh", mhns::kUnexpectedException, [&]() -> long {
    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetAllFaceInBody(body, faces.countOut(), faces.out())) {
      return kLog.FailedWith(code, "yx_GetAllFaceInBody"), 10L;
    }
    const std::vector<_YX_FACE*> faceList(faces.begin(), faces.end());
    // The tessellation writes its dumps only into a directory that was named.
    const bool dumps = debugLevel > 1 && debugDirectory != nullptr && *debugDirectory != '\0';
    tbx::TbmTriangleSet* made = nullptr;
    const bool tessellated = ZarGeomUtil::TessellateFaces(kChordHeight, kTurnDegrees, faceList, &made, true,
                                                          st_CalcRemeshEdgeLength, false, dumps, debugDirectory);
    std::unique_ptr<tbx::TbmTriangleSet> result(made);
    if (!tessellated || !result || result->GetValidTriangleCount() == 0) {
      return kLog.Error("ZarGeomUtil::TessellateFaces", 20L);
    }
    {
      MhwMultiTriangle wrapper(result.get());
      MhPDQ quality(wrapper);
      const MhThresholdDouble sliverDegrees(kSliverDegrees);
      quality.AddCheckCategory(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &sliverDegrees);
      quality.DoCheck(true);
      const MhThreshold2Double repair(kSliverRepairFirst, kSliverRepairSecond);
      quality.AddRepairParam(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &repair);
      quality.RepairAllSliverTriangle(true, nullptr, nullptr);
    }
    *mesh = result.release();
    return 0L;
  });
}
