// The connect check of a trace end: its records grouped into connections, and the section ranges of those that make
// a vertex blend.

#include <algorithm>
#include <cmath>

#include "mh_util/MhDebugFile.h"
#include "reverse/features/ConnectionSteps.h"

namespace mhns::connect {
namespace {

using Trace = MhwReverseData::Trace;

/// Reference sections this close are one connection whatever their distance.
constexpr long kNearReferences = 5;
/// Farther ones only when their centres lie at least this share of the step apart for each section between them.
constexpr double kReferenceSpacingShare = 0.5;

Vec3 st_Centre(const Trace& trace, long section) { return trace.GetSection(static_cast<int>(section)).centre(); }

bool st_Lacks(const Trace& trace, long section, int side) {
  return trace.GetSection(static_cast<int>(section)).GetPassedPoints(side).IsLack();
}

bool st_LacksASide(const Trace& trace, long section) {
  return st_Lacks(trace, section, 0) || st_Lacks(trace, section, 1);
}

bool st_OnEdge(const RvConnectPoint& point) { return point.IsOnBoundary() || point.IsOnSharpEdge(); }

struct Group {
  long trace = -1;
  long to[2] = {-1, -1};
  long from[2] = {-1, -1};
  long reference = -1;
  long kind = -1;
  bool overlap = false;
  std::vector<int> members;
};

/// Whether record m describes the same connection as the group started by record k.
bool st_Joins(const Group& group, int k, int m, int end, const ConnectRangeRecord& record, const RvConnectPoint& point,
              const std::vector<Trace>& traces, double step) {
  if (point.GetConnectTraceID() != group.trace || point.GetConnectSectionID() == -1) return false;
  const long kind = record.Kind;
  const bool ascending = (group.kind == ConnectRangeRecord::kAscend && (kind == 1 || kind == 0)) ||
                         (group.kind == ConnectRangeRecord::kTerminal && kind == 1);
  const bool descending = (group.kind == ConnectRangeRecord::kDescend && (kind == 2 || kind == 0)) ||
                          (group.kind == ConnectRangeRecord::kTerminal && kind == 2);
  if (!ascending && !descending) return false;
  const long ref = group.reference;
  const long otherRef = record.RefSection;
  const bool orderA = end == 0 ? ref >= otherRef : ref <= otherRef;
  const bool orderB = end == 0 ? ref <= otherRef : ref >= otherRef;
  const bool centreAndSide0 = k == 0 && m == 1;
  if (ascending && !(centreAndSide0 ? orderA : orderB)) return false;
  if (descending && !(centreAndSide0 ? orderB : orderA)) return false;
  const long distance = std::abs(ref - otherRef);
  if (distance <= kNearReferences) return true;
  if (group.trace < 0 || group.trace >= static_cast<long>(traces.size())) return false;
  const Trace& other = traces[group.trace];
  if (std::min(ref, otherRef) < 0 || std::max(ref, otherRef) >= other.GetSectionNum()) return false;
  return Length(st_Centre(other, ref) - st_Centre(other, otherRef)) >=
         static_cast<double>(distance) * step * kReferenceSpacingShare;
}

/// A connection that ends at the far end of the other trace, running on the way this end goes, stops a section short
/// of it when this end's rims do not reach past it.
void st_PullBackFromEnds(const Trace& trace, int end, const Trace& other, Group& group) {
  const long n = trace.GetSectionNum();
  const long otherCount = other.GetSectionNum();
  if (n < 2 || otherCount < 2) return;
  const long endSection = end == 0 ? 0 : n - 1;
  const Vec3 tip = st_Centre(trace, endSection);
  const Vec3 beforeTip = st_Centre(trace, end == 0 ? 1 : n - 2);
  const Vec3 rims[2] = {trace.GetSection(static_cast<int>(endSection)).terminalPoint(0),
                        trace.GetSection(static_cast<int>(endSection)).terminalPoint(1)};
  const Vec3 direction = tip - beforeTip;
  const bool freeOfEdges[2] = {
      !st_OnEdge(other.GetConnectPoint(0, 0)) && !st_OnEdge(other.GetConnectPoint(0, 1)) &&
          !st_OnEdge(trace.GetConnectPoint(end, 0)) && !st_OnEdge(trace.GetConnectPoint(end, 1)),
      !st_OnEdge(other.GetConnectPoint(1, 0)) && !st_OnEdge(other.GetConnectPoint(1, 1)) &&
          !st_OnEdge(trace.GetConnectPoint(end, 0)) && !st_OnEdge(trace.GetConnectPoint(end, 1))};
  const auto rimsShort = [&](long otherEnd, long neighbour, long referenceSection) {
    const Vec3 along = st_Centre(other, otherEnd) - st_Centre(other, neighbour);
    if (!(Dot(along, direction) > 0.0)) return false;
    const Vec3 reference = st_Centre(other, referenceSection);
    const double limit = Dot(st_Centre(other, otherEnd) - reference, along);
    return Dot(rims[0] - reference, along) < limit && Dot(rims[1] - reference, along) < limit;
  };
  if (group.to[0] == 0 && group.to[1] != 0 && freeOfEdges[0] && rimsShort(0, 1, group.to[1])) group.to[0] = 1;
  if (group.to[1] == otherCount - 1 && group.to[0] != otherCount - 1 && freeOfEdges[1] &&
      rimsShort(otherCount - 1, otherCount - 2, group.to[0])) {
    group.to[1] -= 1;
  }
}

/// Widens the ranges over the sections next to them that lack a side.
void st_GrowOverLackingSections(const Trace& trace, int end, const Trace& other, Group& group) {
  const long n = trace.GetSectionNum();
  const long otherCount = other.GetSectionNum();
  if (group.kind == ConnectRangeRecord::kAscend || group.kind == ConnectRangeRecord::kDescend) {
    const int side = group.kind == ConnectRangeRecord::kAscend ? 0 : 1;
    const auto allLack = [&](long first, long last) {
      for (long s = first; s <= last; ++s) {
        if (!st_Lacks(other, s, side)) return false;
      }
      return true;
    };
    if (group.to[0] < otherCount / 2 && allLack(0, group.to[0] - 1)) group.to[0] = 0;
    if (group.to[1] > otherCount / 2 && allLack(group.to[1] + 1, otherCount - 1)) group.to[1] = otherCount - 1;
  }
  if (end == 0) {
    while (group.from[1] != n - 1 && group.from[1] + 1 < n && st_LacksASide(trace, group.from[1] + 1)) ++group.from[1];
  } else {
    while (group.from[0] != 0 && group.from[0] - 1 >= 0 && st_LacksASide(trace, group.from[0] - 1)) --group.from[0];
  }
  while (group.to[0] > 0 && group.to[0] - 1 < otherCount && st_LacksASide(other, group.to[0] - 1)) --group.to[0];
  while (group.to[1] != otherCount - 1 && group.to[1] + 1 < otherCount && group.to[1] + 1 >= 0 &&
         st_LacksASide(other, group.to[1] + 1)) {
    ++group.to[1];
  }
}

}  // namespace

void MakeConnectRangeInfo(Trace& trace, long traceIndex, int end, const bool overlaps[3],
                          const ConnectRangeRecord records[3], double step, const std::vector<Trace>& traces,
                          std::vector<MhwVertexBlend::RangeEntry>& ranges, long rangeOfRecord[3]) {
  ranges.clear();
  for (int r = 0; r < 3; ++r) rangeOfRecord[r] = -1;
  bool absorbed[3] = {false, false, false};
  for (int k = 0; k < 3; ++k) {
    if (absorbed[k]) continue;
    absorbed[k] = true;
    const ConnectRangeRecord& first = records[k];
    if (!first.IsSet()) continue;
    Group group{first.ToTraceID,
                {first.ToBeginSection, first.ToEndSection},
                {first.FromBeginSection, first.FromEndSection},
                first.RefSection,
                first.Kind,
                overlaps[k],
                {k}};
    for (int m = k + 1; m < 3; ++m) {
      if (absorbed[m]) continue;
      const RvConnectPoint& point = trace.GetConnectPoint(end, m - 1);
      if (!st_Joins(group, k, m, end, records[m], point, traces, step)) continue;
      absorbed[m] = true;
      const long section = point.GetConnectSectionID();
      if (section < group.reference) group.to[0] = section;
      if (section > group.reference) group.to[1] = section;
      if (records[m].FromBeginSection != -1) group.from[0] = std::min(group.from[0], records[m].FromBeginSection);
      group.from[1] = std::max(group.from[1], records[m].FromEndSection);
      group.overlap = group.overlap || overlaps[m];
      group.members.push_back(m);
    }
    if (group.trace < 0 || group.trace >= static_cast<long>(traces.size())) continue;

    if (!group.overlap) {
      for (const int r : group.members) {
        if (r >= 1) trace.ModifyConnectPoint(end, r - 1).SetUseForRTerminal(false);
      }
      continue;
    }
    const Trace& other = traces[group.trace];
    if (group.to[0] == 0 || group.to[1] == other.GetSectionNum() - 1) st_PullBackFromEnds(trace, end, other, group);
    st_GrowOverLackingSections(trace, end, other, group);

    const mhns::DebugFileOpen file("Connect_Check.txt");
    file.Print("From:Trace = %d, Section = (%ld, %ld) To:Trace = %ld, Section = (%ld, %ld),  Ref Section = (%ld)%s",
               static_cast<int>(traceIndex), group.from[0], group.from[1], group.trace, group.to[0], group.to[1],
               first.RefSection,
               group.kind == ConnectRangeRecord::kAscend    ? "   To Ascend\n"
               : group.kind == ConnectRangeRecord::kDescend ? "   To Descend\n"
                                                            : "   To Terminal\n");

    MhwVertexBlend::ConnectInfo info;
    info.AddInfo(0, first.RefSection);
    long index = 1;
    if (ranges.empty()) {
      ranges.push_back({RvTraceSectionRangeInfo(traceIndex, group.from[0], group.from[1]), {}});
    } else {
      const RvTraceSectionRangeInfo& own = ranges[0].first;
      ranges[0].first = end == 0
                            ? RvTraceSectionRangeInfo(traceIndex, own.GetBeginSectionIndex(),
                                                      std::max(own.GetEndSectionIndex(), group.from[1]))
                            : RvTraceSectionRangeInfo(traceIndex, std::min(own.GetBeginSectionIndex(), group.from[0]),
                                                      own.GetEndSectionIndex());
      index = static_cast<long>(ranges.size());
    }
    ranges.push_back({RvTraceSectionRangeInfo(group.trace, group.to[0], group.to[1]), info});
    for (const int r : group.members) {
      if (rangeOfRecord[r] == -1 && records[r].Kind != -1) rangeOfRecord[r] = index;
    }
  }
}

}  // namespace mhns::connect
