// The records of boundary edges and border edges, and the members that read them or relink their kernel edges.

#include <cfloat>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/MhwReverseData.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

/// The debug colours of a lone crossing and of the ends of a run of crossings.
constexpr int kLoneCrossingColour[3] = {255, 0, 0};
constexpr int kCrossingRunColour[3] = {255, 255, 0};

void st_PrintCrossing(const mhns::DebugFileOpen& file, const MhwPolygonPoint& point, const int* colour) {
  double xyz[3];
  point.GetPoint(xyz);
  file.Print("%lf, %lf, %lf, %d, %d, %d\n", xyz[0], xyz[1], xyz[2], colour[0], colour[1], colour[2]);
}

/// Whether the two polylines part farther than `gap` between their first and last crossing; only logged.
void st_CheckGapBetweenCrossings(const double* tolerances, double gap, tbx::TbmTriangleSet* mesh,
                                 const MhwPolyline& first, const MhwPolyline& second,
                                 const std::vector<unsigned long long>* segments) {
  MhwPolyline copies[2] = {first, second};
  std::size_t starts[2];
  std::size_t ends[2];
  for (int p = 0; p < 2; ++p) {
    std::size_t from = segments[p].front();
    std::size_t to = segments[p].back();
    if (from >= to) {
      const std::size_t count = copies[p].size();
      copies[p].Reverse();
      from = count - from - 1;
      to = count - to - 1;
    }
    starts[p] = from;
    ends[p] = to;
  }
  if (mhns::g_CalcCloseSegmentPair(tolerances, gap, mesh, copies, starts, ends) != 0) kLog.Info("gap exists!");
}

}  // namespace

// ==== Boundary edges: plain members ====

const std::vector<long long>& MhwReverseData::BoundaryEdge::GetPassedEdgeIDArray() const {
  if (m_eType != Border) kLog.Failed("");
  return m_viPassedEdgeID;
}

const std::vector<long long>& MhwReverseData::BoundaryEdge::GetPassedVertexIDArray() const {
  if (m_eType != Border) kLog.Failed("");
  return m_viPassedVertexID;
}

void MhwReverseData::BoundaryEdge::SetPassedEdgeIDArray(const std::vector<long long>& edges) {
  if (m_eType != Border) {
    kLog.Failed(mhns::Format("BoundaryEdgeID=%ld, Type=%ld", m_iId, static_cast<long>(m_eType)).c_str());
  }
  m_viPassedEdgeID = edges;
}

void MhwReverseData::BoundaryEdge::SetPassedVertexIDArray(const std::vector<long long>& vertices) {
  if (m_eType != Border) kLog.Failed("");
  m_viPassedVertexID = vertices;
}

void MhwReverseData::BoundaryEdge::SetConnectedBoundaryVertexID(long end, long vertexId, MhwReverseData& model) {
  m_aiConnectedBoundaryVertexID[end] = vertexId;
  if (vertexId < 0 || m_zPolyline.empty()) return;
  RvBoundaryVertex& vertex = model.ModifyBoundaryVertex(static_cast<int>(vertexId));
  if (!vertex.GetPolyPnt().IsValid()) vertex.SetPolyPnt(end == 0 ? m_zPolyline.front() : m_zPolyline.back());
}

long MhwReverseData::BoundaryEdge::GetBoundaryVertexConnectedSide(long vertexId, long& end) const {
  for (long side = 0; side < 2; ++side) {
    if (m_aiConnectedBoundaryVertexID[side] == vertexId) {
      end = side;
      return 0;
    }
  }
  kLog.Failed("not connected");
  return 1;
}

bool MhwReverseData::BoundaryEdge::GetNextBoundaryEdgeAroundRegion(const MhwReverseData& data, long vertexId,
                                                                   bool reverse, long& nextEdge,
                                                                   long& nextVertex) const {
  if (vertexId < 0) return kLog.Failed("");
  nextEdge = -1;
  nextVertex = -1;
  const std::list<long>& around = data.GetBoundaryVertex(static_cast<int>(vertexId)).GetAroundBoundaryEdgeIDList();
  if (around.empty()) return kLog.Failed("");
  if (around.size() == 1) {
    return kLog.Failed(mhns::Format("error in MhwReverseData::BoundaryEdge::GetNextBoundaryEdgeAroundRegion, "
                                    "BoundaryEdgeID=%ld, BoundaryVertexID=%ld",
                                    m_iId, vertexId)
                           .c_str());
  }
  if (around.size() == 2) {
    if (around.front() == m_iId) {
      nextEdge = around.back();
    } else if (around.back() == m_iId) {
      nextEdge = around.front();
    } else {
      return kLog.Failed("");
    }
  } else {
    const RvBoundaryVertex& vertex = data.GetBoundaryVertex(static_cast<int>(vertexId));
    nextEdge = reverse ? vertex.GetPrevAroundEdge(m_iId) : vertex.GetNextAroundEdge(m_iId);
  }
  if (nextEdge < 0) return kLog.Failed("");

  const BoundaryEdge& next = data.GetBoundaryEdge(static_cast<int>(nextEdge));
  if (next.GetConnectedBoundaryVertexID(0) == vertexId) {
    nextVertex = next.GetConnectedBoundaryVertexID(1);
  } else if (next.GetConnectedBoundaryVertexID(1) == vertexId) {
    nextVertex = next.GetConnectedBoundaryVertexID(0);
  }
  // An edge that does not reach back to the vertex gives no way on: a next vertex of -1 is a failure.
  if (nextVertex < 0) return kLog.Failed("");
  return true;
}

// ==== Boundary edges: kernel edges ====

void MhwReverseData::BoundaryEdge::ReplaceZarEdgeArray(const std::vector<ZarEdgeDir>& edges, std::size_t index) {
  if (index >= m_vzZarEdgeDir.size()) return;
  std::vector<ZarEdgeDir> replaced;
  replaced.reserve(m_vzZarEdgeDir.size() + edges.size());
  replaced.insert(replaced.end(), m_vzZarEdgeDir.begin(), m_vzZarEdgeDir.begin() + static_cast<long>(index));
  replaced.insert(replaced.end(), edges.begin(), edges.end());
  replaced.insert(replaced.end(), m_vzZarEdgeDir.begin() + static_cast<long>(index) + 1, m_vzZarEdgeDir.end());
  m_vzZarEdgeDir.swap(replaced);
}

_YX_VERTEX* MhwReverseData::BoundaryEdge::GetZarStartVertex() const {
  if (m_vzZarEdgeDir.empty()) return nullptr;
  const ZarEdgeDir& first = m_vzZarEdgeDir.front();
  _YX_VERTEX* vertex = nullptr;
  if (first.m_dir == 1) {
    yx_GetEdgeStartVertex(first.GetEdge(), &vertex);
  } else {
    yx_GetEdgeEndVertex(first.GetEdge(), &vertex);
  }
  return vertex;
}

_YX_VERTEX* MhwReverseData::BoundaryEdge::GetZarEndVertex() const {
  if (m_vzZarEdgeDir.empty()) return nullptr;
  const ZarEdgeDir& last = m_vzZarEdgeDir.back();
  _YX_VERTEX* vertex = nullptr;
  if (last.m_dir == 1) {
    yx_GetEdgeEndVertex(last.GetEdge(), &vertex);
  } else {
    yx_GetEdgeStartVertex(last.GetEdge(), &vertex);
  }
  return vertex;
}

long MhwReverseData::BoundaryEdge::UpdateOneZarEdgeGeomery(_nw_curv* curve) {
  return kLog.Guarded("BoundaryEdge::UpdateOneZarEdgeGeomery", 99L, [&] {
    if (m_vzZarEdgeDir.size() >= 2) return kLog.Error("BE with divided edge is not supported.", 1);
    if (m_vzZarEdgeDir.empty()) return kLog.Error("No edge case is not supported, now.", 2);
    const ZarEdgeDir& only = m_vzZarEdgeDir.front();
    tbx::TbmAutoNwCurvPtr copy;
    if (only.m_dir == -1) {
      MH_CHECKED(nwRevNbs, curve, copy.Out());
    } else {
      MH_CHECKED(nwCpyNbs, curve, copy.Out());
    }
    _YX_CURVE* edgeCurve = nullptr;
    MH_CHECKED(yx_GetEdgeCurve, only.GetEdge(), &edgeCurve);
    MH_CHECKED(yx_UpdateCurveGeometry, edgeCurve, copy.Get());
    return 0L;
  });
}

bool MhwReverseData::BoundaryEdge::CalcClosestPoint(const double* /*tolerances*/, const double* point,
                                                    ClosestPointForEdge& closest) const {
  if (m_vzZarEdgeDir.empty()) return false;
  ClosestPointForEdge best;
  for (const ZarEdgeDir& entry : m_vzZarEdgeDir) {
    _YX_EDGE* edge = entry.GetEdge();
    if (edge == nullptr) return kLog.Failed("");
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &curve))
      return kLog.FailedWith(code, "yx_GetEdgeGeometryPtr") == 0;
    double parameter = 0.0;
    double distance = 0.0;
    if (const long code = nwCvPrp0(curve, point, nullptr, &parameter, &distance)) {
      return kLog.FailedWith(code, "nwCvPrp0") == 0;
    }
    if (distance < best.distance) best = {edge, parameter, distance};
  }
  if (best.edge == nullptr) return kLog.Failed("");
  closest = best;
  return true;
}

// ==== Boundary edges: polyline and interference ====

long MhwReverseData::BoundaryEdge::GetTerminalTriId(int end, long& triangle) const {
  if (m_zPolyline.empty()) return 1;
  if (end != 0 && end != 1) return 2;
  const MhSimplex simplex = (end == 0 ? m_zPolyline.front() : m_zPolyline.back()).GetSimplex();
  if (simplex.GetDimension() != 2) return 3;
  triangle = static_cast<long>(simplex.GetIndex());
  return 0;
}

long MhwReverseData::BoundaryEdge::CheckBoundaryEdgesInterfere(const double* tolerances, double averageEdgeLength,
                                                               const MhwReverseData& model, const MhwPolyline& polyline,
                                                               bool& interfere, std::vector<long>& ids) const {
  if (polyline.empty()) return kLog.Error("No Point!", 1);
  std::set<int> triangles;
  polyline.CollectRelatedTriangle(triangles);
  tbx::TbmTriangleSet* mesh = model.GetMultiTriangle()->container();

  // The candidates are the edges whose triangles meet those of the polyline, in the order of their ids.
  for (const long candidateId : model.CollectBoundaryEdgesOnTriangles(triangles)) {
    if (candidateId == m_iId || candidateId < 0 ||
        static_cast<std::size_t>(candidateId) >= model.GetBoundaryEdgeArray().size()) {
      continue;
    }
    const BoundaryEdge& candidate = model.GetBoundaryEdge(static_cast<int>(candidateId));
    if (candidate.IsInvalid() || candidate.GetPolyline().empty()) continue;
    const std::set<int>& candidateTriangles = model.GetBEIDTriMap().at(candidateId);

    std::vector<MhwPolygonPoint> crossings;
    std::vector<unsigned long long> segments[2];
    std::vector<bool> onSegment[2];
    const long code = mhns::g_CheckPolylinesInterference(tolerances, mesh, polyline, candidate.GetPolyline(), triangles,
                                                         candidateTriangles, crossings, segments, onSegment);
    const mhns::DebugFileOpen segmentFile("IntDataSeg.txt");
    const mhns::DebugFileOpen aloneFile("IntDataAlone.txt");
    if (!crossings.empty()) {
      interfere = true;
      ids.push_back(candidateId);
      if (crossings.size() == 1) {
        st_PrintCrossing(aloneFile, crossings.front(), kLoneCrossingColour);
      } else {
        st_PrintCrossing(segmentFile, crossings.front(), kCrossingRunColour);
        st_PrintCrossing(segmentFile, crossings.back(), kCrossingRunColour);
        if (!segments[0].empty() && !segments[1].empty()) {
          st_CheckGapBetweenCrossings(tolerances, averageEdgeLength, mesh, polyline, candidate.GetPolyline(), segments);
        }
      }
    }
    const mhns::DebugFileOpen pointFile("IntersectPnt.txt");
    for (const MhwPolygonPoint& crossing : crossings) {
      double xyz[3];
      crossing.GetPoint(xyz);
      pointFile.Print("%lf, %lf, %lf\n", xyz[0], xyz[1], xyz[2]);
    }
    if (code != 0) kLog.Failed(mhns::Format("CheckPolylinesInterference at %ld, %ld", m_iId, candidateId).c_str());
  }
  return 0;
}

// ==== Border edges ====

bool MhwReverseData::BorderEdge::CheckEnd(int end) {
  if (end == 0 || end == 1) return true;
  kLog.Failed("");
  return false;
}

void MhwReverseData::BorderEdge::SetConnectedVertexID(int end, long long vertex) {
  m_aiConnectedVertexID[CheckEnd(end) ? end : 0] = vertex;
}

long long MhwReverseData::BorderEdge::GetConnectedVertexID(int end) const {
  return m_aiConnectedVertexID[CheckEnd(end) ? end : 0];
}

void MhwReverseData::BorderEdge::SetConnectType(int end, ConnectType type) {
  m_aeConnectType[CheckEnd(end) ? end : 0] = type;
}

MhwReverseData::BorderEdge::ConnectType MhwReverseData::BorderEdge::GetConnectType(int end) const {
  return m_aeConnectType[CheckEnd(end) ? end : 0];
}

void MhwReverseData::BorderEdge::CalcPolyline(tbx::TbmTriangleSet* mesh, MhwPolyline& polyline) const {
  if (m_bRetrimmed) {
    polyline = m_zPolyline;
    return;
  }
  for (const long vertex : m_dqPassedVertexID) polyline.PushBack(MhwPolygonPoint(MhwVertexP(mesh, vertex)));
}
