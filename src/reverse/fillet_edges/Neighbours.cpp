// The fillets that continue a fillet's sides around a vertex blend, and which of two trace connect points of a
// corner ends the rims.

#include <cstddef>
#include <vector>

#include "mh_util/MhReport.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "vector/Vec3.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

/// Own wins a corner unless the other point lies this much nearer the end section, in model units.
constexpr double kClaimMargin = 0.01;

Vec3 st_Point(const RvConnectPoint& point) {
  Vec3 xyz;
  point.GetPoint(xyz.data());
  return xyz;
}

}  // namespace

void MhwFillet::GetNextFillet(MhwReverseData& data, TERMINAL terminal, SIDE side, long& nextId, TERMINAL& nextTerminal,
                              SIDE& nextSide, bool* useTrace) {
  const long blendId = GetConnectedVertexBlendID(terminal);
  const auto& blends = data.GetVertexBlendMap();
  const auto found = blends.find(blendId);
  if (blendId < 0 || found == blends.end()) return;
  const MhwVertexBlend& blend = found->second;
  const long loop = blend.GetLoopIdFromFillet(GetID());
  if (loop < 0) {
    kLog.Failed("");
    return;
  }
  const std::vector<MhwVertexBlend::FilletEnd>& order = blend.GetConnectedFilletInOrder(loop);
  const std::size_t count = order.size();
  if (count == 0) return;
  std::size_t at = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (order[i].first == GetID() && order[i].second == (terminal == TERMINAL_BACKWARD)) {
      at = i;
      break;
    }
  }
  if (at == count) return;

  // Around the blend, side s at terminal s turns to the next fillet, the other side to the previous one.
  const bool toNext = static_cast<int>(terminal) == static_cast<int>(side);
  const MhwVertexBlend::FilletEnd& neighbour = order[toNext ? (at + 1) % count : (at + count - 1) % count];
  if (neighbour.first < 0) return;
  nextId = neighbour.first;
  nextTerminal = neighbour.second ? TERMINAL_BACKWARD : TERMINAL_FORWARD;
  nextSide = neighbour.second == toNext ? SIDE_1 : SIDE_0;
  if (!JudgeToUseTraceConnectPoint(data, terminal, side, nextId, nextTerminal, nextSide, useTrace)) kLog.Failed("");
}

bool MhwFillet::ValidateTraceConnectPoint(const MhwReverseData& data, TERMINAL terminal, SIDE side,
                                          TERMINAL /*otherTerminal*/, SIDE otherSide, long otherId, bool* valid) const {
  if (valid == nullptr) return kLog.Failed("");
  *valid = false;
  if (!(terminal == TERMINAL_BACKWARD ? IsBackwardTerminal() : IsForwardTerminal())) return true;
  const RvConnectPoint& point = data.GetTrace(static_cast<int>(GetTraceID())).GetConnectPoint(terminal, side);
  if (point.IsOnBoundary() || point.IsOnSharpEdge() || !point.IsUseForRTerminal()) return true;
  if (point.IsConnectAscend() ? otherSide == SIDE_1 : otherSide == SIDE_0) return true;
  if (point.GetConnectTraceID() < 0 || otherId < 0 || otherId >= static_cast<long>(data.GetFilletArray().size())) {
    return true;
  }
  const MhwFillet& other = data.GetFillet(static_cast<int>(otherId));
  *valid = other.GetSectionIDInTrace().size() >= 2 && other.GetTraceID() == point.GetConnectTraceID();
  return true;
}

bool MhwFillet::JudgeToUseTraceConnectPoint(MhwReverseData& data, TERMINAL terminal, SIDE side, long nextId,
                                            TERMINAL nextTerminal, SIDE nextSide, bool* useTrace) const {
  if (useTrace == nullptr) return kLog.Failed("");
  *useTrace = false;
  bool valid = false;
  if (!ValidateTraceConnectPoint(data, terminal, side, nextTerminal, nextSide, nextId, &valid)) kLog.Failed("");
  if (!valid) return true;

  const MhwFillet& next = data.GetFillet(static_cast<int>(nextId));
  bool nextValid = false;
  if (!next.ValidateTraceConnectPoint(data, nextTerminal, nextSide, terminal, side, GetID(), &nextValid)) {
    kLog.Failed("");
  }
  if (!nextValid) {
    *useTrace = true;
    return true;
  }

  // Both claim the corner: the point nearer the end section of this side keeps it.
  bool startOnBoundary = false, endOnBoundary = false;
  int startIndex = 0, endIndex = 0;
  if (!ExtractFilletInfo(data, side, startOnBoundary, endOnBoundary, startIndex, endIndex)) kLog.Failed("");
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(GetTraceID()));
  const long sectionId = GetSectionIDInTrace()[terminal == TERMINAL_BACKWARD ? startIndex : endIndex];
  Vec3 end = trace.GetSection(static_cast<int>(sectionId)).GetPassedPoints(side).terminalPoint();
  const Vec3 own = st_Point(trace.GetConnectPoint(terminal, side));
  RvConnectPoint& other =
      data.ModifyTrace(static_cast<int>(next.GetTraceID())).ModifyConnectPoint(nextTerminal, nextSide);
  if (Distance(end, st_Point(other)) + kClaimMargin > Distance(end, own)) {
    other.SetUseForRTerminal(false);
    *useTrace = true;
  } else {
    data.ModifyTrace(static_cast<int>(GetTraceID())).ModifyConnectPoint(terminal, side).SetUseForRTerminal(false);
  }
  return true;
}

bool MhwFillet::IsConnectToMultiTraces(MhwReverseData& data, TERMINAL terminal) {
  long ids[2] = {-1, -1};
  TERMINAL terminals[2] = {TERMINAL_BACKWARD, TERMINAL_BACKWARD};
  SIDE sides[2] = {SIDE_0, SIDE_0};
  bool useTrace = false;
  GetNextFillet(data, terminal, SIDE_0, ids[0], terminals[0], sides[0], &useTrace);
  GetNextFillet(data, terminal, SIDE_1, ids[1], terminals[1], sides[1], &useTrace);
  if (ids[0] < 0 || ids[1] < 0) return false;
  const MhwFillet& first = data.GetFillet(static_cast<int>(ids[0]));
  const MhwFillet& second = data.GetFillet(static_cast<int>(ids[1]));
  if (first.GetTraceID() != second.GetTraceID() || sides[0] != sides[1] || terminals[0] == terminals[1]) return true;
  if (first.GetSectionIDInTrace().empty() || second.GetSectionIDInTrace().empty()) return false;

  // Two parts of one trace around the blend: another fillet between them makes them two.
  const bool firstIsLower = first.GetSectionIDInTrace().front() < second.GetSectionIDInTrace().front();
  const MhwFillet& lower = firstIsLower ? first : second;
  const MhwFillet& upper = firstIsLower ? second : first;
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(first.GetTraceID()));
  for (long id = lower.GetSectionIDInTrace().back() + 1; id < upper.GetSectionIDInTrace().front(); ++id) {
    if (id < 0 || id >= trace.GetSectionNum()) continue;
    const auto [kind, owner] = trace.GetSection(static_cast<int>(id)).GetFilletVertexBlendID();
    if (kind == 0 && owner != ids[0] && owner != ids[1]) return true;
  }
  return false;
}
