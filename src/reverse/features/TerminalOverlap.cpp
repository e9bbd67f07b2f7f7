// Repair of a trace whose terminal line folds over itself where the fillet turns tightly.

#include <cfloat>
#include <cmath>
#include <deque>
#include <vector>

#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kShortVector = 1e-12;

/// Closest terminals of a run farther apart than this many trace steps are no fold of the terminal line.
constexpr double kFarFold = 8.0;

/// Cosine of the turn from an anchor's plane past which a section counts as swung round (30 degrees).
constexpr double kSwungPlaneCos = 0.8660254037844386;

using Section = MhwReverseData::Section;

/// Whether side k's arm of section i crosses the plane of section j.
bool IsArmCrossingSectionPlane(const std::deque<Section>& sections, int side, int i, int j) {
  const int count = static_cast<int>(sections.size());
  if (i < 0 || i >= count || j < 0 || j >= count || side < 0 || side > 1) return false;
  Vec3 normal;
  sections[j].GetPlaneNormal(normal.data());
  const Vec3 centre = sections[j].centre();
  const double centreSide = Dot(sections[i].centre() - centre, normal);
  const double terminalSide = Dot(sections[i].terminalPoint(side) - centre, normal);
  return centreSide * terminalSide < 0.0;
}

bool HasOverlap(const Section& section) {
  return section.GetPassedPoints(0).IsOverlap() || section.GetPassedPoints(1).IsOverlap();
}

/// Whether the planes of two sections lie within 30 degrees of each other.
bool IsPlaneAlongside(const Section& one, const Section& other) {
  Vec3 oneNormal, otherNormal;
  one.GetPlaneNormal(oneNormal.data());
  other.GetPlaneNormal(otherNormal.data());
  return std::abs(Dot(oneNormal, otherNormal)) >= kSwungPlaneCos * Length(oneNormal) * Length(otherNormal);
}

/// Whether a run of crossing arms was opened by sections whose planes swung round at an end of the trace, where it
/// ran on into a corner of even curvature (a sphere where three rounds meet): there the direction along the fillet is
/// lost, the plane turns by tens of degrees a step, and the arm of such a section runs back along the round it came
/// from and ends far up it, off the terminal line. That arm crosses the planes of the good sections, but the terminal
/// line does not fold over itself: the closest terminals of the run lie many steps apart, and taking the swung
/// section for an anchor would pin every good section between onto its arm's end, or drop them with it. Such a run
/// has its closest terminals more than `kFarFold` steps apart and reaches one end of the trace, and every section from
/// that end up to the anchor on its side has turned more than 30 degrees from the other anchor's plane. A run that
/// would pass at both ends tells nothing and does not count.
bool IsSwungEnd(const std::deque<Section>& sections, double step, int low, int high, int first, int second,
                double closest) {
  if (!(closest > kFarFold * step)) return false;
  const int count = static_cast<int>(sections.size());
  bool atStart = low == 0;
  for (int j = 0; atStart && j <= first; ++j) atStart = !IsPlaneAlongside(sections[j], sections[second]);
  bool atEnd = high == count - 1;
  for (int j = second; atEnd && j < count; ++j) atEnd = !IsPlaneAlongside(sections[j], sections[first]);
  return atStart != atEnd;
}

/// Marks, on one side, the sections between the closest terminals of each run of crossing arms; on a clean scan a run
/// opened by sections swung round at an end of the trace marks none.
void MarkOverlaps(std::deque<Section>& sections, int side, double step, bool clean, std::vector<int>& anchors) {
  const int count = static_cast<int>(sections.size());
  const auto cross = [&](int i, int j) { return IsArmCrossingSectionPlane(sections, side, i, j); };
  int previousEnd = -1;
  int i = 1;
  while (i < count) {
    if (!cross(i, i - 1)) {
      ++i;
      continue;
    }
    const int a = i - 1;
    int b = i;
    while (b + 1 < count && cross(b + 1, b)) ++b;
    int low = a;
    for (int j = a - 1; j > previousEnd && cross(b, j); --j) low = j;
    int high = b;
    for (int j = b + 1; j < count && cross(a, j); ++j) high = j;

    int first = a, second = b;
    double closest = DBL_MAX;
    for (int p = low; p <= a; ++p) {
      for (int q = b; q <= high; ++q) {
        const double distance = Distance(sections[p].terminalPoint(side), sections[q].terminalPoint(side));
        if (distance < closest) {
          closest = distance;
          first = p;
          second = q;
        }
      }
    }
    const bool swung = clean && IsSwungEnd(sections, step, low, high, first, second, closest);
    const int last = swung ? first : cross(first, second) || closest < step ? second : second - 1;
    for (int j = first + 1; j <= last; ++j) {
      sections[j].SetFake(true);
      sections[j].ModifyPassedPoints(side).SetOverlap(true);
      anchors[j] = first;
    }
    previousEnd = second;
    i = second + 1;
  }
}

/// Slides the points of section j so that side k's terminal lands on that of its anchor, and tilts its plane.
void CollapseOnAnchor(std::deque<Section>& sections, int side, int j, int anchor) {
  if (anchor < 0 || anchor >= j) {
    kLog.Failed(nullptr);
    return;
  }
  Section& section = sections[j];
  const Vec3 fixedEnd = section.terminalPoint(1 - side);
  const Vec3 movedEnd = section.terminalPoint(side);
  const Vec3 target = sections[anchor].terminalPoint(side);
  const Vec3 shift = target - movedEnd;
  if (Length(shift) < kShortVector) return;
  const Vec3 across = movedEnd - fixedEnd;
  const double squared = Dot(across, across);
  if (Length(across) < kShortVector) {
    kLog.Failed(nullptr);
    return;
  }
  const auto slide = [&](const Vec3& point) { return point + (Dot(point - fixedEnd, across) / squared) * shift; };
  for (int k = 0; k < 2; ++k) {
    MhwReverseData::PassedPointsOnSection& arm = section.ModifyPassedPoints(k);
    for (long index = 0; index < arm.GetPassedPointNum(); ++index) {
      Vec3 point;
      arm.GetPassedPoint(index, point.data());
      const Vec3 moved = slide(point);
      arm.SetPassedPoint(index, moved.data());
    }
  }
  const Vec3 centre = slide(section.centre());
  section.SetCenter(centre.data());
  MhwReverseData::PassedPointsOnSection& arm = section.ModifyPassedPoints(side);
  arm.SetTerminalPoint(target.data());
  arm.SetTerminalTriangle(sections[anchor].GetPassedPoints(side).GetTerminalTriangle());

  Vec3 oldNormal;
  section.GetPlaneNormal(oldNormal.data());
  Vec3 normal = Cross(Cross(across, oldNormal), target - fixedEnd);
  if (Length(normal) < kShortVector) return;
  hxVecNrm(kShortVector, normal.data(), normal.data());
  if (Dot(normal, oldNormal) < 0.0) normal = -normal;
  section.SetPlaneNormal(normal.data());
}

}  // namespace

void RvMakeTrace::SolveRTerminalOverlapAndMakeFakeSection(const MhwReverseData& data, std::deque<Section>& sections) {
  const int count = static_cast<int>(sections.size());
  if (count < 2) return;
  const double step = data.GetTraceStep();
  std::vector<int> anchors[2] = {std::vector<int>(count, -1), std::vector<int>(count, -1)};
  // The planes of a noisy scan's sections wander by degrees from one to the next, so a swung plane tells less there.
  const bool clean = !data.IsNoisyScan();
  for (int side = 0; side < 2; ++side) MarkOverlaps(sections, side, step, clean, anchors[side]);
  for (int side = 0; side < 2; ++side) {
    for (int j = 0; j < count; ++j) {
      if (sections[j].GetPassedPoints(side).IsOverlap()) CollapseOnAnchor(sections, side, j, anchors[side][j]);
    }
  }
  while (!sections.empty() && HasOverlap(sections.front())) sections.pop_front();
  while (!sections.empty() && HasOverlap(sections.back())) sections.pop_back();
}
