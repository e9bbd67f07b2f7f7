// The traced lines as edges of the B-rep, each with an open loop that names its trace line.

#include <set>

#include "mh_util/MhReport.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/quad_layout/LayoutModel.h"

namespace {

using namespace mhns::quadlayout;
using mhns::RvPbrepApi;
using BV_TYPE = MhQuadFaceGenerator::BV_TYPE;

constexpr mhns::LogSource kLog("reverse/MhQuadFaceGenerator");

/// Two traces closer than this, absolutely, are one.
constexpr double kDuplicateDistance = 0.01;

/// Whether the line repeats an edge that this call made.
bool st_RepeatsNewEdge(const double* adTole, const mhns::RvPbrep* pbrep, long firstNewId, const MhwPolyline& line) {
  std::vector<mhns::RvPbrepEdge*> edges;
  RvPbrepApi::GetPbrepAllEdge(pbrep, &edges);
  for (const mhns::RvPbrepEdge* edge : edges) {
    if (RvPbrepApi::GetEdgeID(edge) < firstNewId) continue;
    bool duplicated = false;
    if (const long code = st_IsPolylineAlignedAndDuplicatedIn3D(adTole, kDuplicateDistance, line,
                                                                RvPbrepApi::GetEdgeGeometryRef(edge), duplicated)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "CreateTraceLineBE", code, "st_IsPolylineAlignedAndDuplicatedIn3D");
      continue;
    }
    if (duplicated) return true;
  }
  return false;
}

}  // namespace

long MhQuadFaceGenerator::CreateTraceLineBE(const double* adTole, tbx::TbmTriangleSet* /*pTriSet*/,
                                            mhns::RvPbrep* pzPbrep, std::map<long, BV_TYPE>& mapBV2Type,
                                            const std::vector<BV_TYPE>& vOriginType,
                                            const std::vector<std::vector<MhwPolyline>>& vvTracePolyline,
                                            std::map<long, mhns::RvPbrepLoop*>* pmapTraceLoop) {
  return kLog.Guarded("CreateTraceLineBE", 99L, [&] {
    MH_VERIFY(adTole != nullptr && pzPbrep != nullptr);
    kLog.Assert(vOriginType.size() == vvTracePolyline.size());
    if (pmapTraceLoop != nullptr) pmapTraceLoop->clear();
    std::vector<mhns::RvPbrepVertex*> existing;
    RvPbrepApi::GetPbrepAllVertex(pzPbrep, &existing);
    const long firstNewId = RvPbrepApi::GetPbrepMaxEdgeID(pzPbrep) + 1;

    // Origins without a kind of their own, which the caller should not give, stay unset.
    for (std::size_t origin = 0; origin < vvTracePolyline.size(); ++origin) {
      const std::vector<MhwPolyline>& lines = vvTracePolyline[origin];
      if (lines.empty()) continue;
      const BV_TYPE type = origin < vOriginType.size() ? vOriginType[origin] : BV_UNSET;

      const MhwPolygonPoint& start = lines.front().front();
      mhns::RvPbrepVertex* originVertex = nullptr;
      if (st_IsAnchorBVType(type)) {
        for (mhns::RvPbrepVertex* vertex : existing) {
          const auto found = mapBV2Type.find(RvPbrepApi::GetVertexID(vertex));
          if (found == mapBV2Type.end() || !st_IsAnchorBVType(found->second)) continue;
          if (RvPbrepApi::GetVertexGeometry(vertex).IsStrictlyEqualTo(adTole[0], start)) {
            originVertex = vertex;
            break;
          }
        }
      }
      if (originVertex == nullptr) originVertex = RvPbrepApi::CreateVertex(pzPbrep, start);
      mapBV2Type[RvPbrepApi::GetVertexID(originVertex)] = type;

      if (type == BV_EV3_NEAR_BOUNDARY) {
        if (kLog.Assert(lines.size() == 1)) RvPbrepApi::SetVertexGeometry(originVertex, lines.front().back());
        continue;
      }
      for (const MhwPolyline& line : lines) {
        if (line.size() < 2 || st_RepeatsNewEdge(adTole, pzPbrep, firstNewId, line)) continue;
        mhns::RvPbrepVertex* endVertex = RvPbrepApi::CreateVertex(pzPbrep, line.back());
        mapBV2Type[RvPbrepApi::GetVertexID(endVertex)] = line.back().OnBoundary() ? BV_BOUNDARY : BV_UNSET;
        mhns::RvPbrepEdge* edge = RvPbrepApi::CreateEdge(pzPbrep, line, originVertex, endVertex);
        const auto id = static_cast<std::int32_t>(RvPbrepApi::GetEdgeID(edge));
        st_SetEdgeBorderEdgeID(edge, id);
        mhns::RvPbrepLoop* loop = RvPbrepApi::CreateIsolatedLoop(pzPbrep, true);
        st_SetLoopTraceID(loop, id);
        RvPbrepApi::InsertLoopEdge(loop, nullptr, edge, YX_DIR_FORWARD);
        if (pmapTraceLoop != nullptr) (*pmapTraceLoop)[id] = loop;
      }
    }
    return 0L;
  });
}
