// Making boundary edges, giving them polylines and taking them out of the network.

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseData.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/model/SegmentLengths.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

/// The display of the kernel edge of a boundary edge.
constexpr long kEdgeLayer = 0;
constexpr long kEdgeStyle = 0;
constexpr long kEdgeWidth = 2;

const char* st_KindName(MhwReverseData::BoundaryEdge::Type type) {
  switch (type) {
    case MhwReverseData::BoundaryEdge::Rterminal: return "RCurve\n";
    case MhwReverseData::BoundaryEdge::Fterminal: return "FCurve\n";
    case MhwReverseData::BoundaryEdge::Spring: return "Spring\n";
    case MhwReverseData::BoundaryEdge::Border: return "BorderEdge\n";
    default: return "";
  }
}

/// Appends an edge's polyline to the trace of polylines in the debug directory.
void st_DumpPolyline(long edgeId, MhwReverseData::BoundaryEdge::Type type, const MhwPolyline& polyline,
                     const long* adjustResult) {
  const mhns::DebugFileOpen file("BE_PolylineINFO.txt");
  if (file.GetFileP() == nullptr) return;
  file.Print("BEID = %d\n", static_cast<int>(edgeId));
  file.Print("%s", st_KindName(type));
  if (adjustResult != nullptr) file.Print("AdjustOnPolygon_rc = %d\n", static_cast<int>(*adjustResult));
  file.Print("vzPnt_size = %lu\n", static_cast<unsigned long>(polyline.size()));
  for (const MhwPolygonPoint& point : polyline) {
    double xyz[3];
    point.GetPoint(xyz);
    file.Print("%lf %lf %lf\n", xyz[0], xyz[1], xyz[2]);
  }
  file.Print("********\n");
}

/// Moves an end that lies inside a triangle onto the nearest side of it, when that is within the tolerance.
void st_SnapEndOntoTriangleSide(double tolerance, MhwPolygonPoint& end) {
  const MhSimplex simplex = end.GetSimplex();
  if (!simplex.IsTriangle()) return;
  double point[3];
  end.GetPoint(point);
  double nearestDistance = std::numeric_limits<double>::infinity();
  MhwEdgeP nearest;
  double nearestFoot[3] = {0.0, 0.0, 0.0};
  for (const MhwEdgeP& side : simplex.GetTriangle().edges()) {
    double foot[3];
    const double distance = side.CalcDistanceFromPoint(point, foot);
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = side;
      std::copy(foot, foot + 3, nearestFoot);
    }
  }
  if (!(nearestDistance < tolerance)) return;
  double parameter = 0.0;
  if (nearest.CalcParam(point, parameter) != 0) return;
  end = MhwPolygonPoint(MhSimplex(nearest), parameter, 0.0, nearestFoot);
}

/// Lists the edge at both of its regions' sides of interference: each found edge lists this one and the reverse.
void st_AddInterference(MhwReverseData& model, long edgeId, const std::vector<long>& found) {
  for (const long other : found) {
    MhwReverseData::BoundaryEdge& otherEdge = model.ModifyBoundaryEdge(static_cast<int>(other));
    otherEdge.SetInterference(true);
    otherEdge.AddInterferenceBoundaryEdge(edgeId);
    model.ModifyBoundaryEdge(static_cast<int>(edgeId)).AddInterferenceBoundaryEdge(other);
  }
  model.ModifyBoundaryEdge(static_cast<int>(edgeId)).SetInterference(true);
}

}  // namespace

double mhns::g_MedianSegmentLength(const MhwPolyline& polyline) {
  std::vector<double> lengths;
  for (std::size_t i = 1; i < polyline.size(); ++i) {
    lengths.push_back(Distance(polyline[i - 1].point(), polyline[i].point()));
  }
  if (lengths.empty()) return 0.0;
  std::sort(lengths.begin(), lengths.end());
  return lengths[lengths.size() / 2];
}

long MhwReverseData::CreateBoundaryEdge(BoundaryEdge::Type type) {
  const long id = static_cast<long>(m_vzBoundaryEdge.size());
  m_vzBoundaryEdge.emplace_back(type, id);
  return id;
}

long MhwReverseData::CreateBoundaryEdgeFromPolyline(const double* tolerances, MhwPolyline polyline, long colour,
                                                    BoundaryEdge::Type type, long borderEdgeId,
                                                    const long* boundaryVertexIds,
                                                    const RvBoundaryVertex::Type* boundaryVertexTypes,
                                                    const RegionType* regionTypes, const long* regionIds,
                                                    long& newEdgeId, long* newBoundaryVertexIds, bool withMaintenance,
                                                    bool curveFlag1, bool curveFlag2, bool medianSpacing) {
  return kLog.Guarded("CreateBoundaryEdgeFromPolyline", 99L, [&] {
    if (type == BoundaryEdge::Border && borderEdgeId < 0) {
      kLog.Throw("invalid iBorderEdgeID");
    }

    // The curve and its kernel edge come first: when either fails the model is as it was.
    double spacing = m_dTraceStep;
    if (curveFlag1 && curveFlag2 && medianSpacing && polyline.size() >= 2)
      spacing = mhns::g_MedianSegmentLength(polyline);
    tbx::TbmAutoNwCurvPtr curve;
    if (polyline.CreateNbc(tolerances, curve.Out(), curveFlag1, curveFlag2, true, spacing) != 0) {
      return kLog.Error("MhwPolyline::CreateNbc", 1);
    }
    _YX_EDGE* edge = nullptr;
    if (ZarGeomUtil::AddEdgeFromNbc(kEdgeLayer, 1, 1, colour, kEdgeStyle, kEdgeWidth, YX_CURVE_NOT_DEGEN, curve.Get(),
                                    &edge) != 0) {
      return kLog.Error("ZarGeomUtil::AddEdgeFromNbc", 1);
    }

    newEdgeId = CreateBoundaryEdge(type);
    m_vzBoundaryEdge[newEdgeId].SetZarOneEdge(ZarEdgeDir(edge, YX_DIR_FORWARD));
    if (withMaintenance) {
      m_vzBoundaryEdge[newEdgeId].SetPolylineWithMaintenance(tolerances, *this, polyline);
    } else {
      m_vzBoundaryEdge[newEdgeId].SetPolyline(*this, polyline);
    }
    BoundaryEdge& created = m_vzBoundaryEdge[newEdgeId];
    created.SetBorderEdgeID(borderEdgeId);
    created.SetRegion(0, regionTypes[0], regionIds[0]);
    created.SetRegion(1, regionTypes[1], regionIds[1]);

    // The ends: new boundary vertices where asked, and kernel vertices for those that have none yet.
    _YX_VERTEX* endVertices[2] = {nullptr, nullptr};
    for (int end = 0; end < 2; ++end) {
      long vertexId = boundaryVertexIds[end];
      if (vertexId < 0) vertexId = CreateBoundaryVertex(boundaryVertexTypes[end]);
      newBoundaryVertexIds[end] = vertexId;
      RvBoundaryVertex& vertex = m_vzBoundaryVertex[vertexId];
      if (vertex.GetZarVertex() == nullptr) {
        Vec3 point{0.0, 0.0, 0.0};
        if (!polyline.empty()) point = (end == 0 ? polyline.front() : polyline.back()).point();
        long largestId = 0;
        yx_mxvxid(&largestId);
        _YX_VERTEX* kernelVertex = nullptr;
        if (yx_addvtx(largestId + 1, 0, 1, 1, 0, 0, point, &kernelVertex) != 0) return kLog.Error("yx_addvtx", 1);
        vertex.SetZarVertex(kernelVertex);
      }
      endVertices[end] = vertex.GetZarVertex();
      vertex.PushBackAroundBoundaryEdge(newEdgeId);
    }
    if (const long code = yx_AttachVertexToEdge(edge, endVertices[0], endVertices[1])) {
      kLog.Clear(mhns::MH_LOG_WARNING, "CreateBoundaryEdgeFromPolyline", code, "yx_AttachVertexToEdge");
    }
    m_vzBoundaryEdge[newEdgeId].SetConnectedBoundaryVertexID(0, newBoundaryVertexIds[0], *this);
    m_vzBoundaryEdge[newEdgeId].SetConnectedBoundaryVertexID(1, newBoundaryVertexIds[1], *this);

    st_DumpPolyline(newEdgeId, type, polyline, nullptr);
    return 0L;
  });
}

void MhwReverseData::BoundaryEdge::SetPolyline(MhwReverseData& model, const MhwPolyline& polyline) {
  m_zPolyline = polyline;
  std::set<int> triangles;
  m_zPolyline.CollectRelatedTriangle(triangles);
  model.SetBEIDTri(m_iId, triangles);
}

long MhwReverseData::BoundaryEdge::SetPolylineWithMaintenance(const double* tolerances, MhwReverseData& model,
                                                              const MhwPolyline& polyline) {
  const long id = m_iId;
  SetPolyline(model, polyline);
  bool interfere = false;
  std::vector<long> found;
  if (CheckBoundaryEdgesInterfere(tolerances, model.GetAverageEdgeLength(), model, polyline, interfere, found) != 0) {
    return kLog.Error("BoundaryEdge::CheckBoundaryEdgesInterfere", 1);
  }
  // The old relation goes on both sides; the flags of the former partners stay as they were.
  for (const long other : m_setInterferenceBoundaryEdge) {
    model.ModifyBoundaryEdge(static_cast<int>(other)).m_setInterferenceBoundaryEdge.erase(id);
  }
  m_setInterferenceBoundaryEdge.clear();
  if (!interfere) {
    m_bInterfere = false;
    return 0;
  }
  st_AddInterference(model, id, found);
  return 0;
}

long MhwReverseData::BoundaryEdge::CreatePolyline(const double* tolerances, MhwReverseData& model, MhwPolyline polyline,
                                                  bool& interfere) {
  const long id = m_iId;
  const double tolerance = tolerances[0];
  interfere = false;

  // The points onto lower elements of the mesh, without repeats.
  MhwPolyline reduced;
  for (const MhwPolygonPoint& point : polyline) {
    MhwPolygonPoint snapped = point;
    bool isReduced = false;
    if (point.ReduceDimension(tolerance, snapped, isReduced) != 0) {
      kLog.Failed("MhwPolyline::ReduceDimension");
      snapped = point;
    }
    reduced.PushBack(snapped);
  }
  reduced.RemoveDuplicateElement(tolerance);
  if (reduced.size() == 1) reduced = polyline;

  MhwPolyline adjusted;
  const long adjustResult =
      reduced.AdjustOnPolygon(tolerances, model.ModifyMultiTriangle()->container(), adjusted, nullptr);
  if (adjustResult != 0) kLog.Failed("MhwPolyline::AdjustOnPolygon");
  if (!adjusted.empty()) {
    MhwPolygonPoint first = adjusted.front();
    st_SnapEndOntoTriangleSide(tolerance, first);
    adjusted.ReplaceAt(0, first);
    MhwPolygonPoint last = adjusted.back();
    st_SnapEndOntoTriangleSide(tolerance, last);
    adjusted.ReplaceAt(adjusted.size() - 1, last);
  }

  std::vector<long> found;
  if (CheckBoundaryEdgesInterfere(tolerances, model.GetAverageEdgeLength(), model, adjusted, interfere, found) != 0) {
    kLog.Failed("BoundaryEdge::CheckBoundaryEdgesInterfere");
  }
  if (interfere) st_AddInterference(model, id, found);

  BoundaryEdge& self = model.ModifyBoundaryEdge(static_cast<int>(id));
  self.SetPolyline(model, adjusted);
  if (!adjusted.empty()) {
    for (int end = 0; end < 2; ++end) {
      const long vertexId = self.m_aiConnectedBoundaryVertexID[end];
      if (vertexId < 0) continue;
      RvBoundaryVertex& vertex = model.ModifyBoundaryVertex(static_cast<int>(vertexId));
      if (!vertex.GetPolyPnt().IsValid()) vertex.SetPolyPnt(end == 0 ? adjusted.front() : adjusted.back());
    }
  }
  st_DumpPolyline(id, self.m_eType, adjusted, &adjustResult);
  return 0;
}

void MhwReverseData::RemoveBoundaryEdge(int id, bool keepZarEdges) {
  // An edge already out of use has nothing left to undo.
  if (m_vzBoundaryEdge[id].IsInvalid()) return;

  for (int end = 0; end < 2; ++end) {
    const long vertexId = m_vzBoundaryEdge[id].GetConnectedBoundaryVertexID(end);
    if (vertexId < 0 || m_vzBoundaryVertex[vertexId].IsInvalid()) continue;
    std::list<long>& around = m_vzBoundaryVertex[vertexId].ModifyAroundBoundaryEdgeIDList();
    around.remove(id);
    if (!around.empty()) continue;
    if (const long code = RemoveBoundaryVertex(static_cast<int>(vertexId))) {
      kLog.Clear(mhns::MH_LOG_WARNING, "MhwReverseData::RemoveBoundaryEdge", code, "RemoveBoundaryVertex");
    }
  }

  BoundaryEdge& removed = m_vzBoundaryEdge[id];
  if (!keepZarEdges) {
    for (const ZarEdgeDir& entry : removed.GetZarEdgeArray()) {
      _YX_EDGE* edge = entry.GetEdge();
      if (const long code = yx_deledg(&edge)) {
        kLog.Clear(mhns::MH_LOG_WARNING, "MhwReverseData::RemoveBoundaryEdge", code, "yx_deledg");
      }
    }
  }
  removed.ClearZarEdgeArray();

  // Interference is kept symmetric, so the edges that list this one are those that it lists: no scan of the network.
  const auto edgeCount = static_cast<long>(m_vzBoundaryEdge.size());
  for (const long otherId : std::set<long>(removed.GetInterferenceBoundaryEdge())) {
    if (otherId == id || otherId < 0 || otherId >= edgeCount) continue;
    BoundaryEdge& other = m_vzBoundaryEdge[otherId];
    if (other.IsInvalid()) continue;
    if (other.GetInterferenceBoundaryEdge().count(id) != 0) other.RemoveInterferenceBoundaryEdge(id);
  }
  removed.SetType(BoundaryEdge::Invalid);
  removed.SetPolyline(*this, MhwPolyline());
  ClearBEIDTri(id);
}
