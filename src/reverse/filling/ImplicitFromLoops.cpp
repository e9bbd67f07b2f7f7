// An implicit surface for a region of several loops, fitted to the loops, the faces beside them and points of the
// region's mesh, and accepted only when its polygon, trimmed by the loops, is a clean patch of the loops' topology.

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "kernel/Brep.h"
#include "kernel/PlainGeometry.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhDividedPolygon.h"
#include "reverse/RvCreateFillingFaces.h"
#include "reverse/RvPolygonUtil.h"
#include "reverse/RvSharedPtrMember.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/LoopFaces.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");
constexpr const char* kFunction = "CreateImplicitSurfaceFromLoops";

/// Contours are sampled around far points down to this share of the farthest one's distance, far points themselves
/// down to a tenth of it.
constexpr double kContourShare = 0.5;
constexpr double kFarPointShare = 0.1;
/// The contour levels between the border (0) and a far point (1), and the samples on each.
const std::vector<double> kContourLevels = {0.1, 0.25, 0.5};
constexpr long kSamplesPerLevel = 4;

}  // namespace

long st_VerifyTrimmingLoops(const double* tolerances, double duplicateTolerance,
                            const std::vector<ZarEdgeSequence>& loops, bool* valid) {
  return kLog.Guarded("st_VerifyTrimmingLoops", mhns::kUnexpectedException, [&]() -> long {
    MH_VERIFY(valid != nullptr);
    *valid = true;
    std::set<_YX_EDGE*, HandleLess> seen;
    std::vector<_YX_EDGE*> edges;
    for (const ZarEdgeSequence& loop : loops) {
      for (const ZarEdgeDir& directed : loop) {
        if (!seen.insert(directed.GetEdge()).second) {
          kLog.Warning("Same edges are used twice.");
          *valid = false;
          return 0L;
        }
        edges.push_back(directed.GetEdge());
      }
    }
    if (edges.empty()) return 0L;
    bool duplicate = false;
    if (const long code = ZarGeomUtil::IsIncludeEdgesDuplicatedToOthers(
            tolerances, duplicateTolerance, static_cast<long>(edges.size()), edges.data(), &duplicate)) {
      return kLog.Push("st_VerifyTrimmingLoops", code, "ZarGeomUtil::IsIncludeEdgesDuplicatedToOthers"), 10L;
    }
    if (duplicate) *valid = false;
    return 0L;
  });
}

}  // namespace mhns::filling

using namespace mhns::filling;

namespace mhns {

long RvCreateFillingFaces::CreateImplicitSurfaceFromLoops(
    const double* tolerances, double surfaceTolerance, double farDistance, double gapBound, tbx::TbmTriangleSet* mesh,
    const std::vector<ZarEdgeSequence>& loops, double cellSizeCoefficient, const std::vector<_YX_FACE*>& faces,
    VariationalRBF* rbf, tbx::TbmTriangleSet** polygon, bool* accepted, long debugLevel,
    const std::string& debugDirectory) {
  if (polygon) *polygon = nullptr;
  if (accepted) *accepted = false;
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    MH_VERIFY(mesh != nullptr && rbf != nullptr && polygon != nullptr && accepted != nullptr);
    const bool dump = debugLevel >= 3 && !debugDirectory.empty();

    bool valid = true;
    if (const long code =
            st_VerifyTrimmingLoops(tolerances, std::min(surfaceTolerance, 10.0 * tolerances[0]), loops, &valid)) {
      kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_VerifyTrimmingLoops");
    } else if (!valid) {
      kLog.Warning("Input loop is not good to trim polygon.");
      return 0L;
    }

    // Points of the mesh: its far points, and samples of contours round the farthest of them.
    std::multimap<double, long long> farPoints;
    if (const long code = st_CollectPointsFarFromFreeEdge(farDistance, mesh, &farPoints)) {
      kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_CollectPointsFarFromFreeEdge");
      farPoints.clear();
    }
    std::vector<MhwPolygonPoint> samples;
    std::vector<long> centres;
    if (!farPoints.empty()) {
      const double farthest = farPoints.rbegin()->first;
      for (auto it = farPoints.rbegin(); it != farPoints.rend() && it->first >= kContourShare * farthest; ++it) {
        centres.push_back(static_cast<long>(it->second));
      }
    }
    // Each far point lays a field over the whole mesh, which only reads it, so the fields are laid side by side and
    // their samples kept in the order of the far points. A field not yet begun when a cancel comes, or whose solve it
    // stops, is left out; the region's caller stops once the surface is made. The files of the contours are numbered as
    // they are written, so with them the fields are laid one after another.
    if (!centres.empty()) {
      constexpr long kLeftOut = -1;  // also what a field stopped by a cancel gives
      std::vector<std::vector<MhwPolygonPoint>> around(centres.size());
      std::vector<long> codes(centres.size(), kLeftOut);
      tbx::ParallelFor(
          centres.size(),
          [&](std::size_t k) {
            if (mhns::Cancelled()) return;
            codes[k] = st_CollectSamplePointsOnIntermediateContours(
                tolerances, mesh, centres[k], kContourLevels, kSamplesPerLevel, &around[k], debugLevel, debugDirectory);
          },
          dump ? centres.size() : 1);
      for (std::size_t k = 0; k < centres.size(); ++k) {
        if (codes[k] == kLeftOut) continue;
        if (codes[k] != 0) {
          kLog.Clear(MH_LOG_WARNING, kFunction, codes[k], "st_CollectSamplePointsOnIntermediateContours");
          continue;
        }
        samples.insert(samples.end(), around[k].begin(), around[k].end());
      }
    }
    std::vector<std::pair<Vec3, Vec3>> constraints =
        st_CollectFarPointConstraints(mesh, farPoints, kFarPointShare, kFunction);
    for (const MhwPolygonPoint& sample : samples) {
      Vec3 point, normal;
      sample.GetPoint(point.data());
      if (sample.GetSimplex().GetNormal(normal.data()) != 0) {
        kLog.Clear(MH_LOG_WARNING, kFunction, 0, "GetSimplex().GetNormal");
        continue;
      }
      constraints.emplace_back(point, normal);
    }

    kLog.Info("Start preparing implicit surface");
    RvAutoDeletePtr<tbx::TbmTriangleSet> polygonised(new tbx::TbmTriangleSet());
    if (const long code =
            ZarGeomUtil::CreateImplicitSurfaceFromLoop(tolerances, surfaceTolerance, cellSizeCoefficient, "_", loops,
                                                       faces, constraints, *rbf, polygonised.get())) {
      kLog.FailedWith(code, "CreateImplicitSurfaceFromLoop");
      return 0L;
    }
    if (dump) MhwMt2Obj(polygonised.get()).Write((debugDirectory + "/im.obj").c_str(), false);

    tbx::TbmTriangleSet* copy = nullptr;
    if (const long code = g_CopyMultiTriangle(polygonised.get(), &copy)) {
      delete copy;
      return kLog.FailedWith(code, "g_CopyMultiTriangle"), 8L;
    }
    RvAutoDeletePtr<tbx::TbmTriangleSet> trimmed(copy);
    polygonised.reset();

    // Trimmed by each loop in turn.
    double gap = -1.0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      MhwNearestPointFinder finder;
      finder.SetTarget(trimmed.get());
      tbx::TbmTriangleSet* divided = nullptr;
      const long code = g_PrepareDividedPolygonFromZarEdgeSequence(tolerances, loops[i], finder, trimmed.get(),
                                                                   2147483647L, false, &divided, &gap);
      RvAutoDeletePtr<tbx::TbmTriangleSet> piece(divided);
      if (code != 0 || !piece) {
        kLog.FailedWith(code, "g_PrepareDividedPolygonFromZarEdgeSequence");
        return 0L;
      }
      if (dump) {
        MhwMt2Obj(piece.get())
            .Write(Format("%s/im_trim_%ld.obj", debugDirectory.c_str(), static_cast<long>(i)).c_str(), false);
      }
      trimmed = std::move(piece);
    }
    if (dump) MhwMt2Obj(trimmed.get()).Write((debugDirectory + "/im_trim.obj").c_str(), false);

    // The same number of borders as loops, near enough to them.
    std::set<int> all;
    for (const int triangle : trimmed->Triangles()) all.insert(triangle);
    std::vector<MhwPolyline> borders;
    if (const long code = g_CollectFreeEdgeLoopInOneRegion(tolerances, trimmed.get(), all, borders)) {
      return kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion"), 3L;
    }
    if (borders.size() != loops.size()) return 0L;
    if (gapBound > tolerances[0]) {
      if (debugLevel >= 1) {
        std::ostringstream line;
        line << "dPolygonLoopGap = " << gap << ", dLoopGapUpperBound = " << gapBound;
        kLog.Info(line.str().c_str());
      }
      if (gap > gapBound) {
        kLog.Warning("Large gap has been created.");
        return 0L;
      }
    }

    // A clean patch near the mesh, with one hole per loop on a sphere.
    bool clean = true;
    RvPolygonUtil::CheckCriticalErrors(trimmed.get(), clean);
    if (!clean) return 0L;
    RvPolygonUtil::RepairShortEdge(10.0 * tolerances[0], trimmed.get());
    if (!st_StaysNearMesh(mesh, trimmed.get(), kFunction)) return 0L;
    const long expected = 2 - static_cast<long>(loops.size());
    const long actual = static_cast<long>(trimmed->GetValidTriangleCount()) -
                        static_cast<long>(trimmed->GetValidEdgeCount()) +
                        static_cast<long>(trimmed->GetValidVertexCount());
    kLog.Assert(!borders.empty());
    kLog.InfoWith(expected, "nEulerCharacteristicBrep");
    kLog.InfoWith(actual, "nEulerCharacteristicNew");
    if (expected != actual) return 0L;
    *polygon = trimmed.release();
    *accepted = true;
    return 0L;
  });
}

}  // namespace mhns
