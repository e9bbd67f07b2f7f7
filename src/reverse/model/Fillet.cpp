// The fillet record: its lists of boundary edges, its deletion, its look-ups over the model and its faces.

#include <limits>

#include "kernel/Editing.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "vector/Angle.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

/// Whether an index names one of two lists; the index counts as unsigned, so a negative one is refused too.
bool st_IsPairIndex(long index) {
  if (static_cast<unsigned long>(index) < 2) return true;
  kLog.Failed("");
  return false;
}

/// Whether that side of a section ran out on a border or sharp edge before reaching across.
bool st_IsLackingOnBorder(const MhwReverseData::Trace& trace, long sectionId, int side) {
  const MhwReverseData::PassedPointsOnSection& passed =
      trace.GetSection(static_cast<int>(sectionId)).GetPassedPoints(side);
  return (passed.IsOnBoundary() || passed.IsOnSharpEdge()) && passed.IsLack();
}

}  // namespace

bool MhwFillet::s_bWriteDebugInput = false;
long MhwFillet::s_iFilteringID = -1;

MhwFillet::MhwFillet() = default;

void MhwFillet::SetRTerminalEdgeIDPairArray(long side, std::vector<EdgeIDPair> edges) {
  if (st_IsPairIndex(side)) m_avRTerminalEdge[side].Set(std::move(edges));
}

void MhwFillet::SetFTerminalEdgeIDPairArray(long terminal, std::vector<EdgeIDPair> edges) {
  if (st_IsPairIndex(terminal)) m_avFTerminalEdge[terminal].Set(std::move(edges));
}

void MhwFillet::SetOneFTerminalEdgeIDPair(long terminal, const EdgeIDPair& edge) {
  if (st_IsPairIndex(terminal)) m_avFTerminalEdge[terminal].Set({edge});
}

long MhwFillet::IsFTerminalBoundaryEdge(long boundaryEdgeId, bool& found, int& terminal) const {
  found = false;
  for (int end = 0; end < 2; ++end) {
    for (const EdgeIDPair& edge : m_avFTerminalEdge[end].Get()) {
      if (edge.first == boundaryEdgeId) {
        found = true;
        terminal = end;
        return 0;
      }
    }
  }
  return 0;
}

void MhwFillet::DeleteFillet() {
  m_bDeleted = true;
  SetFTerminalEdgeIDPairArray(0, {});
  SetFTerminalEdgeIDPairArray(1, {});
  SetRTerminalEdgeIDPairArray(0, {});
  SetRTerminalEdgeIDPairArray(1, {});
}

bool MhwFillet::ExtractFilletInfo(const MhwReverseData& data, int side, bool& isStartOnBoundary, bool& isEndOnBoundary,
                                  int& startIndex, int& endIndex) const {
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(m_iTraceID));
  const int count = static_cast<int>(m_dqSectionIDInTrace.size());
  startIndex = 0;
  endIndex = count - 1;

  const auto endsOnBorder = [&](int terminal) {
    const RvConnectPoint& point = trace.GetConnectPoint(terminal, side);
    return point.IsOnBoundary() || point.IsOnSharpEdge();
  };
  isStartOnBoundary =
      m_bBackwardTerminal && (m_abAdhereToBoundary[0][side] || m_aiConnectedVertexBlendID[0] < 0) && endsOnBorder(0);
  isEndOnBoundary =
      m_bForwardTerminal && (m_abAdhereToBoundary[1][side] || m_aiConnectedVertexBlendID[1] < 0) && endsOnBorder(1);

  // Sections at a border end whose side ran out on the border are passed over.
  if (isStartOnBoundary) {
    while (startIndex < count - 1 && st_IsLackingOnBorder(trace, m_dqSectionIDInTrace[startIndex], side)) ++startIndex;
  }
  if (isEndOnBoundary) {
    while (endIndex >= 1 && st_IsLackingOnBorder(trace, m_dqSectionIDInTrace[endIndex], side)) --endIndex;
  }
  return true;
}

long MhwFillet::CalcMinArcLength(const double* /*tolerances*/, MhwReverseData& data) {
  if (m_dqSectionIDInTrace.empty()) return kLog.Error("empty section", 1);
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(m_iTraceID));
  double smallest = std::numeric_limits<double>::infinity();
  for (const long sectionId : m_dqSectionIDInTrace) {
    const MhwReverseData::Section& section = trace.GetSection(static_cast<int>(sectionId));
    if (section.GetOldId() < 0) continue;
    smallest = std::min(smallest, section.GetAngle() * kRadiansPerDegree * section.GetRadius());
  }
  m_dMinArcLength = smallest;
  return 0;
}

bool MhwFillet::RemoveZarFaceArray() {
  for (_YX_FACE* face : m_vpzZarFace) {
    if (const long code = yx_delfac(0, face)) {
      kLog.FailedWith(code, mhns::Format("Fillet(%ld): Failed to delete zar face..", m_iId).c_str());
    }
  }
  m_vpzZarFace.clear();
  m_nFailedFaceCount = 0;
  return true;
}
