// The common time line of several runs, on which long pauses are shortened.

#include <algorithm>
#include <cmath>

#include "mh_points/MhMMSOperation.h"
#include "mh_points/mobile/MobileUtil.h"

using mhns::mobile::kRunLog;

namespace {

/// A span of absolute time.
struct Span {
  double start, end;
};

/// A span in which a run records without a pause; `endIndex` is the first point after it.
struct Stretch : Span {
  std::size_t endIndex;
};

/// Takes `covered` out of the gaps. Of a gap that it cuts, only pieces longer than `minLength` are kept.
void st_Subtract(const Span& covered, double minLength, std::vector<Span>& gaps) {
  std::vector<Span> remaining;
  for (const Span& gap : gaps) {
    if (covered.end <= gap.start || covered.start >= gap.end) {
      remaining.push_back(gap);
      continue;
    }
    if (covered.start - gap.start > minLength) remaining.push_back({gap.start, covered.start});
    if (gap.end - covered.end > minLength) remaining.push_back({covered.end, gap.end});
  }
  gaps = std::move(remaining);
}

}  // namespace

class MhMMSOperation::TimeLine {
 public:
  TimeLine(const std::vector<MhMMSOperation*>& runs, float gapThreshold, float gapLength)
      : m_runs(runs), m_gapThreshold(gapThreshold), m_gapLength(gapLength) {
    for (const MhMMSOperation* run : runs) {
      const std::vector<Stretch>& stretches = m_stretchesOfRun.emplace_back(FindStretches(*run));
      if (stretches.empty()) continue;
      m_extent = {std::min(m_extent.start, stretches.front().start), std::max(m_extent.end, stretches.back().end)};
    }
    FindCommonGaps();
  }

  /// The length after shortening the gaps; negative if no run has times.
  double Length() const {
    double removed = 0;
    for (const Span& gap : m_gaps) removed += (gap.end - gap.start) - m_gapLength;
    return (m_extent.end - m_extent.start) - removed;
  }

  void MoveRunsOntoIt() const {
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
      if (!m_stretchesOfRun[i].empty()) ShiftTimes(*m_runs[i], m_stretchesOfRun[i]);
      m_runs[i]->m_baseTime = m_extent.start;
    }
  }

 private:
  std::vector<Stretch> FindStretches(const MhMMSOperation& run) const {
    std::vector<Stretch> stretches;
    if (run.m_endIndex > run.m_times.size()) return stretches;

    std::size_t first = run.m_beginIndex;
    for (std::size_t next = first + 1; next <= run.m_endIndex; ++next) {
      if (next == run.m_endIndex || run.m_times[next] - run.m_times[next - 1] > m_gapThreshold) {
        stretches.push_back({{run.GetTimeOfPoint(first), run.GetTimeOfPoint(next - 1)}, next});
        first = next;
      }
    }
    return stretches;
  }

  /// The parts of one run's pauses in which no other run records.
  std::vector<Span> UncoveredGaps(std::size_t run) const {
    const std::vector<Stretch>& own = m_stretchesOfRun[run];
    std::vector<Span> gaps;
    for (std::size_t i = 1; i < own.size(); ++i) gaps.push_back({own[i - 1].end, own[i].start});

    for (std::size_t other = 0; other < m_runs.size(); ++other) {
      if (other == run) continue;
      for (const Stretch& stretch : m_stretchesOfRun[other]) st_Subtract(stretch, m_gapThreshold, gaps);
    }
    return gaps;
  }

  void FindCommonGaps() {
    std::vector<Span> candidates;
    for (std::size_t run = 0; run < m_runs.size(); ++run) {
      std::ranges::copy(UncoveredGaps(run), std::back_inserter(candidates));
    }
    std::ranges::stable_sort(candidates, {}, &Span::start);

    // Runs that pause together each report the same gap.
    for (const Span& gap : candidates) {
      if (m_gaps.empty() || gap.start >= m_gaps.back().end) m_gaps.push_back(gap);
    }
  }

  void ShiftTimes(MhMMSOperation& run, const std::vector<Stretch>& stretches) const {
    auto shift = static_cast<float>(stretches.front().start - m_extent.start);
    double removed = 0;
    auto gap = m_gaps.begin();
    std::size_t point = run.m_beginIndex;
    for (const Stretch& stretch : stretches) {
      for (; gap != m_gaps.end() && stretch.start > gap->start; ++gap) {
        const double duration = gap->end - gap->start;
        const auto newStart = static_cast<float>(gap->start - m_extent.start - removed);
        run.m_timeConversions.push_back({gap->start, newStart, m_gapLength / duration});
        run.m_timeConversions.push_back({gap->end, newStart + m_gapLength, 1.0});
        shift -= static_cast<float>(duration - m_gapLength);
        removed += duration - m_gapLength;
      }
      for (; point < stretch.endIndex; ++point) run.m_times[point] += shift;
    }
  }

  const std::vector<MhMMSOperation*>& m_runs;
  float m_gapThreshold, m_gapLength;
  std::vector<std::vector<Stretch>> m_stretchesOfRun;
  std::vector<Span> m_gaps;  ///< In order, and not overlapping.
  Span m_extent = {HUGE_VAL, -HUGE_VAL};
};

bool MhMMSOperation::Group(std::vector<MhMMSOperation*>& operations, float gapThreshold, float gapLength,
                           double sectionLength) {
  const bool areLengthsValid = gapThreshold > 0 && gapLength < gapThreshold && sectionLength > 0;
  if (!areLengthsValid || operations.empty() || std::ranges::count(operations, nullptr) > 0) return false;

  const TimeLine timeLine(operations, gapThreshold, gapLength);
  const double lastSection = std::floor(timeLine.Length() / sectionLength);
  if (!kRunLog.Assert(lastSection >= 0 && lastSection < static_cast<double>(std::vector<Section>().max_size())))
    return false;

  timeLine.MoveRunsOntoIt();
  for (MhMMSOperation* run : operations) {
    run->m_sectionLength = sectionLength;
    run->m_sections.resize(static_cast<std::size_t>(lastSection) + 1);
  }
  return true;
}
