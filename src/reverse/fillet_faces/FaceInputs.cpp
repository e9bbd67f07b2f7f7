// The records that carry a fillet's boundary, sections and corners from the reverse model to its surface and face.

#include <algorithm>
#include <iterator>
#include <map>
#include <type_traits>

#include "mh_util/MhReport.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvCreateFillet.h"
#include "reverse/fillet_faces/BoundaryRecords.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillet");

RvCreateFillet::BoundaryEdgeType st_ConvertToBoundaryEdgeType(MhwReverseData::BoundaryEdge::Type type) {
  switch (type) {
    case MhwReverseData::BoundaryEdge::Rterminal:
    case MhwReverseData::BoundaryEdge::Fterminal:
    case MhwReverseData::BoundaryEdge::Spring: return RvCreateFillet::BoundaryEdgeType_Network;
    case MhwReverseData::BoundaryEdge::Border: return RvCreateFillet::BoundaryEdgeType_Border;
    default:
      kLog.Assert(false);
      kLog.Clear(mhns::MH_LOG_WARNING, "st_ConvertToBoundaryEdgeType", type, "unknown boundary edge type");
      return RvCreateFillet::BoundaryEdgeType_Network;
  }
}

/// A fillet's lists name their edges by id; one out of range would be read outside the model.
const MhwReverseData::BoundaryEdge& st_BoundaryEdge(const MhwReverseData& data, long id) {
  MH_VERIFY(0 <= id && id < static_cast<long>(data.GetBoundaryEdgeArray().size()));
  return data.GetBoundaryEdge(static_cast<int>(id));
}

/// The kernel edges of one boundary edge in the direction of the chain that uses it.
ZarEdgeSequence st_EdgesAlongChain(const MhwReverseData::BoundaryEdge& edge, bool forward) {
  ZarEdgeSequence sequence;
  for (const ZarEdgeDir& kernelEdge : edge.GetZarEdgeArray()) sequence.AddEdge(kernelEdge);
  if (!forward) sequence.Reverse();
  return sequence;
}

/// Both Make operations: the sequence and kinds of each record, and for an end also what lies beyond it.
template <class Record>
void st_MakeBoundaryInfo(const char* function, const MhwReverseData& data,
                         const std::vector<RvCreateFillet::EdgeIDPair>* lists, Record* records) {
  constexpr bool kIsEnd = std::is_same_v<Record, RvCreateFillet::FTermBoundaryInfo>;
  for (int k = 0; k < 2; ++k) {
    Record& record = records[k];
    record = Record();
    if (lists[k].empty()) {
      kLog.Clear(mhns::MH_LOG_WARNING, function, 0, "vzBoundaryEdgeIDPairArray.empty()");
      continue;
    }
    for (const auto& [edgeId, forward] : lists[k]) {
      const MhwReverseData::BoundaryEdge& edge = st_BoundaryEdge(data, edgeId);
      ZarEdgeSequence kernelEdges = st_EdgesAlongChain(edge, forward);
      const RvCreateFillet::BoundaryEdgeType type = st_ConvertToBoundaryEdgeType(edge.GetType());
      const std::size_t count = kernelEdges.size();
      record.zZarEdgeSequence.PushBack(std::move(kernelEdges));
      for (std::size_t i = 0; i < count; ++i) {
        record.veBoundaryEdgeType.push_back(type);
        if constexpr (kIsEnd) {
          // Beyond terminal 0 lies side 1 of its front edges, beyond terminal 1 their side 0.
          record.vbIsFreeEdge.push_back(type == RvCreateFillet::BoundaryEdgeType_Border &&
                                        edge.GetPolyline().IsFreeEdge());
          record.veNeighborRegionType.push_back(edge.GetRegionType(1 - k));
        }
      }
    }
  }
  for (int k = 0; k < 2; ++k) mhns::fillet::st_CheckBoundaryRecord(records[k]);
}

}  // namespace

void RvCreateFillet::MakeRTermBoundaryInfo(const MhwReverseData& data, const std::vector<EdgeIDPair>* lists,
                                           RTermBoundaryInfo* records) {
  st_MakeBoundaryInfo("RvCreateFillet::MakeRTermBoundaryInfo", data, lists, records);
}

void RvCreateFillet::MakeFTermBoundaryInfo(const MhwReverseData& data, const std::vector<EdgeIDPair>* lists,
                                           FTermBoundaryInfo* records) {
  st_MakeBoundaryInfo("RvCreateFillet::MakeFTermBoundaryInfo", data, lists, records);
}

RvCreateFillet::FilletInfo RvCreateFillet::MakeFilletInfo(const MhwReverseData& data, const MhwFillet& fillet) {
  FilletInfo info;
  for (int side = 0; side < 2; ++side) {
    int startIndex = 0;
    int endIndex = 0;
    if (!fillet.ExtractFilletInfo(data, side, info.bIsStartOnBoundary[side], info.bIsEndOnBoundary[side], startIndex,
                                  endIndex)) {
      kLog.Throw("ExtractFilletInfo");
    }
    info.iStartIndex[side] = startIndex;
    info.iEndIndex[side] = endIndex;
  }
  return info;
}

RvCreateFillet::BoundaryVertexInfo RvCreateFillet::MakeBoundaryVertexInfo(const MhwReverseData& data,
                                                                          const std::vector<EdgeIDPair>* lists) {
  constexpr const char* kFunction = "RvCreateFillet::MakeBoundaryVertexInfo";
  BoundaryVertexInfo corners;
  const long vertexCount = static_cast<long>(data.GetBoundaryVertexArray().size());
  for (int side = 0; side < 2; ++side) {
    const std::vector<EdgeIDPair>& chain = lists[side];
    if (chain.empty()) {
      kLog.Clear(mhns::MH_LOG_WARNING, kFunction, 0, "vzBoundaryEdgeIDPairArray.empty()");
      continue;
    }
    // The chain starts where its first edge starts in the chain's direction, and ends where its last one ends.
    const std::pair<const EdgeIDPair*, long> ends[2] = {{&chain.front(), chain.front().second ? 0L : 1L},
                                                        {&chain.back(), chain.back().second ? 1L : 0L}};
    for (int end = 0; end < 2; ++end) {
      const MhwReverseData::BoundaryEdge& edge = st_BoundaryEdge(data, ends[end].first->first);
      const long vertexId = edge.GetConnectedBoundaryVertexID(ends[end].second);
      if (vertexId < 0 || vertexId >= vertexCount) {
        kLog.Clear(mhns::MH_LOG_WARNING, kFunction, 0, "iBoundaryVertexID is out of range");
        continue;
      }
      data.GetBoundaryVertex(static_cast<int>(vertexId)).GetCod(corners.adPosition[side][end]);
      corners.abIsValid[side][end] = true;
    }
  }
  return corners;
}

std::vector<MhwReverseData::Section> RvCreateFillet::MakeSectionArray(const MhwReverseData::Trace& trace,
                                                                      const std::deque<long>& sectionIds) {
  std::vector<MhwReverseData::Section> sections;
  sections.reserve(sectionIds.size());
  for (const long id : sectionIds) {
    MH_VERIFY(0 <= id && id < trace.GetSectionNum());
    sections.push_back(trace.GetSection(static_cast<int>(id)));
  }
  return sections;
}

std::vector<MhwReverseData::Section> RvCreateFillet::MakeSectionArrayAcrossSeam(const MhwReverseData& data,
                                                                                const MhwFillet& fillet) {
  const long traceId = fillet.GetTraceID();
  const std::vector<MhwFillet>& fillets = data.GetFilletArray();
  if (traceId < 0 || traceId >= static_cast<long>(data.GetTraceArray().size())) return {};
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(traceId));
  const long last = trace.GetSectionNum() - 1;
  const std::map<long, MhwVertexBlend>& blends = data.GetVertexBlendMap();
  for (int end = 0; end < 2; ++end) {
    const auto found = blends.find(fillet.GetConnectedVertexBlendID(end));
    if (found == blends.end()) continue;
    const MhwVertexBlend& blend = found->second;
    // The blend holds both ends of the trace and nothing of another.
    bool ownOnly = !blend.GetRangeInfo().empty(), holdsFirst = false, holdsLast = false;
    for (const auto& [range, info] : blend.GetRangeInfo()) {
      ownOnly = ownOnly && range.GetTraceID() == traceId;
      holdsFirst = holdsFirst || range.GetBeginSectionIndex() <= 0;
      holdsLast = holdsLast || range.GetEndSectionIndex() >= last;
    }
    if (!ownOnly || !holdsFirst || !holdsLast || blend.GetConnectedFilletID().size() != 2) continue;
    // The other fillet that leaves it, and whether its first section lies at the blend.
    long otherId = -1;
    bool otherFromBlend = false;
    for (const auto& [id, atFirst] : blend.GetConnectedFilletID()) {
      if (id != fillet.GetID()) {
        otherId = id;
        otherFromBlend = atFirst;
      }
    }
    if (otherId < 0 || otherId >= static_cast<long>(fillets.size())) continue;
    const MhwFillet& other = fillets[static_cast<std::size_t>(otherId)];
    if (other.IsDeleted() || other.GetTraceID() != traceId || other.GetSectionIDInTrace().empty() ||
        fillet.GetSectionIDInTrace().empty()) {
      continue;
    }
    std::vector<MhwReverseData::Section> own = MakeSectionArray(trace, fillet.GetSectionIDInTrace());
    std::vector<MhwReverseData::Section> beyond = MakeSectionArray(trace, other.GetSectionIDInTrace());
    // This fillet's last section at the blend runs on into the other's section there; its first runs back from it.
    if (otherFromBlend == (end == 0)) std::reverse(beyond.begin(), beyond.end());
    std::vector<MhwReverseData::Section>& before = end == 1 ? own : beyond;
    std::vector<MhwReverseData::Section>& after = end == 1 ? beyond : own;
    before.insert(before.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    return std::move(before);
  }
  return {};
}

namespace mhns::fillet {

void st_CheckBoundaryRecord(const RvCreateFillet::RTermBoundaryInfo& zInfo) {
  const std::size_t nEdge = zInfo.zZarEdgeSequence.size();
  MH_VERIFY(zInfo.veBoundaryEdgeType.size() == nEdge);
}

void st_CheckBoundaryRecord(const RvCreateFillet::FTermBoundaryInfo& zInfo) {
  const std::size_t nEdge = zInfo.zZarEdgeSequence.size();
  MH_VERIFY(zInfo.veBoundaryEdgeType.size() == nEdge);
  MH_VERIFY(zInfo.vbIsFreeEdge.size() == nEdge);
  MH_VERIFY(zInfo.veNeighborRegionType.size() == nEdge);
}

}  // namespace mhns::fillet
