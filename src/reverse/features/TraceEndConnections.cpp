// Where a trace end that runs into another trace meets it: the stretch of sections on both traces, whether the
// crossing is clean enough to build an R-terminal from, and the connect points of the sides.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhReport.h"
#include "reverse/features/ConnectionSteps.h"
#include "vector/hx.h"

namespace mhns::connect {
namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeFeature");
constexpr double kUnitTolerance = 1e-12;
/// The sine of the angle between the traces below which they run too close to parallel for a clean crossing.
constexpr double kCleanCrossingSine = 0.342;
/// Plane normals of two sections closer than this in direction: the sections are parallel.
constexpr double kParallelPlanesCos = 0.9962;
/// Labels of a trace's own sections this close to the walked section do not count as an overlap.
constexpr long kOwnNeighbourhood = 3;

using Trace = MhwReverseData::Trace;
using Section = MhwReverseData::Section;
using Label = std::array<long, 2>;

Vec3 st_Centre(const Section& section) {
  Vec3 centre;
  section.GetCenter(centre.data());
  return centre;
}

Vec3 st_Terminal(const Section& section, int side) {
  Vec3 point;
  section.GetPassedPoints(side).GetTerminalPoint(point.data());
  return point;
}

double st_SideLength(const Section& section, int side) {
  const Vec3 centre = st_Centre(section);
  return section.GetPassedPoints(side).CalcTotalLength(centre.data());
}

Vec3 st_Unit(const Vec3& vector) {
  Vec3 unit;
  hxVecNrm(kUnitTolerance, vector.data(), unit.data());
  return unit;
}

/// A whole number of steps, kept within [0, limit] also for lengths without a finite ratio.
long st_Steps(double ratio, long limit) {
  if (!(ratio >= 0.0)) return 0;
  if (!(ratio < static_cast<double>(limit))) return limit;
  return static_cast<long>(std::floor(ratio));
}

/// The side of `section` whose terminal lies strictly nearer to `from`, side 1 on a tie, and the chord from the
/// farther terminal to the nearer one.
int st_NearerSide(const Section& section, const Vec3& from, Vec3* chord = nullptr) {
  const Vec3 t0 = st_Terminal(section, 0), t1 = st_Terminal(section, 1);
  const int side = Length(t0 - from) < Length(t1 - from) ? 0 : 1;
  if (chord) *chord = side == 0 ? t0 - t1 : t1 - t0;
  return side;
}

/// How many sections the longest edge of the triangle under a side's terminal spans, plus one.
long st_Reach(tbx::TbmTriangleSet* mesh, const Section& section, int side, double step, long sectionCount) {
  double corners[3][3];
  if (!MhwTriangleP(mesh, section.GetPassedPoints(side).GetTerminalTriangle()).GetCoord(corners)) return 1;
  double longest = 0.0;
  for (int k = 0; k < 3; ++k) {
    longest = std::max(longest, Length(Vec3::From(corners[k]) - Vec3::From(corners[(k + 1) % 3])));
  }
  return st_Steps(longest / step, sectionCount) + 1;
}

/// The sine of the angle at which a direction of this trace crosses the other trace at `section`.
double st_CrossingSine(const Vec3& direction, const Section& section, const Vec3& chord) {
  Vec3 minDirection;
  section.GetMinCurvatureDir(minDirection.data());
  const Vec3 m = st_Unit(minDirection);
  const Vec3 q = st_Unit(Cross(m, chord));
  const Vec3 p = st_Unit(Cross(q, Cross(direction, q)));
  const double c = std::min(1.0, std::abs(Dot(p, m)));
  return std::sqrt(1.0 - c * c);
}

/// A length as a number of sections across, widened for a slanting crossing.
long st_HalfWidth(double length, double sine, double step, long limit) {
  const double r = std::clamp(sine, 0.7071, 1.0);
  return std::max(1L, st_Steps(length / step / r, limit));
}

/// The section of `other` in [first, last] whose nearer terminal lies nearest to `anchor`: along `direction` from
/// it on a clean crossing, plainly otherwise. The lower index wins a tie; with no section `reference` stays.
long st_NearestSection(const Trace& other, long first, long last, const Vec3& anchor, const Vec3& direction, bool clean,
                       long reference) {
  const long count = other.GetSectionNum();
  double best = DBL_MAX;
  for (long j = std::max(first, 0L); j <= std::min(last, count - 1); ++j) {
    const Section& section = other.GetSection(static_cast<int>(j));
    const Vec3 candidate = st_Terminal(section, st_NearerSide(section, anchor));
    const Vec3 v = candidate - anchor;
    const double along = Dot(v, direction);
    const double measure = clean ? std::sqrt(std::max(0.0, Dot(v, v) - along * along)) : Length(v);
    if (measure < best) {
      best = measure;
      reference = j;
    }
  }
  return reference;
}

/// Whether the connection of side `side` at end `end` runs toward lower sections of the other trace.
bool st_Lower(int nearer, int end, int side) { return (nearer == 1) == (end == side); }

/// Whether the nearer side of section `j` of the other trace touches this trace's section `t` running alongside.
bool st_Touches(const Trace& other, long j, const Vec3& from, long traceIndex, long t) {
  const Section& section = other.GetSection(static_cast<int>(j));
  const MhwReverseData::PassedPointsOnSection& arm = section.GetPassedPoints(st_NearerSide(section, from));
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
  if (label[0] == trace.GetID() && label[1] == t) return;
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
    if (std::abs(Dot(st_Unit(ownNormal), st_Unit(otherNormal))) > kParallelPlanesCos) break;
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
  const Vec3 q = st_Terminal(sections[k], side);
  Vec3 chord;
  const int nearer = st_NearerSide(otherSections.at(ref), q, &chord);
  const long reach = st_Reach(mesh, otherSections.at(ref), nearer, step, otherCount);
  Vec3 minDirection;
  sections[k].GetMinCurvatureDir(minDirection.data());
  const Vec3 d = st_Unit(minDirection);
  const double width = st_SideLength(sections[k], 0) + st_SideLength(sections[k], 1);

  long gap = 0;
  const long next = end == 0 ? k - 1 : k + 1;
  if (next >= 0 && next < n && sections[next].GetPassedPoints(side).IsTouchParallelTrace()) {
    const double difference = st_SideLength(sections[k], side) - st_SideLength(sections[next], side);
    if (difference > 0.0) gap = st_Steps(difference / step + 0.5, otherCount);
  }
  const double sine = st_CrossingSine(d, otherSections.at(ref), chord);
  bool clean = sine >= kCleanCrossingSine;
  const bool lower = st_Lower(nearer, end, side);
  ref = lower ? st_NearestSection(other, ref - reach, ref + reach + gap, q, d, clean, ref)
              : st_NearestSection(other, ref - reach - gap, ref + reach, q, d, clean, ref);

  if (sine < kCleanCrossingSine) {
    const long walkedCount = end == 0 ? k : n - 1 - k;
    const bool far = static_cast<double>(walkedCount) * step > 2.0 * width || (end == 0 && k >= (3 * (n - 1)) / 4) ||
                     (end == 1 && k <= (n - 1) / 4);
    if (far) {
      const double limit = 0.8 * st_SideLength(sections[k], side);
      if (st_SideLength(sections[t], side) > limit) {
        overlaps[1 + side] = false;
        return;
      }
      for (long index = k;; index += end == 0 ? -1 : 1) {
        if (st_SideLength(sections[index], side) > limit) continue;
        const auto found = labels.Find(sections[index].GetPassedPoints(side).GetTerminalTriangle());
        if (found && (*found)[0] == label[0] && (*found)[1] >= 0 && (*found)[1] < otherCount) {
          ref = (*found)[1];
          k = index;
        }
        break;
      }
    }
  }

  const long half = st_HalfWidth(width, sine, step, otherCount);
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
    const double lengthPrevious = st_SideLength(previous, st_NearerSide(previous, q));
    const double lengthNext = st_SideLength(following, st_NearerSide(following, q));
    const double delta = lower ? lengthNext - lengthPrevious : lengthPrevious - lengthNext;
    const Section& toward = lower ? following : previous;
    const Vec3 r = st_Terminal(toward, st_NearerSide(toward, q));
    if (delta > 0.0) {
      const long span = st_Steps(delta / step + 0.5, n);
      const long from = std::max(0L, end == 0 ? k : k - span), to = std::min(n - 1, end == 0 ? k + span : k);
      long nearest = k;
      double best = DBL_MAX;
      for (long index = from; index <= to; ++index) {
        const double distance = Length(st_Terminal(sections[index], side) - r);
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

void SetConnectPointToSection(MhwReverseData::Trace& trace, int end, int side, long section, long otherTrace,
                              long otherSection, const MhwReverseData::Section& other, bool useForRTerminal) {
  const Vec3 p = st_Terminal(trace.GetSectionArray().at(section), side);
  const Vec3 a = st_Terminal(other, 0), b = st_Terminal(other, 1);
  RvConnectPoint point;
  const bool ascend = Length(b - p) > Length(a - p);
  point.SetPoint(ascend ? a.data() : b.data());
  point.SetConnectAscend(ascend);
  point.SetTriID(static_cast<long>(other.GetPassedPoints(ascend ? 0 : 1).GetTerminalTriangle()));
  point.SetConnectTraceID(otherTrace);
  point.SetConnectSectionID(otherSection);
  point.SetUseForRTerminal(useForRTerminal);
  trace.SetConnectPoint(end, side, point);
  trace.SetSectionIDJustBeforeConnectPoint(end, side, section);
}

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
  const bool overlap =
      otherId != trace.GetID() || (end == 0 ? centreLabel[1] > 2 : centreLabel[1] < n - kOwnNeighbourhood);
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
      const Vec3 pc = st_Centre(sections[k]);
      Vec3 chord;
      const int nearer = st_NearerSide(otherSections.at(ref), pc, &chord);
      const long reach = st_Reach(mesh, otherSections.at(ref), nearer, step, otherCount);
      Vec3 minDirection;
      sections[k].GetMinCurvatureDir(minDirection.data());
      const double sine = st_CrossingSine(st_Unit(minDirection), otherSections.at(ref), chord);
      const long ref2 = st_NearestSection(other, ref - reach, ref + reach, pc, Vec3{}, false, ref);
      const long h0 = st_HalfWidth(st_SideLength(sections[k], 0), sine, step, otherCount);
      const long h1 = st_HalfWidth(st_SideLength(sections[k], 1), sine, step, otherCount);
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
  const Vec3 q = st_Terminal(sections.at(t), side);
  Vec3 chord;
  const Section& reached = otherSections.at(otherSection);
  const int nearer = st_NearerSide(reached, q, &chord);
  const Vec3 d = Vec3::From(outward);
  const double sine = st_CrossingSine(d, reached, chord);
  bool clean = sine >= kCleanCrossingSine;
  const long reach = st_Reach(mesh, reached, nearer, step, otherCount);
  const Vec3 anchor = points.size() >= 3 ? Vec3::From(&points[points.size() - 3]) : q;
  const long k = st_NearestSection(other, otherSection - reach, otherSection + reach, anchor, d, clean, otherSection);

  const Section& terminal = sections.at(t);
  const double width =
      terminal.GetPassedPoints(0).CalcTotalLength(centre) + terminal.GetPassedPoints(1).CalcTotalLength(centre);
  const long half = st_HalfWidth(width, sine, step, otherCount);
  long begin = k, last = k;
  if (st_Lower(nearer, end, side)) {
    begin = k - half;
  } else {
    last = k + half;
  }
  if (begin < 1) {
    begin = 0;
    clean = false;
  }
  if (last >= otherCount - 1) {
    last = otherCount - 1;
    clean = false;
  }
  record.ToBeginSection = begin;
  record.ToEndSection = last;
  record.Kind = nearer == 0 ? ConnectRangeRecord::kAscend : ConnectRangeRecord::kDescend;

  const Section& target = otherSections.at(k);
  const int targetSide = st_NearerSide(target, q);
  RvConnectPoint point;
  const Vec3 p = st_Terminal(target, targetSide);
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
