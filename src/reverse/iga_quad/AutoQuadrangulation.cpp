// The driver that lays four-sided faces over one region: boundary edges first, then either one face of the whole
// region or the quad layout's cells, each becoming a face tied to those edges.

#include "reverse/IgaAutoQuadrangulation.h"

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "foundation/TbmTriangleSet.h"
#include "foundation/TbzMemory.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "reverse/RvCreateRegionFaceUtil.h"
#include "reverse/RvPbrepApi.h"
#include "reverse/RvRegions.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/ZarTempElementGroup.h"
#include "reverse/iga_quad/BoundaryEdges.h"
#include "reverse/kernel_helpers/CurrentBodyScope.h"
#include "vector/Vec3.h"

bool IgaAutoQuadrangulation::s_bUseLoftedSurf = false;

IgaAutoQuadrangulation::~IgaAutoQuadrangulation() = default;

namespace mhns::iga_quad {

namespace {

constexpr mhns::LogSource kLog("reverse/IgaAutoQuadrangulation");
constexpr long kCancelled = -1;

/// Singular points closer than this many mean edge lengths to a listed vertex or to a partner are paired away.
constexpr double kPairingEdgeLengths = 2.5;
/// Pairs of singular points closer than this many mean edge lengths narrow the layout's simplification radius.
constexpr double kNearSingularEdgeLengths = 6.0;

/// A copy of the caller's boundary that owns its curves, so that they can be split and given edge ids.
class st_AutoFreeInputBoundary {
 public:
  explicit st_AutoFreeInputBoundary(const MhQuadFaceGenerator::InputBoundary& given) {
    m_boundary.lCreateMethod = given.lCreateMethod;
    m_boundary.vvBndCurveDir = given.vvBndCurveDir;
    m_boundary.vvzBndPoly = given.vvzBndPoly;
    m_boundary.vvBndID = given.vvBndID;
    m_boundary.vvBndCurve.resize(given.vvBndCurve.size());
    for (std::size_t loop = 0; loop < given.vvBndCurve.size(); ++loop) {
      for (const _nw_curv* curve : given.vvBndCurve[loop]) {
        _nw_curv* copy = nullptr;
        if (curve != nullptr && nwCpyNbs(curve, &copy) != 0) kLog.Throw("nwCpyNbs");
        m_boundary.vvBndCurve[loop].push_back(copy);
      }
    }
  }
  st_AutoFreeInputBoundary(const st_AutoFreeInputBoundary&) = delete;
  st_AutoFreeInputBoundary& operator=(const st_AutoFreeInputBoundary&) = delete;
  ~st_AutoFreeInputBoundary() {
    for (std::vector<_nw_curv*>& loop : m_boundary.vvBndCurve) {
      for (_nw_curv*& curve : loop) nwFreNbs(&curve);
    }
  }

  MhQuadFaceGenerator::InputBoundary& get() { return m_boundary; }

 private:
  MhQuadFaceGenerator::InputBoundary m_boundary;
};

/// Deletes, when it goes, the boundary edges that no face has taken over.
class st_AutoDeleteWireEdges {
 public:
  explicit st_AutoDeleteWireEdges(ZarTempEdgeGroup::Ptr group) : m_group(std::move(group)) {}
  st_AutoDeleteWireEdges(const st_AutoDeleteWireEdges&) = delete;
  st_AutoDeleteWireEdges& operator=(const st_AutoDeleteWireEdges&) = delete;
  ~st_AutoDeleteWireEdges() {
    static constexpr const char* kName = "~st_AutoDeleteWireEdges";
    kLog.Guarded(kName, [&] {
      for (_YX_EDGE* edge : m_group->GetAllElement()) {
        long faceCount = 0;
        if (const long code = yx_GetEdgeAllFace(edge, &faceCount, nullptr)) {
          kLog.Clear(MH_LOG_WARNING, kName, code, "yx_GetEdgeAllFace");
          continue;
        }
        if (faceCount != 0) continue;
        if (const long code = yx_dlega2(0, 0, edge)) kLog.Clear(MH_LOG_WARNING, kName, code, "yx_dlega2");
      }
    });
  }

 private:
  ZarTempEdgeGroup::Ptr m_group;
};

/// The smallest distance between the centres of the triangles of two singular points, if it is below `limit`;
/// otherwise -1.
void st_GetMinDistBetweenEV(tbx::TbmTriangleSet* mesh, double limit, const std::vector<std::pair<int, int>>& singular,
                            double* distance) {
  *distance = -1.0;
  kLog.Guarded("st_GetMinDistBetweenEV", [&] {
    std::vector<Vec3> centres;
    for (const auto& [triangle, sign] : singular) {
      float corners[9] = {};
      if (!mesh->GetTrianglePoint(triangle, corners)) kLog.Throw("GetTrianglePoint");
      centres.push_back(Vec3{double(corners[0]) + corners[3] + corners[6], double(corners[1]) + corners[4] + corners[7],
                             double(corners[2]) + corners[5] + corners[8]} /
                        3.0);
    }
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < centres.size(); ++i) {
      for (std::size_t j = i + 1; j < centres.size(); ++j) {
        const double apart = Length(centres[j] - centres[i]);
        if (apart < limit && apart < smallest) smallest = apart;
      }
    }
    if (smallest < limit) *distance = smallest;
  });
}

/// Marks the kernel vertices of the layout's near-border singular points so that their sides are told apart there.
long st_SetVertexSeparateFlag(RvPbrep* pbrep, const std::map<long, MhQuadFaceGenerator::BV_TYPE>& types) {
  return kLog.Guarded("st_SetVertexSeparateFlag", mhns::kUnexpectedException, [&]() -> long {
    std::set<long> nearBorder;
    for (const auto& [id, type] : types) {
      if (type == MhQuadFaceGenerator::BV_EV3_NEAR_BOUNDARY) nearBorder.insert(id);
    }
    std::vector<RvPbrepVertex*> vertices;
    RvPbrepApi::GetPbrepAllVertex(pbrep, &vertices);
    for (const RvPbrepVertex* vertex : vertices) {
      if (!nearBorder.contains(RvPbrepApi::GetVertexID(vertex))) continue;
      if (_YX_VERTEX* kernelVertex = RvPbrepApi::GetVertexZarVertex(vertex)) {
        ZarGeomUtil::SetVertexSeparateFlag(kernelVertex, true);
      }
    }
    return 0L;
  });
}

/// Deletes the edges of the layout that no cell's loop uses.
void st_DeleteEdgesOutsideRegions(RvPbrep* pbrep, const std::vector<RvPbrepFace*>& regions) {
  std::set<RvPbrepEdge*> used;
  for (const RvPbrepFace* region : regions) {
    std::vector<RvPbrepLoop*> loops;
    RvPbrepApi::GetFaceAllLoop(region, &loops);
    for (const RvPbrepLoop* loop : loops) {
      std::vector<RvPbrepTEdge*> uses;
      RvPbrepApi::GetLoopAllTEdge(loop, &uses);
      for (const RvPbrepTEdge* use : uses) used.insert(RvPbrepApi::GetTEdgeEdge(use));
    }
  }
  std::vector<RvPbrepEdge*> edges;
  RvPbrepApi::GetPbrepAllEdge(pbrep, &edges);
  for (RvPbrepEdge* edge : edges) {
    if (!used.contains(edge)) RvPbrepApi::DeleteEdgeAndIsoVertex(&edge);
  }
}

}  // namespace

}  // namespace mhns::iga_quad

using namespace mhns;
using namespace mhns::iga_quad;

long IgaAutoQuadrangulation::Execute(const double* const tolerances, double length, tbx::TbmTriangleSet* mesh,
                                     std::vector<std::pair<int, int>>& singular,
                                     std::vector<MhDirectedVertex>& directedVertices,
                                     std::map<int, long>& vertexToDirected, std::vector<int>& vertices,
                                     const MhQuadFaceGenerator::InputBoundary& boundary, _YX_BODY* body,
                                     std::vector<_YX_FACE*>& faces, long debugLevel, const char* debugDirectory,
                                     bool tMesh) {
  return kLog.Guarded("IgaAutoQuadrangulation::Execute", mhns::kUnexpectedException, [&]() -> long {
    const mhns::CurrentBodyScope currentBody(body);
    const std::string directory = debugDirectory ? debugDirectory : "";
    // The stages write their dumps only into a directory that was named.
    const long level = directory.empty() ? 0 : debugLevel;

    // The boundary, with closed curves split, as kernel edges whose ids it records.
    st_AutoFreeInputBoundary working(boundary);
    if (const long code = st_ModifyBoundaryGeometry(tolerances, working.get())) {
      return kLog.FailedWith(code, "st_ModifyBoundaryGeometry"), 1L;
    }
    std::vector<_YX_EDGE*> boundaryEdges;
    if (const long code = st_CreateBoundaryZarEdges(tolerances, working.get(), body, &boundaryEdges)) {
      return kLog.FailedWith(code, "st_CreateBoundaryZarEdges"), 2L;
    }
    const st_AutoDeleteWireEdges unusedEdges(ZarTempEdgeGroup::Create(boundaryEdges));
    // A cancel is looked for between the stages, and after a stage that failed, which it may have made fail.
    if (mhns::Cancelled()) return kCancelled;

    if (singular.empty()) {
      if (const long code = Make1Face(tolerances, length, mesh, directedVertices, vertexToDirected, working.get(), body,
                                      faces, level, directory.c_str())) {
        if (code == kCancelled || mhns::Cancelled()) return kCancelled;
        return kLog.FailedWith(code, "Make1Face"), 5L;
      }
      return 0L;
    }

    // The singular points that the layout keeps, and how close the nearest two of them are.
    double meanEdge = 0.0;
    if (const long code = g_CalcMeanEdgeLength(mesh, &meanEdge)) {
      kLog.Clear(MH_LOG_WARNING, "IgaAutoQuadrangulation::Execute", code, "g_CalcMeanEdgeLength");
      meanEdge = 0.0;
    }
    if (const long code = MhQuadFaceGenerator::ReducePairingEV(tolerances, mesh, kPairingEdgeLengths * meanEdge,
                                                               singular, vertices, nullptr)) {
      return kLog.FailedWith(code, "ReducePairingEV"), 2L;
    }
    double nearest = -1.0;
    st_GetMinDistBetweenEV(mesh, kNearSingularEdgeLengths * meanEdge, singular, &nearest);
    if (nearest > 0.0) nearest *= 0.5;
    if (mhns::Cancelled()) return kCancelled;

    // The layout and its four-sided cells.
    std::unique_ptr<RvPbrep, RvPbrepFinalizer> pbrep(RvPbrepApi::CreatePbrep(mesh));
    std::map<long, MhQuadFaceGenerator::BV_TYPE> vertexTypes;
    if (const long code = MhQuadFaceGenerator::MakeLayout(
            tolerances, length, -1.0, nearest, pbrep.get(), singular, directedVertices, vertexToDirected, vertices, {},
            working.get(), vertexTypes, tMesh, level, directory.c_str())) {
      if (mhns::Cancelled()) return kCancelled;
      return kLog.FailedWith(code, "MakeLayout"), 10L;
    }
    if (mhns::Cancelled()) return kCancelled;
    std::vector<RvPbrepFace*> regions;
    std::unique_ptr<tbx::TbmTriangleSet>* regionMeshes = nullptr;
    struct MeshArrayHolder {
      std::unique_ptr<tbx::TbmTriangleSet>** array;
      ~MeshArrayHolder() { g_DeleteMeshArray(array); }
    } const heldMeshes{&regionMeshes};
    if (const long code = RvRegions::ExtractRegion(pbrep.get(), level, directory.c_str(), &regions, &regionMeshes)) {
      if (mhns::Cancelled()) return kCancelled;
      return kLog.FailedWith(code, "ExtractRegion"), 11L;
    }
    if (mhns::Cancelled()) return kCancelled;
    st_DeleteEdgesOutsideRegions(pbrep.get(), regions);
    if (level > 1) RvRegions::DebugRegionLoop(regions, directory.c_str());

    // The cells' edges: pieces of the boundary edges along the border, new edges inside.
    std::vector<std::vector<long>> edgeIds;
    for (const std::vector<std::int32_t>& loop : working.get().vvBndID) edgeIds.emplace_back(loop.begin(), loop.end());
    if (const long code = RvRegions::ConnectRegionBEToZarEdgeLoops(level, directory, pbrep.get(), regions, true, body,
                                                                   edgeIds, working.get().vvBndCurveDir)) {
      if (mhns::Cancelled()) return kCancelled;
      return kLog.FailedWith(code, "ConnectRegionBEToZarEdgeLoops"), 12L;
    }
    if (mhns::Cancelled()) return kCancelled;
    if (const long code = RvRegions::CreateEdgesFromBE(pbrep.get(), level, regions, body, true)) {
      if (mhns::Cancelled()) return kCancelled;
      return kLog.FailedWith(code, "CreateEdgesFromBE"), 13L;
    }
    if (const long code = st_SetVertexSeparateFlag(pbrep.get(), vertexTypes)) {
      kLog.WarningWith(code, "st_SetVertexSeparateFlag");
    }

    // A face for each cell; a cell whose face fails is left out. A cancel, looked for before each cell, stops them
    // all, also where it made the fill of a cell fail.
    std::vector<_YX_FACE*> made;
    for (std::size_t k = 0; k < regions.size(); ++k) {
      if (mhns::Cancelled()) return kCancelled;
      _YX_FACE* face = nullptr;
      if (const long code = RvCreateRegionFaceUtil::CreateOneZarFace(
              level, directory, regions[k], regionMeshes ? regionMeshes[k].get() : nullptr, body, &face)) {
        if (mhns::Cancelled()) return kCancelled;
        kLog.Clear(MH_LOG_WARNING, "IgaAutoQuadrangulation::Execute", code, "RvCreateRegionFaceUtil::CreateOneZarFace");
        continue;
      }
      if (face == nullptr) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzFace != NULL");
      made.push_back(face);
    }
    faces.swap(made);
    return 0L;
  });
}
