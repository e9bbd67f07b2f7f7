// The stretches of a fillet side that another fillet shares.

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <vector>

#include "mh_util/MhReport.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

/// Sections between two shared stretches of one side, at the least; more for a fillet paired with itself.
constexpr long kMinGap = 1;
constexpr long kMinGapWithItself = 11;
/// How near the end of the usable range a stretch is carried to it: with the partner as the neighbour there, and
/// without.
constexpr long kReachToPartner = 5;
constexpr long kReachAlone = 2;

/// One shared stretch: its sections, its record and whether this fillet is the record's first (1) or second (2).
struct Stretch {
  long first;
  long last;
  int record;
  int kind;
  bool operator<(const Stretch& other) const {
    return std::tie(first, last, record) < std::tie(other.first, other.last, other.record);
  }
};

struct PairRecord {
  long fillet[2];
  long range[2][2];
  bool sharesSide0[2];
  long edge;
};

PairRecord st_Read(const MhwReverseData::SharedRCurveFilletPair& pair) {
  PairRecord record{};
  pair.GetSharedRCurveData(record.fillet[0], record.range[0], record.sharesSide0[0], record.fillet[1], record.range[1],
                           record.sharesSide0[1], record.edge);
  return record;
}

}  // namespace

void MhwFillet::GetRelatedSharedRCurveFilletPairInfo(MhwReverseData& data, bool isSide0, long startSection,
                                                     long endSection, long nextFilletAtStart, SIDE nextSideAtStart,
                                                     long nextFilletAtEnd, SIDE nextSideAtEnd,
                                                     std::vector<std::pair<std::pair<long, long>, int>>& ranges,
                                                     bool& extendStart, bool& extendEnd) {
  extendStart = extendEnd = true;
  ranges.clear();
  const auto& pairs = data.GetSharedRCurveFilletPairArray();
  std::vector<Stretch> stretches;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const PairRecord record = st_Read(pairs[k]);
    // A record is taken whole or not at all.
    std::vector<Stretch> candidate = stretches;
    bool refused = false;
    for (int half = 0; half < 2 && !refused; ++half) {
      if (record.fillet[half] != GetID() || record.sharesSide0[half] != isSide0) continue;
      if (startSection <= record.range[half][0] && record.range[half][1] <= endSection) {
        candidate.push_back({record.range[half][0], record.range[half][1], static_cast<int>(k), half + 1});
      } else {
        kLog.Failed("");
        refused = true;
      }
    }
    if (refused) continue;
    std::stable_sort(candidate.begin(), candidate.end());
    const bool withItself = record.fillet[0] == record.fillet[1];
    for (std::size_t i = 0; i + 1 < candidate.size() && !refused; ++i) {
      const long gap = candidate[i + 1].first - candidate[i].last;
      if (withItself && gap < kMinGapWithItself) {
        kLog.Warning("");
        refused = true;
      } else if (!withItself && gap < kMinGap) {
        kLog.Failed("");
        refused = true;
      }
    }
    if (!refused) stretches = std::move(candidate);
  }

  // A stretch that nearly reaches an end of the range is carried to it; then the end runs along the shared edge.
  const auto partnerMeets = [&](const Stretch& stretch, long neighbour, SIDE neighbourSide) {
    const PairRecord record = st_Read(pairs[static_cast<std::size_t>(stretch.record)]);
    const int partner = stretch.kind == 1 ? 1 : 0;
    return neighbour == record.fillet[partner] && (neighbourSide == SIDE_0) == record.sharesSide0[partner];
  };
  if (!stretches.empty() && nextFilletAtStart >= 0) {
    Stretch& front = stretches.front();
    const long distance = front.first - startSection;
    if (partnerMeets(front, nextFilletAtStart, nextSideAtStart) && distance <= kReachToPartner) {
      front.first = startSection;
    } else if (distance <= kReachAlone) {
      front.first = startSection;
      extendStart = false;
    }
  }
  if (!stretches.empty() && nextFilletAtEnd >= 0) {
    Stretch& back = stretches.back();
    const long distance = endSection - back.last;
    if (partnerMeets(back, nextFilletAtEnd, nextSideAtEnd) && distance <= kReachToPartner) {
      back.last = endSection;
    } else if (distance <= kReachAlone) {
      back.last = endSection;
      extendEnd = false;
    }
  }
  for (const Stretch& stretch : stretches) ranges.push_back({{stretch.first, stretch.last}, stretch.record});
}
