// Shared R-curves: the runs of sections along which a side of one fillet lies on a side of another.

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvMakeFeature.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeFeature");

using Section = MhwReverseData::Section;
using Trace = MhwReverseData::Trace;
using Pair = MhwReverseData::SharedRCurveFilletPair;

/// Runs and touches are followed across at least this many sections.
constexpr long kMinWindow = 5;

/// How many sections a touch may wander: half the perimeter of the triangle under the side's terminal, in steps.
long st_CalcSectionWindow(tbx::TbmTriangleSet* mesh, const MhwReverseData::PassedPointsOnSection& side, double step) {
  double corners[3][3];
  double perimeter = 0.0;
  if (MhwTriangleP(mesh, side.GetTerminalTriangle()).GetCoord(corners)) {
    for (int k = 0; k < 3; ++k) perimeter += Length(Vec3::From(corners[k]) - Vec3::From(corners[(k + 1) % 3]));
  }
  return std::max(kMinWindow, static_cast<long>(std::floor(0.5 * perimeter / step)) + 1);
}

bool st_IsSection(const std::vector<Trace>& traces, long trace, long section) {
  return trace >= 0 && trace < static_cast<long>(traces.size()) && section >= 0 &&
         section < traces[trace].GetSectionNum();
}

/// Each touching side names the section of the touched trace whose side lies nearest.
void st_PinTouches(std::vector<Trace>& traces, tbx::TbmTriangleSet* mesh, double step) {
  for (Trace& trace : traces) {
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < trace.GetSectionNum(); ++i) {
        MhwReverseData::PassedPointsOnSection& points = trace.ModifySection(i).ModifyPassedPoints(side);
        if (!points.IsTouchParallelTrace()) continue;
        const std::vector<MhwReverseData::TraceSectionInfo>& touches = points.GetTouchTraceSectionInfo();
        if (touches.empty() || touches.front().GetTraceID() < 0 || touches.front().GetSectionID() < 0 ||
            touches.front().GetTraceID() >= static_cast<long>(traces.size())) {
          kLog.Failed("touch without a trace section");
          continue;
        }
        const MhwReverseData::TraceSectionInfo touch = touches.front();
        const Trace& touched = traces[touch.GetTraceID()];
        const Vec3 terminal = points.terminalPoint();
        const long window = st_CalcSectionWindow(mesh, points, step);
        long nearest = touch.GetSectionID();
        double best = std::numeric_limits<double>::max();
        for (long k = touch.GetSectionID() - window; k <= touch.GetSectionID() + window; ++k) {
          if (k < 0 || k >= touched.GetSectionNum()) continue;
          const double distance =
              Length(touched.GetSection(static_cast<int>(k)).GetPassedPoints(touch.IsAscend() ? 0 : 1).terminalPoint() -
                     terminal);
          if (distance < best) {
            best = distance;
            nearest = k;
          }
        }
        points.SetTouchTraceSectionInfo(
            {MhwReverseData::TraceSectionInfo(touch.GetTraceID(), nearest, touch.IsAscend())});
      }
    }
  }
}

struct Run {
  long fillet = -1;
  long range[2] = {-1, -1};
  long other = -1;
  bool otherAscend = true;
  long firstTouched = -1;
  long lastTouched = -1;
};

void st_CloseRun(const Run& run, int side, long window, std::vector<Pair>& pairs) {
  const long rangeB[2] = {std::min(run.firstTouched, run.lastTouched), std::max(run.firstTouched, run.lastTouched)};
  if (run.range[0] < 0 || run.range[1] < 0 || run.other < 0 || rangeB[0] < 0) {
    kLog.Failed("shared R-curve run without data");
    return;
  }
  const bool ascend = side == 0;
  if (run.fillet == run.other && ascend == run.otherAscend) {
    // A fillet that touches the same side of itself must come back round from far enough away.
    const long gap = std::max(run.range[1], rangeB[1]) - std::min(run.range[0], rangeB[0]) -
                     (run.range[1] - run.range[0] + 1) - (rangeB[1] - rangeB[0] + 1);
    if (gap < window) return;
  }
  pairs.emplace_back(run.fillet, run.range, ascend, run.other, rangeB, run.otherAscend, -1);
}

void st_CollectRuns(const std::vector<Trace>& traces, tbx::TbmTriangleSet* mesh, double step,
                    std::vector<Pair>& pairs) {
  for (const Trace& trace : traces) {
    const long count = trace.GetSectionNum();
    for (int side = 0; side < 2; ++side) {
      bool open = false;
      Run run;
      for (long i = 0; i < count; ++i) {
        const Section& section = trace.GetSection(static_cast<int>(i));
        const MhwReverseData::PassedPointsOnSection& points = section.GetPassedPoints(side);
        const std::pair<long, long> own = section.GetFilletVertexBlendID();
        bool touches = false;
        bool breaks = false;
        long other = -1;
        long otherSection = -1;
        bool otherAscend = true;
        if (points.IsTouchParallelTrace()) {
          const std::vector<MhwReverseData::TraceSectionInfo>& list = points.GetTouchTraceSectionInfo();
          if (list.empty()) kLog.Failed("touch without a trace section");
          // A touch that names no section of a trace counts as none.
          if (list.empty() || !st_IsSection(traces, list.front().GetTraceID(), list.front().GetSectionID())) {
            breaks = own.first != 0;
          } else {
            const MhwReverseData::TraceSectionInfo& touch = list.front();
            const std::pair<long, long> tag =
                traces[touch.GetTraceID()].GetSection(static_cast<int>(touch.GetSectionID())).GetFilletVertexBlendID();
            if (own.first == 0 && tag.first == 0) {
              touches = true;
              other = tag.second;
              otherSection = touch.GetSectionID();
              otherAscend = touch.IsAscend();
            } else {
              breaks = true;
            }
          }
        }
        const long window = st_CalcSectionWindow(mesh, points, step);
        const bool last = i == count - 1;
        if (touches) {
          if (!open) {
            run = {own.second, {i, i}, other, otherAscend, otherSection, otherSection};
            open = true;
          } else if (run.fillet == own.second && run.other == other && run.otherAscend == otherAscend &&
                     i - run.range[1] <= window && std::abs(otherSection - run.lastTouched) <= window) {
            run.range[1] = i;
            run.lastTouched = otherSection;
            if (last) {
              st_CloseRun(run, side, window, pairs);
              open = false;
            }
          } else {
            st_CloseRun(run, side, window, pairs);
            open = !last;
            if (open) run = {own.second, {i, i}, other, otherAscend, otherSection, otherSection};
          }
        } else if (open && (i - run.range[1] > window || last || breaks)) {
          st_CloseRun(run, side, window, pairs);
          open = false;
        }
      }
    }
  }
}

/// The first and last section of a fillet, or nothing for an unknown one.
bool st_FilletSpan(const std::vector<MhwFillet>& fillets, long fillet, long& first, long& last) {
  if (fillet < 0 || fillet >= static_cast<long>(fillets.size()) || fillets[fillet].GetSectionIDInTrace().empty()) {
    return false;
  }
  first = fillets[fillet].GetSectionIDInTrace().front();
  last = fillets[fillet].GetSectionIDInTrace().back();
  return true;
}

/// Widens pairs of a single section by one at each end and drops those that run on from a neighbouring pair.
void st_CleanSingleSectionPairs(const std::vector<MhwFillet>& fillets, std::vector<Pair>& pairs) {
  std::vector<bool> dropped(pairs.size(), false);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    long fillet[2];
    long range[2][2];
    bool ascend[2];
    long boundaryEdge = -1;
    pairs[p].GetSharedRCurveData(fillet[0], range[0], ascend[0], fillet[1], range[1], ascend[1], boundaryEdge);
    if (range[0][0] != range[0][1] && range[1][0] != range[1][1]) continue;
    bool adjacent = false;
    for (std::size_t q = 0; q < pairs.size() && !adjacent; ++q) {
      if (q == p || dropped[q]) continue;
      long otherFillet[2];
      long otherRange[2][2];
      bool otherAscend[2];
      long otherEdge = -1;
      pairs[q].GetSharedRCurveData(otherFillet[0], otherRange[0], otherAscend[0], otherFillet[1], otherRange[1],
                                   otherAscend[1], otherEdge);
      for (int a = 0; a < 2 && !adjacent; ++a) {
        for (int b = 0; b < 2 && !adjacent; ++b) {
          adjacent = fillet[a] == otherFillet[b] &&
                     (otherRange[b][1] == range[a][0] - 1 || otherRange[b][0] == range[a][1] + 1);
        }
      }
    }
    for (int a = 0; a < 2; ++a) {
      long first = 0;
      long last = 0;
      if (!st_FilletSpan(fillets, fillet[a], first, last)) continue;
      range[a][0] = std::max(first, range[a][0] - 1);
      range[a][1] = std::min(last, range[a][1] + 1);
    }
    pairs[p] = Pair(fillet[0], range[0], ascend[0], fillet[1], range[1], ascend[1], boundaryEdge);
    dropped[p] = adjacent;
  }
  std::vector<Pair> kept;
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    if (!dropped[p]) kept.push_back(pairs[p]);
  }
  pairs = std::move(kept);
}

}  // namespace

void RvMakeFeature::MakeSharedRCurveFilletPairInfo(MhwReverseData& data) {
  std::vector<Pair>& pairs = data.ModifySharedRCurveFilletPairArray();
  pairs.clear();
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  const double step = data.GetTraceStep();
  st_PinTouches(data.ModifyTraceArray(), mesh, step);
  st_CollectRuns(data.GetTraceArray(), mesh, step, pairs);
  st_CleanSingleSectionPairs(data.GetFilletArray(), pairs);

  const mhns::DebugFileOpen file("SharedRCurveFilletPair.txt");
  for (const Pair& pair : pairs) {
    long fillet[2];
    long range[2][2];
    bool ascend[2];
    long boundaryEdge = -1;
    pair.GetSharedRCurveData(fillet[0], range[0], ascend[0], fillet[1], range[1], ascend[1], boundaryEdge);
    file.Print("Fillet [%d]  Section in Trace [%d - %d]%s", static_cast<int>(fillet[0]), static_cast<int>(range[0][0]),
               static_cast<int>(range[0][1]), ascend[0] ? "  Ascend\n" : "  Descend\n");
    file.Print("Fillet [%d]  Section in Trace [%d - %d]%s", static_cast<int>(fillet[1]), static_cast<int>(range[1][0]),
               static_cast<int>(range[1][1]), ascend[1] ? "  Ascend\n\n" : "  Descend\n\n");
  }
}
