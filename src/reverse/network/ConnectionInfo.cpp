#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

// In partial mode, which fillets and vertex blends the target trace touches, and the ranges of sections they cover.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using SectionMap = std::map<long, std::set<long>>;
using PassedPoints = MhwReverseData::PassedPointsOnSection;

constexpr const char* kExtendedOnly = "Connect Info Only By Extended Section";

/// The passed points of one side, each as a coloured point.
void st_ShowPassedPoints(const PassedPoints& points, const mhns::DebugFileOpen& file, int red, int green, int blue) {
  if (!file.GetFileP()) return;
  std::vector<long> edges;
  std::vector<_fw_vec> coordinates;
  std::vector<long> triangles;
  long terminalIndex = -1;
  long terminalTriangle = -1;
  _fw_vec terminalPoint{};
  bool onBoundary = false;
  bool onSharpEdge = false;
  bool lack = false;
  points.GetAllInfo(edges, coordinates, triangles, terminalIndex, terminalTriangle, terminalPoint, onBoundary,
                    onSharpEdge, lack);
  for (const _fw_vec& point : coordinates)
    file.Print("%lf, %lf, %lf, %d, %d, %d\n", point.x, point.y, point.z, red, green, blue);
}

/// Records the old id of a section of a trace; sections added by extension have none.
bool st_AddOldId(const MhwReverseData::Trace& trace, long traceId, long index, const mhns::DebugFileOpen& file, int red,
                 int green, int blue, SectionMap& sections) {
  const MhwReverseData::Section& section = trace.GetSectionArray().at(static_cast<std::size_t>(index));
  if (section.GetOldId() == -1) return false;
  st_ShowPassedPoints(section.GetPassedPoints(0), file, red, green, blue);
  st_ShowPassedPoints(section.GetPassedPoints(1), file, red, green, blue);
  sections[traceId].insert(section.GetOldId());
  return true;
}

long st_CollectRelatedFilletAndVertexBlend(const MhwReverseData& model, SectionMap& sections, std::set<long>& filletIds,
                                           std::set<long>& vertexBlendIds) {
  const std::vector<MhwReverseData::Trace>& traces = model.GetTraceArray();
  const long targetId = static_cast<long>(traces.size()) - 1;
  const MhwReverseData::Trace& target = traces.back();

  const mhns::DebugFileOpen targetFile("TargetTracePoint.txt");
  for (const MhwReverseData::Section& section : target.GetSectionArray()) {
    double point[3];
    for (long side = 0; side < 2; ++side) {
      section.GetPassedPoints(side).GetTerminalPoint(point);
      targetFile.Print("%lf, %lf, %lf\n", point[0], point[1], point[2]);
    }
    section.GetCenter(point);
    targetFile.Print("%lf, %lf, %lf\n", point[0], point[1], point[2]);
  }

  if (target.GetSectionArray().empty()) kLog.FailedWith(0, kExtendedOnly);
  for (const MhwReverseData::Section& section : target.GetSectionArray()) {
    const auto& [kind, id] = section.GetFilletVertexBlendID();
    if (kind == 0) {
      filletIds.insert(id);
    } else if (kind == 1) {
      vertexBlendIds.insert(id);
    } else {
      kLog.FailedWith(0, "exceptional case at st_CollectRelatedFilletAndVertexBlend");
    }
    if (section.GetOldId() != -1) sections[targetId].insert(section.GetOldId());
  }
  for (const long id : vertexBlendIds) {
    const auto blend = model.GetVertexBlendMap().find(id);
    if (blend == model.GetVertexBlendMap().end()) continue;
    for (const auto& [filletId, flag] : blend->second.GetConnectedFilletID()) filletIds.insert(filletId);
  }

  const mhns::DebugFileOpen traceFile("ConnectTraceInfo.txt");
  for (const long id : filletIds) {
    const MhwFillet& fillet = model.GetFilletArray().at(static_cast<std::size_t>(id));
    const MhwReverseData::Trace& trace = traces.at(static_cast<std::size_t>(fillet.GetTraceID()));
    bool any = false;
    for (const long index : fillet.GetSectionIDInTrace()) {
      any = st_AddOldId(trace, fillet.GetTraceID(), index, traceFile, 255, 0, 0, sections) || any;
    }
    if (!any) kLog.FailedWith(0, kExtendedOnly);
  }
  for (const long id : vertexBlendIds) {
    const auto blend = model.GetVertexBlendMap().find(id);
    if (blend == model.GetVertexBlendMap().end()) continue;
    for (const auto& [range, info] : blend->second.GetVertexBlendAreaInfo().GetRangeInfo()) {
      const MhwReverseData::Trace& trace = traces.at(static_cast<std::size_t>(range.GetTraceID()));
      bool any = false;
      for (long index = range.GetBeginSectionIndex(); index <= range.GetEndSectionIndex(); ++index) {
        any = st_AddOldId(trace, range.GetTraceID(), index, traceFile, 255, 255, 0, sections) || any;
      }
      if (!any) kLog.FailedWith(0, kExtendedOnly);
    }
  }
  return 0;
}

/// The old ids of the first and the last section of a fillet that existed before the traces were extended.
std::pair<long, long> st_EndSections(const MhwReverseData& model, const MhwFillet& fillet) {
  const MhwReverseData::Trace& trace = model.GetTraceArray().at(static_cast<std::size_t>(fillet.GetTraceID()));
  std::pair<long, long> ends = {-1, -1};
  for (const long index : fillet.GetSectionIDInTrace()) {
    const long oldId = trace.GetSectionArray().at(static_cast<std::size_t>(index)).GetOldId();
    if (oldId == -1) continue;
    if (ends.first == -1) ends.first = oldId;
    ends.second = oldId;
  }
  return ends;
}

/// Whether one of the fillet's sections had the old id.
bool st_HoldsOldId(const MhwReverseData& model, const MhwFillet& fillet, long oldId) {
  const MhwReverseData::Trace& trace = model.GetTraceArray().at(static_cast<std::size_t>(fillet.GetTraceID()));
  for (const long index : fillet.GetSectionIDInTrace()) {
    if (trace.GetSectionArray().at(static_cast<std::size_t>(index)).GetOldId() == oldId) return true;
  }
  return false;
}

long st_CollectTerminalSectionId(const MhwReverseData& model, const std::set<long>& filletIds,
                                 const std::set<long>& vertexBlendIds, std::set<std::pair<long, long>>& terminals,
                                 std::vector<std::pair<long, int>>& terminalFillets) {
  const mhns::DebugFileOpen file("TerminalFilletId.txt");
  for (const long id : filletIds) {
    const MhwFillet& fillet = model.GetFilletArray().at(static_cast<std::size_t>(id));
    const auto [first, last] = st_EndSections(model, fillet);
    for (int terminal = 0; terminal < 2; ++terminal) {
      const long section = terminal == 0 ? first : last;
      const long blend = fillet.GetConnectedVertexBlendID(terminal);
      if (section == -1 || (blend >= 0 && vertexBlendIds.count(blend) != 0)) continue;
      terminals.emplace(fillet.GetTraceID(), section);
      terminalFillets.emplace_back(id, terminal);
      file.Print("( %d, %d )\n", static_cast<int>(id), terminal);
    }
  }
  return 0;
}

}  // namespace

long MhwReverseUtil::CollectConnectionInfo(MhwReverseData& model, std::set<long>& filletIds,
                                           std::set<long>& vertexBlendIds) {
  if (model.GetTraceArray().empty()) return 0;
  SectionMap sections;
  if (st_CollectRelatedFilletAndVertexBlend(model, sections, filletIds, vertexBlendIds) != 0) {
    kLog.FailedWith(0, "st_CollectRelatedFilletAndVertexBlend");
    return 1;
  }
  std::set<std::pair<long, long>> terminals;
  std::vector<std::pair<long, int>> terminalFillets;
  if (st_CollectTerminalSectionId(model, filletIds, vertexBlendIds, terminals, terminalFillets) != 0) {
    kLog.FailedWith(0, "st_CollectTerminalSectionId");
  }
  model.SetTerminalFilletArray(terminalFillets);

  // Runs of consecutive old ids, one range each.
  std::vector<RvTraceSectionRangeInfo> ranges;
  for (const auto& [traceId, ids] : sections) {
    for (auto at = ids.begin(); at != ids.end();) {
      const long first = *at;
      long last = first;
      for (++at; at != ids.end() && *at == last + 1; ++at) last = *at;
      ranges.emplace_back(traceId, first, last);
    }
  }

  std::vector<std::pair<bool, bool>> flags;
  const mhns::DebugFileOpen file("FTerminalSectionInfo.txt");
  for (const RvTraceSectionRangeInfo& range : ranges) {
    const long trace = range.GetTraceID();
    const bool atFirst = terminals.count({trace, range.GetBeginSectionIndex()}) != 0;
    const bool atLast = terminals.count({trace, range.GetEndSectionIndex()}) != 0;
    if (atFirst) file.Print("( %d, %d )\n", static_cast<int>(trace), static_cast<int>(range.GetBeginSectionIndex()));
    if (atLast) file.Print("( %d, %d )\n", static_cast<int>(trace), static_cast<int>(range.GetEndSectionIndex()));
    flags.emplace_back(atFirst, atLast);
  }

  // The related fillet that holds each end of each range; sections are compared by their old ids.
  std::vector<long> firstFillets;
  std::vector<long> lastFillets;
  for (const RvTraceSectionRangeInfo& range : ranges) {
    long atEnd[2] = {-1, -1};
    for (int end = 0; end < 2; ++end) {
      const long section = end == 0 ? range.GetBeginSectionIndex() : range.GetEndSectionIndex();
      for (const long id : filletIds) {
        const MhwFillet& fillet = model.GetFilletArray().at(static_cast<std::size_t>(id));
        if (fillet.GetTraceID() == range.GetTraceID() && st_HoldsOldId(model, fillet, section)) atEnd[end] = id;
      }
    }
    firstFillets.push_back(atEnd[0]);
    lastFillets.push_back(atEnd[1]);
  }
  model.SetConnectInfo(ranges, flags, firstFillets, lastFillets);
  return 0;
}

long MhwReverseUtil::MarkRelatedFilletAndVertexBlend(MhwReverseData& model, const std::set<long>& filletIds,
                                                     const std::set<long>& vertexBlendIds) {
  for (const long id : filletIds) model.ModifyFilletArray().at(static_cast<std::size_t>(id)).SetRelatedFlag();
  for (const long id : vertexBlendIds) {
    const auto blend = model.ModifyVertexBlendMap().find(id);
    if (blend == model.ModifyVertexBlendMap().end()) {
      kLog.FailedWith(id, "unknown vertex blend");
      continue;
    }
    blend->second.SetRelatedFlag();
  }
  return 0;
}
