// A region without singular points becomes one face: a free-form surface over the whole mesh, bounded by the boundary
// curves laid onto the mesh.

#include <memory>
#include <string>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaAutoQuadrangulation.h"
#include "reverse/MhExtractLoftedSurface.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/RvPbrepApi.h"
#include "reverse/RvRegions.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga_quad/BoundaryEdges.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaAutoQuadrangulation");
constexpr long kCancelled = -1;

/// The free-form fit may leave the mesh by this many length tolerances.
constexpr double kFitGapLengths = 10.0;
/// The boundary curves are laid onto the mesh within this many mean edge lengths of its free edges.
constexpr double kBoundaryGapEdgeLengths = 2.0;
/// The settings of the lofted extractor's section, alignment and profile stages.
constexpr MhExtractLoftedSurface::Option kLoftedOption{40, 50, 60};
/// The lofted extractor's tolerance and the share of vertices that may exceed it.
constexpr double kLoftedTolerance = 0.1;
constexpr double kLoftedErrorRatio = 0.1;

}  // namespace

using namespace mhns;

long IgaAutoQuadrangulation::Make1Face(const double* const tolerances, double length, tbx::TbmTriangleSet* mesh,
                                       std::vector<MhDirectedVertex>& directedVertices,
                                       std::map<int, long>& vertexToDirected,
                                       const MhQuadFaceGenerator::InputBoundary& boundary, _YX_BODY* body,
                                       std::vector<_YX_FACE*>& faces, long debugLevel, const char* debugDirectory) {
  return kLog.Guarded("IgaAutoQuadrangulation::Make1Face", mhns::kUnexpectedException, [&]() -> long {
    const std::string directory = debugDirectory ? debugDirectory : "";
    const long level = directory.empty() ? 0 : debugLevel;
    double meanEdge = 0.0;
    if (const long code = g_CalcMeanEdgeLength(mesh, &meanEdge)) {
      kLog.Clear(MH_LOG_WARNING, "IgaAutoQuadrangulation::Make1Face", code, "g_CalcMeanEdgeLength");
      meanEdge = 0.0;
    }

    // The surface.
    tbx::TbmAutoNfSurfPtr surface;
    if (s_bUseLoftedSurf) {
      MhExtractLoftedSurface::s_DebugLevel = static_cast<std::int32_t>(debugLevel);
      MhExtractLoftedSurface extractor(kLoftedTolerance, kLoftedErrorRatio, mesh, directedVertices, vertexToDirected);
      MhExtractLoftedSurface::SetDebugLogDir(directory.c_str());
      bool good = false;
      _nf_surf* lofted = nullptr;
      const long code = extractor.Extract(kLoftedOption, &good, &lofted, nullptr, nullptr);
      surface.Reset(lofted);
      if (mhns::Cancelled()) return kCancelled;
      // A region that is no lofted shape gives no surface and no failure either.
      if (code != 0 || !surface) return 1L;
    } else {
      std::vector<unsigned long> triangles;
      for (const auto triangle : mesh->Triangles()) triangles.push_back(static_cast<unsigned long>(triangle));
      MhwBaseSurface::SurfaceTypeFlags flags;
      flags.m_bFreeForm = true;
      _nf_surf* fitted = nullptr;
      const long code =
          MhwBaseSurface::CreateSurfaceFromPolygon(flags, kFitGapLengths * length, mesh, triangles, &fitted);
      surface.Reset(fitted);
      if (mhns::Cancelled()) return kCancelled;
      if (code > 0 || !surface) return 1L;
    }

    // The boundary curves laid on the mesh as the loops of a single region.
    std::unique_ptr<RvPbrep, RvPbrepFinalizer> pbrep(RvPbrepApi::CreatePbrep(mesh));
    if (boundary.lCreateMethod != 1) return 10L;
    std::map<long, MhQuadFaceGenerator::BV_TYPE> vertexTypes;
    if (MhQuadFaceGenerator::CreateBoundaryBEFromCurve(
            tolerances, length, kBoundaryGapEdgeLengths * meanEdge, mesh, pbrep.get(), vertexTypes, boundary.vvBndCurve,
            boundary.vvBndCurveDir, boundary.vvBndID, level, directory.c_str()) != 0) {
      return mhns::Cancelled() ? kCancelled : 2L;
    }
    if (mhns::Cancelled()) return kCancelled;
    std::unique_ptr<RvPbrepFace, RvPbrepTopologyFinalizer> region(RvPbrepApi::CreateFace(pbrep.get()));
    std::vector<int> allTriangles;
    for (const auto triangle : mesh->Triangles()) allTriangles.push_back(static_cast<int>(triangle));
    if (RvRegions::CollectRegionLoop(tolerances, mesh, allTriangles, pbrep.get(), region.get(), level,
                                     directory.c_str()) != 0) {
      return mhns::Cancelled() ? kCancelled : 3L;
    }
    if (mhns::Cancelled()) return kCancelled;
    long bodyIndex = 0;
    if (yx_getidx(body, &bodyIndex) != 0) return 4L;

    // A kernel vertex for each vertex of the layout, and a kernel edge along each of its edges.
    std::vector<RvPbrepVertex*> vertices;
    RvPbrepApi::GetPbrepAllVertex(pbrep.get(), &vertices);
    for (RvPbrepVertex* vertex : vertices) {
      double point[3] = {};
      RvPbrepApi::GetVertexGeometry(vertex).GetPoint(point);
      _YX_VERTEX* kernelVertex = nullptr;
      if (yx_AddVertex(NextElementIndex(body, YX_VERTEX_TYPE), 0, 1, 1, 0, 5, point, &kernelVertex) != 0) return 7L;
      RvPbrepApi::SetVertexZarVertex(vertex, kernelVertex);
    }
    const double curveTolerances[3] = {tolerances[0], tolerances[1], kFitGapLengths * length};
    std::vector<RvPbrepEdge*> edges;
    RvPbrepApi::GetPbrepAllEdge(pbrep.get(), &edges);
    for (RvPbrepEdge* edge : edges) {
      RvPbrepVertex* start = nullptr;
      RvPbrepVertex* end = nullptr;
      RvPbrepApi::GetEdgeVertices(edge, &start, &end);
      _nw_curv* made = nullptr;
      const long converted =
          RvPbrepApi::GetEdgeGeometry(edge).CreateNbc(curveTolerances, &made, false, false, true, 1.0);
      const tbx::TbmAutoNwCurvPtr curve(made);
      if (converted != 0 || !curve) return 10L;
      _YX_EDGE* kernelEdge = nullptr;
      if (yx_AddEdge(NextElementIndex(body, YX_EDGE_TYPE), 0, 1, 1, 0, 0, 2, 1, 0, 0, 0, -1, -1, -1, nullptr, nullptr,
                     curve.Get(), &kernelEdge) != 0) {
        return 11L;
      }
      if (yx_AttachVertexToEdge(kernelEdge, RvPbrepApi::GetVertexZarVertex(start),
                                RvPbrepApi::GetVertexZarVertex(end)) != 0) {
        return 12L;
      }
      ZarEdgeSequence sequence;
      sequence.AddEdge(ZarEdgeDir(kernelEdge, YX_DIR_FORWARD));
      RvPbrepApi::SetEdgeZarEdges(edge, sequence);
    }

    // The face on the surface, with a loop for each loop of the region.
    int surfaceType = -1;
    yc_GetNbfType(surface.Get(), &surfaceType);
    _YX_TSUR* tsur = nullptr;
    if (yx_CreateSrf(NextElementIndex(body, YX_TSUR_TYPE), 0, 0, 1, -1, 3, surfaceType, -1, -1, -1, -1, -1, -1, -1, 0,
                     0, 0, 0, 0, nullptr, nullptr, nullptr, surface.Get(), &tsur) != 0) {
      return 13L;
    }
    _YX_FACE* face = nullptr;
    if (yx_addfac2(nullptr, tsur, NextElementIndex(body, YX_FACE_TYPE), 1, 0, 1, 1, 3, ZarGeomUtil::GetRandomColor(),
                   &face) != 0) {
      return 14L;
    }
    std::vector<RvPbrepLoop*> loops;
    RvPbrepApi::GetFaceAllLoop(region.get(), &loops);
    for (const RvPbrepLoop* regionLoop : loops) {
      _YX_LOOP* loop = nullptr;
      if (yx_addlop2(face, NextElementIndex(body, YX_LOOP_TYPE), &loop) != 0) return 15L;
      std::vector<RvPbrepTEdge*> uses;
      RvPbrepApi::GetLoopAllTEdge(regionLoop, &uses);
      for (const RvPbrepTEdge* regionUse : uses) {
        const ZarEdgeSequence kernelEdges = RvPbrepApi::GetEdgeZarEdges(RvPbrepApi::GetTEdgeEdge(regionUse));
        if (kernelEdges.CountEdge() != 1) return 16L;
        const ZarEdgeDir kernelEdge = kernelEdges.GetDirectedEdge(0);
        kLog.Assert(kernelEdge.m_dir == YX_DIR_FORWARD);
        _YX_UVC* use = nullptr;
        if (yx_adduv2(tsur, kernelEdge.GetEdge(), 0, RvPbrepApi::GetTEdgeDirection(regionUse), -1, -1, -1, -1, nullptr,
                      nullptr, &use) != 0) {
          return 17L;
        }
        if (yx_atlpuv2(loop, use) != 0) return 18L;
      }
    }
    faces.push_back(face);
    return 0L;
  });
}
