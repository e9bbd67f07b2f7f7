// The vertex blend of a trace end, from the ranges of the traces that the end runs into.

#include <algorithm>

#include "reverse/features/ConnectionSteps.h"

namespace mhns::connect {
namespace {

using FilletExit = MhwVertexBlend::FilletExit;
using Ranges = std::vector<MhwVertexBlend::RangeEntry>;

/// Ranges up to one section apart on one trace become one, with the connections of both.
void st_MergeOverlappingRanges(Ranges& ranges, long rangeOfRecord[3]) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (std::size_t a = 0; a < ranges.size() && !merged; ++a) {
      for (std::size_t b = a + 1; b < ranges.size() && !merged; ++b) {
        if (!ranges[a].first.IsOverlap(ranges[b].first)) continue;
        ranges[a].first.Merge(ranges[b].first);
        for (const auto& [range, value] : ranges[b].second.GetInfo()) ranges[a].second.AddInfo(range, value);
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(b));
        for (int r = 0; r < 3; ++r) {
          if (rangeOfRecord[r] == static_cast<long>(b)) {
            rangeOfRecord[r] = static_cast<long>(a);
          } else if (rangeOfRecord[r] > static_cast<long>(b)) {
            --rangeOfRecord[r];
          }
        }
        merged = true;
      }
    }
  }
}

class ExitOrder {
 public:
  ExitOrder(const MhwReverseData& data, const Ranges& ranges, int end) : m_data(data), m_ranges(ranges), m_end(end) {}

  /// Whether a record of this kind meets the other trace's sections from their last end first.
  bool LastFirst(long kind) const {
    return (kind == ConnectRangeRecord::kAscend && m_end == 1) || (kind == ConnectRangeRecord::kDescend && m_end == 0);
  }

  /// The places where fillets leave range i, reached through a record of the given kind.
  void AddArms(long i, long kind) {
    const RvTraceSectionRangeInfo& range = m_ranges[i].first;
    const long last = LastSection(i);
    if (kind == ConnectRangeRecord::kTerminal) {
      if (range.GetBeginSectionIndex() >= 2) {
        Add(i, true);
      } else if (range.GetEndSectionIndex() < last - 1) {
        Add(i, false);
      }
    } else if (LastFirst(kind)) {
      if (range.GetEndSectionIndex() != last) Add(i, false);
      if (range.GetBeginSectionIndex() != 0) Add(i, true);
    } else {
      if (range.GetBeginSectionIndex() != 0) Add(i, true);
      if (range.GetEndSectionIndex() != last) Add(i, false);
    }
  }

  /// One of the two places of range i: the one that a record of the kind meets first, or the other.
  void AddOneArm(long i, long kind, bool firstMet) {
    const RvTraceSectionRangeInfo& range = m_ranges[i].first;
    if (LastFirst(kind) == firstMet) {
      if (range.GetEndSectionIndex() != LastSection(i)) Add(i, false);
    } else if (range.GetBeginSectionIndex() != 0) {
      Add(i, true);
    }
  }

  void Add(long i, bool atFirst) { m_order.emplace_back(static_cast<int>(i), atFirst); }
  long LastSection(long i) const {
    const long trace = m_ranges[i].first.GetTraceID();
    const std::vector<MhwReverseData::Trace>& traces = m_data.GetTraceArray();
    return trace >= 0 && trace < static_cast<long>(traces.size()) ? traces[trace].GetSectionNum() - 1 : -1;
  }
  std::vector<FilletExit>& order() { return m_order; }

 private:
  const MhwReverseData& m_data;
  const Ranges& m_ranges;
  int m_end;
  std::vector<FilletExit> m_order;
};

std::vector<std::vector<FilletExit>> st_FilletOrder(const MhwReverseData& data, const Ranges& ranges, int end,
                                                    const long rangeOfRecord[3], const ConnectRangeRecord records[3]) {
  ExitOrder exits(data, ranges, end);
  const RvTraceSectionRangeInfo& own = ranges[0].first;
  if (end == 0 && own.GetEndSectionIndex() != exits.LastSection(0)) exits.Add(0, false);
  if (end == 1 && own.GetBeginSectionIndex() != 0) exits.Add(0, true);

  const long* x = rangeOfRecord;
  if (x[1] == x[2] && x[0] != x[1]) {
    // Both sides run into one range, which is not the centre's: the centre's arms lie between its two.
    const bool sided = x[1] != -1 && records[1].Kind != ConnectRangeRecord::kTerminal;
    if (sided) exits.AddOneArm(x[1], records[1].Kind, true);
    if (x[0] != -1) exits.AddArms(x[0], records[0].Kind);
    if (sided) exits.AddOneArm(x[1], records[1].Kind, false);
  } else {
    if (x[1] != -1) exits.AddArms(x[1], records[1].Kind);
    if (x[0] != -1 && x[0] != x[1]) exits.AddArms(x[0], records[0].Kind);
    if (x[2] != -1 && x[2] != x[0]) exits.AddArms(x[2], records[2].Kind);
  }
  std::vector<FilletExit>& order = exits.order();
  if (order.size() <= 2) return {};
  if (end == 1) std::reverse(order.begin(), order.end());
  return {order};
}

}  // namespace

void AssembleVertexBlend(MhwReverseData& data, long trace, int end, std::vector<MhwVertexBlend::RangeEntry> ranges,
                         long rangeOfRecord[3], const ConnectRangeRecord records[3]) {
  if (ranges.empty()) return;
  st_MergeOverlappingRanges(ranges, rangeOfRecord);

  MhwVertexBlend blend;
  blend.SetID(2 * trace + end);
  MhwVertexBlend::VertexBlendAreaInfo area;
  area.SetRangeInfo(ranges);
  area.SetFilletOrder(st_FilletOrder(data, ranges, end, rangeOfRecord, records));
  blend.SetVertexBlendAreaInfo(area);
  std::set<long long> triangles;
  const std::vector<MhwReverseData::Trace>& traces = data.GetTraceArray();
  for (const auto& [range, info] : ranges) {
    if (range.GetTraceID() < 0 || range.GetTraceID() >= static_cast<long>(traces.size())) continue;
    const MhwReverseData::Trace& owner = traces[range.GetTraceID()];
    for (long s = std::max(0L, range.GetBeginSectionIndex());
         s <= range.GetEndSectionIndex() && s < owner.GetSectionNum(); ++s) {
      owner.GetSection(static_cast<int>(s)).GetPassedTriangleAndAdd2(triangles);
    }
  }
  blend.SetTriangleSet(triangles);

  // Stored blends that share a range with the new one go into it, in the order of their ids.
  std::map<long, MhwVertexBlend>& stored = data.ModifyVertexBlendMap();
  std::map<long, MhwVertexBlend> absorbed;
  for (auto entry = stored.begin(); entry != stored.end();) {
    if (blend.IsOverlap(entry->second)) {
      absorbed.insert(stored.extract(entry++));
    } else {
      ++entry;
    }
  }
  for (auto& [id, other] : absorbed) blend.CombineVertexBlend(other, data.ModifyFilletArray(), data);
  stored.emplace(blend.GetID(), blend);
}

}  // namespace mhns::connect
