// The points that a spring edge straight across a vertex blend passes: where two fillets are consecutive pieces of one
// trace, the trace's own sections through the blend; otherwise the continuations of the two fillets' sides into the
// blend, followed until they come close to each other.

#include <algorithm>
#include <utility>
#include <vector>

#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "reverse/blend_edges/BlendSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwVertexBlend");

/// A continuation stops where its next point would lie farther than this many trace steps from the last.
constexpr double kMaxJumpInSteps = 3.0;
/// The points of each continuation nearest to where the two meet are left out.
constexpr std::size_t kDroppedNearMeeting = 2;

using Continuation = std::vector<std::pair<Vec3, long>>;

void st_Push(const double* tolerances, tbx::TbmTriangleSet* mesh, long triangle, const Vec3& point, MhwPolyline& pass) {
  if (mhns::g_PushBackPolygonPointToPolyline(tolerances, mesh, 2, triangle, point.data(), pass) != 0)
    kLog.Failed("g_PushBackPolygonPointToPolyline");
}

/// The sections of the single run of the first fillet's trace inside the blend that neither starts nor ends the
/// trace, on the side facing away from the fillet, between the two ends.
void st_CollectPassPntOnTrace(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwReverseData& data,
                              const MhwFillet& first, bool firstAtStart, const MhwPolygonPoint& startPoint,
                              const MhwPolygonPoint& endPoint, const std::vector<RvTraceSectionRangeInfo>& ranges,
                              MhwPolyline& pass, long* specialMode) {
  pass.PushBack(startPoint);
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(first.GetTraceID()));
  const RvTraceSectionRangeInfo* inner = nullptr;
  long count = 0;
  for (const RvTraceSectionRangeInfo& range : ranges) {
    if (range.GetTraceID() != first.GetTraceID() || range.GetBeginSectionIndex() == 0 ||
        range.GetEndSectionIndex() == trace.GetSectionNum() - 1)
      continue;
    inner = &range;
    ++count;
  }
  if (count == 1) {
    const long begin = inner->GetBeginSectionIndex(), end = inner->GetEndSectionIndex();
    const int side = firstAtStart ? 0 : 1;
    const long stride = firstAtStart ? -1 : 1;
    for (long s = firstAtStart ? end : begin; firstAtStart ? s >= begin : s <= end; s += stride) {
      if (s < 0 || s >= trace.GetSectionNum()) continue;
      const MhwReverseData::PassedPointsOnSection& passed = trace.GetSection(static_cast<int>(s)).GetPassedPoints(side);
      Vec3 point{0, 0, 0};
      passed.GetTerminalPoint(point.data());
      st_Push(tolerances, mesh, static_cast<long>(passed.GetTerminalTriangle()), point, pass);
    }
    *specialMode = 1;
  }
  pass.PushBack(endPoint);
}

/// The run of the blend that goes on from the fillet's end along its trace; null when there is none.
const RvTraceSectionRangeInfo* st_FindRange(const MhwFillet& fillet, bool atStart,
                                            const std::vector<RvTraceSectionRangeInfo>& ranges) {
  const RvTraceSectionRangeInfo* found = nullptr;
  for (const RvTraceSectionRangeInfo& range : ranges) {
    if (range.GetTraceID() != fillet.GetTraceID()) continue;
    const std::deque<long>& sections = fillet.GetSectionIDInTrace();
    if (sections.empty()) {
      kLog.Failed("");
      continue;
    }
    if ((!atStart && sections.back() + 1 == range.GetBeginSectionIndex()) ||
        (atStart && sections.front() - 1 == range.GetEndSectionIndex()))
      found = &range;
  }
  return found;
}

/// How a fillet's side runs on into the blend: the points cut off at its corner, or else the side's ends on the
/// sections of the blend's run, walked away from the fillet.
/// @param exit the side by which the blend's rim leaves the fillet (else enters it).
Continuation st_Continue(const MhwReverseData& data, const MhwFillet& fillet, bool atStart, bool exit,
                         const std::vector<RvTraceSectionRangeInfo>& ranges, const double* endXyz, long endTriangle) {
  Continuation list;
  const RvTraceSectionRangeInfo* range = st_FindRange(fillet, atStart, ranges);
  if (range == nullptr) {
    kLog.Warning("cannot fing range");
    return list;
  }
  list.emplace_back(Vec3::From(endXyz), endTriangle);

  const int t = atStart ? 0 : 1;
  const int side = exit ? t : 1 - t;
  const auto& extra = fillet.GetExtraPoints(static_cast<MhwFillet::TERMINAL>(t), static_cast<MhwFillet::SIDE>(side));
  if (!extra.empty()) {
    if (atStart) {
      for (auto it = extra.rbegin(); it != extra.rend(); ++it) list.emplace_back(it->first, it->second);
    } else {
      for (const auto& [point, triangle] : extra) list.emplace_back(point, triangle);
    }
    return list;
  }

  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(fillet.GetTraceID()));
  const double maxJump = kMaxJumpInSteps * data.GetTraceStep();
  const long begin = range->GetBeginSectionIndex(), end = range->GetEndSectionIndex();
  const long stride = atStart ? -1 : 1;
  for (long s = atStart ? end : begin; atStart ? s >= begin : s <= end; s += stride) {
    if (s < 0 || s >= trace.GetSectionNum()) break;
    const MhwReverseData::PassedPointsOnSection& passed = trace.GetSection(static_cast<int>(s)).GetPassedPoints(side);
    if (passed.IsTouchParallelTrace()) break;
    Vec3 point{0, 0, 0};
    passed.GetTerminalPoint(point.data());
    if (Distance(point, list.back().first) > maxJump) break;
    list.emplace_back(point, static_cast<long>(passed.GetTerminalTriangle()));
  }
  return list;
}

}  // namespace

namespace mhns::blend_edges {

void CollectPassPnt(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwReverseData& data,
                    const MhwFillet& first, const MhwFillet& second, bool firstAtStart, bool secondAtStart,
                    const MhwPolygonPoint& startPoint, const MhwPolygonPoint& endPoint,
                    const std::vector<RvTraceSectionRangeInfo>& ranges, const double* startXyz, const double* endXyz,
                    long startTriangle, long endTriangle, MhwPolyline& pass, long* specialMode, bool* useTracePoint) {
  const bool sameTrace = first.GetTraceID() == second.GetTraceID();
  if (sameTrace) {
    *useTracePoint = true;
    const bool facing = (second.GetID() == first.GetID() + 1 && !firstAtStart && secondAtStart) ||
                        (first.GetID() == second.GetID() + 1 && firstAtStart && !secondAtStart);
    if (facing) {
      st_CollectPassPntOnTrace(tolerances, mesh, data, first, firstAtStart, startPoint, endPoint, ranges, pass,
                               specialMode);
      if (*specialMode == 1) return;
    }
  }

  pass.Clear();
  pass.PushBack(startPoint);
  if (*specialMode == 0 && !sameTrace) {
    const Continuation a = st_Continue(data, first, firstAtStart, true, ranges, startXyz, startTriangle);
    const Continuation b = st_Continue(data, second, secondAtStart, false, ranges, endXyz, endTriangle);
    if (!a.empty() && !b.empty()) {
      const double step = data.GetTraceStep();
      double limit = Distance(a.front().first, b.front().first) - step;
      bool hasBest = false, close = false;
      std::size_t bestA = 0, bestB = 0, cutA = a.size(), cutB = b.size();
      for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
          const double d = Distance(a[i].first, b[j].first);
          if (d < limit) limit = d, bestA = i, bestB = j, hasBest = true;
          // The first place where they come within a step, counted from the fillets, is where they meet.
          if (d < step && i + j < cutA + cutB) cutA = i, cutB = j, close = true;
        }
      }
      if (close) bestA = cutA, bestB = cutB, hasBest = true;
      if (hasBest) {
        const std::size_t kA = bestA > kDroppedNearMeeting ? bestA - kDroppedNearMeeting : 0;
        const std::size_t kB = bestB > kDroppedNearMeeting ? bestB - kDroppedNearMeeting : 0;
        for (std::size_t i = 1; i <= kA; ++i) st_Push(tolerances, mesh, a[i].second, a[i].first, pass);
        for (std::size_t j = kB; j >= 1; --j) st_Push(tolerances, mesh, b[j].second, b[j].first, pass);
        if (kA > 0 || kB > 0) *specialMode = 2;
      }
    }
  }
  pass.PushBack(endPoint);
}

}  // namespace mhns::blend_edges
