// What the finished body says about its faces and edges for later tools: which faces are fillets and vertex blends,
// the trace sections they were built on, the corners of fillet faces, and which edges end a fillet.

#include <map>
#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/ReverseRecords.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;

constexpr long kFilletFace = 1;
constexpr long kVertexBlendFace = 2;
/// The display attribute of a curve that holds its colour.
constexpr long kColourAttribute = 5;
/// Section ids are written in lines of ids with the same tens.
constexpr long kIdsALine = 10;

/// Makes the ids consecutive from the first known one. @return 0; 1 when there is none, or it lies too low.
long st_RenumberByOldId(std::vector<long>& ids) {
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (ids[k] < 0) continue;
    const long anchor = ids[k];
    if (anchor < static_cast<long>(k)) return 1;
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = anchor - static_cast<long>(k) + static_cast<long>(i);
    return 0;
  }
  return 1;
}

/// Turns the trace and its section ids, of a model run in part, into those of the whole model the part came from.
/// @return false, after logging, when the section ids cannot be made consecutive.
bool st_ToOriginalIds(const MhwReverseData& model, long& traceId, std::vector<long>& sections) {
  const MhwReverseData::Trace& trace = model.GetTraceArray().at(traceId);
  traceId = trace.GetOrgId();
  for (long& section : sections) section = trace.GetSectionArray().at(section).GetOrgId();
  if (st_RenumberByOldId(sections) != 0) return kLog.Failed("st_RenumberByOldId");
  return true;
}

std::vector<std::int32_t> st_As32(const std::vector<long>& ids) {
  return std::vector<std::int32_t>(ids.begin(), ids.end());
}

long st_SetEdgeColor(_YX_EDGE* edge, long colour) {
  return kLog.Guarded("st_SetEdgeColor", mhns::kUnexpectedException, [&] {
    _YX_CURVE* curve = nullptr;
    MH_CHECKED(yx_GetEdgeCurve, edge, &curve);
    MH_CHECKED(yx_SetCurveDispAttr, curve, kColourAttribute, colour);
    return 0L;
  });
}

/// The four corners of a fillet in the order the kernel takes them.
void st_WriteCorners(const MhwFillet& fillet, _YX_FACE* face) {
  double points[12];
  double previous[12];
  std::int32_t onBoundary[4];
  std::int32_t freeEdges[4];
  std::int32_t onSharp[4];
  std::int32_t sharpEdges[4];
  std::int32_t triangles[4];
  for (int terminal = 0; terminal < 2; ++terminal) {
    for (int side = 0; side < 2; ++side) {
      const int k = terminal * 2 + side;
      const RvConnectPoint& corner = fillet.GetConnectPoint(terminal, side);
      corner.GetPoint(points + 3 * k);
      corner.GetPrevPoint(previous + 3 * k);
      onBoundary[k] = corner.IsOnBoundary() ? 1 : 0;
      freeEdges[k] = static_cast<std::int32_t>(corner.GetFreeEdgeID());
      onSharp[k] = corner.IsOnSharpEdge() ? 1 : 0;
      sharpEdges[k] = static_cast<std::int32_t>(corner.GetSharpEdgeID());
      triangles[k] = static_cast<std::int32_t>(corner.GetTriID());
    }
  }
  if (yx_SetConnectPointInfoInFilletFace(face, points, onBoundary, freeEdges, onSharp, sharpEdges, triangles,
                                         previous) != 0) {
    kLog.Failed("yx_SetConnectPointInfoInFilletFace");
  }
}

}  // namespace

long MhwReverseUtil::AttachTypeProperty2Face(const MhwReverseData& model) {
  return kLog.Guarded("AttachTypeProperty2Face", mhns::kUnexpectedException, [&] {
    const bool partial = model.IsPartialReverseMode();
    for (const MhwFillet& fillet : model.GetFilletArray()) {
      if (partial && !fillet.IsRelated()) continue;
      for (_YX_FACE* face : fillet.GetZarFaceArray()) {
        if (yx_SetRvFaceType(face, kFilletFace) != 0) kLog.Failed("yx_SetRvFaceType");
      }
    }
    for (const auto& [id, blend] : model.GetVertexBlendMap()) {
      if ((partial && !blend.IsRelated()) || blend.IsComposite()) continue;
      for (_YX_FACE* face : blend.GetZarFaceArray()) {
        if (yx_SetRvFaceType(face, kVertexBlendFace) != 0) kLog.Failed("yx_SetRvFaceType");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::AttachBoundaryEdgeInfoProperty2Edge(const MhwReverseData& model) {
  return kLog.Guarded("AttachBoundaryEdgeInfoProperty2Edge", mhns::kUnexpectedException, [&] {
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      long filletId = -1;
      for (long side = 0; side < 2 && filletId < 0; ++side) {
        if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_Fillet) filletId = edge.GetRegionID(side);
      }
      if (filletId < 0 || filletId >= static_cast<long>(model.GetFilletArray().size())) continue;
      const MhwFillet& fillet = model.GetFillet(static_cast<int>(filletId));
      bool found = false;
      int terminal = -1;
      if (const long code = fillet.IsFTerminalBoundaryEdge(edge.GetID(), found, terminal)) {
        kLog.FailedWith(code, "MhwReverseData::Fillet::IsFTerminalBoundaryEdge");
      }
      if (!found || terminal < 0) continue;
      const long traceId = model.GetTraceArray().at(fillet.GetTraceID()).GetOrgId();
      for (const ZarEdgeDir& entry : edge.GetZarEdgeArray()) {
        if (yx_SetFTerminalEdgeInfo(entry.GetEdge(), traceId, terminal) != 0) kLog.Failed("yx_SetFTerminalEdgeInfo");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::AttachTraceInfoProperty2Face(const MhwReverseData& model) {
  return kLog.Guarded("AttachTraceInfoProperty2Face", mhns::kUnexpectedException, [&] {
    static long s_dumpNumber = 0;
    const bool partial = model.IsPartialReverseMode();
    std::map<long, std::multiset<long>> recorded;

    for (const MhwFillet& fillet : model.GetFilletArray()) {
      if (partial && !fillet.IsRelated()) continue;
      if (fillet.GetZarFaceArray().size() != 1) {
        kLog.Failed("multi fillet face!");
        continue;
      }
      long traceId = fillet.GetTraceID();
      std::vector<long> sections(fillet.GetSectionIDInTrace().begin(), fillet.GetSectionIDInTrace().end());
      if (partial && !st_ToOriginalIds(model, traceId, sections)) continue;
      for (const long section : sections) recorded[traceId].insert(section);
      _YX_FACE* face = fillet.GetZarFaceArray().front();
      const std::vector<std::int32_t> ids = st_As32(sections);
      if (yx_SetTraceInfoInFilletFace(face, traceId, static_cast<long>(ids.size()), ids.data()) != 0) {
        kLog.Failed("yx_SetTraceInfoInFilletFace");
        continue;
      }
      st_WriteCorners(fillet, face);
    }

    for (const auto& [blendId, blend] : model.GetVertexBlendMap()) {
      if (partial && !blend.IsRelated()) continue;
      std::vector<std::int32_t> traceIds;
      std::vector<std::int32_t> counts;
      std::vector<std::int32_t> sectionIds;
      for (const auto& [range, connection] : blend.GetRangeInfo()) {
        long traceId = range.GetTraceID();
        std::vector<long> sections;
        for (long s = range.GetBeginSectionIndex(); s <= range.GetEndSectionIndex(); ++s) sections.push_back(s);
        // A range whose ids cannot be made whole is left out with its trace and count, so the arrays agree.
        if (partial && !st_ToOriginalIds(model, traceId, sections)) continue;
        traceIds.push_back(static_cast<std::int32_t>(traceId));
        counts.push_back(static_cast<std::int32_t>(sections.size()));
        for (const long section : sections) {
          recorded[traceId].insert(section);
          sectionIds.push_back(static_cast<std::int32_t>(section));
        }
      }
      for (_YX_FACE* face : blend.GetZarFaceArray()) {
        if (yx_SetTraceInfoInVertexBlendFace(face, static_cast<long>(traceIds.size()), traceIds.data(), counts.data(),
                                             sectionIds.data()) != 0) {
          kLog.Failed("yx_SetTraceInfoInVertexBlendFace");
        }
      }
    }
    ShowTraceSectionId(recorded, s_dumpNumber++);
    return 0L;
  });
}

long MhwReverseUtil::ShowTraceSectionId(const std::map<long, std::multiset<long>>& sections, long number) {
  const mhns::DebugFileOpen file(mhns::Format("TraceSectionId_%ld.txt", number).c_str());
  if (file.GetFileP() == nullptr) return 1;
  for (const auto& [traceId, ids] : sections) {
    file.Print("iTraceId : %d\n", static_cast<int>(traceId));
    file.Print("    iSectionId : ");
    long previousTens = 0;
    for (const long id : ids) {
      if (id / kIdsALine > previousTens) file.Print("\n    iSectionId : ");
      file.Print("%3d, ", static_cast<int>(id));
      previousTens = id / kIdsALine;
    }
    file.Print("\n");
  }
  return 0;
}

long MhwReverseUtil::SetConnectPoint2FilletFace(MhwReverseData& model, const std::vector<long>& filletsAtEnd0,
                                                const std::vector<long>& filletsAtEnd1,
                                                const std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& pairs0,
                                                const std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& pairs1) {
  return kLog.Guarded("SetConnectPoint2FilletFace", mhns::kUnexpectedException, [&] {
    const std::vector<long>* ids[2] = {&filletsAtEnd0, &filletsAtEnd1};
    const std::vector<std::pair<RvConnectPoint, RvConnectPoint>>* pairs[2] = {&pairs0, &pairs1};
    const auto filletCount = static_cast<long>(model.GetFilletArray().size());
    for (std::size_t i = 0; i < filletsAtEnd0.size(); ++i) {
      for (int end = 0; end < 2; ++end) {
        // The lists come from the host and may be shorter than the first, or name no fillet.
        const long filletId = ids[end]->at(i);
        if (filletId == -1) continue;
        if (filletId < -1 || filletId >= filletCount) kLog.Throw("invalid fillet id");
        const auto& [first, second] = pairs[end]->at(i);
        MhwFillet& fillet = model.ModifyFilletArray()[filletId];
        fillet.SetConnectPointPair(end, 0, first, true);
        fillet.SetConnectPointPair(end, 1, second, true);
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::ShowBrepPropertyInfo(_YX_BODY* body, long /*unused*/) {
  const mhns::DebugFileOpen file("FaceTraceInfo.txt");
  if (file.GetFileP() == nullptr) return 1;
  KernelArray<_YX_FACE*> faces;
  yx_GetAllFaceInBody(body, faces.countOut(), faces.out());
  for (_YX_FACE* face : faces) {
    long type = 0;
    long traceCount = 0;
    KernelArray<std::int32_t> traceIds;
    KernelArray<std::int32_t> counts;
    KernelArray<std::int32_t> sectionIds;
    yx_GetTraceInfoInFace(face, &type, &traceCount, traceIds.out(), counts.out(), sectionIds.out());
    if (type == 0) continue;
    long index = 0;
    yx_getidx(face, &index);
    file.Print("iId = %d\n", static_cast<int>(index));
    file.Print(type == kFilletFace ? "[Fillet]\n" : "[VertexBlend]\n");
    file.Print("iTraceNum = %d\n", static_cast<int>(traceCount));
    std::size_t next = 0;
    for (long t = 0; t < traceCount; ++t) {
      file.Print("  iTraceId = %d\n", traceIds.data()[t]);
      for (std::int32_t s = 0; s < counts.data()[t]; ++s) file.Print("  iSection = %d\n", sectionIds.data()[next++]);
    }
  }
  KernelArray<_YX_EDGE*> edges;
  yx_GetAllEdgeInBody(body, edges.countOut(), edges.out());
  for (_YX_EDGE* edge : edges) {
    long isSet = 0;
    long traceId = 0;
    long terminal = 0;
    yx_GetFTerminalEdgeInfo(edge, &isSet, &traceId, &terminal);
    if (isSet == 0) continue;
    long index = 0;
    yx_getidx(edge, &index);
    file.Print("iId = %d\n", static_cast<int>(index));
    file.Print("iTraceId = %d\n", static_cast<int>(traceId));
    file.Print(terminal != 0 ? "[Descend]\n" : "[Ascend]\n");
  }
  KernelArray<_YX_ATTR*> sections;
  yx_GetAllReverseSectionInBody(body, sections.countOut(), sections.out());
  KernelArray<_YX_ATTR*> traces;
  yx_GetAllReverseTraceInBody(body, traces.countOut(), traces.out());
  file.Print("iNumSection = %d\n", static_cast<int>(sections.size()));
  file.Print("iNumTrace = %d\n", static_cast<int>(traces.size()));
  return 0;
}

long MhwReverseUtil::SetBoundaryEdgeZarEdgeColor(const MhwReverseData& model, long edgeId, long colour) {
  return kLog.Guarded("MhwReverseUtil::SetBoundaryEdgeZarEdgeColor", mhns::kUnexpectedException, [&] {
    MH_VERIFY(0 <= edgeId);
    for (const ZarEdgeDir& entry : model.GetBoundaryEdgeArray().at(edgeId).GetZarEdgeArray()) {
      if (const long code = st_SetEdgeColor(entry.GetEdge(), colour)) {
        kLog.Clear(mhns::MH_LOG_WARNING, "MhwReverseUtil::SetBoundaryEdgeZarEdgeColor", code, "st_SetEdgeColor");
      }
    }
    return 0L;
  });
}
