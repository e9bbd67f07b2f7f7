// The vertex-blend record, and the combination of blends that cover the same runs of sections.

#include <algorithm>

#include "kernel/Editing.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwVertexBlend.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwVertexBlend");

/// Where one run of a source list went when the lists were joined.
struct JoinedPlace {
  std::size_t joined = 0;
  /// Whether it was the first, and the last, run of its own list in that joined run.
  bool firstInRun = true;
  bool lastInRun = true;
};

using Area = MhwVertexBlend::VertexBlendAreaInfo;

/// The number of sections of a trace; -1 for a trace that the model does not have.
long st_SectionCount(const MhwReverseData& data, long traceId) {
  if (traceId < 0 || static_cast<std::size_t>(traceId) >= data.GetTraceArray().size()) return -1;
  return data.GetTrace(static_cast<int>(traceId)).GetSectionNum();
}

/// The connections of one source list, renumbered onto the joined runs.
void st_CarryConnections(const std::vector<MhwVertexBlend::RangeEntry>& source, const std::vector<JoinedPlace>& places,
                         std::vector<MhwVertexBlend::RangeEntry>& joined) {
  for (std::size_t k = 0; k < source.size(); ++k) {
    for (const auto& [index, value] : source[k].second.GetInfo()) {
      if (index < 0 || static_cast<std::size_t>(index) >= places.size()) continue;
      joined[places[k].joined].second.AddInfo(static_cast<int>(places[index].joined), value);
    }
  }
}

/// The fillet exits of one source list that still leave the joined runs, in cycles of at least three.
void st_CarryExits(const MhwReverseData& data, const std::vector<std::vector<MhwVertexBlend::FilletExit>>& cycles,
                   const std::vector<JoinedPlace>& places, const std::vector<MhwVertexBlend::RangeEntry>& joined,
                   std::vector<std::vector<MhwVertexBlend::FilletExit>>& exits) {
  constexpr std::size_t kSmallestCycle = 3;
  for (const std::vector<MhwVertexBlend::FilletExit>& cycle : cycles) {
    std::vector<MhwVertexBlend::FilletExit> kept;
    for (const auto& [index, atBegin] : cycle) {
      if (index < 0 || static_cast<std::size_t>(index) >= places.size()) continue;
      const JoinedPlace& place = places[index];
      const RvTraceSectionRangeInfo& run = joined[place.joined].first;
      if (atBegin) {
        if (place.firstInRun && run.GetBeginSectionIndex() != 0) kept.emplace_back(place.joined, true);
      } else {
        const long lastSection = st_SectionCount(data, run.GetTraceID()) - 1;
        if (place.lastInRun && run.GetEndSectionIndex() != lastSection) kept.emplace_back(place.joined, false);
      }
    }
    if (kept.size() >= kSmallestCycle) exits.push_back(std::move(kept));
  }
}

}  // namespace

long MhwVertexBlend::s_DebugLevel = 0;
std::string MhwVertexBlend::s_strDebugLogDir;

MhwVertexBlend::MhwVertexBlend() { s_strDebugLogDir = mhns::DebugFileOpen::GetDebugLogDir(); }

void MhwVertexBlend::Clear() {
  m_iId = -1;
  m_setConnectedFilletID.clear();
  m_setTriangle.clear();
  m_zAreaInfo.Clear();
}

long MhwVertexBlend::GetLoopIdFromFillet(long filletId) const {
  for (std::size_t loop = 0; loop < m_vvConnectedFilletInOrder.size(); ++loop) {
    for (const FilletEnd& fillet : m_vvConnectedFilletInOrder[loop]) {
      if (fillet.first == filletId) return static_cast<long>(loop);
    }
  }
  return -1;
}

void MhwVertexBlend::DeleteVertexBlend() {
  m_bDeleted = true;
  m_vvBoundaryEdgeID.Modify([](std::vector<std::vector<EdgeIDPair>>& loops) {
    for (std::vector<EdgeIDPair>& loop : loops) loop.clear();
  });
  m_pWDMT.Reset();
}

std::string MhwVertexBlend::GetNameForDebug() const { return m_strNamePrefixForDebug + mhns::Format("%ld", m_iId); }

bool MhwVertexBlend::RemoveZarFaceArray() {
  for (_YX_FACE* face : m_vpzZarFace) {
    if (const long code = yx_delfac(0, face)) {
      kLog.FailedWith(code, mhns::Format("VertexBlend(%ld): Failed to delete zar face..", m_iId).c_str());
    }
  }
  m_vpzZarFace.clear();
  m_nFailedFaceCount = 0;
  return true;
}

tbx::TbmTriangleSet* MhwVertexBlend::GetTargetWDMT() const {
  if (tbx::TbmTriangleSet* mesh = m_pWDMT.GetData()) return mesh;
  return m_pWDMTNew.GetData();
}

// ==== Combination ====

bool MhwVertexBlend::VertexBlendAreaInfo::IsOverlap(const VertexBlendAreaInfo& other) const {
  for (const RangeEntry& mine : m_vRangeInfo) {
    for (const RangeEntry& theirs : other.m_vRangeInfo) {
      if (mine.first.IsOverlap(theirs.first)) return true;
    }
  }
  return false;
}

void MhwVertexBlend::VertexBlendAreaInfo::SwapRanges(std::size_t first, std::size_t second) {
  std::swap(m_vRangeInfo[first], m_vRangeInfo[second]);
  const auto renumber = [&](int& index) {
    if (index == static_cast<int>(first)) {
      index = static_cast<int>(second);
    } else if (index == static_cast<int>(second)) {
      index = static_cast<int>(first);
    }
  };
  for (std::vector<FilletExit>& cycle : m_vvFilletOrder) {
    for (FilletExit& exit : cycle) renumber(exit.first);
  }
  for (RangeEntry& entry : m_vRangeInfo) {
    for (std::pair<int, long>& connection : entry.second.ModifyInfo()) renumber(connection.first);
  }
}

// An exchange sort, so that equal runs keep their order and each exchange can renumber what points at the two.
void MhwVertexBlend::VertexBlendAreaInfo::SortRangeInfo() {
  const std::size_t count = m_vRangeInfo.size();
  if (count < 2) return;
  for (std::size_t pass = 0; pass + 1 < count; ++pass) {
    for (std::size_t j = 1; j + pass < count; ++j) {
      if (m_vRangeInfo[j].first < m_vRangeInfo[j - 1].first) SwapRanges(j - 1, j);
    }
  }
}

void MhwVertexBlend::VertexBlendAreaInfo::CombineVertexBlendAreaInfo(VertexBlendAreaInfo other, MhwReverseData& data) {
  SortRangeInfo();
  other.SortRangeInfo();
  const std::vector<RangeEntry>& a = m_vRangeInfo;
  const std::vector<RangeEntry>& b = other.m_vRangeInfo;

  // Join the two sorted lists run by run, noting where each run went.
  std::vector<RvTraceSectionRangeInfo> joinedRuns;
  std::vector<JoinedPlace> placesA(a.size());
  std::vector<JoinedPlace> placesB(b.size());
  RvTraceSectionRangeInfo current;
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t startA = 0;
  std::size_t startB = 0;
  bool anyTaken = false;
  while (i < a.size() || j < b.size()) {
    const bool takeA = j >= b.size() || (i < a.size() && a[i].first < b[j].first);
    const RvTraceSectionRangeInfo& run = takeA ? a[i].first : b[j].first;
    const std::size_t k = takeA ? i : j;
    const std::size_t start = takeA ? startA : startB;
    std::vector<JoinedPlace>& places = takeA ? placesA : placesB;
    if (current.IsOverlap(run)) {
      current.Merge(run);
      if (k == start) {
        places[k] = {joinedRuns.size(), true, true};
      } else {
        places[k - 1].lastInRun = false;
        places[k] = {joinedRuns.size(), false, true};
      }
    } else {
      if (anyTaken) joinedRuns.push_back(current);
      startA = i;
      startB = j;
      current = run;
      places[k] = {joinedRuns.size(), true, true};
    }
    anyTaken = true;
    if (takeA) {
      ++i;
    } else {
      ++j;
    }
  }
  if (anyTaken) joinedRuns.push_back(current);

  std::vector<RangeEntry> joined;
  joined.reserve(joinedRuns.size());
  for (const RvTraceSectionRangeInfo& run : joinedRuns) joined.emplace_back(run, ConnectInfo());
  st_CarryConnections(a, placesA, joined);
  st_CarryConnections(b, placesB, joined);

  std::vector<std::vector<FilletExit>> exits;
  st_CarryExits(data, m_vvFilletOrder, placesA, joined, exits);
  st_CarryExits(data, other.m_vvFilletOrder, placesB, joined, exits);

  m_vRangeInfo = std::move(joined);
  m_vvFilletOrder = std::move(exits);
}

bool MhwVertexBlend::IsOverlap(MhwVertexBlend other) const { return m_zAreaInfo.IsOverlap(other.m_zAreaInfo); }

void MhwVertexBlend::CombineVertexBlend(MhwVertexBlend other, std::vector<MhwFillet>& fillets, MhwReverseData& data) {
  if (other.m_iId >= 0 && other.m_iId < m_iId) m_iId = other.m_iId;
  if (m_iId < 0 && other.m_iId >= 0) m_iId = other.m_iId;

  if (m_iId != -1 && other.m_iId != -1) {
    for (MhwFillet& fillet : fillets) {
      long ids[2] = {fillet.GetConnectedVertexBlendID(0), fillet.GetConnectedVertexBlendID(1)};
      for (long& id : ids) {
        if (id == other.m_iId) id = m_iId;
      }
      fillet.SetConnectedVertexBlendID(ids);
    }
  }
  m_setConnectedFilletID.insert(other.m_setConnectedFilletID.begin(), other.m_setConnectedFilletID.end());
  m_setTriangle.insert(other.m_setTriangle.begin(), other.m_setTriangle.end());
  m_zAreaInfo.CombineVertexBlendAreaInfo(other.m_zAreaInfo, data);
}
