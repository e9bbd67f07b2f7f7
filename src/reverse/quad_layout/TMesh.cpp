// The check of the network, and its reduction to a T-mesh.

#include <queue>

#include "mh_util/MhReport.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/quad_layout/LayoutModel.h"

namespace mhns::quadlayout {
namespace {

constexpr LogSource kLog("reverse/MhQuadFaceGenerator");

/// A vertex lies on the end of its edge's polyline within this distance, absolutely.
constexpr double kEndDistance = 0.01;
/// An edge shorter than this share of the distance tolerance is degenerate.
constexpr double kShortShare = 0.1;

}  // namespace

bool st_IsValidBENetwork(const double* adTole, tbx::TbmTriangleSet* /*mesh*/, const RvPbrep* pbrep) {
  std::vector<RvPbrepEdge*> edges;
  RvPbrepApi::GetPbrepAllEdge(pbrep, &edges);
  for (const RvPbrepEdge* edge : edges) {
    const MhwPolyline& line = RvPbrepApi::GetEdgeGeometryRef(edge);
    MhwPolygonPoint terminals[2];
    RvPbrepVertex *start = nullptr, *end = nullptr;
    RvPbrepApi::GetEdgeVertices(edge, &start, &end);
    if (line.GetTerminals(terminals) != 0 || start == nullptr || end == nullptr ||
        !RvPbrepApi::GetVertexGeometry(start).IsEqualTo(kEndDistance, terminals[0]) ||
        !RvPbrepApi::GetVertexGeometry(end).IsEqualTo(kEndDistance, terminals[1])) {
      return kLog.Assert(false);
    }
  }
  for (const RvPbrepEdge* edge : edges) {
    const MhwPolyline& line = RvPbrepApi::GetEdgeGeometryRef(edge);
    double length = 0;
    if (line.size() < 2 || line.CalcLength(length) != 0 || length < kShortShare * adTole[0]) return kLog.Assert(false);
  }
  for (const RvPbrepEdge* edge : edges) {
    if (RvPbrepApi::GetEdgeType(edge) == RV_PBREP_EDGE_NORMAL && RvPbrepApi::GetEdgeAllTEdge(edge, nullptr) == 0) {
      kLog.Warning("There is a trace line BE which are not atttahced to some loops.");
      return false;
    }
  }
  return true;
}

}  // namespace mhns::quadlayout

long MhQuadFaceGenerator::ExtractTmesh(const double* adTole, tbx::TbmTriangleSet* pTriSet, mhns::RvPbrep* pzPbrep,
                                       std::map<long, BV_TYPE>& mapBV2Type) {
  using namespace mhns::quadlayout;
  using mhns::RvPbrepApi;
  return mhns::quadlayout::kLog.Guarded("ExtractTmesh", 99L, [&]() -> long {
    std::vector<mhns::RvPbrepVertex*> vertices, nodes;
    RvPbrepApi::GetPbrepAllVertex(pzPbrep, &vertices);
    for (mhns::RvPbrepVertex* vertex : vertices) {
      const auto found = mapBV2Type.find(RvPbrepApi::GetVertexID(vertex));
      if (found == mapBV2Type.end()) {
        kLog.Assert(false);
        kLog.Clear(mhns::MH_LOG_WARNING, "ExtractTmesh", 0, "no BV type.");
        continue;
      }
      const BV_TYPE type = found->second;
      if (type == BV_EV3 || type == BV_EV5 || type == BV_EV5_NEAR_BOUNDARY || type == BV_CONCAVE_CORNER ||
          type == BV_T_CONNECTION) {
        nodes.push_back(vertex);
      }
    }
    std::vector<TraceLine> traces;
    for (mhns::RvPbrepVertex* node : nodes) {
      std::vector<mhns::RvPbrepTVertex*> around;
      RvPbrepApi::GetVertexAllTVertex(node, &around);
      for (mhns::RvPbrepTVertex* tvertex : around) {
        TraceLine trace;
        const long code = st_GetTraceFromEV(pzPbrep, tvertex, true, trace);
        if (code > 0) {
          kLog.Push("ExtractTmesh", code, "st_GetTraceFromEV");
          return 1L;
        }
        if (code < 0) continue;
        if (RvPbrepApi::GetEdgeType(RvPbrepApi::GetTVertexEdge(tvertex)) != mhns::RV_PBREP_EDGE_BORDER) {
          traces.push_back(std::move(trace));
        }
      }
    }

    // All lines grow at once, nearest first; a vertex belongs to the first line that reaches it.
    struct Front {
      std::uint64_t trace, position;
      double distance;
    };
    const auto below = [](const Front& a, const Front& b) {
      return a.distance > b.distance || (a.distance == b.distance && a.trace < b.trace);
    };
    std::priority_queue<Front, std::vector<Front>, decltype(below)> fronts(below);
    mhns::quadlayout::EdgeSet kept;
    std::set<mhns::RvPbrepVertex*, mhns::RvPbrepVertexIDLess> reached;
    for (std::size_t t = 0; t < traces.size(); ++t) {
      if (traces[t].vpzBV.size() <= 1) continue;
      fronts.push({t, 1, traces[t].vdDist[1]});
      kept.insert(traces[t].vpzBE.front());
    }
    while (!fronts.empty()) {
      const Front front = fronts.top();
      fronts.pop();
      const TraceLine& trace = traces[front.trace];
      mhns::RvPbrepVertex* vertex = trace.vpzBV[front.position];
      if (reached.contains(vertex)) continue;
      if (front.position + 1 < trace.vpzBV.size()) {
        fronts.push({front.trace, front.position + 1, trace.vdDist[front.position + 1]});
        kept.insert(trace.vpzBE[front.position]);
      }
      reached.insert(vertex);
    }

    mhns::quadlayout::EdgeSet doomed;
    for (const TraceLine& trace : traces) {
      for (std::size_t k = 1; k < trace.vpzBE.size(); ++k) {
        mhns::RvPbrepEdge* edge = trace.vpzBE[k];
        if (RvPbrepApi::GetEdgeType(edge) != mhns::RV_PBREP_EDGE_BORDER && !kept.contains(edge)) doomed.insert(edge);
      }
    }
    std::vector<mhns::RvPbrepEdge*> order(doomed.begin(), doomed.end());
    for (mhns::RvPbrepEdge* edge : order) RvPbrepApi::DeleteEdgeAndIsoVertex(&edge);
    st_ConnectConnectableBEAll(adTole, pTriSet, pzPbrep, mapBV2Type);
    mhns::RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(adTole, pTriSet, pzPbrep);
    return 0L;
  });
}
