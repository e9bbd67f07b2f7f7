// Border boundary edges: each border edge cut where fillet corners meet it, with boundary vertices and kernel
// vertices shared where border edges meet.

#include <algorithm>
#include <map>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseData.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/model/SegmentLengths.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

using BorderEdge = MhwReverseData::BorderEdge;
using BoundaryEdge = MhwReverseData::BoundaryEdge;
using Info = BorderEdge::ConnectingFilletInfo;

/// Corners closer than this share of the mean edge length along a border edge fall on one cut.
constexpr double kClusterShare = 0.1;
/// How far a border edge's curve may stray from its points.
constexpr double kCurveDeviation = 0.1;

/// The connect point of a corner, as the fillet holds it.
RvConnectPoint& st_ConnectPoint(MhwReverseData& data, const Info& info) {
  return data.ModifyFilletArray()[static_cast<std::size_t>(info.m_iFilletID)].ModifyConnectPoint(
      static_cast<int>(info.m_iForwardBackwardIndex), static_cast<int>(info.m_iAscendDescendIndex));
}

/// The length of the polyline from its first point to point `index`.
double st_LengthUpTo(const MhwPolyline& polyline, std::size_t index) {
  double length = 0.0;
  for (std::size_t k = 1; k <= index && k < polyline.size(); ++k) {
    length += Distance(polyline[k - 1].point(), polyline[k].point());
  }
  return length;
}

/// The mesh vertex that a polyline point lies on, -1 for none.
long st_MeshVertexOf(const MhwPolygonPoint& point) { return point.simplex().IsVertex() ? point.simplex().index() : -1; }

void st_DumpTerminalPoints(const MhwReverseData& data) {
  const mhns::DebugFileOpen file("BorderEdgeTerminalPoint.txt");
  const tbx::TbmTriangleSet& mesh = *data.GetMultiTriangle()->container();
  for (const BorderEdge& border : data.GetBorderEdgeArray()) {
    for (int end = 0; end < 2; ++end) {
      double point[3] = {0.0, 0.0, 0.0};
      mesh.GetVertexCoord(border.GetConnectedVertexID(end), point);
      file.Print("%f, %f, %f\n", point[0], point[1], point[2]);
    }
  }
}

void st_DumpConnectingFilletInfo(const std::vector<std::vector<Info>>& infos) {
  const mhns::DebugFileOpen file("BorderEdge_BorderEdgeIDToConnectingFilletInfo.txt");
  for (std::size_t id = 0; id < infos.size(); ++id) {
    file.Print("BorderEdgeID: %ld\n", static_cast<long>(id));
    for (std::size_t k = 0; k < infos[id].size(); ++k) {
      const Info& info = infos[id][k];
      file.Print("    ConnectingFilletInfo:\n");
      file.Print("        Number: %ld\n", static_cast<long>(k));
      file.Print("            FilletID            : %ld\n", info.m_iFilletID);
      file.Print("            ForwardBackwardIndex: %ld\n", info.m_iForwardBackwardIndex);
      file.Print("            AscendDescendIndex  : %ld\n", info.m_iAscendDescendIndex);
    }
  }
}

}  // namespace

bool MhwReverseData::BorderEdge::CreateBoundaryEdgeInfoAll(const double* tolerances,
                                                           std::vector<BorderEdge>& borderEdges, MhwReverseData& data) {
  MhwMultiTriangle* mesh = data.ModifyMultiTriangle();
  if (mesh == nullptr || mesh->container() == nullptr) return kLog.Failed("pWDMT==NULL");
  st_DumpTerminalPoints(data);
  for (std::size_t i = 0; i < borderEdges.size(); ++i) {
    if (borderEdges[i].GetID() != static_cast<long>(i)) {
      return kLog.Failed(mhns::Format("Illegal BorderEdgeID = %ld", borderEdges[i].GetID()).c_str());
    }
  }
  std::vector<std::vector<Info>> infos;
  if (!CollectConnectingFilletInfo(data, infos)) return kLog.Failed("CollectConnectingFilletInfo");
  st_DumpConnectingFilletInfo(infos);

  // What the border edges made at each mesh vertex, so that border edges meeting there share it.
  mhns::VertexWorkDataManager<long> boundaryVertexAt(*mesh);
  if (!boundaryVertexAt.IsAttached()) return kLog.Failed("VertexWorkDataManager");
  mhns::VertexWorkDataManager<_YX_VERTEX*> kernelVertexAt(*mesh);
  if (!kernelVertexAt.IsAttached()) return kLog.Failed("VertexWorkDataManager");
  for (const MhwVertexP vertex : mesh->vertices()) {
    if (!boundaryVertexAt.Set(vertex, -1) || !kernelVertexAt.Set(vertex, nullptr)) return kLog.Failed("SetData");
  }

  for (BorderEdge& border : borderEdges) {
    if (border.IsRemoved()) continue;
    if (const long code = border.CreateBorderEdgeInfo(tolerances, data, infos[static_cast<std::size_t>(border.GetID())],
                                                      boundaryVertexAt, kernelVertexAt)) {
      kLog.FailedWith(code, "CreateBorderEdgeInfo");
    }
  }
  return true;
}

bool MhwReverseData::BorderEdge::CollectConnectingFilletInfo(MhwReverseData& data,
                                                             std::vector<std::vector<Info>>& infos) {
  const std::vector<BorderEdge>& borders = data.GetBorderEdgeArray();
  infos.assign(borders.size(), {});
  std::map<long, long> borderOfEdge;
  for (const BorderEdge& border : borders) {
    for (const long edge : border.GetPassedEdgeID()) borderOfEdge[edge] = border.GetID();
  }

  for (const MhwFillet& fillet : data.GetFilletArray()) {
    for (int corner = 0; corner < 2; ++corner) {
      for (int terminal = 0; terminal < 2; ++terminal) {
        const RvConnectPoint& point = fillet.GetConnectPoint(terminal, corner);
        if (!point.IsOnSharpEdge() && !point.IsOnBoundary()) continue;
        long border = point.GetBorderID();
        if (border < 0) {
          const auto found = borderOfEdge.find(point.IsOnSharpEdge() ? point.GetSharpEdgeID() : point.GetFreeEdgeID());
          if (found != borderOfEdge.end()) border = found->second;
        }
        if (border < 0 || static_cast<std::size_t>(border) >= infos.size()) {
          kLog.Failed("border edge of a fillet corner not found");
          continue;
        }
        Info info;
        info.m_iFilletID = fillet.GetID();
        info.m_iForwardBackwardIndex = terminal;
        info.m_iAscendDescendIndex = corner;
        infos[static_cast<std::size_t>(border)].push_back(info);
      }
    }
  }
  return true;
}

namespace {

/// Where a corner lies on the border polyline, and on which side of it the fillet is.
/// @return 0; the codes of CreateBorderEdgeInfo for locating.
long st_LocateCorner(const double* tolerances, MhwReverseData& data, const MhwPolyline& polyline, Info& info) {
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  const RvConnectPoint& point = st_ConnectPoint(data, info);
  double xyz[3];
  point.GetPoint(xyz);
  const Vec3 position = Vec3::From(xyz);
  long edge = -1;
  if (point.IsOnBoundary()) {
    edge = point.GetFreeEdgeID();
  } else if (point.IsOnSharpEdge()) {
    edge = point.GetSharpEdgeID();
  }

  if (edge < 0) {
    long segment = 0;
    if (const long code =
            polyline.FindNearestPoint(tolerances[1], xyz, nullptr, nullptr, &segment, nullptr, &info.m_zPolyPnt)) {
      kLog.FailedWith(code, "FindNearestPoint");
      return 20;
    }
    const std::size_t from = static_cast<std::size_t>(std::max(segment, 0L));
    info.m_dPosition = st_LengthUpTo(polyline, from) + Distance(polyline[from].point(), position);
    info.m_eSide = point.GetSideType();
    return 0;
  }

  const MhwEdgeP meshEdge(mesh, edge);
  double parameter = 0.0;
  meshEdge.CalcParam(xyz, parameter);
  info.m_zPolyPnt = MhwPolygonPoint(MhSimplex(meshEdge), parameter, 0.0, xyz);
  bool isOn = false;
  std::size_t index = 0;
  bool inside = false;
  if (const long code = polyline.IsPolyPntOn(tolerances, info.m_zPolyPnt, isOn, index, inside)) {
    kLog.FailedWith(code, "IsPolyPntOn");
    return 10;
  }
  if (!isOn) return kLog.Error("connect point is not on border polyline", 11);
  info.m_dPosition = st_LengthUpTo(polyline, index) + Distance(polyline[index].point(), position);

  // The side: whether the corner's triangle runs through the segment's ends in the polyline's direction.
  tbx::TbmIndex corners[3];
  if (!mesh->GetVertexFromTriangle(point.GetTriID(), corners)) return kLog.Error("GetVertexFromTriangle", 12);
  tbx::TbmIndex ends[2];
  if (!mesh->GetVertexFromEdge(edge, ends)) return kLog.Error("GetVertexFromEdge", 13);
  const std::size_t count = polyline.size();
  std::size_t first = index;
  if (!inside && index + 1 >= count) first = count >= 2 ? count - 2 : 0;
  double parameters[2] = {0.0, 0.0};
  for (int k = 0; k < 2; ++k) {
    const std::size_t at = std::min(first + static_cast<std::size_t>(k), count - 1);
    meshEdge.CalcParam(polyline[at].point().data(), parameters[k]);
  }
  const tbx::TbmIndex oriented[2] = {parameters[1] > parameters[0] ? ends[0] : ends[1],
                                     parameters[1] > parameters[0] ? ends[1] : ends[0]};
  if (oriented[0] < 0 || oriented[1] < 0) {
    kLog.Failed("aiVtxSeg[0] < 0 || aiVtxSeg[1] < 0");
    return 0;
  }
  for (int k = 1; k <= 3; ++k) {
    const tbx::TbmIndex from = corners[k - 1];
    const tbx::TbmIndex to = corners[k % 3];
    if (from == oriented[0] && to == oriented[1]) {
      info.m_eSide = MhwReverseDataDef::SideType_Ascend;
      break;
    }
    if (from == oriented[1] && to == oriented[0]) {
      info.m_eSide = MhwReverseDataDef::SideType_Descend;
      break;
    }
  }
  return 0;
}

/// Sets the fillet as the region on its side of the pieces before and after a cut.
void st_SetFilletRegions(MhwReverseData& data, const Info& info, long previous, long next) {
  const long terminal = info.m_iForwardBackwardIndex;
  const long corner = info.m_iAscendDescendIndex;
  const bool crosswise = (terminal == 0 && corner == 1) || (terminal == 1 && corner == 0);
  const bool straight = (terminal == 0 && corner == 0) || (terminal == 1 && corner == 1);
  if (!crosswise && !straight) return;
  long piece = -1;
  if (info.m_eSide == MhwReverseDataDef::SideType_Ascend) {
    piece = crosswise ? previous : next;
  } else if (info.m_eSide == MhwReverseDataDef::SideType_Descend) {
    piece = crosswise ? next : previous;
  }
  if (piece < 0) return;
  data.ModifyBoundaryEdge(static_cast<int>(piece))
      .SetRegion(info.m_eSide, MhwReverseDataDef::RegionType_Fillet, info.m_iFilletID);
}

}  // namespace

long MhwReverseData::BorderEdge::CreateBorderEdgeInfo(const double* tolerances, MhwReverseData& data,
                                                      std::vector<Info>& infos,
                                                      mhns::VertexWorkDataManager<long>& boundaryVertexAt,
                                                      mhns::VertexWorkDataManager<_YX_VERTEX*>& kernelVertexAt) {
  MH_VERIFY(!IsRemoved() && 0 <= GetID());
  MhwMultiTriangle* mesh = data.ModifyMultiTriangle();
  if (mesh == nullptr || mesh->container() == nullptr) return kLog.Error("pWDMT==NULL", 1);
  MhwPolyline polyline;
  CalcPolyline(mesh->container(), polyline);
  if (polyline.empty()) return kLog.Error("Extract", 50);

  // The corners along the polyline, by their arc length from its start.
  std::vector<Info> corners;
  for (Info& info : infos) {
    if (const long code = st_LocateCorner(tolerances, data, polyline, info)) return code;
    corners.push_back(info);
  }
  std::stable_sort(corners.begin(), corners.end(),
                   [](const Info& a, const Info& b) { return a.m_dPosition < b.m_dPosition; });

  // Corners within a short stretch of the first of their cluster take its point and its boundary vertex.
  const double clusterLength = kClusterShare * data.GetAverageEdgeLength();
  for (std::size_t first = 0; first < corners.size();) {
    std::size_t next = first + 1;
    long clusterVertex = st_ConnectPoint(data, corners[first]).GetBoundaryVertexID();
    for (; next < corners.size() && corners[next].m_dPosition < corners[first].m_dPosition + clusterLength; ++next) {
      corners[next].m_zPolyPnt = corners[first].m_zPolyPnt;
      RvConnectPoint& point = st_ConnectPoint(data, corners[next]);
      const long vertex = point.GetBoundaryVertexID();
      if (clusterVertex < 0) {
        clusterVertex = vertex;
      } else if (vertex >= 0 && vertex != clusterVertex) {
        data.ModifyBoundaryVertex(static_cast<int>(clusterVertex)).Merge(clusterLength, data, vertex);
        point.SetBoundaryVertexID(clusterVertex);
      }
    }
    first = next;
  }

  // The corners become points of the polyline, keyed by their index there.
  std::map<std::size_t, std::vector<std::size_t>> cornersAt;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    bool isOn = false;
    std::size_t index = 0;
    bool inside = false;
    if (const long code = polyline.IsPolyPntOn(tolerances, corners[k].m_zPolyPnt, isOn, index, inside)) {
      kLog.FailedWith(code, "IsPolyPntOn");
      return 30;
    }
    if (!isOn) return kLog.Error("connect point is not on border polyline", 31);
    if (inside) {
      polyline.InsertAt(index + 1, corners[k].m_zPolyPnt);
      ++index;
    }
    cornersAt[index].push_back(k);
  }

  std::set<std::size_t> cutSet{0, polyline.size() - 1};
  for (const auto& [index, members] : cornersAt) cutSet.insert(index);
  const std::vector<std::size_t> cuts(cutSet.begin(), cutSet.end());
  const std::size_t pieces = cuts.size() - 1;
  m_viBoundaryVertexID.assign(cuts.size(), -1);
  m_viBoundaryEdgeID.Set(std::vector<long>(pieces, -1));

  // A boundary vertex at each cut: the one of a border edge met there before, of a corner, or a new one.
  for (std::size_t j = 0; j < cuts.size(); ++j) {
    const MhwPolygonPoint& point = polyline[cuts[j]];
    const auto recorded = cornersAt.find(cuts[j]);
    const bool hasFillet = recorded != cornersAt.end();
    const RvBoundaryVertex::Type type =
        hasFillet ? RvBoundaryVertex::Type_BorderEdgeAndFilletRTerminal : RvBoundaryVertex::Type_BorderEdge;
    const long meshVertex = st_MeshVertexOf(point);
    long id = -1;
    if (meshVertex >= 0 && !boundaryVertexAt.GetData(meshVertex, &id)) return kLog.Error("GetData", 40);
    if (id < 0 && hasFillet) id = st_ConnectPoint(data, corners[recorded->second.front()]).GetBoundaryVertexID();
    if (id >= 0) {
      data.ModifyBoundaryVertex(static_cast<int>(id)).SetType(type);
    } else {
      id = data.CreateBoundaryVertex(type);
      data.ModifyBoundaryVertex(static_cast<int>(id)).SetPolyPnt(point);
      if (hasFillet) {
        for (const std::size_t k : recorded->second) st_ConnectPoint(data, corners[k]).SetBoundaryVertexID(id);
      }
      if (meshVertex >= 0 && !boundaryVertexAt.Set(meshVertex, id)) return kLog.Error("SetData", 41);
    }
    m_viBoundaryVertexID[j] = id;
  }

  // A Border boundary edge for each piece between consecutive cuts.
  for (std::size_t j = 0; j < pieces; ++j) {
    const long edgeId = data.CreateBoundaryEdge(BoundaryEdge::Border);
    MhwPolyline piece;
    if (const long code = polyline.Extract(cuts[j], cuts[j + 1], piece)) {
      kLog.FailedWith(code, "Extract");
      return 50;
    }
    BoundaryEdge& edge = data.ModifyBoundaryEdge(static_cast<int>(edgeId));
    edge.SetBorderEdgeID(m_iId);
    edge.SetPolyline(data, piece);
    edge.SetConnectedBoundaryVertexID(0, m_viBoundaryVertexID[j], data);
    edge.SetConnectedBoundaryVertexID(1, m_viBoundaryVertexID[j + 1], data);
    data.ModifyBoundaryVertex(static_cast<int>(m_viBoundaryVertexID[j])).PushBackAroundBoundaryEdge(edgeId);
    data.ModifyBoundaryVertex(static_cast<int>(m_viBoundaryVertexID[j + 1])).PushBackAroundBoundaryEdge(edgeId);
    m_viBoundaryEdgeID.Modify([&](std::vector<long>& ids) { ids[j] = edgeId; });
  }

  // The fillets on either side of each cut.
  for (std::size_t j = 0; j < cuts.size(); ++j) {
    const auto recorded = cornersAt.find(cuts[j]);
    if (recorded == cornersAt.end()) continue;
    const long previous = j > 0 ? m_viBoundaryEdgeID.Get()[j - 1] : -1;
    const long next = j < pieces ? m_viBoundaryEdgeID.Get()[j] : -1;
    for (const std::size_t k : recorded->second) st_SetFilletRegions(data, corners[k], previous, next);
  }

  // A kernel vertex at each cut, shared with the border edges that meet there.
  std::vector<_YX_VERTEX*> kernelVertices(cuts.size(), nullptr);
  for (std::size_t j = 0; j < cuts.size(); ++j) {
    RvBoundaryVertex& vertex = data.ModifyBoundaryVertex(static_cast<int>(m_viBoundaryVertexID[j]));
    if (vertex.GetZarVertex() == nullptr) {
      const long meshVertex = st_MeshVertexOf(vertex.GetPolyPnt());
      _YX_VERTEX* kernelVertex = nullptr;
      if (meshVertex >= 0 && !kernelVertexAt.GetData(meshVertex, &kernelVertex)) return kLog.Error("GetData", 60);
      if (kernelVertex == nullptr) {
        long largest = 0;
        yx_mxvxid(&largest);
        if (const long code = yx_addvtx(largest + 1, 0, 1, 1, 0, 0, vertex.GetPolyPnt().point(), &kernelVertex)) {
          kLog.FailedWith(code, "yx_addvtx");
          return 60;
        }
        if (meshVertex >= 0 && !kernelVertexAt.Set(meshVertex, kernelVertex)) return kLog.Error("SetData", 60);
      }
      vertex.SetZarVertex(kernelVertex);
    }
    kernelVertices[j] = vertex.GetZarVertex();
  }

  // A kernel edge along each piece: smoothed over a free border, else through the sharp edge's points.
  const bool free = polyline.IsFreeEdge();
  for (std::size_t j = 0; j < pieces; ++j) {
    BoundaryEdge& edge = data.ModifyBoundaryEdge(static_cast<int>(m_viBoundaryEdgeID.Get()[j]));
    const MhwPolyline& piece = edge.GetPolyline();
    std::vector<_fw_vec> points;
    piece.CollectPoints(points);
    const double spacing = free ? mhns::g_MedianSegmentLength(piece) : data.GetTraceStep();
    tbx::TbmAutoNwCurvPtr curve;
    _tag_YX_CURVE_DEG degeneration = YX_CURVE_NOT_DEGEN;
    if (!ZarGeomUtil::CreateCurveOnSurface(
            tolerances, kCurveDeviation, static_cast<int>(points.size()), points.data(), curve.Out(),
            free ? ZarGeomUtil::kSmoothPointsFirst : ZarGeomUtil::kKeepPoints, spacing) ||
        !curve) {
      kLog.Warning("Failed to create curve on sharp edge.");
      const Vec3 at = piece.empty() ? Vec3{} : piece.front().point();
      const double controlPoints[8] = {at.x, at.y, at.z, 1.0, at.x, at.y, at.z, 1.0};
      const double knots[4] = {0.0, 0.0, 1.0, 1.0};
      if (const long code = nwStNURB(2, 2, controlPoints, knots, curve.Out())) {
        kLog.FailedWith(code, "nwStNURB");
        return 64;
      }
      degeneration = YX_CURVE_DEGEN;
    }
    _YX_EDGE* kernelEdge = nullptr;
    if (!ZarGeomUtil::CreateZarEdge(tolerances, curve.Get(), degeneration, 4, kernelVertices[j], kernelVertices[j + 1],
                                    kernelEdge)) {
      return kLog.Error("CreateZarEdge", 65);
    }
    edge.SetZarOneEdge(ZarEdgeDir(kernelEdge, YX_DIR_FORWARD));
  }

  if (std::any_of(m_viBoundaryVertexID.begin(), m_viBoundaryVertexID.end(), [](long id) { return id < 0; })) {
    kLog.Assert(false);
    return kLog.Error("a cut without a boundary vertex", 100);
  }
  for (const Info& info : corners) {
    if (info.m_dPosition < 0.0 || info.m_iFilletID < 0 || info.m_iForwardBackwardIndex < 0 ||
        info.m_iAscendDescendIndex < 0) {
      kLog.Assert(false);
      return kLog.Error("a corner without its place", 101);
    }
  }
  return 0;
}
