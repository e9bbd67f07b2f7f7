// Plain-text snapshots of the network and of the traces in the debug directory, for following the stages by hand.

#include <set>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// The colour of a kernel edge that interferes, as the display attribute of its curve.
constexpr long kDisplayAttributeColour = 4;
constexpr long kInterferenceColour = 5;

int st_Int(long value) { return static_cast<int>(value); }

const char* st_TypeLine(BoundaryEdge::Type type) {
  switch (type) {
    case BoundaryEdge::Rterminal: return "    Rterminal\n";
    case BoundaryEdge::Fterminal: return "    Fterminal\n";
    case BoundaryEdge::Spring: return "    Spring\n";
    case BoundaryEdge::Border: return "    Border\n";
    case BoundaryEdge::Invalid: return "    Invalid\n";
    default: return "";
  }
}

void st_WriteRegion(const mhns::DebugFileOpen& file, const BoundaryEdge& edge, int side) {
  const int id = st_Int(edge.GetRegionID(side));
  switch (edge.GetRegionType(side)) {
    case MhwReverseDataDef::RegionType_NotDefined: file.Print("    Type[%d] = NotDefined\n", side); break;
    case MhwReverseDataDef::RegionType_Fillet:
      file.Print("    Type[%d] = Fillet, ID[%d] = %d\n", side, side, id);
      break;
    case MhwReverseDataDef::RegionType_VertexBlend:
      file.Print("    Type[%d] = VertexBlend, ID[%d] = %d\n", side, side, id);
      break;
    case MhwReverseDataDef::RegionType_BaseRegion:
      file.Print("    Type[%d] = BaseRegion, ID[%d] = %d\n", side, side, id);
      break;
    default: break;
  }
}

void st_WritePoint(const mhns::DebugFileOpen& file, const MhwPolygonPoint& point) {
  double xyz[3];
  point.GetPoint(xyz);
  file.Print("    %f, %f, %f\n", xyz[0], xyz[1], xyz[2]);
}

void st_WriteEdges(const mhns::DebugFileOpen& main, const mhns::DebugFileOpen& polylines, const MhwReverseData& model) {
  main.Print("[BoundaryEdge]\n");
  for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
    main.Print("BEID = %d\n", st_Int(edge.GetID()));
    main.Print("%s", st_TypeLine(edge.GetType()));
    main.Print("    BV[0] = %d\n", st_Int(edge.GetConnectedBoundaryVertexID(0)));
    main.Print("    BV[1] = %d\n", st_Int(edge.GetConnectedBoundaryVertexID(1)));
    const MhwPolyline& polyline = edge.GetPolyline();
    main.Print("    **Polyline**%lu\n", static_cast<unsigned long>(polyline.size()));
    if (polyline.size() < 2) {
      main.Print("    ###InvalidPolyline###\n");
    } else {
      st_WritePoint(main, polyline.front());
      st_WritePoint(main, polyline.back());
    }
    main.Print("    **Region**\n");
    st_WriteRegion(main, edge, 0);
    st_WriteRegion(main, edge, 1);
    if (edge.IsInterfere()) {
      main.Print("    **Interfere**\n    ");
      for (const long other : edge.GetInterferenceBoundaryEdge()) main.Print("%d, ", st_Int(other));
      main.Print("\n");
    }

    std::vector<_fw_vec> points;
    polyline.CollectPoints(points);
    polylines.Print("BEID = %d\n", st_Int(edge.GetID()));
    polylines.Print("vzPnt_size = %lu\n", static_cast<unsigned long>(points.size()));
    for (const _fw_vec& point : points) polylines.Print("%lf %lf %lf\n", point[0], point[1], point[2]);
    polylines.Print("********\n");
  }
}

void st_WriteVertices(const mhns::DebugFileOpen& main, const MhwReverseData& model) {
  main.Print("[BoundaryVertex]\n");
  for (const RvBoundaryVertex& vertex : model.GetBoundaryVertexArray()) {
    main.Print("BVID = %d\n", st_Int(vertex.GetID()));
    if (vertex.IsInvalid()) {
      main.Print("    ***InvalidBV***\n");
    } else {
      double point[3];
      vertex.GetCod(point);
      main.Print("%f, %f, %f\n", point[0], point[1], point[2]);
    }
    main.Print("    AroundBEID = ( ");
    for (const long id : vertex.GetAroundBoundaryEdgeIDList()) main.Print("%d, ", st_Int(id));
    main.Print(")\n");
  }
}

void st_WriteFillets(const mhns::DebugFileOpen& main, const MhwReverseData& model) {
  main.Print("[Fillet]\n");
  const std::vector<MhwFillet>& fillets = model.GetFilletArray();
  for (std::size_t id = 0; id < fillets.size(); ++id) {
    main.Print("FilletID = %d\n", static_cast<int>(id));
    main.Print("    Rterminal\n");
    for (int terminal = 0; terminal < 2; ++terminal) {
      for (const auto& [edgeId, forward] : fillets[id].GetRTerminalEdgeIDPairArray(terminal)) {
        main.Print("    BEID[%d] = %d, Dir = %d\n", terminal, st_Int(edgeId), forward ? 1 : 0);
      }
    }
    main.Print("    Fterminal\n");
    for (int terminal = 0; terminal < 2; ++terminal) {
      for (const auto& [edgeId, forward] : fillets[id].GetFTerminalEdgeIDPairArray(terminal)) {
        main.Print("    BEID[%d] = %d, Dir = %d\n", terminal, st_Int(edgeId), forward ? 1 : 0);
      }
    }
  }
}

void st_WriteVertexBlends(const mhns::DebugFileOpen& main, const MhwReverseData& model) {
  main.Print("[VertexBlend]\n");
  for (const auto& [id, blend] : model.GetVertexBlendMap()) {
    main.Print("VertexBlendID = %d\n", st_Int(id));
    if (blend.IsComposite()) main.Print("    ***Composite***\n");
    main.Print("    AroundBEID = ( ");
    for (long loop = 0; loop < blend.GetBoundaryEdgeLoopNum(); ++loop) {
      if (loop > 0) main.Print(") (");
      for (const auto& [edgeId, forward] : blend.GetBoundaryEdgeIDArray(loop)) {
        main.Print("%d (Dir=%d), ", st_Int(edgeId), forward ? 1 : 0);
      }
    }
    main.Print(")\n");
  }
}

/// Marks the kernel edges of an edge that interferes for display.
void st_MarkInterference(const BoundaryEdge& edge) {
  for (const ZarEdgeDir& entry : edge.GetZarEdgeArray()) {
    _YX_CURVE* curve = nullptr;
    if (yx_GetEdgeCurve(entry.GetEdge(), &curve) == 0)
      yx_SetCurveDispAttr(curve, kDisplayAttributeColour, kInterferenceColour);
    yx_setcol(entry.GetEdge(), 0);
  }
}

const char* st_KindLine(BoundaryEdge::Type type) {
  switch (type) {
    case BoundaryEdge::Border: return "type = BorderEdge\n";
    case BoundaryEdge::Fterminal: return "type = FCurve\n";
    case BoundaryEdge::Rterminal: return "type = RCurve\n";
    case BoundaryEdge::Spring: return "type = Spring\n";
    default: return "";
  }
}

}  // namespace

long MhwReverseUtil::ShowReverseDataStructure(const MhwReverseData& model, long number) {
  return kLog.Guarded("ShowReverseDataStructure", mhns::kUnexpectedException, [&] {
    const mhns::DebugFileOpen main(mhns::Format("ReverseDataStructure%ld.txt", number).c_str());
    const mhns::DebugFileOpen polylines(mhns::Format("BE_PolylineINFO%ld.txt", number).c_str());
    if (main.GetFileP() == nullptr || polylines.GetFileP() == nullptr) return 1L;
    st_WriteEdges(main, polylines, model);
    st_WriteVertices(main, model);
    st_WriteFillets(main, model);
    st_WriteVertexBlends(main, model);
    return 0L;
  });
}

long MhwReverseUtil::ShowTraceSectionInfo(const std::vector<MhwReverseData::Trace>& traces, long number) {
  return kLog.Guarded("ShowTraceSectionInfo", mhns::kUnexpectedException, [&] {
    static long s_callCount = 0;
    const long call = s_callCount++;
    const mhns::DebugFileOpen file(mhns::Format("TraceSectionInfo_%ld_%ld.txt", call, number).c_str());
    if (file.GetFileP() == nullptr) return 1L;
    file.Print("TraceSize = %lu\n", static_cast<unsigned long>(traces.size()));
    for (const MhwReverseData::Trace& trace : traces) {
      file.Print("***TraceID = %d***\n", st_Int(trace.GetID()));
      for (const MhwReverseData::Section& section : trace.GetSectionArray()) {
        double centre[3];
        section.GetCenter(centre);
        file.Print("%lf, %lf, %lf, %d, %d, %d\n", centre[0], centre[1], centre[2], 255, 0, 0);
        for (long side = 0; side < 2; ++side) ShowPassedPointsInfo(section.GetPassedPoints(side), file, nullptr);
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::ShowPassedPointsInfo(const MhwReverseData::PassedPointsOnSection& passed,
                                          const mhns::DebugFileOpen& file, const std::int32_t* colour) {
  if (file.GetFileP() == nullptr) return 1;
  std::vector<long> edges;
  std::vector<_fw_vec> points;
  std::vector<long> triangles;
  long terminalIndex = -1;
  long terminalTriangle = -1;
  _fw_vec terminalPoint{0.0, 0.0, 0.0};
  bool onBoundary = false;
  bool onSharpEdge = false;
  bool lack = false;
  passed.GetAllInfo(edges, points, triangles, terminalIndex, terminalTriangle, terminalPoint, onBoundary, onSharpEdge,
                    lack);
  for (std::size_t k = 0; k < points.size(); ++k) {
    // Without a colour of its own the last point is blue and the others yellow.
    const bool isLast = k + 1 == points.size();
    const int red = colour ? colour[0] : (isLast ? 0 : 255);
    const int green = colour ? colour[1] : (isLast ? 0 : 255);
    const int blue = colour ? colour[2] : (isLast ? 255 : 0);
    file.Print("%lf, %lf, %lf, %d, %d, %d\n", points[k][0], points[k][1], points[k][2], red, green, blue);
  }
  return 0;
}

void MhwReverseUtil::WriteBoundaryEdgePolylineInfo(const double* tolerances, double gap, MhwReverseData& model) {
  kLog.Guarded("WriteBoundaryEdgePolylineInfo", [&] {
    const mhns::DebugFileOpen main("BeforeExtRegion.txt");
    const mhns::DebugFileOpen onFree("RCurveOnFreeEdge.txt");
    const mhns::DebugFileOpen onSharp("RCurveOnSharpEdge.txt");
    if (main.GetFileP() == nullptr || onFree.GetFileP() == nullptr || onSharp.GetFileP() == nullptr) return;

    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      main.Print("BEID = %d\n", st_Int(edge.GetID()));
      main.Print("%s", st_KindLine(edge.GetType()));
      const MhwPolyline& polyline = edge.GetPolyline();
      if (edge.GetType() == BoundaryEdge::Rterminal) {
        for (const MhwPolygonPoint& point : polyline) {
          double xyz[3];
          point.GetPoint(xyz);
          if (point.OnBoundary()) onFree.Print("%lf, %lf, %lf\n", xyz[0], xyz[1], xyz[2]);
          if (point.OnSharpEdge(model.GetJudgeEdgeBorder())) onSharp.Print("%lf, %lf, %lf\n", xyz[0], xyz[1], xyz[2]);
        }
      }
      if (!polyline.IsAjusted()) {
        kLog.Failed(mhns::Format(", NotAdjustedPolygonError, %ld", edge.GetID()).c_str());
      }
      std::vector<_fw_vec> points;
      polyline.CollectPoints(points);
      main.Print("vzPnt_size = %lu\n", static_cast<unsigned long>(points.size()));
      main.Print("********\n");
      bool interfere = false;
      std::vector<long> others;
      if (edge.CheckBoundaryEdgesInterfere(tolerances, model.GetAverageEdgeLength(), model, polyline, interfere,
                                           others) != 0) {
        kLog.Failed("BoundaryEdge::CheckBoundaryEdgesInterfere");
      }
      if (interfere) st_MarkInterference(edge);
    }

    main.Print("*Start*\n");
    for (const RvBoundaryVertex& vertex : model.GetBoundaryVertexArray()) {
      if (vertex.IsInvalid()) continue;
      std::vector<_fw_vec> ends;
      for (const long id : vertex.GetAroundBoundaryEdgeIDList()) {
        const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(id));
        const MhwPolyline& polyline = edge.GetPolyline();
        if (polyline.empty()) continue;
        // An edge that does not end here gives no point.
        if (edge.GetConnectedBoundaryVertexID(0) == vertex.GetID()) {
          ends.push_back(polyline.front().point());
        } else if (edge.GetConnectedBoundaryVertexID(1) == vertex.GetID()) {
          ends.push_back(polyline.back().point());
        } else {
          kLog.Failed("");
        }
      }
      bool far = false;
      for (std::size_t k = 1; k < ends.size() && !far; ++k) {
        if (Distance(ends[0], ends[k]) <= gap) continue;
        far = true;
        main.Print("Far!!!! At : %d\n", st_Int(vertex.GetID()));
        kLog.Failed("BoundaryVertexGapError");
      }
      if (!far && !ends.empty()) continue;
      for (const _fw_vec& point : ends) main.Print("%lf, %lf, %lf\n", point[0], point[1], point[2]);
      for (const long id : vertex.GetAroundBoundaryEdgeIDList()) main.Print("%d\n", st_Int(id));
    }
    main.Print("*End*\n");
    for (const RvBoundaryVertex& vertex : model.GetBoundaryVertexArray()) {
      if (!vertex.IsInvalid() && !vertex.GetPolyPnt().IsValid()) kLog.Failed("POLYPNT UNSET");
    }
  });
}
