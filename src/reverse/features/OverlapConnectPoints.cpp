// Connect points on free or border edges that a vertex blend takes over.

#include "foundation/TbmTriangleSet.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/features/ConnectionSteps.h"

namespace mhns::connect {
namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeFeature");

constexpr long kNoEdge = -30001;

/// The length of a shortest path on the mesh between two points on their triangles, and whether it touches a border
/// edge. @return 0; 1 or 2 when the first or the second point cannot be placed on its triangle; 10 without a path.
long st_CalcDistanceBetween2PointsOnPolygon(const double* tolerances, tbx::TbmTriangleSet* mesh, const double* from,
                                            long long fromTriangle, const double* to, long long toTriangle,
                                            double& distance, const mhns::JudgeEdgeBorder& judge, bool& touchesBorder) {
  const MhSimplex fromSimplex(MhwTriangleP(mesh, fromTriangle));
  const MhSimplex toSimplex(MhwTriangleP(mesh, toTriangle));
  double fromParameters[2];
  double toParameters[2];
  if (fromSimplex.CalcPointParam(tolerances, from, fromParameters) != 0) return 1;
  if (toSimplex.CalcPointParam(tolerances, to, toParameters) != 0) return 2;
  const MhwPolygonPoint start(fromSimplex, fromParameters[0], fromParameters[1], from);
  const MhwPolygonPoint end(toSimplex, toParameters[0], toParameters[1], to);
  MhwPolyline path;
  if (mhns::g_GetShortestPathThroughVertex(mesh, start, end, {}, path) != 0) return 10;
  path.CalcLength(distance);
  touchesBorder = false;
  for (std::size_t i = 0; i < path.size() && !touchesBorder; ++i) {
    MhwPolygonPoint point;
    path.GetDataAt(i, point);
    touchesBorder = point.OnSharpEdge(judge);
  }
  return 0;
}

void st_CancelEdgeConnection(RvConnectPoint& point) {
  point.SetOnBoundary(false);
  point.SetFreeEdgeID(kNoEdge);
  point.SetOnSharpEdge(false);
  point.SetSharpEdgeID(kNoEdge);
}

bool st_OnEdge(const RvConnectPoint& point) { return point.IsOnBoundary() || point.IsOnSharpEdge(); }

}  // namespace

void CancelConnectPointForOverlapTrace(MhwReverseData& data) {
  double tolerances[3] = {1e-5, 1e-12, 0.005};
  yx_GetTol(tolerances);
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  const MhwReverseData::JudgeEdgeBorder& judge = data.GetJudgeEdgeBorder();
  std::vector<MhwReverseData::Trace>& traces = data.ModifyTraceArray();
  for (const auto& [id, blend] : data.GetVertexBlendMap()) {
    const std::vector<MhwVertexBlend::RangeEntry>& ranges = blend.GetRangeInfo();
    for (std::size_t u = 0; u < ranges.size(); ++u) {
      const RvTraceSectionRangeInfo& own = ranges[u].first;
      if (own.GetTraceID() < 0 || own.GetTraceID() >= static_cast<long>(traces.size())) continue;
      MhwReverseData::Trace& trace = traces[own.GetTraceID()];
      const long count = trace.GetSectionNum();
      for (int end = 0; end < 2; ++end) {
        if (!st_OnEdge(trace.GetConnectPoint(end, 0)) && !st_OnEdge(trace.GetConnectPoint(end, 1))) continue;
        const bool reachesEnd = end == 0 ? own.GetBeginSectionIndex() == 0 : own.GetEndSectionIndex() == count - 1;
        if (!reachesEnd || count == 0) continue;
        const MhwReverseData::Section& section = trace.GetSection(end == 0 ? 0 : static_cast<int>(count - 1));
        double terminals[2][3];
        long long terminalTriangles[2];
        for (int side = 0; side < 2; ++side) {
          section.GetPassedPoints(side).GetTerminalPoint(terminals[side]);
          terminalTriangles[side] = section.GetPassedPoints(side).GetTerminalTriangle();
        }
        for (std::size_t v = 0; v < ranges.size(); ++v) {
          if (v == u) continue;
          const RvTraceSectionRangeInfo& other = ranges[v].first;
          if (other.GetTraceID() < 0 || other.GetTraceID() >= static_cast<long>(traces.size())) continue;
          const MhwReverseData::Trace& otherTrace = traces[other.GetTraceID()];
          const long k = other.GetBeginSectionIndex() == 0 ? 0 : other.GetEndSectionIndex();
          if (k < 0 || k >= otherTrace.GetSectionNum()) continue;
          double centre[3];
          otherTrace.GetSection(static_cast<int>(k)).GetCenter(centre);
          const long long centreTriangle = otherTrace.GetSection(static_cast<int>(k)).GetCenterTri();
          double distance[2] = {0, 0};
          bool touches[2] = {false, false};
          long code = 0;
          for (int side = 0; side < 2 && code == 0; ++side) {
            code =
                st_CalcDistanceBetween2PointsOnPolygon(tolerances, mesh, centre, centreTriangle, terminals[side],
                                                       terminalTriangles[side], distance[side], judge, touches[side]);
          }
          if (code != 0) {
            kLog.FailedWith(code, "st_CalcDistanceBetween2PointsOnPolygon");
            continue;
          }
          if (distance[1] > distance[0] && !touches[0]) {
            st_CancelEdgeConnection(trace.ModifyConnectPoint(end, 0));
          } else if (!touches[1]) {
            st_CancelEdgeConnection(trace.ModifyConnectPoint(end, 1));
          }
        }
      }
    }
  }
}

}  // namespace mhns::connect
