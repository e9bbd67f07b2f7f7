// The order in which the fillets of a vertex blend meet its rim: each fillet is put on the loop of mesh edges around
// the blend area that passes nearest to where its trace enters the area, at the arc length along that loop.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "kernel/PlainGeometry.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhRegionBoundary.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvDebugLog.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwVertexBlend");

/// The tolerance of the distance between a loop edge and the segment along which a trace enters the blend.
constexpr double kSegmentTolerance = 1e-15;
/// The debug level from which the blend's triangles are dumped.
constexpr std::int32_t kDumpLevel = 3;

struct Placement {
  long filletId;
  bool atStart;
  double position;
};

/// The arc length, from the loop's first edge, of a point on edge `edge` of a closed loop.
bool st_CalcPositionOnEdgeLoop(const std::vector<MhwEdgeP>& loop, std::size_t edge, const double* point,
                               double& position) {
  if (loop.size() < 2) return kLog.Failed("");
  const MhwEdgeP& current = loop[edge];
  const MhwEdgeP& previous = loop[edge == 0 ? loop.size() - 1 : edge - 1];
  if (!current.IsValid() || !previous.IsValid()) return kLog.Failed("");

  const auto [first, second] = current.GetVertices();
  const auto [before0, before1] = previous.GetVertices();
  // The edge starts, walking the loop, at the vertex it shares with the edge before it.
  const MhwVertexP start = (first == before0 || first == before1) ? first : second;
  position = point != nullptr ? Distance(start.point(), Vec3::From(point)) : 0.0;
  for (std::size_t k = 0; k < edge; ++k) position += loop[k].CalcLength();
  return true;
}

/// Writes five points along every edge of the loops, so that the loops can be drawn.
bool st_WriteLoops(const mhns::DebugFileOpen& file, const std::vector<mhns::_MH_EDGE_LOOP>& loops) {
  for (const mhns::_MH_EDGE_LOOP& loop : loops) {
    for (const MhwEdgeP& edge : loop.edges) {
      if (!edge.IsValid()) return kLog.Failed("");
      const auto [p0, p1] = edge.points();
      for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const Vec3 point = Lerp(p0, p1, t);
        file.Print("%lf, %lf, %lf\n", point.x, point.y, point.z);
      }
    }
  }
  return true;
}

/// Whether the centre of a section lies on a triangle of the blend.
bool st_IsInside(const MhwReverseData::Trace& trace, int section, const std::set<long long>& triangles) {
  return triangles.count(trace.GetSection(section).GetCenterTri()) != 0;
}

/// The two neighbouring sections of the fillet's trace between which the trace enters the blend: the inner one first.
/// @return false when the fillet starts or ends at the end of its trace, on the blend's side.
bool st_FindCrossingSections(const MhwFillet& fillet, bool atStart, const MhwReverseData::Trace& trace,
                             const std::set<long long>& triangles, int& inner, int& outer) {
  const int count = trace.GetSectionNum();
  const std::deque<long>& sections = fillet.GetSectionIDInTrace();
  if (atStart) {
    int s = static_cast<int>(sections.front());
    int sIn = s - 1;
    if (sIn < 0) return kLog.Failed("");
    while (s < count && st_IsInside(trace, s, triangles)) ++s, ++sIn;
    if (s >= count) s = sIn = count - 1;
    inner = sIn, outer = s;
  } else {
    int s = static_cast<int>(sections.back());
    int sIn = s + 1;
    if (sIn >= count) return kLog.Failed("");
    while (s >= 0 && st_IsInside(trace, s, triangles)) --s, --sIn;
    if (s < 0) s = sIn = 0;
    inner = sIn, outer = s;
  }
  return true;
}

}  // namespace

bool MhwVertexBlend::SetConnectedFilletInOrder(MhwReverseData& data) {
  const mhns::RvDebugLog debugLog(static_cast<std::int32_t>(s_DebugLevel), s_strDebugLogDir);
  if (m_setConnectedFilletID.empty()) {
    kLog.Warning("No fillet is connected");
    return true;
  }

  const std::vector<MhwFillet>& fillets = data.GetFilletArray();
  for (const auto& [id, atStart] : m_setConnectedFilletID) {
    if (id < 0 || id >= static_cast<long>(fillets.size())) return kLog.Failed("");
    const MhwFillet& fillet = fillets[static_cast<std::size_t>(id)];
    if (atStart && fillet.GetConnectedVertexBlendID(0) != m_iId)
      kLog.Failed("found broken fillet-and-vertexblend link (0)");
    if (!atStart && fillet.GetConnectedVertexBlendID(1) != m_iId)
      kLog.Failed("found broken fillet-and-vertexblend link (1)");
  }

  tbx::TbmTriangleSet* mesh = data.GetMultiTriangle()->container();
  if (debugLog.IsEnableDebugLevelAndDir(kDumpLevel)) {
    const std::vector<long long> triangles(m_setTriangle.begin(), m_setTriangle.end());
    MhwMt2Obj(mesh).Write(debugLog.MakeFilePath(mhns::Format("va%ld.obj", m_iId)).c_str(), triangles, false);
  }

  // A blend area that fell apart is represented by its largest piece.
  std::set<long long> area = m_setTriangle;
  {
    const std::vector<int> triangles(m_setTriangle.begin(), m_setTriangle.end());
    std::vector<std::vector<int>> groups;
    mhns::g_GroupingPolygon(mesh, triangles, groups);
    if (groups.size() >= 2) {
      kLog.Info(mhns::Format("VB(%ld) area is separated into %lu Groups. Use largest area ...", m_iId,
                             static_cast<unsigned long>(groups.size()))
                    .c_str());
      std::size_t largest = 0;
      for (std::size_t k = 1; k < groups.size(); ++k) {
        if (groups[k].size() > groups[largest].size()) largest = k;
      }
      area = std::set<long long>(groups[largest].begin(), groups[largest].end());
    }
  }

  std::vector<mhns::_MH_EDGE_LOOP> loops;
  if (!mhns::g_CollectSurroundingEdgeLoops(mesh, area, loops)) return kLog.Failed("st_CollectSurroundingEdgeLoops");
  if (loops.empty()) return kLog.Failed("");
  std::ranges::stable_sort(loops, [](const auto& a, const auto& b) { return a.length > b.length; });
  if (loops.front().edges.size() < 2) return kLog.Failed("");

  {
    const mhns::DebugFileOpen file("VertexBlend_OriginalLoop.txt");
    if (file.GetFileP() != nullptr) {
      if (loops.size() > 1)
        kLog.Info(mhns::Format("VB(%ld) : %ld EdgeLoop in 1 area", m_iId, static_cast<long>(loops.size())).c_str());
      if (!st_WriteLoops(file, loops)) return false;
    }
  }

  std::map<std::size_t, std::vector<Placement>> placements;
  for (const auto& [id, atStart] : m_setConnectedFilletID) {
    const MhwFillet& fillet = fillets[static_cast<std::size_t>(id)];
    if (fillet.GetSectionIDInTrace().empty()) return kLog.Failed("");
    const long traceId = fillet.GetTraceID();
    if (traceId < 0 || traceId >= static_cast<long>(data.GetTraceArray().size())) return kLog.Failed("");
    const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(traceId));

    int inner = 0, outer = 0;
    if (!st_FindCrossingSections(fillet, atStart, trace, m_setTriangle, inner, outer)) return false;
    Vec3 segmentStart{0, 0, 0}, segmentEnd{0, 0, 0};
    trace.GetSection(inner).GetCenter(segmentStart.data());
    trace.GetSection(outer).GetCenter(segmentEnd.data());

    double best = std::numeric_limits<double>::infinity();
    std::size_t bestLoop = 0, bestEdge = 0;
    Vec3 bestPoint{0, 0, 0};
    for (std::size_t l = 0; l < loops.size(); ++l) {
      for (std::size_t e = 0; e < loops[l].edges.size(); ++e) {
        const MhwEdgeP& edge = loops[l].edges[e];
        if (!edge.IsValid()) return kLog.Failed("");
        const auto [p0, p1] = edge.points();
        double onEdge = 0.0, onSegment = 0.0, distance = 0.0;
        Vec3 nearEdge{0, 0, 0}, nearSegment{0, 0, 0};
        gm_CalcDistBetweenTwoSegments(kSegmentTolerance, p0, p1, segmentStart, segmentEnd, &onEdge, &onSegment,
                                      nearEdge, nearSegment, &distance);
        if (distance < best) {
          best = distance;
          bestLoop = l, bestEdge = e, bestPoint = nearEdge;
        }
      }
    }
    double position = 0.0;
    if (!st_CalcPositionOnEdgeLoop(loops[bestLoop].edges, bestEdge, bestPoint.data(), position)) return false;
    placements[bestLoop].push_back({id, atStart, position});
  }

  m_vvConnectedFilletInOrder.clear();
  for (auto& [loop, list] : placements) {
    // Equal positions keep the order of the connected fillets, so the result repeats.
    std::ranges::stable_sort(list, [](const Placement& a, const Placement& b) { return a.position < b.position; });
    std::vector<FilletEnd> order;
    for (const Placement& placement : list) order.emplace_back(placement.filletId, placement.atStart);
    m_vvConnectedFilletInOrder.push_back(std::move(order));
  }
  return true;
}
