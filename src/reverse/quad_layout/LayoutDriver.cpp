// The stages of the quad layout in their order, with the checks and dumps between them.

#include <algorithm>
#include <string>

#include "mh_polygon/MhMeshMeasures.h"
#include "mh_util/MhReport.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/RvRegions.h"
#include "reverse/quad_layout/LayoutModel.h"

namespace {

using namespace mhns::quadlayout;
using mhns::RvPbrepApi;

constexpr mhns::LogSource kLog("reverse/MhQuadFaceGenerator");

/// Border pieces of curves may leave gaps of this many mean edge lengths at least; the simplification captures
/// within this range of mean edge lengths.
constexpr double kLeastLoopGap = 2.0;
constexpr double kLeastCapture = 2.0;
constexpr double kMostCapture = 3.0;

class st_Dumps {
 public:
  st_Dumps(long level, const char* directory, const mhns::RvPbrep* pbrep)
      : m_enabled(level > 0), m_directory(directory != nullptr ? directory : ""), m_pbrep(pbrep) {}

  void Write(int stage, bool withLoops) const {
    if (!m_enabled) return;
    const std::string suffix = std::to_string(stage) + ".txt";
    RvRegions::DebugBE((m_directory + "/BE_" + suffix).c_str(), m_pbrep);
    RvRegions::DebugBV((m_directory + "/BV_" + suffix).c_str(), m_pbrep);
    if (withLoops) RvRegions::DebugLoop((m_directory + "/BELoop_" + suffix).c_str(), m_pbrep);
  }

 private:
  bool m_enabled;
  std::string m_directory;
  const mhns::RvPbrep* m_pbrep;
};

}  // namespace

long MhQuadFaceGenerator::MakeLayout(const double* adTole, double dTol, double dTolGapAtLoop, double dSimplifyRadius,
                                     mhns::RvPbrep* pzPbrep, std::vector<std::pair<int, int>>& vEV,
                                     const std::vector<MhDirectedVertex>& vDV, const std::map<int, long>& mapVtx2DV,
                                     const std::vector<int>& vConcaveVtx, const std::vector<int>& vTConnectionVtx,
                                     const InputBoundary& zInputBoundary, std::map<long, BV_TYPE>& mapBV2Type,
                                     bool bExtractTmesh, long lDebugLevel, const char* pszDebugDir) {
  return kLog.Guarded("MhQuadFaceGenerator::MakeLayout", 99L, [&]() -> long {
    MH_VERIFY(adTole != nullptr && pzPbrep != nullptr);
    tbx::TbmTriangleSet* mesh = RvPbrepApi::GetPbrepTriangleSet(pzPbrep);
    double m = 0.0;
    if (const long code = mhns::g_CalcMeanEdgeLength(mesh, &m)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "MhQuadFaceGenerator::MakeLayout", code, "g_CalcMeanEdgeLength");
    }
    const st_Dumps dumps(lDebugLevel, pszDebugDir, pzPbrep);

    switch (zInputBoundary.lCreateMethod) {
      case 0:
        if (const long code =
                CreateBoundaryBEFromPolygon(adTole, dTol, mesh, pzPbrep, mapBV2Type, lDebugLevel, pszDebugDir)) {
          kLog.FailedWith(code, "CreateBoundaryBEFromPolygon");
          return 3L;
        }
        break;
      case 1:
        if (const long code =
                CreateBoundaryBEFromCurve(adTole, dTol, std::max(kLeastLoopGap * m, dTolGapAtLoop), mesh, pzPbrep,
                                          mapBV2Type, zInputBoundary.vvBndCurve, zInputBoundary.vvBndCurveDir,
                                          zInputBoundary.vvBndID, lDebugLevel, pszDebugDir)) {
          kLog.FailedWith(code, "CreateBoundaryBEFromCurve");
          return 3L;
        }
        break;
      case 2:
        if (const long code =
                CreateBoundaryBEFromPolyline(adTole, dTol, mesh, pzPbrep, m, mapBV2Type, zInputBoundary.vvzBndPoly,
                                             zInputBoundary.vvBndID, lDebugLevel, pszDebugDir)) {
          kLog.FailedWith(code, "CreateBoundaryBEFromPolyline");
          return 3L;
        }
        break;
      default: break;
    }
    if (RvPbrepApi::GetPbrepAllEdge(pzPbrep, nullptr) == 0) {
      kLog.Failed("Failed to create Boundary Edges.");
      return 4L;
    }

    std::vector<mhns::RvPbrepVertex*> vertices;
    RvPbrepApi::GetPbrepAllVertex(pzPbrep, &vertices);
    std::vector<int> onVertexBV;
    for (const mhns::RvPbrepVertex* vertex : vertices) {
      const MhwPolygonPoint point = RvPbrepApi::GetVertexGeometry(vertex);
      if (point.simplex().IsVertex()) onVertexBV.push_back(point.simplex().index());
    }

    std::vector<BV_TYPE> originTypes;
    std::vector<std::vector<MhwPolyline>> tracePolylines;
    std::map<long, mhns::RvPbrepLoop*> traceLoops;
    if (const long code =
            CreateTraceLineFromEV(adTole, mesh, vEV, vDV, mapVtx2DV, onVertexBV, vConcaveVtx, vTConnectionVtx, m,
                                  originTypes, tracePolylines, lDebugLevel, pszDebugDir)) {
      kLog.FailedWith(code, "CreateTraceLineFromEV");
      return 1L;
    }
    if (const long code =
            CreateTraceLineBE(adTole, mesh, pzPbrep, mapBV2Type, originTypes, tracePolylines, &traceLoops)) {
      kLog.FailedWith(code, "CreateTraceLineBE");
      return 2L;
    }
    dumps.Write(0, false);
    if (!st_IsValidBENetwork(adTole, mesh, pzPbrep)) return 11L;

    if (const long code = BreakBEAtIntersections(adTole, m, mesh, pzPbrep, mapBV2Type)) {
      kLog.FailedWith(code, "BreakBEAtIntersections");
      return 4L;
    }
    dumps.Write(1, true);
    if (!st_IsValidBENetwork(adTole, mesh, pzPbrep)) return 12L;

    const double radius =
        dSimplifyRadius <= 0 ? kMostCapture * m : std::clamp(dSimplifyRadius, kLeastCapture * m, kMostCapture * m);
    if (const long code = SimplifyTraceLineAroundEV(adTole, mesh, pzPbrep, m, mapBV2Type, radius, traceLoops,
                                                    lDebugLevel, pszDebugDir)) {
      kLog.Clear(mhns::MH_LOG_ERROR, "MhQuadFaceGenerator::MakeLayout", code, "SimplifyTraceLineAroundEV");
      return 5L;
    }
    if (const long code = RemoveShortBoundaryBE(adTole, dTol, mesh, pzPbrep, m, mapBV2Type, lDebugLevel, pszDebugDir)) {
      kLog.FailedWith(code, "RemoveShortBoundaryBE");
      return 6L;
    }
    if (const long code = BreakBEAtIntersections(adTole, m, mesh, pzPbrep, mapBV2Type)) {
      kLog.FailedWith(code, "BreakBEAtIntersections");
      return 7L;
    }
    if (!st_IsValidBENetwork(adTole, mesh, pzPbrep)) {
      kLog.Clear(mhns::MH_LOG_ERROR, "MhQuadFaceGenerator::MakeLayout", 12, "Bad BE network was generated");
      return 12L;
    }
    dumps.Write(3, true);

    if (bExtractTmesh) {
      if (const long code = ExtractTmesh(adTole, mesh, pzPbrep, mapBV2Type)) {
        kLog.FailedWith(code, "ExtractTmesh");
        return 7L;
      }
      dumps.Write(4, false);
    }
    return 0L;
  });
}
