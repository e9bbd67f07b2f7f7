// What the ends of the cylinders run into: from each end, walks along the centre line and along the first rim.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvConnectPoint.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/driver/DriverStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

using namespace mhns::driver_stages;

}  // namespace

void MhwReverse::MakeCylinderConnectionInfo(mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatureInfo,
                                            mhns::TriangleWorkDataManager<long[2]>& sectionLabels,
                                            mhns::TriangleWorkDataManager<bool>& flags,
                                            const std::vector<double>& /*traceParams*/) {
  MhwMultiTriangle& mesh = GetMultiTriangle();
  CurvatureMap curvature;
  for (const MhwVertexP vertex : mesh.vertices()) {
    if (const auto record = curvatureInfo.Find(vertex)) curvature.emplace(vertex.index(), *record);
  }
  std::set<long long> borderVertices, borderEdges;
  m_reverseData.GetJudgeEdgeBorder().CollectVertexOnBorderEdge(borderVertices);
  m_reverseData.GetJudgeEdgeBorder().CollectBorderEdge(borderEdges);
  const double traceStep = m_reverseData.GetTraceStep();
  const double curvatureRadius = m_reverseData.GetRadiusToCalcCurvature();

  std::vector<MhwReverseData::Cylinder>& cylinders = m_reverseData.ModifyCylinderArray();
  for (std::size_t c = 0; c < cylinders.size(); ++c) {
    const int n = cylinders[c].GetSectionNum();
    if (n < 2) continue;
    for (int e = 0; e < 2; ++e) {
      long hitTrace[2] = {-1, -1}, hitSection[2] = {-1, -1};
      Vec3 linePoint[2] = {{0, 0, 0}, {0, 0, 0}};
      bool ascend[2] = {true, true};
      const MhwReverseData::Section& end = cylinders[c].GetSection(e == 0 ? 0 : n - 1);
      const MhwReverseData::Section& inner = cylinders[c].GetSection(e == 0 ? 1 : n - 2);
      for (int l = 0; l < 2; ++l) {
        Vec3 p, q;
        long long startTriangle = 0;
        if (l == 0) {
          p = end.centre();
          startTriangle = end.GetCenterTri();
          q = inner.centre();
        } else {
          p = end.terminalPoint(0);
          startTriangle = end.GetPassedPoints(0).GetTerminalTriangle();
          q = inner.terminalPoint(0);
        }
        Vec3 d;
        if (!st_Unit(p - q, d)) {
          kLog.Failed(nullptr);
          continue;
        }
        const double distance = std::max(0.3 * end.GetLengthRound(), 5.0 * traceStep);
        Vec3 normal;
        const MhwTriangleP triangle = mesh.triangle(startTriangle);
        if (!triangle.IsValid() || !triangle.CalcNormal(normal.data())) {
          kLog.Failed(nullptr);
          continue;
        }
        std::vector<double> points;
        std::vector<long> pointTriangles;
        std::set<long> entered;
        bool reachedTrace = false, reachedFree = false, reachedBorder = false, inFlat = false;
        long traceId = -1, sectionId = -1, freeEdge = -30001, borderEdge = -30001, lastTriangle = -30001;
        Vec3 freePoint, borderPoint, lastPoint;
        if (!RvMakeTrace::TraceAndGetPoints(m_reverseData, mesh, p.data(), static_cast<long>(startTriangle), d.data(),
                                            normal.data(), sectionLabels, flags, distance, curvatureRadius, false, -1,
                                            -1, curvature, borderVertices, borderEdges, 0.0, false, -1, -1, points,
                                            pointTriangles, entered, reachedTrace, traceId, sectionId, reachedFree,
                                            freeEdge, freePoint.data(), reachedBorder, borderEdge, borderPoint.data(),
                                            inFlat, lastTriangle, lastPoint.data()))
          continue;
        RvConnectPoint point;
        const auto& traces = m_reverseData.GetTraceArray();
        if (reachedTrace && traceId >= 0 && traceId < static_cast<long>(traces.size()) && sectionId >= 0 &&
            sectionId < traces[traceId].GetSectionNum()) {
          hitTrace[l] = traceId;
          hitSection[l] = sectionId;
          point.SetConnectTraceID(traceId);
          point.SetConnectSectionID(sectionId);
          const MhwReverseData::Section& hit = traces[traceId].GetSection(sectionId);
          const Vec3 t0 = hit.terminalPoint(0), t1 = hit.terminalPoint(1);
          if (Distance(t1, lastPoint) < Distance(t0, lastPoint)) {
            linePoint[l] = t1;
            point.SetConnectAscend(false);
            ascend[l] = false;
          } else {
            linePoint[l] = t0;
            point.SetConnectAscend(true);
          }
        } else if (reachedFree) {
          point.SetOnBoundary(true);
          point.SetFreeEdgeID(freeEdge);
          linePoint[l] = freePoint;
        } else if (reachedBorder) {
          point.SetOnSharpEdge(true);
          point.SetSharpEdgeID(borderEdge);
          linePoint[l] = borderPoint;
        }
        point.SetPoint(linePoint[l].data());
        point.SetTriID(lastTriangle);
        point.SetPrevPoint(lastPoint.data());
        cylinders[c].SetConnectPoint(e, l, point);
      }

      // An end that runs into a short fillet whose both ends join one vertex blend connects to a round fillet.
      if (hitTrace[0] == -1 || hitTrace[0] != hitTrace[1] || ascend[0] != ascend[1]) continue;
      const long trace = hitTrace[0];
      const auto& fillets = m_reverseData.GetFilletArray();
      const auto& blends = m_reverseData.GetVertexBlendMap();
      const auto& traceSections = m_reverseData.GetTrace(trace).GetSectionArray();
      for (std::size_t f = 0; f < fillets.size(); ++f) {
        const MhwFillet& fillet = fillets[f];
        if (fillet.GetTraceID() != trace) continue;
        const long blendId = fillet.GetConnectedVertexBlendID(0);
        if (blendId == -1 || blendId != fillet.GetConnectedVertexBlendID(1)) continue;
        const auto& ids = fillet.GetSectionIDInTrace();
        if (ids.empty()) continue;
        const long front = ids.front(), back = ids.back();
        if (back < front) {
          kLog.Failed(nullptr);
          continue;
        }
        const auto blend = blends.find(blendId);
        if (blend == blends.end()) continue;
        long lo = front, hi = back;
        for (const auto& [range, info] : blend->second.GetVertexBlendAreaInfo().GetRangeInfo()) {
          if (range.GetTraceID() != trace) continue;
          if (range.GetEndSectionIndex() + 1 == lo) lo = range.GetBeginSectionIndex();
          if (hi + 1 == range.GetBeginSectionIndex()) hi = range.GetEndSectionIndex();
        }
        if (hitSection[0] < lo || hitSection[0] > hi || hitSection[1] < lo || hitSection[1] > hi) continue;
        if (front < 0 || back >= static_cast<long>(traceSections.size())) continue;
        const double span = Distance(traceSections[front].centre(), traceSections[back].centre());
        if (static_cast<double>(back - front) * traceStep + span <= 1.5 * end.GetLengthRound()) {
          cylinders[c].SetConnectToRoundFillet(e, true);
          cylinders[c].SetConnectFilletID(e, static_cast<long>(f));
          cylinders[c].SetConnectToAscendSide(e, ascend[0]);
          break;
        }
      }
    }
  }

  if (mhns::DebugFileOpen::GetDebugLogDir().empty()) return;
  const mhns::DebugFileOpen file("Cylinder_ConnectPoint.txt");
  for (const MhwReverseData::Cylinder& cylinder : cylinders) {
    for (int e = 0; e < 2; ++e) {
      for (int l = 0; l < 2; ++l) {
        const RvConnectPoint& point = cylinder.GetConnectPoint(e, l);
        if (point.GetConnectTraceID() == -1 && !point.IsOnBoundary() && !point.IsOnSharpEdge()) continue;
        double p[3];
        point.GetPoint(p);
        file.Print("%lf, %lf, %lf\n", p[0], p[1], p[2]);
      }
    }
  }
}
