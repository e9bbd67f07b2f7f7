// What each mesh triangle holds of a filed trace: the pieces of its rims and ends that cross it, and which section
// owns it.

#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <tuple>
#include <vector>

#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kShortVector = 1e-12;
/// The walk along a rim between two sections gives up after this many triangles.
constexpr int kMaxRimSteps = 1000;
/// Sections of one trace at least this far apart that pass one triangle tell of a trace folding back on itself.
constexpr long kFoldGap = 4;
/// A target cut to fewer sections than this is kept whole.
constexpr std::size_t kMinTargetSections = 3;

using Section = MhwReverseData::Section;
using PassedPoints = MhwReverseData::PassedPointsOnSection;

/// The sections of the owner of area pieces: trace or cylinder `id`. Null, after an error, when there is none.
Section* OwnerSection(MhwReverseData& data, long id, bool isCylinder, long index, long* count) {
  if (isCylinder) {
    auto& cylinders = data.ModifyCylinderArray();
    if (id < 0 || id >= static_cast<long>(cylinders.size())) return nullptr;
    *count = cylinders[id].GetSectionNum();
    return index >= 0 && index < *count ? &cylinders[id].ModifySection(static_cast<int>(index)) : nullptr;
  }
  auto& traces = data.ModifyTraceArray();
  if (id < 0 || id >= static_cast<long>(traces.size())) return nullptr;
  *count = traces[id].GetSectionNum();
  return index >= 0 && index < *count ? &traces[id].ModifySection(static_cast<int>(index)) : nullptr;
}

/// Records the segment from `from` to `to` in the triangle, with `reference` on the inner side, and puts the triangle
/// in the side's set. @return false when the operation has to fail; a segment without parameters is only skipped.
bool RecordSegment(MhwMultiTriangle& mesh, RvMakeTrace::AreaIndex& areaIndex, RvMakeTrace::AreaTable& areaTable,
                   long long triangle, const Vec3& from, const Vec3& to, const Vec3& reference,
                   const MhwReverseData::TraceSectionInfo& owner, bool isCylinder, PassedPoints& side) {
  const MhwTriangleP handle = mesh.triangle(triangle);
  if (!handle.IsValid()) return kLog.Failed(nullptr);
  double corners[3][3];
  if (!handle.GetCoord(corners)) return kLog.Failed(nullptr);
  double segment[4];
  if (!mhns::trace::CalcTriangleParam(corners[0], corners[1], corners[2], from.data(), segment) ||
      !mhns::trace::CalcTriangleParam(corners[0], corners[1], corners[2], to.data(), segment + 2)) {
    return true;
  }
  Vec3 normal;
  if (!handle.CalcNormal(normal.data())) return kLog.Failed(nullptr);
  const bool inner = Dot(Cross(to - from, normal), reference - from) >= 0.0;
  const MhwReverseData::TriangleAreaInfo record(segment, inner, owner, isCylinder);
  if (const auto index = areaIndex.Find(triangle)) {
    if (*index < 0 || *index >= static_cast<long>(areaTable.size())) return kLog.Failed(nullptr);
    areaTable[*index].push_back(record);
  } else {
    areaTable.push_back({record});
    areaIndex.Set(triangle, static_cast<long>(areaTable.size() - 1));
  }
  side.InsertRTerminalTriangle(triangle);
  return true;
}

/// The triangle that two edges share; the last match wins. -1 when there is none; false when a list fails.
bool SharedTriangle(MhwMultiTriangle& mesh, int first, int second, long long& shared) {
  std::vector<MhwTriangleP> firstTriangles, secondTriangles;
  if (!mesh.edge(second).GetAllTriangle(secondTriangles)) return kLog.Failed(nullptr);
  if (!mesh.edge(first).GetAllTriangle(firstTriangles)) return kLog.Failed(nullptr);
  shared = -1;
  for (const MhwTriangleP& candidate : secondTriangles) {
    for (const MhwTriangleP& other : firstTriangles) {
      if (candidate.index() == other.index()) shared = candidate.index();
    }
  }
  if (shared < 0) return kLog.Failed(nullptr);
  return true;
}

/// The end distance of section x of n: how many sections lie between it and the nearer end.
long EndDistance(long x, long count) { return std::min(x, count - 1 - x); }

/// The trace's longest run of sections off other traces, later runs first among equals; empty when none.
long RemoveTerminalSections(MhwReverseData::Trace& trace, const RvMakeTrace::TriangleFlags& traced) {
  const int count = trace.GetSectionNum();
  const auto onTrace = [&](const Section& section) {
    return traced.Has(section.GetCenterTri()) || traced.Has(section.GetPassedPoints(0).GetTerminalTriangle()) ||
           traced.Has(section.GetPassedPoints(1).GetTerminalTriangle());
  };
  std::tuple<int, int, int> best{0, -1, -1};  // (length, first, last)
  for (int j = 0; j < count;) {
    if (onTrace(trace.GetSection(j))) {
      ++j;
      continue;
    }
    const int first = j;
    while (j < count && !onTrace(trace.GetSection(j))) ++j;
    const std::tuple<int, int, int> run{j - first, first, j - 1};
    if (std::get<0>(run) >= std::get<0>(best)) best = run;
  }
  if (std::get<1>(best) < 0) return kLog.Error("Target Trace is On Trace");
  std::deque<Section> kept;
  for (int j = std::get<1>(best); j <= std::get<2>(best); ++j) {
    kept.push_back(trace.GetSection(j));
    kept.back().SetOldId(static_cast<long>(kept.size()) - 1);
  }
  if (kept.size() < kMinTargetSections) return kLog.Error("Section Num is Less Than 3");
  trace.SetSection(kept);
  return 0;
}

}  // namespace

namespace mhns::trace {

void AddTerminalLines(MhwReverseData& data, MhwMultiTriangle& mesh, RvMakeTrace::AreaIndex& areaIndex,
                      RvMakeTrace::AreaTable& areaTable, const std::deque<Section>& sections, long traceId) {
  for (std::size_t i = 1; i < sections.size(); ++i) {
    for (long side = 0; side < 2; ++side) {
      const PassedPoints& before = sections[i - 1].GetPassedPoints(side);
      const PassedPoints& after = sections[i].GetPassedPoints(side);
      Vec3 normalBefore, normalAfter;
      if (!mesh.triangle(after.GetTerminalTriangle()).CalcNormal(normalAfter.data())) {
        kLog.Failed(nullptr);
        continue;
      }
      if (!mesh.triangle(before.GetTerminalTriangle()).CalcNormal(normalBefore.data())) {
        kLog.Failed(nullptr);
        continue;
      }
      Vec3 direction = Dot(normalBefore, normalAfter) > 0.0 ? normalBefore + normalAfter : normalAfter - normalBefore;
      if (hxVecUnt(kShortVector, direction.data(), direction.data()) != 0) {
        kLog.Failed(nullptr);
        continue;
      }
      Vec3 p, q;
      before.GetTerminalPoint(p.data());
      after.GetTerminalPoint(q.data());
      const Vec3 centre = sections[i].centre();
      RvMakeTrace::AddRTerminalTriangleInfo(data, mesh, areaIndex, areaTable, p.data(), q.data(), centre.data(),
                                            static_cast<long>(before.GetTerminalTriangle()),
                                            static_cast<long>(after.GetTerminalTriangle()), direction.data(), traceId,
                                            i, side, false);
    }
  }
}

}  // namespace mhns::trace

bool RvMakeTrace::AddRTerminalTriangleInfo(MhwReverseData& data, MhwMultiTriangle& mesh, AreaIndex& areaIndex,
                                           AreaTable& areaTable, const double* p, const double* q, const double* centre,
                                           long tp, long tq, const double* direction, long traceId, std::size_t i,
                                           long side, bool isCylinder) {
  if (!p || !q) return true;
  const Vec3 start = Vec3::From(p), end = Vec3::From(q), inside = Vec3::From(centre), reference = Vec3::From(direction);
  if (Distance(start, end) < kShortVector) return true;
  long count = 0;
  Section* section = OwnerSection(data, traceId, isCylinder, static_cast<long>(i), &count);
  if (!section || side < 0 || side > 1) return kLog.Failed(nullptr);
  const long recordedSection = static_cast<long>(i) == count - 1 ? static_cast<long>(i) - 1 : static_cast<long>(i);
  const MhwReverseData::TraceSectionInfo owner(traceId, recordedSection, side == 0);
  PassedPoints& arm = section->ModifyPassedPoints(side);
  const auto record = [&](long long triangle, const Vec3& from, const Vec3& to) {
    return RecordSegment(mesh, areaIndex, areaTable, triangle, from, to, inside, owner, isCylinder, arm);
  };
  if (tp == tq) return record(tp, start, end);

  // Along the cut of the mesh by the plane of the rim line and the reference direction.
  tbx::TbmTriangleSet* container = mesh.container();
  const double zeroTolerance = data.GetZeroTol(), shift = data.GetShiftDist();
  Vec3 planeNormal = Cross(end - start, reference);
  hxVecNrm(kShortVector, planeNormal.data(), planeNormal.data());
  mhns::DisplacedPoints cache;
  int edge = -1;
  double ratio = 0.0;
  Vec3 crossing;
  const Vec3 toEnd = end - start;
  if (!mhns::g_FindCrossEdgeForRefDir(mesh, start.data(), planeNormal.data(), static_cast<int>(tp), toEnd.data(),
                                      zeroTolerance, shift, edge, ratio, crossing.data(), cache)) {
    return kLog.Failed(nullptr);
  }
  if (!record(tp, start, crossing)) return false;
  const double startDistance = Distance(end, start);
  long long current = tp;
  for (int steps = 0;;) {
    std::vector<MhwTriangleP> beside;
    if (!mesh.edge(edge).GetAllTriangle(beside)) return kLog.Failed(nullptr);
    long long next = -1;
    for (const MhwTriangleP& candidate : beside) {
      if (candidate.index() != current) next = candidate.index();
    }
    if (next < 0) return Distance(end, crossing) <= startDistance;
    if (data.GetJudgeEdgeBorder().IsEdgeBorder(edge)) return true;

    Vec3 segmentStart = crossing, segmentEnd = end;
    if (next != tq) {
      const MhwTriangleP entered = mesh.triangle(next);
      if (!entered.IsValid()) return kLog.Failed(nullptr);
      bool found = false;
      for (const MhwEdgeP& side : entered.edges()) {
        if (side.index() == edge) continue;
        const auto ends = side.vertices();
        Vec3 a, b;
        if (!ends[0].IsValid() || !ends[1].IsValid()) return kLog.Failed(nullptr);
        if (!mhns::g_GetPointCodAtADistanceFromPlane(container, ends[0].index(), cache, planeNormal.data(),
                                                     crossing.data(), shift, a.data()) ||
            !mhns::g_GetPointCodAtADistanceFromPlane(container, ends[1].index(), cache, planeNormal.data(),
                                                     crossing.data(), shift, b.data())) {
          return kLog.Failed(nullptr);
        }
        const double sa = Dot(a - crossing, planeNormal), sb = Dot(b - crossing, planeNormal);
        if (sa * sb > 0.0) continue;
        if (std::abs(sa) < zeroTolerance || std::abs(sb) < zeroTolerance) return kLog.Failed(nullptr);
        if (Distance(end, crossing) < zeroTolerance) return true;
        planeNormal = Cross(end - crossing, reference);
        hxVecNrm(kShortVector, planeNormal.data(), planeNormal.data());
        edge = side.index();
        const double t = std::abs(sa) / (std::abs(sb) + std::abs(sa));
        crossing = a + t * (b - a);
        if (Distance(end, crossing) > startDistance) return false;
        segmentEnd = crossing;
        found = true;
        break;
      }
      if (!found) return kLog.Failed(nullptr);
    }
    if (!record(next, segmentStart, segmentEnd)) return false;
    if (next == tq) return true;
    if (++steps > kMaxRimSteps) return false;
    current = next;
  }
}

bool RvMakeTrace::AddFTerminalTriangleInfo(MhwReverseData& data, MhwMultiTriangle& mesh, AreaIndex& areaIndex,
                                           AreaTable& areaTable, long id, bool isCylinder) {
  long count = 0;
  if (!OwnerSection(data, id, isCylinder, 0, &count) || count < 2) return false;
  for (const long endSection : {0L, count - 1}) {
    const long neighbour = endSection == 0 ? 1 : count - 2;
    const Vec3 inside = (*OwnerSection(data, id, isCylinder, neighbour, &count)).centre();
    Section& section = *OwnerSection(data, id, isCylinder, endSection, &count);
    const Vec3 centre = section.centre();
    for (long side = 0; side < 2; ++side) {
      PassedPoints& arm = section.ModifyPassedPoints(side);
      const MhwReverseData::TraceSectionInfo owner(id, endSection, side == 0);
      const long last = arm.GetTerminalIndex();
      Vec3 terminal = arm.terminalPoint();
      const auto pointAt = [&](long index) {
        Vec3 point;
        arm.GetPassedPoint(index, point.data());
        return point;
      };
      const auto record = [&](long long triangle, const Vec3& from, const Vec3& to) {
        return RecordSegment(mesh, areaIndex, areaTable, triangle, from, to, inside, owner, isCylinder, arm);
      };
      if (!record(section.GetCenterTri(), centre, last >= 0 ? pointAt(0) : terminal)) return false;
      for (long j = 1; j <= last; ++j) {
        int before = -1, after = -1;
        arm.GetPassedEdge(j - 1, before);
        arm.GetPassedEdge(j, after);
        long long shared = -1;
        if (!SharedTriangle(mesh, before, after, shared)) return false;
        if (!record(shared, pointAt(j - 1), pointAt(j))) return false;
      }
      if (last >= 0 && !record(arm.GetTerminalTriangle(), pointAt(last), terminal)) return false;
    }
  }
  return true;
}

void RvMakeTrace::AttachTraceSectionLabelToTriangle(MhwReverseData& data, const std::deque<Section>& sections,
                                                    SectionLabels& labels, long traceId) {
  const long count = static_cast<long>(sections.size());
  const long half = count / 2;
  const double step = data.GetTraceStep();
  std::vector<long> order;
  for (long s = half - 1; s >= 0; --s) order.push_back(s);
  for (long s = half; s < count; ++s) order.push_back(s);

  // The owner of each triangle among this trace's sections: the one farther from the ends, unless the trace folds.
  std::map<long long, long> owners;
  for (const long s : order) {
    for (const long long triangle : sections[s].GetPassedTriangle()) {
      const auto [entry, inserted] = owners.try_emplace(triangle, s);
      if (inserted) continue;
      const long other = entry->second;
      const bool folds = std::abs(s - other) >= kFoldGap &&
                         0.5 * std::abs(s - other) * step > Distance(sections[s].centre(), sections[other].centre());
      const bool otherNearer = EndDistance(other, count) >= EndDistance(s, count);
      if (folds ? !otherNearer : otherNearer) entry->second = s;
    }
  }

  const auto& traces = data.GetTraceArray();
  for (const auto& [triangle, s] : owners) {
    if (const auto label = labels.Find(triangle)) {
      const long otherTrace = (*label)[0], otherSection = (*label)[1];
      if (otherTrace < 0 || otherTrace >= static_cast<long>(traces.size())) {
        kLog.Failed(nullptr);
        continue;
      }
      const long otherCount = traces[otherTrace].GetSectionNum();
      if (EndDistance(otherSection, otherCount) >= EndDistance(s, count)) continue;
    }
    labels.Set(triangle, {traceId, s});
  }
}

long RvMakeTrace::AttachWorkData2Trace(MhwReverseData& data, MhwMultiTriangle& mesh, TriangleFlags& traced,
                                       AreaTable& areaTable, AreaIndex& areaIndex, SectionLabels& labels) {
  auto& traces = data.ModifyTraceArray();
  for (std::size_t t = 0; t < traces.size(); ++t) {
    MhwReverseData::Trace& trace = traces[t];
    if (trace.GetID() < 0) continue;
    if (data.IsPartialReverseMode() && trace.IsTarget() && RemoveTerminalSections(trace, traced) != 0) {
      return kLog.Error("st_RemoveTerminalSections");
    }
    for (const Section& section : trace.GetSectionArray()) {
      for (const long long triangle : section.GetPassedTriangle()) traced.Set(triangle, true);
    }
    if (!AddFTerminalTriangleInfo(data, mesh, areaIndex, areaTable, trace.GetID(), false)) kLog.Failed(nullptr);
    mhns::trace::AddTerminalLines(data, mesh, areaIndex, areaTable, traces[t].GetSectionArray(), traces[t].GetID());
    AttachTraceSectionLabelToTriangle(data, traces[t].GetSectionArray(), labels, traces[t].GetID());
  }
  return 0;
}
