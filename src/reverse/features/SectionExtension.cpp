// A trace end lengthened by the complementary sections built beyond it: how many of them to keep, the section
// indices of the model kept in step with the longer trace, and the connection to the fillet the sections ran into.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/ConnectionSteps.h"
#include "reverse/features/TraceSteps.h"

namespace mhns::connect {
namespace {

using Section = MhwReverseData::Section;
using Trace = MhwReverseData::Trace;
using Labels = mhns::TriangleWorkDataManager<long[2]>;
using AreaTable = std::vector<std::vector<MhwReverseData::TriangleAreaInfo>>;

constexpr mhns::LogSource kLog("reverse/RvMakeFeature");

constexpr long long kNoTriangle = -30001;
/// Sections this close to the end that is extended are no collision with the trace itself.
constexpr long kOwnEndReach = 2;
/// The radius check starts at this complementary section, and drops sections rounder than this many largest radii.
constexpr std::size_t kFirstRadiusChecked = 10;
constexpr double kRadiusCheckFactor = 4.0;
constexpr int kRadiusCheckIntervals = 100;
/// How far a side's terminal may move from its predecessor's beyond the move of the centre, in lengths of the
/// predecessor's arm: an arm that keeps its length and turns about the centre moves its end at most across its
/// circle, twice its length, so only an arm that comes out longer than its predecessor's can move farther.
constexpr double kSideLeapArms = 2.0;

struct Label {
  long trace;
  long section;
};

std::optional<Label> st_ReadLabel(const Labels& labels, long long triangle) {
  if (triangle == kNoTriangle || triangle < 0 || triangle > INT32_MAX) return std::nullopt;
  const auto label = labels.Find(static_cast<int>(triangle));
  if (!label) return std::nullopt;
  return Label{(*label)[0], (*label)[1]};
}

void st_WriteLabel(Labels& labels, long long triangle, long trace, long section) {
  labels.Set(static_cast<int>(triangle), {trace, section});
}

/// Drops the complementary sections from the first one whose sides swap over against its predecessor.
void st_CheckSideOrder(const Section& endSection, std::vector<Section>& sections) {
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& previous = i == 0 ? endSection : sections[i - 1];
    const Vec3 a0 = sections[i].terminalPoint(0), a1 = sections[i].terminalPoint(1);
    const Vec3 b0 = previous.terminalPoint(0), b1 = previous.terminalPoint(1);
    if (Distance(a0, b0) + Distance(a1, b1) > Distance(a0, b1) + Distance(a1, b0) && Dot(a0 - a1, b0 - b1) < 0) {
      sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i), sections.end());
      kLog.Info("Invalid Ascend-Descend Terminal in Extend Section");
      return;
    }
  }
}

/// Drops the complementary sections from the first one with a side whose terminal leaps away from its predecessor's,
/// farther than the section's move and turn can carry it. That takes an arm longer than its predecessor's, over three
/// times as long where both point the same way: either the predecessor's walk stopped short, or this one ran on over
/// other ground, and the sections beyond no longer follow the fillet. A side whose arm keeps its length never trips it.
/// On a noisy scan of a plate, of the sections carried up a corner's round to the round of the rim above it, one came
/// out with an arm a ninth of its length; the next, whose arm on that side came out as long as those before it, is
/// where this check stops, and with it goes its other side, which had leapt 8 mm over onto the rim's corner. Kept, that
/// side joined the round to the rim there, across the round's top, and the plane beside it took in that top: fitted as
/// one face with it, the plane stood 2.5 mm off the part.
void st_CheckSideLeap(const Section& endSection, std::vector<Section>& sections) {
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& previous = i == 0 ? endSection : sections[i - 1];
    const double move = Distance(sections[i].centre(), previous.centre());
    for (int side = 0; side < 2; ++side) {
      const double arm = Distance(previous.terminalPoint(side), previous.centre());
      if (Distance(sections[i].terminalPoint(side), previous.terminalPoint(side)) > move + kSideLeapArms * arm) {
        sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i), sections.end());
        return;
      }
    }
  }
}

/// Drops the complementary sections from the first far one that is much rounder than a fillet can be.
void st_CheckRadius(tbx::TbmTriangleSet* mesh, double maxRadius, std::vector<Section>& sections) {
  for (std::size_t i = kFirstRadiusChecked; i < sections.size(); ++i) {
    const Section& section = sections[i];
    const Vec3 centre = section.centre();
    std::deque<double> points;
    bool complete = false;
    if (!RvMakeTrace::GetPointsArrayInSection(centre.data(), mesh, kRadiusCheckIntervals, 0, section.GetPassedPoints(0),
                                              section.GetPassedPoints(1), points, complete)) {
      return;
    }
    Vec3 normal;
    section.GetMinCurvatureDir(normal.data());
    Vec3 chord = section.terminalPoint(0) - section.terminalPoint(1);
    double radius = 0.0;
    Vec3 circleCentre;
    if (!RvMakeTrace::CalcCircularApproximation(points, normal.data(), chord.data(), centre.data(), radius,
                                                circleCentre.data())) {
      return;
    }
    if (radius > kRadiusCheckFactor * maxRadius) {
      sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i), sections.end());
      return;
    }
  }
}

/// Whether a label of this trace lies far enough from the extended end to count as running into it.
bool st_IsFarOwnSection(long section, int end, long count) {
  return end == 0 ? section > kOwnEndReach : section < count - 1 - kOwnEndReach;
}

/// Every section index of this trace stored in the model moves up by `shift`, after sections were put in front.
void st_RenumberAfterFrontExtension(MhwReverseData& data, long traceIndex, long shift,
                                    const std::deque<Section>& snapshot, const std::set<long long>& newlyLabelled,
                                    std::vector<Trace>& traces, Labels& labels, AreaTable& areaTable) {
  const long count = static_cast<long>(snapshot.size());
  // Each triangle is renumbered once, however many old sections pass it; those labelled in this call already carry
  // new indices. The triangles that the old arms walked are gathered too, since earlier extensions labelled those.
  std::set<long long> triangles;
  for (const Section& section : snapshot) {
    triangles.insert(section.GetPassedTriangle().begin(), section.GetPassedTriangle().end());
    for (int side = 0; side < 2; ++side) {
      const auto& walked = section.GetPassedPoints(side).GetPassedTriangleArray();
      triangles.insert(walked.begin(), walked.end());
    }
  }
  for (const long long triangle : triangles) {
    if (newlyLabelled.count(triangle) != 0) continue;
    const std::optional<Label> label = st_ReadLabel(labels, triangle);
    if (!label || label->trace != traceIndex || label->section < 0 || label->section >= count) continue;
    st_WriteLabel(labels, triangle, traceIndex, label->section + shift);
  }
  // Each list of the table once: lists are shared by triangles, and rim triangles may carry another trace's label.
  for (auto& list : areaTable) {
    for (MhwReverseData::TriangleAreaInfo& entry : list) {
      if (entry.IsCylinder() || entry.GetTraceSectionInfo().GetTraceID() != traceIndex) continue;
      MhwReverseData::TraceSectionInfo& info = entry.ModifyTraceSectionInfo();
      info.SetSectionID(info.GetSectionID() + shift);
    }
  }

  for (auto& [id, blend] : data.ModifyVertexBlendMap()) {
    for (MhwVertexBlend::RangeEntry& entry : blend.ModifyVertexBlendAreaInfo().ModifyRangeInfo()) {
      const RvTraceSectionRangeInfo& range = entry.first;
      if (range.GetTraceID() != traceIndex) continue;
      const long begin = range.GetBeginSectionIndex();
      const long last = range.GetEndSectionIndex();
      entry.first = RvTraceSectionRangeInfo(traceIndex, begin <= 1 && begin >= 0 ? begin : begin + shift, last + shift);
      for (auto& pair : entry.second.ModifyInfo()) pair.second += shift;
    }
  }

  for (Trace& other : traces) {
    if (other.GetID() < 0) continue;
    for (int end = 0; end < 2; ++end) {
      for (int side = 0; side < 2; ++side) {
        if (other.GetConnectPoint(end, side).GetConnectTraceID() != traceIndex) continue;
        RvConnectPoint point = other.GetConnectPoint(end, side);
        point.SetConnectSectionID(point.GetConnectSectionID() + shift);
        other.SetConnectPoint(end, side, point);
      }
    }
    const int sections = other.GetSectionNum();
    for (int k = 0; k < sections; ++k) {
      const Section& section = other.GetSection(k);
      for (int side = 0; side < 2; ++side) {
        const MhwReverseData::PassedPointsOnSection& arm = section.GetPassedPoints(side);
        if (!arm.IsTouchParallelTrace() || arm.GetTouchTraceSectionInfo().empty()) continue;
        for (MhwReverseData::TraceSectionInfo& touch :
             other.ModifySection(k).ModifyPassedPoints(side).ModifyTouchTraceSectionInfo()) {
          if (touch.GetTraceID() == traceIndex) touch.SetSectionID(touch.GetSectionID() + shift);
        }
      }
    }
  }
}

/// The label of a collision triangle, which must be there.
Label st_CollisionLabel(const Labels& labels, long long triangle, const std::vector<Trace>& traces) {
  const std::optional<Label> label = st_ReadLabel(labels, triangle);
  if (!label || label->trace < 0 || label->trace >= static_cast<long>(traces.size()) || label->section < 0 ||
      label->section >= traces[label->trace].GetSectionNum()) {
    kLog.Throw("GetTriangleWorkData");
  }
  return *label;
}

}  // namespace

void ExtendTraceByComplementarySection(MhwReverseData& data, tbx::TbmTriangleSet* mesh, MhwReverseData::Trace& trace,
                                       long traceIndex, int end, const std::deque<MhwReverseData::Section>& snapshot,
                                       const double* outward, const double* terminal0, const double* terminal1,
                                       const mhns::TriangleWorkDataManager<long>& areaIndex, bool reachedFreeEdge,
                                       bool reachedSharpEdge, double step, double maxRadius,
                                       std::vector<MhwReverseData::Trace>& traces,
                                       std::vector<MhwReverseData::Section>& sections,
                                       mhns::TriangleWorkDataManager<long[2]>& labels,
                                       std::vector<std::vector<MhwReverseData::TriangleAreaInfo>>& areaTable,
                                       bool overlaps[3], ConnectRangeRecord records[3]) {
  (void)areaIndex;  // Every list of the table is visited directly.
  const long n = static_cast<long>(snapshot.size());
  if (n == 0) return;
  const Section& endSection = snapshot[end == 0 ? 0 : n - 1];

  st_CheckSideOrder(endSection, sections);
  // The clean scans of machined parts have a few such leaps too; with the sections dropped from there two of their
  // bodies lost a little of their match (analytic 0.903 to 0.901 and 0.963 to 0.960) and none gained, so a clean scan
  // keeps every section as before. So does a cast or organic mesh that strays as much as a noisy scan but not as a
  // scatter: there the arms that came back to length after a short one were sound, and dropping the sections from
  // them raised the largest gap of a cast housing from 5.5 to 8.7 mm and left seven more free edges on an organic body.
  if (data.IsNoisyScan() && data.GetScanStraysScatter()) {
    st_CheckSideLeap(endSection, sections);
  }
  if (sections.size() > kFirstRadiusChecked) st_CheckRadius(mesh, maxRadius, sections);
  const long c = static_cast<long>(sections.size());

  // The first complementary section at which each test holds: centre, side 0, side 1.
  long firstHit[3] = {-1, -1, -1};
  for (long i = 0; i < c; ++i) {
    const Section& section = sections[i];
    if (firstHit[0] < 0) {
      const std::optional<Label> label = st_ReadLabel(labels, section.GetCenterTri());
      if (label && (label->trace != traceIndex || st_IsFarOwnSection(label->section, end, n))) firstHit[0] = i;
    }
    for (int side = 0; side < 2; ++side) {
      if (firstHit[1 + side] >= 0) continue;
      const std::optional<Label> label = st_ReadLabel(labels, section.GetPassedPoints(side).GetTerminalTriangle());
      if (!label) continue;
      if (label->trace != traceIndex) {
        firstHit[1 + side] = i;
        continue;
      }
      const long j = label->section;
      if (!st_IsFarOwnSection(j, end, n) || j < 0 || j >= n) continue;
      const long along = end == 0 ? j : n - 1 - j;
      if (Distance(section.centre(), snapshot[j].centre()) < static_cast<double>(along + i) * step * 0.5) {
        firstHit[1 + side] = i;
      }
    }
  }

  const long lastHit = std::max({firstHit[0], firstHit[1], firstHit[2]});
  long m = lastHit;
  if (lastHit < 0) {
    if (overlaps[0] || overlaps[1] || overlaps[2] || (!reachedFreeEdge && !reachedSharpEdge) ||
        endSection.GetPassedPoints(0).IsLack() || endSection.GetPassedPoints(1).IsLack()) {
      return;
    }
    m = c - 1;
  }
  const long added = m + 1;
  const auto newIndex = [&](long i) { return end == 0 ? m - i : n + i; };

  std::set<long long> newlyLabelled;
  for (long i = 0; i <= m; ++i) {
    const Section& section = sections[i];
    if (end == 0) {
      trace.AddSectionBackward(section);
      for (int r = 0; r < 3; ++r) {
        if (records[r].ToTraceID == -1) continue;
        ++records[r].FromEndSection;
        if (records[r].ToTraceID == traceIndex) {
          ++records[r].ToBeginSection;
          ++records[r].ToEndSection;
          ++records[r].RefSection;
        }
      }
      for (int side = 0; side < 2; ++side) {
        const long before = trace.GetSectionIDJustBeforeConnectPoint(0, side);
        if (before >= 0) trace.SetSectionIDJustBeforeConnectPoint(0, side, before + 1);
      }
    } else {
      trace.AddSectionForward(section);
      for (int r = 0; r < 3; ++r) {
        if (records[r].ToTraceID != -1) ++records[r].FromEndSection;
      }
    }
    for (int side = 0; side < 2; ++side) {
      for (const long long triangle : section.GetPassedPoints(side).GetPassedTriangleArray()) {
        if (triangle == kNoTriangle) continue;
        const std::optional<Label> label = st_ReadLabel(labels, triangle);
        if (!label) {
          st_WriteLabel(labels, triangle, traceIndex, newIndex(i));
          newlyLabelled.insert(triangle);
          continue;
        }
        if (label->trace == traceIndex && newlyLabelled.count(triangle) != 0) continue;
        break;
      }
    }
  }

  if (added > 0) {
    if (end == 0) {
      st_RenumberAfterFrontExtension(data, traceIndex, added, snapshot, newlyLabelled, traces, labels, areaTable);
    } else {
      for (auto& [id, blend] : data.ModifyVertexBlendMap()) {
        for (MhwVertexBlend::RangeEntry& entry : blend.ModifyVertexBlendAreaInfo().ModifyRangeInfo()) {
          const RvTraceSectionRangeInfo& range = entry.first;
          if (range.GetTraceID() != traceIndex || range.GetEndSectionIndex() < n - 2) continue;
          entry.first =
              RvTraceSectionRangeInfo(traceIndex, range.GetBeginSectionIndex(), range.GetEndSectionIndex() + added);
        }
      }
    }
  }

  const long lastIndex = n + m;
  const auto fromRange = [&](long b, ConnectRangeRecord& record) {
    record.FromBeginSection = end == 0 ? 0 : b;
    record.FromEndSection = end == 0 ? b : lastIndex;
  };
  const Vec3 out = Vec3::From(outward);

  if (firstHit[0] >= 0) {
    overlaps[0] = true;
    const long h = newIndex(firstHit[0]);
    const long b = end == 0 ? h + 1 : h - 1;
    const Label label = st_CollisionLabel(labels, trace.GetSection(static_cast<int>(h)).GetCenterTri(), traces);
    const Trace& other = traces[label.trace];
    const long j = label.section;
    const long otherCount = other.GetSectionNum();
    ConnectRangeRecord& record = records[0];
    record.ToTraceID = label.trace;
    if (j == 0 || j == otherCount - 1) {
      record.ToBeginSection = record.ToEndSection = record.RefSection = j;
      record.Kind = ConnectRangeRecord::kTerminal;
    } else {
      const Section& from = trace.GetSection(static_cast<int>(b));
      const Vec3 p = from.centre();
      const Section& hit = other.GetSection(static_cast<int>(j));
      Vec3 chord;
      const int nearer = NearerSide(hit, p, &chord);
      const long reach = Reach(mesh, hit, nearer, step, otherCount);
      const long ref = NearestSection(other, j - reach, j + reach, p, out, false, j);
      const double sine = CrossingSine(out, hit, chord);
      const long h0 = HalfWidth(SideLength(from, 0), sine, step, otherCount);
      const long h1 = HalfWidth(SideLength(from, 1), sine, step, otherCount);
      const bool flipped = (nearer == 1 && end == 0) || (nearer == 0 && end == 1);
      record.ToBeginSection = std::max(0L, ref - (flipped ? h1 : h0));
      record.ToEndSection = std::min(otherCount - 1, ref + (flipped ? h0 : h1));
      record.RefSection = ref;
      record.Kind = nearer == 0 ? ConnectRangeRecord::kAscend : ConnectRangeRecord::kDescend;
    }
    fromRange(b, record);
  }

  for (int side = 0; side < 2; ++side) {
    if (overlaps[1 + side] || firstHit[1 + side] < 0) continue;
    overlaps[1 + side] = true;
    const long h = newIndex(firstHit[1 + side]);
    const long b = end == 0 ? h + 1 : h - 1;
    const Label label = st_CollisionLabel(
        labels, trace.GetSection(static_cast<int>(h)).GetPassedPoints(side).GetTerminalTriangle(), traces);
    const Trace& other = traces[label.trace];
    const long j = label.section;
    const long otherCount = other.GetSectionNum();
    ConnectRangeRecord& record = records[1 + side];
    record.ToTraceID = label.trace;
    fromRange(b, record);
    if (j == 0 || j == otherCount - 1) {
      record.ToBeginSection = record.ToEndSection = record.RefSection = j;
      record.Kind = ConnectRangeRecord::kTerminal;
      SetConnectPointToSection(trace, end, side, b, label.trace, j, other.GetSection(static_cast<int>(j)), false);
      continue;
    }
    const Section& from = trace.GetSection(static_cast<int>(b));
    const Section& near = trace.GetSection(static_cast<int>(h));
    const Vec3 q = from.terminalPoint(side);
    const Section& hit = other.GetSection(static_cast<int>(j));
    Vec3 chord;
    const int nearer = NearerSide(hit, q, &chord);
    const long reach = Reach(mesh, hit, nearer, step, otherCount);
    const double lengths[2] = {SideLength(from, 0), SideLength(from, 1)};
    long gap = 0;
    if (near.GetPassedPoints(side).IsTouchParallelTrace()) {
      const double shortfall = lengths[side] - SideLength(near, side);
      if (shortfall > 0) gap = WholeSteps(shortfall / step + 0.5, otherCount);
    }
    const double sine = CrossingSine(out, hit, chord);
    bool clean = sine >= kCleanCrossingSine;
    const bool lower = RunsToLowerSections(nearer, end, side);
    const long lo = lower ? j - reach : j - reach - gap;
    const long hi = lower ? j + reach + gap : j + reach;
    const Vec3 lineStart = Vec3::From(side == 0 ? terminal0 : terminal1);
    const long ref = clean ? NearestSection(other, lo, hi, lineStart, out, true, j)
                           : NearestSection(other, lo, hi, q, out, false, j);
    const long halfWidth = HalfWidth(lengths[0] + lengths[1], sine, step, otherCount);
    record.SetSideRange(lower ? ref - halfWidth : ref, lower ? ref : ref + halfWidth, otherCount, nearer, clean);
    record.RefSection = ref;
    SetConnectPointToSection(trace, end, side, b, label.trace, ref, other.GetSection(static_cast<int>(ref)), clean);
  }
}

}  // namespace mhns::connect
