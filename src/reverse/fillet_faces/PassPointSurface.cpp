// A fillet surface through the pass points of some of its sections: a curve across each picked section, extended to
// the corners where the sides end, thinned where the curves crowd, and skinned.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iterator>
#include <vector>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/RvCreateFillet.h"
#include "system/System.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillet");

/// The stride between picked sections stays within these.
constexpr double kFewestSkipped = 1.0;
constexpr double kMostSkipped = 10.0;
/// A section end may move this many trace steps onto the side's edges.
constexpr double kSnapSteps = 10.0;
/// Positions along a side closer than this do not count as progress.
constexpr double kProgressMargin = 1e-8;
/// Picked curves closer than this share of a stride's length are dropped, unless at the end.
constexpr double kSpacingShare = 1.0 / 3.0;
/// When thinning, curves closer than this share of a stride's length at either side are taken as one.
constexpr double kThinningShare = 0.8;

/// A curve across the fillet and its position along it.
struct IsoCurve {
  tbx::TbmAutoNwCurvPtr curve;
  double parameter = 0.0;
};

/// Where a curve's end met a side: (index in the side's list, parameter on that edge).
using SidePosition = std::pair<int, double>;

bool st_IsBeyond(const SidePosition& position, const SidePosition& last) {
  if (position.first < 0) return false;
  if (position.first != last.first) return position.first > last.first;
  return position.second > last.second + kProgressMargin;
}

/// The point of the curve at the start (0), middle (0.5) or end (1) of its range. @return false when it fails.
bool st_PointAt(const double* tolerances, const _nw_curv* curve, double share, Vec3& point) {
  double from = 0.0;
  double to = 0.0;
  if (yc_GetNbcStartParam(curve, &from) != 0 || yc_GetNbcEndParam(curve, &to) != 0) return kLog.Failed("");
  if (nwGtPtVc(tolerances, 0, from + share * (to - from), curve, point) != 0) return kLog.Failed("");
  return true;
}

/// A copy of the curve moved by an offset. @return null when it fails.
_nw_curv* st_MovedCopy(const double* tolerances, const _nw_curv* curve, const Vec3& offset) {
  tbx::TbmAutoNwCurvPtr copy;
  if (nwCpyNbs(curve, copy.Out()) != 0 || nwMovNbs(tolerances, copy.Get(), offset) != 0) return nullptr;
  return copy.Detach();
}

/// Appends the control points of the curve to a file, one "x, y, z" a line. @return 0; 1 to 3 when the file, the
/// count or a point cannot be had.
long st_WriteCurveControlPoints(const std::string& path, const _nw_curv* curve) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file) return 1;
  long result = 0;
  int order = 0;
  int count = 0;
  if (nwGetInt(curve, &order, &count) != 0) {
    result = 2;
  } else {
    for (int i = 0; i < count && result == 0; ++i) {
      Vec3 point;
      if (yc_GetNbcCptOrd(1e-12, curve, i, point) != 0) {
        result = 3;
      } else {
        std::fprintf(file, "%lf, %lf, %lf\n", point.x, point.y, point.z);
      }
    }
  }
  std::fclose(file);
  return result;
}

/// The sections picked from the usable range, each as a curve between its pass points, the corners where a side
/// starts or ends later than the other taking the place of those points.
class SectionPicker {
 public:
  SectionPicker(const double* tolerances, double traceStep, int controlPointCount, int stride,
                const std::vector<MhwReverseData::Section>& sections, const RvCreateFillet::FilletInfo& info,
                const RvCreateFillet::BoundaryVertexInfo& corners, const RvCreateFillet::EdgeUseList* sides,
                const MhwReverseData::ZarEdgeSet& borderEdges, bool connectSet[2][2], double connectPoints[2][2][3])
      : m_tolerances(tolerances),
        m_traceStep(traceStep),
        m_controlPointCount(controlPointCount),
        m_stride(stride),
        m_sections(sections),
        m_info(info),
        m_corners(corners),
        m_sides(sides),
        m_borderEdges(borderEdges),
        m_connectSet(connectSet),
        m_connectPoints(connectPoints) {}

  /// @return false for a candidate outside the sections.
  bool Pick(std::deque<IsoCurve>& curves) {
    const int first = std::max(m_info.iStartIndex[0], m_info.iStartIndex[1]);
    const int last = std::min(m_info.iEndIndex[0], m_info.iEndIndex[1]);
    int step = m_stride;
    for (int index = first;; index = index + 3 * m_stride / 2 >= last ? last : index + step) {
      if (index < 0 || index >= static_cast<int>(m_sections.size())) {
        kLog.Failed(mhns::Format("iIndex = %d, iStartIndex = %d, iEndIndex = %d, vzTraceSection.size() = %d", index,
                                 first, last, static_cast<int>(m_sections.size()))
                        .c_str());
        return false;
      }
      step = TryCandidate(index, index == last, curves) ? m_stride : 1;
      if (index >= last) return true;
    }
  }

 private:
  /// @return whether the candidate was accepted.
  bool TryCandidate(int index, bool isLast, std::deque<IsoCurve>& curves) {
    const MhwReverseData::Section& section = m_sections[index];
    Vec3 ends[2];
    bool snap[2] = {true, true};
    bool isCorner = false;
    for (int side = 0; side < 2; ++side) {
      section.GetPassedPoints(side).GetTerminalPoint(ends[side].data());
      const int other = 1 - side;
      // The side that starts later, or ends earlier, than the other reaches its corner at this section.
      const bool startsHere = index == m_info.iStartIndex[side] && !m_info.bIsStartOnBoundary[side] &&
                              m_info.iStartIndex[side] >= m_info.iStartIndex[other];
      const bool endsHere = index == m_info.iEndIndex[side] && !m_info.bIsEndOnBoundary[side] &&
                            m_info.iEndIndex[side] <= m_info.iEndIndex[other];
      for (int end = 0; end < 2; ++end) {
        if (!(end == 0 ? startsHere : endsHere)) continue;
        if (!m_corners.abIsValid[side][end]) {
          kLog.Failed("");
          continue;
        }
        ends[side] = Vec3::From(m_corners.adPosition[side][end]);
        snap[side] = false;
        isCorner = true;
        m_connectSet[end][side] = true;
        std::copy_n(m_corners.adPosition[side][end], 3, m_connectPoints[end][side]);
      }
    }

    tbx::TbmAutoNwCurvPtr curve;
    SidePosition hits[2] = {{-1, -1.0}, {-1, -1.0}};
    if (!section.CreateSectionCurve(m_tolerances, m_controlPointCount, ends[0].data(), ends[1].data(), nullptr, nullptr,
                                    snap[0], snap[1], kSnapSteps * m_traceStep, m_sides[0], m_sides[1], false,
                                    m_borderEdges, hits[0], hits[1], curve.Out()) ||
        !curve) {
      return kLog.Failed("");
    }
    if (!isCorner && !(st_IsBeyond(hits[0], m_lastOnSide[0]) && st_IsBeyond(hits[1], m_lastOnSide[1]))) return false;

    Vec3 middle;
    if (!st_PointAt(m_tolerances, curve.Get(), 0.5, middle)) return false;
    double distance = 0.0;
    if (!curves.empty()) {
      distance = Distance(middle, m_lastMiddle);
      if (distance < m_stride * m_traceStep * kSpacingShare && !isLast) return false;
    }
    const double parameter = curves.empty() ? 0.0 : curves.back().parameter + distance;
    curves.push_back({std::move(curve), parameter});
    m_lastMiddle = middle;
    m_lastOnSide[0] = hits[0];
    m_lastOnSide[1] = hits[1];
    return true;
  }

  const double* m_tolerances;
  double m_traceStep;
  int m_controlPointCount;
  int m_stride;
  const std::vector<MhwReverseData::Section>& m_sections;
  const RvCreateFillet::FilletInfo& m_info;
  const RvCreateFillet::BoundaryVertexInfo& m_corners;
  const RvCreateFillet::EdgeUseList* m_sides;
  const MhwReverseData::ZarEdgeSet& m_borderEdges;
  bool (*m_connectSet)[2];
  double (*m_connectPoints)[2][3];
  SidePosition m_lastOnSide[2] = {{-1, -1.0}, {-1, -1.0}};
  Vec3 m_lastMiddle{};
};

/// Extends the curves at one terminal to the vertices where the sides end, for each side that ends on a border or
/// sharp edge or reaches beyond the terminal section of the other. `moved` tells whether the end curve was moved
/// there, `addedOuter` whether a second curve went beyond it, to reach the farther of two corners.
/// @return false when a curve operation fails.
bool st_ExtendToTerminal(const double* tolerances, int terminal, const RvCreateFillet::FilletInfo& info,
                         const ZarEdgeSequence* sides, std::deque<IsoCurve>& curves, bool connectSet[2][2],
                         double connectPoints[2][2][3], bool& moved, bool& addedOuter) {
  moved = false;
  addedOuter = false;
  IsoCurve& end = terminal == 0 ? curves.front() : curves.back();
  bool extended[2] = {false, false};
  Vec3 corner[2];
  Vec3 offset[2];
  Vec3 curveEnd[2];
  double lengths[2] = {0.0, 0.0};
  for (int side = 0; side < 2; ++side) {
    if (sides[side].IsEmpty()) {
      kLog.Failed("");
      continue;
    }
    _YX_VERTEX* vertex = terminal == 0 ? sides[side].GetStartVertex() : sides[side].GetEndVertex();
    if (yx_GetVertexGeometry(vertex, corner[side]) != 0) return kLog.Failed("");
    const int other = 1 - side;
    extended[side] = terminal == 0 ? info.bIsStartOnBoundary[side] || info.iStartIndex[side] < info.iStartIndex[other]
                                   : info.bIsEndOnBoundary[side] || info.iEndIndex[side] > info.iEndIndex[other];
    if (!extended[side]) continue;
    connectSet[terminal][side] = true;
    std::copy_n(corner[side].data(), 3, connectPoints[terminal][side]);
    if (!st_PointAt(tolerances, end.curve.Get(), side == 0 ? 0.0 : 1.0, curveEnd[side])) return false;
    offset[side] = corner[side] - curveEnd[side];
    lengths[side] = Length(offset[side]);
  }
  moved = extended[0] || extended[1];
  // Curves before the first one take parameters below it, curves after the last one above it.
  const double sense = terminal == 0 ? -1.0 : 1.0;
  const double parameter = end.parameter;

  if (extended[0] && extended[1]) {
    const int near = lengths[0] < lengths[1] ? 0 : 1;
    const int far = 1 - near;
    // The copy that reaches the nearer corner, its other end held on the far side's edges.
    Vec3 onFarSide = curveEnd[far] + offset[near];
    if (sides[far].CalcNearestPoint(Vec3(onFarSide).data(), tolerances[0], false, nullptr, nullptr, onFarSide.data(),
                                    nullptr, nullptr) != 0) {
      return kLog.Failed("");
    }
    tbx::TbmAutoNwCurvPtr moved(st_MovedCopy(tolerances, end.curve.Get(), offset[near]));
    tbx::TbmAutoNwCurvPtr reaching;
    if (!moved || ftCvPtF4(moved.Get(), far == 0 ? 1 : 2, onFarSide, 0, tolerances, reaching.Out()) != 0 ||
        yx_NormalizeCurve(reaching.Get()) != 0) {
      return kLog.Failed("");
    }
    tbx::TbmAutoNwCurvPtr outer(st_MovedCopy(tolerances, reaching.Get(), corner[far] - onFarSide));
    if (!outer) return kLog.Failed("");
    end = {std::move(reaching), parameter + sense * lengths[near]};
    IsoCurve beyond{std::move(outer), parameter + sense * lengths[far]};
    if (terminal == 0) {
      curves.push_front(std::move(beyond));
    } else {
      curves.push_back(std::move(beyond));
    }
    addedOuter = true;
  } else if (extended[0] || extended[1]) {
    const int side = extended[0] ? 0 : 1;
    tbx::TbmAutoNwCurvPtr moved(st_MovedCopy(tolerances, end.curve.Get(), offset[side]));
    if (!moved) return kLog.Failed("");
    end = {std::move(moved), parameter + sense * lengths[side]};
  }
  return true;
}

/// The curves to skin and their parameters: a cluster of curves close together at either side is represented by one
/// near its middle.
void st_ThinCurves(double spacing, const std::deque<IsoCurve>& curves, const double* tolerances,
                   std::vector<const _nw_curv*>& selected, std::vector<double>& parameters) {
  const int count = static_cast<int>(curves.size());
  std::vector<Vec3> starts(count);
  std::vector<Vec3> ends(count);
  for (int j = 0; j < count; ++j) {
    st_PointAt(tolerances, curves[j].curve.Get(), 0.0, starts[j]);
    st_PointAt(tolerances, curves[j].curve.Get(), 1.0, ends[j]);
  }
  std::vector<int> picks = {0};
  int lastByDistance = 0;
  for (int j = 1; j < count; ++j) {
    const int last = picks.back();
    if (Distance(starts[j], starts[last]) >= spacing && Distance(ends[j], ends[last]) >= spacing) {
      picks.push_back(j);
      lastByDistance = j;
    } else if (j == count - 1) {
      if (picks.size() == 1) {
        picks.push_back(j);
      } else {
        picks.back() = j;
      }
    } else if (picks.size() > 1) {
      picks.back() = (j + lastByDistance) / 2;
    }
  }

  constexpr double kNoDistance = 1e-12;
  selected.clear();
  parameters.clear();
  for (std::size_t m = 0; m < picks.size(); ++m) {
    selected.push_back(curves[picks[m]].curve.Get());
    if (m == 0) {
      parameters.push_back(0.0);
      continue;
    }
    const double a = Distance(starts[picks[m]], starts[picks[m - 1]]);
    const double b = Distance(ends[picks[m]], ends[picks[m - 1]]);
    parameters.push_back(parameters.back() + (a <= kNoDistance || b <= kNoDistance ? 0.0 : std::sqrt(a * b)));
  }
  if (picks.size() == 2) {
    for (std::size_t m = 0; m < 2; ++m) parameters[m] = curves[picks[m]].parameter - curves.front().parameter;
  }
}

/// Skins the curves, thinned, into a surface. @return the result of the interpolation.
long st_Skin(const double* tolerances, double spacing, const std::deque<IsoCurve>& curves,
             std::vector<const _nw_curv*>& selected, tbx::TbmAutoNfSurfPtr& surface) {
  std::vector<double> parameters;
  st_ThinCurves(spacing, curves, tolerances, selected, parameters);
  const long code = gm_InterpolateCurvesByCubicSpline(static_cast<long>(selected.size()), selected.data(),
                                                      parameters.data(), surface.Out());
  if (surface) yx_NormalizeSurface(surface.Get());
  return code;
}

/// Whether the control net of the surface folds over itself.
bool st_NetFolds(const double* tolerances, const _nf_surf* surface) {
  int folds = 0;
  if (const long code = gr_PredictSelfIntSurfByCtrlPnts(tolerances, 0.0, surface, &folds)) {
    kLog.FailedWith(code, "gr_PredictSelfIntSurfByCtrlPnts");
    return false;
  }
  return folds != 0;
}

}  // namespace

double RvCreateFillet::GetAverageWidth(const std::vector<MhwReverseData::Section>& sections) {
  if (sections.empty()) return 0.0;
  double total = 0.0;
  for (const MhwReverseData::Section& section : sections) {
    double centre[3];
    section.GetCenter(centre);
    for (long side = 0; side < 2; ++side) total += section.GetPassedPoints(side).CalcTotalLength(centre);
  }
  return total / static_cast<double>(sections.size());
}

bool RvCreateFillet::CreateSurfaceByPassPoints(double traceStep, int controlPointCount, long filletId,
                                               const std::vector<MhwReverseData::Section>& sections,
                                               const FilletInfo& info, const BoundaryVertexInfo& corners,
                                               const EdgeUseList& side0, const EdgeUseList& side1,
                                               const ZarEdgeSequence* sides,
                                               const MhwReverseData::ZarEdgeSet& borderEdges, _nf_surf** surface,
                                               bool connectSet[2][2], double connectPoints[2][2][3]) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  for (int terminal = 0; terminal < 2; ++terminal) connectSet[terminal][0] = connectSet[terminal][1] = false;

  const EdgeUseList* sideLists[2] = {&side0, &side1};
  bool degenerate = false;
  for (int side = 0; side < 2; ++side) {
    if (!sideLists[side]->empty()) continue;
    kLog.Failed(mhns::Format("FilletID=%ld  Degenerated R-terminal [%d]", filletId, side).c_str());
    degenerate = true;
  }
  if (degenerate) return false;
  if (controlPointCount < 1) return kLog.Failed("");

  // Clamped as a double: a trace step of 0 gives infinity, or nothing at all.
  double skipped = GetAverageWidth(sections) / traceStep / (controlPointCount + 1) + 0.5;
  skipped = std::isnan(skipped) ? kFewestSkipped : std::clamp(skipped, kFewestSkipped, kMostSkipped);
  const int stride = static_cast<int>(skipped);

  const EdgeUseList sideUses[2] = {side0, side1};
  std::deque<IsoCurve> curves;
  SectionPicker picker(tolerances, traceStep, controlPointCount, stride, sections, info, corners, sideUses, borderEdges,
                       connectSet, connectPoints);
  if (!picker.Pick(curves)) return false;
  if (curves.empty()) return kLog.Failed("");

  // One picked curve is the end curve of both terminals. Each terminal extends a copy of its own: moved onto the
  // corners of the first terminal and then on to those of the second, the one curve would leave nothing at the
  // first, and the skin would shrink to a strip across the second end, far from the sides that it is to carry.
  const bool onePicked = curves.size() == 1;
  if (onePicked) {
    tbx::TbmAutoNwCurvPtr copy;
    if (nwCpyNbs(curves.front().curve.Get(), copy.Out()) != 0) return kLog.Failed("");
    curves.push_back({std::move(copy), curves.front().parameter});
  }
  bool moved[2] = {false, false};
  bool addedOuter[2] = {false, false};
  for (int terminal = 0; terminal < 2; ++terminal) {
    if (!st_ExtendToTerminal(tolerances, terminal, info, sides, curves, connectSet, connectPoints, moved[terminal],
                             addedOuter[terminal])) {
      return false;
    }
  }
  // Moved by neither terminal, the copy is the picked curve once more.
  if (onePicked && !moved[0] && !moved[1]) curves.pop_back();
  if (curves.size() == 1) {
    kLog.Warning("Cannot create fillet surface (only 1 Section)");
    return false;
  }

  const double spacing = kThinningShare * traceStep * stride;
  std::vector<const _nw_curv*> selected;
  tbx::TbmAutoNfSurfPtr skinned;
  const long code = st_Skin(tolerances, spacing, curves, selected, skinned);
  // A corner that lies along the end of the fillet rather than beyond its end curve, as where a side turns to run
  // along a rim, puts the outer curve beside the end curve, and the skin folds back over itself between them. The
  // surface then goes without the outer curves, reaching the nearer corners, and the fit to the edges does the rest.
  if (code == 0 && (addedOuter[0] || addedOuter[1]) && st_NetFolds(tolerances, skinned.Get())) {
    std::deque<IsoCurve> inner(std::make_move_iterator(curves.begin() + (addedOuter[0] ? 1 : 0)),
                               std::make_move_iterator(curves.end() - (addedOuter[1] ? 1 : 0)));
    std::vector<const _nw_curv*> innerSelected;
    tbx::TbmAutoNfSurfPtr unfolded;
    if (inner.size() > 1 && st_Skin(tolerances, spacing, inner, innerSelected, unfolded) == 0 &&
        !st_NetFolds(tolerances, unfolded.Get())) {
      kLog.Info(mhns::Format("FilletID=%ld  The curves beyond the end curves folded the surface: left out.", filletId)
                    .c_str());
      skinned = std::move(unfolded);
    }
  }
  if (code != 0) {
    const std::string& directory = mhns::DebugFileOpen::GetDebugLogDir();
    if (!directory.empty()) {
      const std::string path =
          mhns::Format("%s/iso-curves_%lu_%ld.dat", directory.c_str(), sys::GetCurrentProcessId(), filletId);
      for (const _nw_curv* curve : selected) st_WriteCurveControlPoints(path, curve);
    }
    kLog.FailedWith(code, "Failed to create surface from isocurves.");
    return false;
  }
  *surface = skinned.Detach();
  return true;
}
