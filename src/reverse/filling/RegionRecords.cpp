// Region records made from base regions, the gap between a region's kernel edges and its polylines on the mesh, and
// the calls of the loop and region fillings for a region of the model.

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvCreateFillingFaces.h"
#include "reverse/RvCreateRegionFaceUtil.h"
#include "reverse/RvDebugLog.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateRegionFaceUtil");

/// Samples per degree of each span of a kernel edge's curve.
constexpr int kSampleDensity = 2;

using Samples = std::vector<std::vector<std::pair<double, Vec3>>>;

long st_PrepareSamplePointsOnEgde(const double* tolerances, const std::vector<ZarEdgeDir>& edges, int density,
                                  Samples* samples) {
  return kLog.Guarded("st_PrepareSamplePointsOnEgde", mhns::kUnexpectedException, [&]() -> long {
    for (const ZarEdgeDir& directed : edges) {
      _nw_curv* curve = nullptr;
      MH_VERIFY(yx_GetEdgeGeometryPtr(directed.GetEdge(), &curve) == 0);
      KernelArray<double> parameters;
      MH_VERIFY(gm_SamplePointsOnCurve(tolerances[1], curve, density, parameters.countOut(), parameters.out()) == 0);
      std::vector<std::pair<double, Vec3>> list;
      for (const double t : parameters) {
        Vec3 point;
        MH_VERIFY(yx_gtptvc(tolerances, 0, t, curve, point) == 0);
        list.emplace_back(t, point);
      }
      samples->push_back(std::move(list));
    }
    return 0L;
  });
}

/// The kernel edge and parameter to start the local search from: the middle of the sample segment nearest the point,
/// the first of equally near ones.
long st_SearchIniPoint(const double* tolerances, const Vec3& point, const Samples& samples,
                       std::pair<std::size_t, double>* start) {
  return kLog.Guarded("st_SearchIniPoint", mhns::kUnexpectedException, [&]() -> long {
    *start = {0, 0.0};
    double best = HUGE_VAL;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      for (std::size_t j = 0; j + 1 < samples[i].size(); ++j) {
        double parameter = 0.0, distance = 0.0;
        long position = 0;
        if (const long code = gm_CalcDistFromPointToLine2(tolerances[1], samples[i][j].second, samples[i][j + 1].second,
                                                          point, &parameter, nullptr, &position, &distance)) {
          return kLog.Push("st_SearchIniPoint", code, "gm_CalcDistFromPointToLine2"), 1L;
        }
        if (distance < best) {
          best = distance;
          *start = {i, 0.5 * (samples[i][j].first + samples[i][j + 1].first)};
        }
      }
    }
    return 0L;
  });
}

long st_CalcBoundaryEdgeZarEdgePolylineGap(const double* tolerances, double runningGap,
                                           const MhwReverseData::BoundaryEdge& edge, double* gap) {
  constexpr const char* kFunction = "st_CalcBoundaryEdgeZarEdgePolylineGap";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    const std::vector<ZarEdgeDir> kernelEdges = edge.GetZarEdgeArray();
    if (kernelEdges.empty()) return kLog.Push(kFunction, 10, "vzZarEdge.empty()"), 10L;
    Samples samples;
    if (const long code = st_PrepareSamplePointsOnEgde(tolerances, kernelEdges, kSampleDensity, &samples)) {
      return kLog.Push(kFunction, code, "st_PrepareSamplePointsOnEgde"), 1L;
    }
    const MhwPolyline polyline = edge.GetPolyline();
    double largest = runningGap;
    for (const MhwPolygonPoint& polylinePoint : polyline.points()) {
      Vec3 point;
      polylinePoint.GetPoint(point.data());
      std::pair<std::size_t, double> start;
      if (const long code = st_SearchIniPoint(tolerances, point, samples, &start)) {
        return kLog.Push(kFunction, code, "st_SearchIniPoint"), 10L;
      }
      double distance = 0.0;
      std::pair<std::size_t, double> nearest;
      if (const long code = ZarGeomUtil::CalcLocalDistFromPointToEdgeSequence(tolerances, largest, point, kernelEdges,
                                                                              start, &distance, &nearest)) {
        return kLog.Push(kFunction, code, "ZarGeomUtil::CalcLocalDistFromPointToEdgeSequence"), 20L;
      }
      largest = std::max(largest, distance);
    }
    *gap = largest;
    return 0L;
  });
}

/// The kernel edges of a loop in its direction, and the kernel edges of its sharp border edges.
ZarEdgeSequence st_KernelEdgesOfLoop(const MhwReverseData& model, const std::vector<RvRegion::EdgeUse>& loop,
                                     std::vector<_YX_EDGE*>& sharpEdges) {
  ZarEdgeSequence sequence;
  for (const auto& [id, direction] : loop) {
    const MhwReverseData::BoundaryEdge& edge = model.GetBoundaryEdge(id);
    const std::vector<ZarEdgeDir>& kernelEdges = edge.GetZarEdgeArray();
    if (direction == 1) {
      for (const ZarEdgeDir& directed : kernelEdges) sequence.AddEdge(directed);
    } else {
      for (auto it = kernelEdges.rbegin(); it != kernelEdges.rend(); ++it) {
        sequence.AddEdge(ZarEdgeDir(it->GetEdge(), it->m_dir == -1 ? 1 : -1));
      }
    }
    if (MhwReverseUtil::IsBoundarySharpBorderEdge(model, edge)) {
      for (const ZarEdgeDir& directed : kernelEdges) sharpEdges.push_back(directed.GetEdge());
    }
  }
  return sequence;
}

long st_LoopsGap(const double* tolerances, const MhwReverseData& model,
                 const std::vector<std::vector<RvRegion::EdgeUse>>& loops, double* gap) {
  double largest = 0.0;
  for (const std::vector<RvRegion::EdgeUse>& loop : loops) {
    for (const RvRegion::EdgeUse& use : loop) {
      double edgeGap = largest;
      if (const long code =
              st_CalcBoundaryEdgeZarEdgePolylineGap(tolerances, largest, model.GetBoundaryEdge(use.first), &edgeGap)) {
        return kLog.Push("RvCreateRegionFaceUtil::CalcBoundaryLoopGap", code, "st_CalcBoundaryEdgeZarEdgePolylineGap"),
               10L;
      }
      largest = edgeGap;
    }
  }
  if (gap) *gap = largest;
  return 0L;
}

}  // namespace

long RvCreateRegionFaceUtil::CreateRegionFromBaseRegion(const MhwBaseRegion& baseRegion, bool copyMesh,
                                                        RvRegion* region) {
  constexpr const char* kFunction = "RvCreateRegionFaceUtil::CreateRegionFromBaseRegion";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    MH_VERIFY(region != nullptr);
    *region = RvRegion();
    for (const MhwBaseRegion::Loop& loop : baseRegion.GetBoundaryEdgeIDDirArrayArray()) {
      std::vector<RvRegion::EdgeUse> uses;
      for (const MhwBaseRegion::BoundaryEdgeIDDir& entry : loop) {
        uses.emplace_back(static_cast<std::int32_t>(entry.GetBoundaryEdgeID()), entry.IsForward() ? 1 : -1);
      }
      region->m_vLoops.push_back(uses);
    }
    region->m_eRegionType = MhwReverseDataDef::RegionType_BaseRegion;
    region->m_iSourceID = baseRegion.GetID();
    if (!copyMesh) {
      region->m_pMesh = baseRegion.m_pWDMTNew;
      return 0L;
    }
    tbx::TbmTriangleSet* copy = nullptr;
    if (const long code = mhns::g_CopyMultiTriangle(baseRegion.m_pWDMTNew.GetData(), &copy)) {
      delete copy;
      return kLog.Push(kFunction, code, "g_CopyMultiTriangle"), 10L;
    }
    region->m_pMesh.SetData(copy);
    return 0L;
  });
}

long RvCreateRegionFaceUtil::CalcBoundaryLoopGap(const double* tolerances, const MhwReverseData& model,
                                                 const std::vector<RvRegion::EdgeUse>& loop, double* gap) {
  return kLog.Guarded("RvCreateRegionFaceUtil::CalcBoundaryLoopGap", mhns::kUnexpectedException,
                      [&] { return st_LoopsGap(tolerances, model, {loop}, gap); });
}

long RvCreateRegionFaceUtil::CalcBoundaryLoopGap(const double* tolerances, const MhwReverseData& model,
                                                 const std::vector<std::vector<RvRegion::EdgeUse>>& loops, bool log,
                                                 double* gap) {
  return kLog.Guarded("RvCreateRegionFaceUtil::CalcBoundaryLoopGap", mhns::kUnexpectedException, [&]() -> long {
    double measured = 0.0;
    if (const long code = st_LoopsGap(tolerances, model, loops, &measured)) return code;
    if (log) kLog.Info(mhns::Format("BoundaryLoopGap = %lg", measured).c_str());
    if (gap) *gap = measured;
    return 0L;
  });
}

long RvCreateRegionFaceUtil::CreateFillingFaces(const double* tolerances, const mhns::RvDebugLog& debugLog,
                                                const std::string& name, const MhwReverseData& model,
                                                const RvRegion& region, double, double, double,
                                                const MhwReverseInternalSettings& settings,
                                                std::vector<_YX_FACE*>* faces, unsigned long long* failed,
                                                unsigned long long* recovered) {
  constexpr const char* kFunction = "RvCreateRegionFaceUtil::CreateFillingFaces";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    if (region.m_vLoops.size() != 1) return kLog.Info("VertexBlend loop number != 1"), 1L;
    double gap = -1.0;
    if (const long code = CalcBoundaryLoopGap(tolerances, model, region.m_vLoops, true, &gap)) {
      kLog.Clear(mhns::MH_LOG_WARNING, kFunction, code, "RvCreateRegionFaceUtil::CalcBoundaryLoopGap");
      gap = -1.0;
    }
    std::vector<_YX_EDGE*> sharpEdges;
    const ZarEdgeSequence loop = st_KernelEdgesOfLoop(model, region.m_vLoops[0], sharpEdges);
    if (const long code = mhns::RvCreateFillingFaces::CreateLoopFillingFaces(
            tolerances, gap, debugLog, name, loop, region.m_pMesh.GetData(), sharpEdges, true, settings, faces, failed,
            recovered, nullptr, nullptr)) {
      if (mhns::Cancelled()) return -1L;
      return kLog.Push(kFunction, code, "RvCreateFillingFaces::CreateLoopFillingFaces"), 10L;
    }
    return 0L;
  });
}

long RvCreateRegionFaceUtil::CreateMultiLoopFillingFaces(long debugLevel, double gapTolerance,
                                                         const MhwReverseInternalSettings& settings,
                                                         const RvRegion& region, const MhwReverseData& model,
                                                         long baseRegionId, std::vector<_YX_FACE*>* faces,
                                                         unsigned long long* ngCount,
                                                         std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>* patches) {
  constexpr const char* kFunction = "RvCreateRegionFaceUtil::CreateMultiLoopFillingFaces";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    const mhns::RvDebugLog debugLog(static_cast<std::int32_t>(debugLevel), mhns::DebugFileOpen::GetDebugLogDir());
    double tolerances[3];
    yx_GetTol(tolerances);
    const std::string name = mhns::Format("R%ld", region.GetID());
    double gap = -1.0;
    if (const long code = CalcBoundaryLoopGap(tolerances, model, region.m_vLoops, true, &gap)) {
      kLog.Clear(mhns::MH_LOG_WARNING, kFunction, code, "RvCreateRegionFaceUtil::CalcBoundaryLoopGap");
      gap = -1.0;
    }
    std::vector<_YX_EDGE*> sharpEdges;
    std::vector<ZarEdgeSequence> loops;
    for (const std::vector<RvRegion::EdgeUse>& loop : region.m_vLoops) {
      loops.push_back(st_KernelEdgesOfLoop(model, loop, sharpEdges));
    }
    if (const long code = mhns::RvCreateFillingFaces::CreateMultiLoopFillingFaces(
            tolerances, gapTolerance, gap, settings, debugLog, name, baseRegionId, loops, region.m_pMesh.GetData(),
            sharpEdges, faces, ngCount, patches)) {
      return kLog.Push(kFunction, code, "RvCreateFillingFaces::CreateMultiLoopFillingFaces");
    }
    return 0L;
  });
}
