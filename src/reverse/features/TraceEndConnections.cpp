// Where a trace end that runs into another trace meets it: the stretch of sections on both traces, whether the
// crossing is clean enough to build an R-terminal from, and the connect points of the sides.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhReport.h"
#include "reverse/features/ConnectionSteps.h"
#include "vector/hx.h"

namespace mhns::connect {
namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeFeature");
/// Plane normals of two sections closer than this in direction: the sections are parallel.
constexpr double kParallelPlanesCos = 0.9962;
/// Labels of a trace's own sections this close to the walked section do not count as an overlap. At the trace's
/// end the bound is strict: the end section and the two next to it tell of no contact, the third one on does.
constexpr long kOwnNeighbourhood = 3;

using Trace = MhwReverseData::Trace;
using Section = MhwReverseData::Section;
using Label = std::array<long, 2>;

/// Whether the nearer side of section `j` of the other trace touches this trace's section `t` running alongside.
bool st_Touches(const Trace& other, long j, const Vec3& from, long traceIndex, long t) {
  const Section& section = other.GetSection(static_cast<int>(j));
  const MhwReverseData::PassedPointsOnSection& arm = section.GetPassedPoints(NearerSide(section, from));
  if (!arm.IsTouchParallelTrace()) return false;
  for (const MhwReverseData::TraceSectionInfo& touch : arm.GetTouchTraceSectionInfo()) {
    if (touch.GetTraceID() == traceIndex && touch.GetSectionID() == t) return true;
  }
  return false;
}

void st_FromRange(ConnectRangeRecord& record, int end, long k, long n) {
  record.FromBeginSection = end == 0 ? 0 : k;
  record.FromEndSection = end == 0 ? k : n - 1;
}

bool st_ValidTrace(long id, const std::vector<Trace>& traces) {
  return id >= 0 && id < static_cast<long>(traces.size());
}

/// Whether a label of this trace's own `section` names the terminal section of `end` or one of the two next to it,
/// and so tells of no contact: a triangle crossed by several neighbouring sections keeps the label of the last one.
/// On a trace of three sections or fewer that is every label of its own, which the walk inward would turn down too.
bool st_NearOwnTerminal(long section, int end, long n) {
  return end == 0 ? section < kOwnNeighbourhood : section >= n - kOwnNeighbourhood;
}

/// The inward walk over the sections of this trace from its terminal one.
long st_Inward(int end, long t, long step) { return end == 0 ? t + step : t - step; }

void st_ConnectSide(tbx::TbmTriangleSet* mesh, Trace& trace, long traceIndex, int end, int side,
                    const std::deque<Section>& sections, const RvMakeTrace::SectionLabels& labels,
                    const std::vector<Trace>& traces, double step, bool overlaps[3], ConnectRangeRecord records[3]) {
  const long n = static_cast<long>(sections.size());
  const long t = end == 0 ? 0 : n - 1;
  const auto first = labels.Find(sections[t].GetPassedPoints(side).GetTerminalTriangle());
  if (!first) return;
  const Label label{(*first)[0], (*first)[1]};
  if (label[0] == trace.GetID() && st_NearOwnTerminal(label[1], end, n)) return;
  overlaps[1 + side] = true;
  if (!st_ValidTrace(label[0], traces)) {
    kLog.Failed(nullptr);
    overlaps[1 + side] = false;
    return;
  }
  const Trace& other = traces[label[0]];
  const long otherCount = other.GetSectionNum();
  long k = t;
  long ref = label[1];
  for (long walked = 0; walked < n; ++walked) {
    const long index = st_Inward(end, t, walked);
    const MhwReverseData::PassedPointsOnSection& arm = sections[index].GetPassedPoints(side);
    const auto found = labels.Find(arm.GetTerminalTriangle());
    if (!found) continue;
    k = index;
    if (arm.IsOverlap()) continue;
    const long foundTrace = (*found)[0], foundSection = (*found)[1];
    if (foundTrace != label[0]) break;
    if (foundTrace == trace.GetID() && std::abs(foundSection - index) <= kOwnNeighbourhood) break;
    if (foundSection < 0 || foundSection >= otherCount) break;
    Vec3 ownNormal, otherNormal;
    sections[index].GetPlaneNormal(ownNormal.data());
    other.GetSection(static_cast<int>(foundSection)).GetPlaneNormal(otherNormal.data());
    if (std::abs(Dot(UnitOrZero(ownNormal), UnitOrZero(otherNormal))) > kParallelPlanesCos) break;
    ref = foundSection;
  }
  ConnectRangeRecord& record = records[1 + side];
  const std::deque<Section>& otherSections = other.GetSectionArray();
  if (ref == 0 || ref == otherCount - 1) {
    record = {label[0], std::min(label[1], ref), std::max(label[1], ref), -1, -1, ref, ConnectRangeRecord::kTerminal};
    st_FromRange(record, end, k, n);
    SetConnectPointToSection(trace, end, side, k, label[0], label[1], otherSections.at(label[1]), false);
    return;
  }
  const Vec3 q = sections[k].terminalPoint(side);
  Vec3 chord;
  const int nearer = NearerSide(otherSections.at(ref), q, &chord);
  const long reach = Reach(mesh, otherSections.at(ref), nearer, step, otherCount);
  Vec3 minDirection;
  sections[k].GetMinCurvatureDir(minDirection.data());
  const Vec3 d = UnitOrZero(minDirection);
  const double width = SideLength(sections[k], 0) + SideLength(sections[k], 1);

  long gap = 0;
  const long next = end == 0 ? k - 1 : k + 1;
  if (next >= 0 && next < n && sections[next].GetPassedPoints(side).IsTouchParallelTrace()) {
    const double difference = SideLength(sections[k], side) - SideLength(sections[next], side);
    if (difference > 0.0) gap = WholeSteps(difference / step + 0.5, otherCount);
  }
  const double sine = CrossingSine(d, otherSections.at(ref), chord);
  bool clean = sine >= kCleanCrossingSine;
  const bool lower = RunsToLowerSections(nearer, end, side);
  ref = lower ? NearestSection(other, ref - reach, ref + reach + gap, q, d, clean, ref)
              : NearestSection(other, ref - reach - gap, ref + reach, q, d, clean, ref);

  if (sine < kCleanCrossingSine) {
    const long walkedCount = end == 0 ? k : n - 1 - k;
    const bool far = static_cast<double>(walkedCount) * step > 2.0 * width || (end == 0 && k >= (3 * (n - 1)) / 4) ||
                     (end == 1 && k <= (n - 1) / 4);
    if (far) {
      const double limit = 0.8 * SideLength(sections[k], side);
      if (SideLength(sections[t], side) > limit) {
        overlaps[1 + side] = false;
        return;
      }
      for (long index = k;; index += end == 0 ? -1 : 1) {
        if (SideLength(sections[index], side) > limit) continue;
        const auto found = labels.Find(sections[index].GetPassedPoints(side).GetTerminalTriangle());
        if (found && (*found)[0] == label[0] && (*found)[1] >= 0 && (*found)[1] < otherCount) {
          ref = (*found)[1];
          k = index;
        }
        break;
      }
    }
  }

  const long half = HalfWidth(width, sine, step, otherCount);
  long begin = 0, last = 0;
  if (lower) {
    begin = ref - half;
    while (ref < otherCount - 1 && st_Touches(other, ref, q, traceIndex, t)) {
      ++ref;
      clean = false;
    }
    last = ref;
  } else {
    last = ref + half;
    while (ref > 0 && st_Touches(other, ref, q, traceIndex, t)) {
      --ref;
      clean = false;
    }
    begin = ref;
  }

  if (ref > 0 && ref < otherCount - 1) {
    const Section& previous = otherSections.at(ref - 1);
    const Section& following = otherSections.at(ref + 1);
    const double lengthPrevious = SideLength(previous, NearerSide(previous, q));
    const double lengthNext = SideLength(following, NearerSide(following, q));
    const double delta = lower ? lengthNext - lengthPrevious : lengthPrevious - lengthNext;
    const Section& toward = lower ? following : previous;
    const Vec3 r = toward.terminalPoint(NearerSide(toward, q));
    if (delta > 0.0) {
      const long span = WholeSteps(delta / step + 0.5, n);
      const long from = std::max(0L, end == 0 ? k : k - span), to = std::min(n - 1, end == 0 ? k + span : k);
      long nearest = k;
      double best = DBL_MAX;
      for (long index = from; index <= to; ++index) {
        const double distance = Length(sections[index].terminalPoint(side) - r);
        if (distance < best) {
          best = distance;
          nearest = index;
        }
      }
      if (nearest != k) clean = false;
      k = nearest;
    }
  }
  if (begin < 1) {
    begin = 0;
    clean = false;
  }
  if (last >= otherCount - 1) {
    last = otherCount - 1;
    clean = false;
  }
  record = {
      label[0], begin, last, -1, -1, ref, nearer == 0 ? ConnectRangeRecord::kAscend : ConnectRangeRecord::kDescend};
  st_FromRange(record, end, k, n);
  SetConnectPointToSection(trace, end, side, k, label[0], ref, otherSections.at(ref), clean);
}

}  // namespace

bool ConnectTraceToOverlappedTrace(tbx::TbmTriangleSet* mesh, MhwReverseData::Trace& trace, long traceIndex, int end,
                                   std::deque<MhwReverseData::Section> sections, const long centreLabel[2],
                                   const RvMakeTrace::SectionLabels& labels,
                                   const std::vector<MhwReverseData::Trace>& traces, double step, bool overlaps[3],
                                   ConnectRangeRecord records[3]) {
  overlaps[0] = overlaps[1] = overlaps[2] = false;
  const long n = static_cast<long>(sections.size());
  if (n == 0) return true;
  const long t = end == 0 ? 0 : n - 1;
  const long otherId = centreLabel[0];
  const bool overlap = otherId != trace.GetID() || !st_NearOwnTerminal(centreLabel[1], end, n);
  if (overlap) {
    overlaps[0] = true;
    long k = t;
    long ref = centreLabel[1];
    for (long walked = 0; walked < n; ++walked) {
      const long index = st_Inward(end, t, walked);
      const auto found = labels.Find(sections[index].GetCenterTri());
      if (!found) continue;
      k = index;
      const long foundTrace = (*found)[0], foundSection = (*found)[1];
      if (foundTrace != otherId) break;
      if (foundTrace == trace.GetID() && std::abs(foundSection - index) <= kOwnNeighbourhood) break;
      ref = foundSection;
    }
    if (!st_ValidTrace(otherId, traces)) return false;
    const Trace& other = traces[otherId];
    const long otherCount = other.GetSectionNum();
    const std::deque<Section>& otherSections = other.GetSectionArray();
    ConnectRangeRecord& record = records[0];
    if (ref == 0 || ref == otherCount - 1) {
      record = {otherId, std::min(centreLabel[1], ref), std::max(centreLabel[1], ref), -1, -1,
                ref,     ConnectRangeRecord::kTerminal};
    } else {
      const Vec3 pc = sections[k].centre();
      Vec3 chord;
      const int nearer = NearerSide(otherSections.at(ref), pc, &chord);
      const long reach = Reach(mesh, otherSections.at(ref), nearer, step, otherCount);
      Vec3 minDirection;
      sections[k].GetMinCurvatureDir(minDirection.data());
      const double sine = CrossingSine(UnitOrZero(minDirection), otherSections.at(ref), chord);
      const long ref2 = NearestSection(other, ref - reach, ref + reach, pc, Vec3{}, false, ref);
      const long h0 = HalfWidth(SideLength(sections[k], 0), sine, step, otherCount);
      const long h1 = HalfWidth(SideLength(sections[k], 1), sine, step, otherCount);
      const bool straight = (nearer == 0) == (end == 0);
      const long begin = std::max(0L, ref2 - (straight ? h0 : h1));
      const long last = std::min(otherCount - 1, ref2 + (straight ? h1 : h0));
      record = {
          otherId, begin, last, -1, -1, ref2, nearer == 0 ? ConnectRangeRecord::kAscend : ConnectRangeRecord::kDescend};
    }
    st_FromRange(record, end, k, n);
  }
  for (int side = 0; side < 2; ++side) {
    st_ConnectSide(mesh, trace, traceIndex, end, side, sections, labels, traces, step, overlaps, records);
  }
  return true;
}

void ConnectExtendedSideToTrace(tbx::TbmTriangleSet* mesh, MhwReverseData::Trace& trace, int end, int side,
                                const std::deque<MhwReverseData::Section>& sections, long otherTrace, long otherSection,
                                double step, const double* centre, const double* outward,
                                const std::vector<double>& points, const std::vector<MhwReverseData::Trace>& traces,
                                ConnectRangeRecord records[3]) {
  const long n = static_cast<long>(sections.size());
  const long t = end == 0 ? 0 : n - 1;
  ConnectRangeRecord& record = records[1 + side];
  record.ToTraceID = otherTrace;
  record.FromBeginSection = record.FromEndSection = t;
  record.RefSection = otherSection;
  const Trace& other = traces.at(otherTrace);
  const std::deque<Section>& otherSections = other.GetSectionArray();
  const long otherCount = other.GetSectionNum();
  if (otherSection == 0 || otherSection == otherCount - 1) {
    record.ToBeginSection = record.ToEndSection = otherSection;
    record.Kind = ConnectRangeRecord::kTerminal;
    SetConnectPointToSection(trace, end, side, t, otherTrace, otherSection, otherSections.at(otherSection), false);
    return;
  }
  const Vec3 q = sections.at(t).terminalPoint(side);
  Vec3 chord;
  const Section& reached = otherSections.at(otherSection);
  const int nearer = NearerSide(reached, q, &chord);
  const Vec3 d = Vec3::From(outward);
  const double sine = CrossingSine(d, reached, chord);
  bool clean = sine >= kCleanCrossingSine;
  const long reach = Reach(mesh, reached, nearer, step, otherCount);
  const Vec3 anchor = points.size() >= 3 ? Vec3::From(&points[points.size() - 3]) : q;
  const long k = NearestSection(other, otherSection - reach, otherSection + reach, anchor, d, clean, otherSection);

  const Section& terminal = sections.at(t);
  const double width =
      terminal.GetPassedPoints(0).CalcTotalLength(centre) + terminal.GetPassedPoints(1).CalcTotalLength(centre);
  const long half = HalfWidth(width, sine, step, otherCount);
  long begin = k, last = k;
  if (RunsToLowerSections(nearer, end, side)) {
    begin = k - half;
  } else {
    last = k + half;
  }
  record.SetSideRange(begin, last, otherCount, nearer, clean);

  const Section& target = otherSections.at(k);
  const int targetSide = NearerSide(target, q);
  RvConnectPoint point;
  const Vec3 p = target.terminalPoint(targetSide);
  point.SetPoint(p.data());
  point.SetConnectTraceID(otherTrace);
  point.SetConnectSectionID(k);
  point.SetConnectAscend(targetSide == 0);
  point.SetTriID(static_cast<long>(target.GetPassedPoints(targetSide).GetTerminalTriangle()));
  point.SetUseForRTerminal(clean);
  trace.SetConnectPoint(end, side, point);
  trace.SetSectionIDJustBeforeConnectPoint(end, side, t);
}

}  // namespace mhns::connect
