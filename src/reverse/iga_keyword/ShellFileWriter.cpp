// The faces of a kernel shell body written as NURBS shell patches.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <ranges>
#include <set>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "nurbs/Nurbs.h"
#include "nurbs/Project.h"
#include "reverse/IgaLSFileData.h"
#include "reverse/IgaLSFileWriter.h"
#include "reverse/iga_keyword/KeywordCards.h"
#include "reverse/kernel_helpers/ParameterLoops.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaLSFileWriter");
constexpr const char* kFunction = "IgaLSFileWriter::WriteShellBody";
constexpr const char* kFileWriter = "WriteShellNurbsPatch";
constexpr long kShellSectionForm = 201;
/// What the writer gives when it is cancelled.
constexpr long kCancelled = -2;
/// The nodes of a large body take a second to format; a poll costs next to nothing beside this many of them.
constexpr std::size_t kNodesBetweenPolls = 4096;

struct st_ShellPatch {
  long patchId = 0;
  const _nf_surf* surface = nullptr;  // the kernel's, or `reseamed`
  /// The face's surface with its seam moved, where its loops run across the seam.
  std::unique_ptr<_nf_surf> reseamed;
  std::vector<long> containerIds;  // s outer, r inner
  std::vector<double> weights;
  std::vector<std::vector<long>> loops;  // curve ids
};

/// A failure of the entry point: reported and its result returned.
long st_Fail(long result, long code, const char* what, int line = __builtin_LINE()) {
  kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, what, line);
  return result;
}

long st_FileFail(long result, long code, const char* what, int line = __builtin_LINE()) {
  kLog.Push(kFileWriter, code, what, line);
  return result;
}

long st_OrientVolume(void* volume) { return yx_ChangeFaceDirectionInVolume(1, static_cast<_YX_VOLUME*>(volume)); }

/// How far, as a share of the surface's parameter range, a control point of a trimming curve may stray outside that
/// range across a seam and still be moved onto the border. A curve that goes on round a closed surface strays further,
/// and is written as it is.
constexpr double kParameterSlack = 1e-3;
/// Ends of two curves of a loop no further apart than this share of the parameter range are taken to meet: the
/// file's decimals do not tell them apart. Points of a surface no further apart than this share of its size are one
/// point to a reader.
constexpr double kMeetingShare = 1e-6;
/// How many times the spans under a control point outside the parameter range are halved before the point is moved.
constexpr int kHalvings = 8;
/// Within this share of its size a surface closes on itself across a seam.
constexpr double kClosedShare = 1e-3;
/// Points at which a line between two ends on either side of a seam is looked at, to tell whether it runs along a pole.
constexpr int kPoleSamples = 8;
/// The turn between two segments of a tessellation of a trimming curve, at most.
constexpr double kTurnRadians = 0.1;

/// The distance within which a surface that closes on itself counts as closed: the model's gap, or less on a small
/// surface. @return 0, or the code of the call that failed.
long st_ClosingReach(const _nf_surf* surface, double& reach) {
  double gap = 0;
  if (const long code = yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gap)) return code;
  reach = std::min(gap, kClosedShare * nurbs::BoxOf(surface->controlPoints()).diagonal());
  return 0;
}

/// How far `point` lies outside the parameter range, as a share of it, in the direction where it lies farthest out.
double st_Stray(const Vec3& point, const double (&low)[2], const double (&high)[2]) {
  double stray = 0;
  for (std::size_t axis = 0; axis < 2; ++axis) {
    const double beyond = std::max(low[axis] - point[axis], point[axis] - high[axis]);
    stray = std::max(stray, beyond / (high[axis] - low[axis]));
  }
  return stray;
}

/// The curve with knots added in the middle of the spans under each control point that lies outside the parameter
/// range by more than the file's decimals show and more than twice as far as the curve at that point's parameter, until
/// there is none or the spans have been halved kHalvings times. A curve that runs along the border, or touches it, can
/// lie inside while its control points lie far beyond; each halving brings them nearer the curve, so that moving them
/// onto the border then moves the curve little further than it strays itself.
nurbs::Curve st_NearerItsControlPoints(nurbs::Curve curve, const double (&low)[2], const double (&high)[2]) {
  for (int halving = 0; halving < kHalvings; ++halving) {
    const nurbs::Basis& basis = curve.basis();
    const std::vector<double>& knots = basis.knots();
    std::vector<double> middles;
    for (int index = 0; index < curve.count(); ++index) {
      const double stray = st_Stray(curve.controlPoints()[static_cast<std::size_t>(index)].point(), low, high);
      if (stray <= kMeetingShare || stray <= 2 * st_Stray(curve.PointAt(basis.Greville(index)), low, high)) continue;
      for (auto span = static_cast<std::size_t>(index); span < static_cast<std::size_t>(index + basis.order());
           ++span) {
        if (knots[span] < knots[span + 1]) middles.push_back(std::midpoint(knots[span], knots[span + 1]));
      }
    }
    if (middles.empty()) break;
    std::ranges::sort(middles);
    middles.erase(std::unique(middles.begin(), middles.end()), middles.end());
    curve = nurbs::Rebased(curve, basis.WithKnots(middles));
  }
  return curve;
}

/// Moves the control points of a trimming curve that lie outside the surface's parameter range onto its border.
/// With positive weights the curve is a convex blend of its control points, so it then stays inside the range and
/// moves no further than the farthest point did; two curves that met before still meet. The feet of an edge never
/// leave the range of an open surface, so a curve fitted to them that does, as one may that runs along a border into
/// a pole, overshoots: it is moved back however far it strays. Across a seam a curve may go on round the surface, and
/// only a point that strays a little is moved. Knots are added first where points lie outside, so that the curve
/// moves about as far as it strays, and not as far as its control points do. @return 0, or the code of the call that
/// failed.
long st_KeepWithinParameters(const _nf_surf* surface, tbx::TbmAutoNwCurvPtr& curve) {
  double low[2] = {}, high[2] = {};
  if (const long code = gm_GetSurfParamRange(surface, &low[0], &high[0], &low[1], &high[1])) return code;
  double reach = 0;
  if (const long code = st_ClosingReach(surface, reach)) return code;
  const bool closed[2] = {nurbs::IsClosed(*surface, nurbs::kU, reach), nurbs::IsClosed(*surface, nurbs::kV, reach)};
  bool outside = false;
  for (const nurbs::Weighted& weighted : curve.Get()->controlPoints()) {
    const Vec3 point = weighted.point();
    for (std::size_t axis = 0; axis < 2; ++axis) {
      const double slack = kParameterSlack * (high[axis] - low[axis]);
      if (point[axis] >= low[axis] && point[axis] <= high[axis]) continue;
      if (closed[axis] && (point[axis] < low[axis] - slack || point[axis] > high[axis] + slack)) return 0;
      outside = true;
    }
  }
  if (!outside) return 0;
  const nurbs::Curve nearer = st_NearerItsControlPoints(*curve.Get(), low, high);
  std::vector<nurbs::Weighted> points = nearer.controlPoints();
  for (nurbs::Weighted& weighted : points) {
    Vec3 point = weighted.point();
    for (std::size_t axis = 0; axis < 2; ++axis) point[axis] = std::clamp(point[axis], low[axis], high[axis]);
    weighted = nurbs::Weighted::From(point, weighted.w);
  }
  curve.Reset(new _nw_curv(nearer.basis(), std::move(points), curve.Get()->type()));
  return 0;
}

/// Points at which each trimming curve of a face is looked at, to tell how far its loops reach along a closed surface.
constexpr int kReachSamples = 32;

/// The curve moved along one parameter by `shift`.
_nw_curv st_Shifted(const _nw_curv& curve, nurbs::Direction direction, double shift) {
  std::vector<nurbs::Weighted> points = curve.controlPoints();
  for (nurbs::Weighted& point : points) (direction == nurbs::kU ? point.x : point.y) += shift * point.w;
  return _nw_curv(curve.basis(), std::move(points), curve.type());
}

/// How far a trimming curve reaches along one parameter, each point looked at moved by `shift`.
nurbs::Interval st_Reach(const _nw_curv& curve, nurbs::Direction direction, double shift) {
  nurbs::Interval reach{HUGE_VAL, -HUGE_VAL};
  for (int k = 0; k <= kReachSamples; ++k) {
    const double at = curve.PointAt(curve.range().first + curve.range().length() * k / kReachSamples)[direction];
    reach = {std::min(reach.first, at + shift), std::max(reach.last, at + shift)};
  }
  return reach;
}

/// Halvings of a span of a trimming curve while the place where it crosses a seam is sought.
constexpr int kSeamBisections = 52;

/// Where in `range` a seam can lie that none of `spans` reaches across, each moved by whole periods: at the start of
/// the range where none does there, else midway between the end of a span and the next start round the period. None
/// where they leave no such place.
std::optional<double> st_SeamBeside(const std::vector<nurbs::Interval>& spans, const nurbs::Interval& range,
                                    double slack) {
  const double period = range.length();
  const auto clear = [&](double seam) {
    return std::ranges::all_of(spans, [&](const nurbs::Interval& span) {
      return span.last - period * std::floor((span.first - seam + slack) / period) <= seam + period + slack;
    });
  };
  if (clear(range.first)) return range.first;
  for (const nurbs::Interval& span : spans) {
    double gap = HUGE_VAL;
    for (const nurbs::Interval& other : spans) {
      const double on = other.first - span.last;
      gap = std::min(gap, on - period * std::floor(on / period));
    }
    if (const double seam = range.Wrap(span.last + gap / 2); clear(seam)) return seam;
  }
  return std::nullopt;
}

/// Makes the two loops of a band round a surface along `direction`, such as the circles of a band round a cylinder
/// without a seam edge, one loop within the parameters: each, unrolled by `shifts`, is cut where it first meets the
/// seam of the parameters and laid from there round to the seam again, and the two are joined by lines along the
/// seam's two sides; the loops that do not run round are moved by whole periods into the parameters. Where one of
/// those reaches across the seam, as a hole in a band may, the band is cut where none reaches, on a copy of the
/// surface whose seam lies there. A reader takes a loop that runs round, open in the parameters, for no bound. Unless
/// there are two such loops running round opposite ways, each once, and every loop then lies within the parameters,
/// the loops are left as they are.
void st_CutRoundLoopsAtSeam(st_ShellPatch& patch, std::vector<tbx::TbmAutoNwCurvPtr>& curves,
                            nurbs::Direction direction, const std::vector<std::vector<double>>& shifts) {
  nurbs::Interval range = patch.surface->range(direction);
  const double period = range.length(), slack = kMeetingShare * period;
  const auto curveOf = [&curves](long id) -> const _nw_curv& {
    return *curves[static_cast<std::size_t>(id) - 1].Get();
  };
  const auto along = [direction](const _nw_curv& curve, double t) { return curve.PointAt(t)[direction]; };
  // How many times each loop runs round, and how far along those that do not reach.
  std::vector<double> turnsOf;
  std::vector<nurbs::Interval> holes;
  for (std::size_t l = 0; l < patch.loops.size(); ++l) {
    const std::vector<long>& loop = patch.loops[l];
    const _nw_curv &first = curveOf(loop.front()), &last = curveOf(loop.back());
    turnsOf.push_back(
        std::round((along(last, last.range().last) + shifts[l].back() - along(first, first.range().first)) / period));
    if (turnsOf.back() != 0) continue;
    nurbs::Interval& span = holes.emplace_back(nurbs::Interval{HUGE_VAL, -HUGE_VAL});
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const nurbs::Interval reach = st_Reach(curveOf(loop[k]), direction, shifts[l][k]);
      span = {std::min(span.first, reach.first), std::max(span.last, reach.last)};
    }
  }
  const std::optional<double> seamBeside = st_SeamBeside(holes, range, slack);
  if (!seamBeside) return;
  std::optional<nurbs::Surface> reseamed;
  if (*seamBeside != range.first) {
    try {
      reseamed = nurbs::WithSeamAt(*patch.surface, direction, *seamBeside);
    } catch (const nurbs::Error& error) {
      kLog.WarningWith(error.status(), "nurbs::WithSeamAt");
    }
    if (!reseamed) return;
    range = reseamed->range(direction);
  }
  // The loops laid anew: their curves, each with its shift, where all fit.
  std::vector<std::vector<std::pair<_nw_curv, double>>> laid;
  std::vector<std::size_t> round;
  for (std::size_t l = 0; l < patch.loops.size(); ++l) {
    const std::vector<long>& loop = patch.loops[l];
    const _nw_curv& first = curveOf(loop.front());
    const double start = along(first, first.range().first), turns = turnsOf[l];
    std::vector<std::pair<_nw_curv, double>>& pieces = laid.emplace_back();
    // A loop that starts on the seam runs round from there as it is.
    const bool onSeam = std::abs(std::remainder(start - range.first, period)) <= slack;
    if (turns == 0 || onSeam) {
      for (std::size_t k = 0; k < loop.size(); ++k) pieces.emplace_back(curveOf(loop[k]), shifts[l][k]);
      if (turns != 0) round.push_back(l);
      continue;
    }
    round.push_back(l);
    if (std::abs(turns) != 1) return;
    // The first seam that the loop meets after its start, and the curve and parameter where it does.
    const double seam = range.first + period * (turns > 0 ? std::floor((start - range.first + slack) / period) + 1
                                                          : std::ceil((start - range.first - slack) / period) - 1);
    std::optional<std::pair<std::size_t, double>> cut;
    for (std::size_t k = 0; k < loop.size() && !cut; ++k) {
      const _nw_curv& curve = curveOf(loop[k]);
      const nurbs::Interval span = curve.range();
      for (int i = 0; i < kReachSamples && !cut; ++i) {
        double a = span.first + span.length() * i / kReachSamples,
               b = span.first + span.length() * (i + 1) / kReachSamples;
        const double fa = along(curve, a) + shifts[l][k] - seam, fb = along(curve, b) + shifts[l][k] - seam;
        if (fa * fb > 0 || fa == fb) continue;
        for (int h = 0; h < kSeamBisections; ++h) {
          const double middle = std::midpoint(a, b);
          ((along(curve, middle) + shifts[l][k] - seam) * fa > 0 ? a : b) = middle;
        }
        cut = {k, std::midpoint(a, b)};
      }
    }
    if (!cut) return;
    const auto [at, t] = *cut;
    const _nw_curv& crossed = curveOf(loop[at]);
    const double wrap = turns * period;
    // From the seam on to the loop's start, then on from its start, a turn further, back to the seam.
    const bool atStart = t - crossed.range().first <= kMeetingShare * crossed.range().length();
    const bool atEnd = crossed.range().last - t <= kMeetingShare * crossed.range().length();
    std::optional<std::pair<_nw_curv, _nw_curv>> parts;
    if (!atStart && !atEnd) parts = nurbs::Split(crossed, t);
    if (parts) pieces.emplace_back(parts->second, shifts[l][at]);
    if (atStart) pieces.emplace_back(crossed, shifts[l][at]);
    for (std::size_t k = at + 1; k < loop.size(); ++k) pieces.emplace_back(curveOf(loop[k]), shifts[l][k]);
    for (std::size_t k = 0; k < at; ++k) pieces.emplace_back(curveOf(loop[k]), shifts[l][k] + wrap);
    if (parts) pieces.emplace_back(parts->first, shifts[l][at] + wrap);
    if (atEnd) pieces.emplace_back(crossed, shifts[l][at] + wrap);
  }
  // Only the two borders of a band, which run round opposite ways, bound a face together.
  if (round.size() != 2 || turnsOf[round[0]] == turnsOf[round[1]]) return;
  // Each loop moved by whole periods to start in the parameters; all of it must then lie within them.
  for (std::vector<std::pair<_nw_curv, double>>& pieces : laid) {
    nurbs::Interval span{HUGE_VAL, -HUGE_VAL};
    for (const auto& [curve, shift] : pieces) {
      const nurbs::Interval reach = st_Reach(curve, direction, shift);
      span = {std::min(span.first, reach.first), std::max(span.last, reach.last)};
    }
    const double turn = -period * std::floor((span.first - range.first + slack) / period);
    if (span.first + turn < range.first - slack || span.last + turn > range.last + slack) return;
    for (auto& [curve, shift] : pieces) shift += turn;
  }
  if (reseamed) {
    patch.reseamed = std::make_unique<_nf_surf>(std::move(*reseamed));
    patch.surface = patch.reseamed.get();
  }
  // The band's borders become one loop, joined along the seam on either side of the parameters.
  const auto endOf = [direction](const std::pair<_nw_curv, double>& piece, bool atEnd) {
    Vec3 point = atEnd ? piece.first.end() : piece.first.start();
    point[direction] += piece.second;
    return point;
  };
  std::vector<std::pair<_nw_curv, double>>& band = laid[round[0]];
  const std::vector<std::pair<_nw_curv, double>> other = std::move(laid[round[1]]);
  const Vec3 bandStart = endOf(band.front(), false);
  band.emplace_back(nurbs::Line(endOf(band.back(), true), endOf(other.front(), false)), 0.0);
  band.insert(band.end(), other.begin(), other.end());
  band.emplace_back(nurbs::Line(endOf(other.back(), true), bandStart), 0.0);
  laid.erase(laid.begin() + static_cast<std::ptrdiff_t>(round[1]));
  std::vector<long> otherIds = std::move(patch.loops[round[1]]);
  patch.loops.erase(patch.loops.begin() + static_cast<std::ptrdiff_t>(round[1]));
  std::vector<long>& bandIds = patch.loops[round[0]];
  bandIds.insert(bandIds.end(), otherIds.begin(), otherIds.end());
  std::ranges::sort(bandIds);
  for (std::size_t l = 0; l < laid.size(); ++l) {
    // The loop's own curves take its pieces in turn, and a piece more goes after the last curve of the patch.
    std::vector<long> ids = patch.loops[l];
    while (ids.size() < laid[l].size()) {
      curves.emplace_back();
      ids.push_back(static_cast<long>(curves.size()));
    }
    for (std::size_t k = 0; k < laid[l].size(); ++k) {
      const auto& [curve, shift] = laid[l][k];
      curves[static_cast<std::size_t>(ids[k]) - 1].Reset(new _nw_curv(st_Shifted(curve, direction, shift)));
    }
    patch.loops[l] = std::move(ids);
  }
}

/// Lays the trimming loops of a patch on a surface that closes on itself within its parameters, where they run past
/// them. The kernel's curves of a face that runs across the seam of such a surface go on past it or start again a
/// period back, where a reader finds them leaving the patch. Each loop is unrolled, its curves moved by whole periods
/// to follow on from each other, and the loops together by whole periods into the parameters; where they then still
/// reach past them, the patch gets a copy of the surface whose seam lies where the loops reach least. Loops that
/// together reach farther than a period, such as the two circles of a band round a cylinder, are left as they are.
/// @return 0, or the code of the call that failed.
long st_LayLoopsWithinPeriod(st_ShellPatch& patch, std::vector<tbx::TbmAutoNwCurvPtr>& curves) {
  double reach = 0;
  if (const long code = st_ClosingReach(patch.surface, reach)) return code;
  const auto curveOf = [&curves](long id) -> tbx::TbmAutoNwCurvPtr& {
    return curves[static_cast<std::size_t>(id) - 1];
  };
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    if (patch.loops.empty() || !nurbs::IsClosed(*patch.surface, direction, reach)) continue;
    const nurbs::Interval range = patch.surface->range(direction);
    const double period = range.length(), slack = kMeetingShare * period;
    const auto within = [&](const nurbs::Interval& span, double first) {
      return span.first >= first - slack && span.last <= first + period + slack;
    };
    // Each loop unrolled, its curves moved by whole periods to follow on from the one before, and how far the loops
    // then reach together: the kernel lays the loops of a face in the same period, one beside the other as the face
    // lies between them.
    std::vector<std::vector<double>> shifts;
    nurbs::Interval span{HUGE_VAL, -HUGE_VAL};
    bool runsRound = false;
    for (const std::vector<long>& loop : patch.loops) {
      std::vector<double>& shift = shifts.emplace_back();
      std::optional<double> end;
      for (const long id : loop) {
        const _nw_curv& curve = *curveOf(id).Get();
        const double start = curve.PointAt(curve.range().first)[direction];
        shift.push_back(end ? period * std::round((*end - start) / period) : 0.0);
        const nurbs::Interval curveSpan = st_Reach(curve, direction, shift.back());
        span = {std::min(span.first, curveSpan.first), std::max(span.last, curveSpan.last)};
        end = curve.PointAt(curve.range().last)[direction] + shift.back();
      }
      const _nw_curv& first = *curveOf(loop.front()).Get();
      runsRound = runsRound || std::abs(*end - first.PointAt(first.range().first)[direction]) > 0.5 * period;
    }
    // A loop that runs round the surface bounds no face of a patch on its own.
    if (runsRound) {
      st_CutRoundLoopsAtSeam(patch, curves, direction, shifts);
      continue;
    }
    // Loops that lie within the parameters are written as the kernel has them.
    const bool inside = std::ranges::all_of(patch.loops, [&](const std::vector<long>& loop) {
      return std::ranges::all_of(
          loop, [&](long id) { return within(st_Reach(*curveOf(id).Get(), direction, 0), range.first); });
    });
    if (inside || span.length() > period + slack) continue;
    // Moved by whole periods into the parameters where they fit, else onto a surface whose seam lies where they
    // reach least.
    const double turn = -period * std::floor((span.first - range.first + slack) / period);
    const double seam = within({span.first + turn, span.last + turn}, range.first)
                            ? range.first
                            : std::max(span.first + turn, range.first);
    if (seam != range.first) {
      std::optional<nurbs::Surface> moved;
      try {
        moved = nurbs::WithSeamAt(*patch.surface, direction, seam);
      } catch (const nurbs::Error& error) {
        kLog.WarningWith(error.status(), "nurbs::WithSeamAt");
      }
      if (!moved) continue;
      patch.reseamed = std::make_unique<_nf_surf>(std::move(*moved));
      patch.surface = patch.reseamed.get();
    }
    for (std::size_t l = 0; l < patch.loops.size(); ++l) {
      for (std::size_t k = 0; k < patch.loops[l].size(); ++k) {
        tbx::TbmAutoNwCurvPtr& curve = curveOf(patch.loops[l][k]);
        if (const double shift = shifts[l][k] + turn; shift != 0)
          curve.Reset(new _nw_curv(st_Shifted(*curve.Get(), direction, shift)));
      }
    }
  }
  return 0;
}

/// Whether a trimming curve runs along a side of its surface into a pole, as far as the file's decimals tell: its
/// control points lie on that side, and one of its ends on a side next to it that is one point within `reach`.
bool st_AlongSideIntoPole(const _nf_surf* surface, const _nw_curv& curve, double reach) {
  for (const nurbs::Direction fixed : {nurbs::kU, nurbs::kV}) {
    const nurbs::Interval range = surface->range(fixed), other = surface->range(nurbs::Other(fixed));
    for (const double at : {range.first, range.last}) {
      const bool onSide = std::ranges::all_of(curve.controlPoints(), [&](const nurbs::Weighted& weighted) {
        return std::abs(weighted.point()[fixed] - at) <= kMeetingShare * range.length();
      });
      if (!onSide) continue;
      for (const Vec3& end : {curve.start(), curve.end()}) {
        for (const bool atEnd : {false, true}) {
          const double bound = atEnd ? other.last : other.first;
          if (std::abs(end[nurbs::Other(fixed)] - bound) <= kMeetingShare * other.length() &&
              nurbs::IsPole(*surface, nurbs::SideOf(nurbs::Other(fixed), atEnd), reach))
            return true;
        }
      }
    }
  }
  return false;
}

/// Lays the uv curves of a trimmed face anew, as closely as the file's decimals hold them, or to the point tolerance
/// on a small surface, where one of them runs along a side of the surface into a pole. The curves that a face can be
/// written by are laid to the approximation tolerance only, and a curve of an edge that lies within half of it of a
/// side is laid along that side where its own path leaves the side in the parameters, as that of an edge that comes
/// into a pole a little off the side does, however near it lies in space: its feet there lie a share of the fan away.
/// The patch would then reach over the strip between the side and the edge, beyond the face. A loop whose edges cannot
/// be laid that closely keeps the curves that it has, which are still within the approximation tolerance, and so do
/// the loops after it; those before it keep their new ones. @return 0, or the code of the call that failed.
long st_LayCurvesIntoPoles(_YX_FACE* face, const _nf_surf* surface, const KernelArray<_YX_LOOP*>& loops,
                           const double* tolerances) {
  double reach = 0;
  if (const long code = st_ClosingReach(surface, reach)) return code;
  bool intoPole = false;
  for (_YX_LOOP* loop : loops) {
    KernelArray<_YX_UVC*> uses;
    if (const long code = yx_GetLoopAllUVc(loop, uses.countOut(), uses.out())) return code;
    for (_YX_UVC* use : uses) {
      long status = YX_UV_NONE;
      _nw_curv* uvCurve = nullptr;
      if (const long code = yx_GetUvc2DCurveGeometryPtr(use, &status, &uvCurve)) return code;
      intoPole = intoPole || (uvCurve && st_AlongSideIntoPole(surface, *uvCurve, reach));
    }
  }
  if (!intoPole) return 0;
  // As closely as the STEP writer lays them, which is as closely as the file's decimals hold them.
  double tolerance = 0;
  if (const long code = yx_GetUvcFileTolerance(surface, &tolerance)) return code;
  if (const long code = yx_CreateUVCurveOnFace(tolerances, tolerance, face))
    kLog.InfoWith(code, "yx_CreateUVCurveOnFace");
  return 0;
}

/// Samples a span of a parameter curve, or of an edge, when it is held against the border of its surface.
constexpr int kBorderSamplesPerSpan = 4;

/// Whether the loop runs along the border of the surface, each use within `reach` of the border in space, so that a
/// patch bounded by the border alone is the face. The kernel takes a face for one that covers its whole surface where
/// its loop keeps within the model's gap of the border. A face that keeps its old surface while the edges round it are
/// new can keep its loop that near and still stop short of the border by far more than the points that coincide, and
/// the patch would then reach beyond the face. A use runs along the border where its parameter curve does, or else
/// where its edge itself does: the curve is traced only within the approximation tolerance, and where the surface
/// folds near the border, or two sides meet at a corner in one direction, the feet of the edge's points are no longer
/// one place, so that the curve can stray into the surface by more than the points that coincide while the edge lies
/// on the border. @return 0, or the code of the call that failed.
long st_RunsAlongBorder(const _nf_surf* surface, _YX_LOOP* loop, double reach, bool& along) {
  KernelArray<_YX_UVC*> uses;
  if (const long code = yx_GetLoopAllUVc(loop, uses.countOut(), uses.out())) return code;
  const nurbs::Interval ranges[2] = {surface->range(nurbs::kU), surface->range(nurbs::kV)};
  const auto onBorder = [&](const Vec3& uv) {
    const Vec3 point = surface->PointAt({uv.x, uv.y});
    return std::ranges::any_of(std::array{nurbs::kU, nurbs::kV}, [&](nurbs::Direction direction) {
      return std::ranges::any_of(std::array{ranges[direction].first, ranges[direction].last}, [&](double bound) {
        Vec3 foot = uv;
        foot[direction] = bound;
        return Distance(surface->PointAt({foot.x, foot.y}), point) <= reach;
      });
    });
  };
  const auto onBorderInSpace = [&](const Vec3& point) {
    return std::ranges::any_of(
        std::array{nurbs::kUMin, nurbs::kUMax, nurbs::kVMin, nurbs::kVMax},
        [&](nurbs::Side side) { return nurbs::Project(surface->LentBoundary(side), point).distance <= reach; });
  };
  along = true;
  for (_YX_UVC* use : uses) {
    long status = YX_UV_NONE;
    _nw_curv* uvCurve = nullptr;
    if (const long code = yx_GetUvc2DCurveGeometryPtr(use, &status, &uvCurve)) return code;
    if (status != YX_UV_PRECISE || !uvCurve) return 1;
    const std::vector<double> samples = uvCurve->basis().Samples(kBorderSamplesPerSpan);
    if (std::ranges::all_of(samples, [&](double t) { return onBorder(uvCurve->PointAt(t)); })) continue;
    _YX_EDGE* edge = nullptr;
    _nw_curv* edgeCurve = nullptr;
    if (const long code = yx_GetUvcEdge(use, &edge)) return code;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &edgeCurve)) return code;
    if (!edgeCurve) return 1;
    const std::vector<double> edgeSamples = edgeCurve->basis().Samples(kBorderSamplesPerSpan);
    if (!std::ranges::all_of(edgeSamples, [&](double t) { return onBorderInSpace(edgeCurve->PointAt(t)); })) {
      along = false;
      return 0;
    }
  }
  return 0;
}

/// The widest parameter range of a trimming curve whose knots keep all the file's decimals in their columns.
constexpr double kWidestKnotRange = 999;

/// A trimming curve's parameters are its own to choose, and the file writes them with six decimals. Where two of its
/// knots would come out alike, which may repeat a knot more often than the degree allows and leave the curve without
/// a reading, its range is stretched to kWidestKnotRange, where spans of a billionth of the range stay apart. A curve
/// fitted across a jump of its feet gets spans that short. The curve keeps its shape.
void st_KeepKnotsApart(tbx::TbmAutoNwCurvPtr& curve) {
  const std::vector<double>& knots = curve.Get()->basis().knots();
  const auto written = [](double knot) {
    return mhns::g_FitReal(knot, mhns::kKeywordFieldWidth, mhns::kKeywordDecimals);
  };
  for (std::size_t k = 1; k < knots.size(); ++k) {
    if (knots[k] == knots[k - 1] || written(knots[k]) != written(knots[k - 1])) continue;
    curve.Reset(new _nw_curv(nurbs::Rescaled(*curve.Get(), {0, kWidestKnotRange})));
    return;
  }
}

/// Whether a trimming curve is one point in the parameter plane, as far as the file's decimals tell: its control points
/// lie within kMeetingShare of the range of each other. Such a curve bounds nothing, and readers make no edge of it. An
/// edge that lies beyond a corner of its face's surface gets one, since every foot of the edge is that corner.
bool st_IsOnePoint(const _nf_surf* surface, const _nw_curv& curve) {
  const Vec3 first = curve.controlPoints().front().point();
  return std::ranges::all_of(curve.controlPoints(), [&](const nurbs::Weighted& weighted) {
    const Vec3 point = weighted.point();
    return std::ranges::all_of(std::array{nurbs::kU, nurbs::kV}, [&](nurbs::Direction direction) {
      return std::abs(point[direction] - first[direction]) <= kMeetingShare * surface->range(direction).length();
    });
  });
}

/// Makes each trimming curve of a loop start where the one before it ends. The curves of a face's loop are laid one
/// edge at a time, so at a corner two of them may end a little apart, and far apart along a side of the surface that
/// is one point; a reader takes a loop whose curves do not meet for no bound at all. Where the two ends lie on one
/// point of the surface, within the model's gap, a line from the one to the other joins them. At a corner the line is
/// a curve of its own, which leaves both curves as they are. Along a side that is one point, a curve of its own would
/// begin and end at one point in space, of which a reader can make no edge: the line then goes on the end of the curve
/// before it. Ends more than half a turn apart round a surface that closes on itself lie on the two sides of its seam,
/// and a line between them would run across the whole surface: they stay apart, unless that line is one point in space
/// all along, as along a pole that the loop passes through more than half a turn round. @return 0, or the code of the
/// call that failed.
long st_CloseLoop(const _nf_surf* surface, std::vector<tbx::TbmAutoNwCurvPtr>& curves, std::vector<long>& loop) {
  double gap = 0, reach = 0;
  if (const long code = yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gap)) return code;
  if (const long code = st_ClosingReach(surface, reach)) return code;
  const double onePoint = kMeetingShare * nurbs::BoxOf(surface->controlPoints()).diagonal();
  const nurbs::Direction directions[2] = {nurbs::kU, nurbs::kV};
  std::vector<long> closed;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    closed.push_back(loop[k]);
    tbx::TbmAutoNwCurvPtr& before = curves[static_cast<std::size_t>(loop[k]) - 1];
    const Vec3 end = before.Get()->end();
    const Vec3 start = curves[static_cast<std::size_t>(loop[(k + 1) % loop.size()]) - 1].Get()->start();
    bool meets = true, acrossSeam = false;
    for (const nurbs::Direction direction : directions) {
      const double apart = std::abs(end[direction] - start[direction]) / surface->range(direction).length();
      meets = meets && apart <= kMeetingShare;
      acrossSeam = acrossSeam || (apart > 0.5 && nurbs::IsClosed(*surface, direction, reach));
    }
    if (meets) continue;
    const _nw_curv line = nurbs::Line(end, start);
    const Vec3 from = surface->PointAt({end.x, end.y});
    const auto atFrom = [&](int step) {
      const Vec3 uv = line.PointAt(line.range().At(step / static_cast<double>(kPoleSamples)));
      return Distance(surface->PointAt({uv.x, uv.y}), from) <= onePoint;
    };
    if (acrossSeam && !std::ranges::all_of(std::views::iota(1, kPoleSamples + 1), atFrom)) continue;
    const double apart = Distance(from, surface->PointAt({start.x, start.y}));
    if (apart > gap) continue;
    if (apart <= onePoint) {
      before.Reset(new _nw_curv(nurbs::Joined(*before.Get(), line)));
      continue;
    }
    curves.emplace_back().Reset(new _nw_curv(line));
    closed.push_back(static_cast<long>(curves.size()));
  }
  loop = std::move(closed);
  return 0;
}

/// The parameter from which on, or up to which, a trimming curve stays within `reach` of a point in space, going
/// back from its end or on from its start: from the points of its tessellation, then halving the step between the
/// last one within and the first beyond. Nothing where the whole curve stays within.
std::optional<double> st_ReachFrom(const _nf_surf* surface, const _nw_curv& curve, bool atEnd, const Vec3& centre,
                                   double reach) {
  constexpr int kHalvingSteps = 40;
  std::vector<double> parameters = nurbs::Tessellate(curve, kMeetingShare, kTurnRadians);
  if (atEnd) std::ranges::reverse(parameters);
  const auto within = [&](double t) {
    const Vec3 uv = curve.PointAt(t);
    return Distance(surface->PointAt({uv.x, uv.y}), centre) <= reach;
  };
  const auto beyond = std::ranges::find_if_not(parameters, within);
  if (beyond == parameters.end()) return std::nullopt;
  if (beyond == parameters.begin()) return parameters.front();
  double inside = *std::prev(beyond), outside = *beyond;
  for (int step = 0; step < kHalvingSteps; ++step) {
    const double middle = std::midpoint(inside, outside);
    (within(middle) ? inside : outside) = middle;
  }
  return outside;
}

/// Whether a part of a curve's parameters is wider than the resolution of its knots, so that it can be trimmed to.
bool st_LongerThanAKnot(nurbs::Interval whole, nurbs::Interval part) {
  return part.last - part.first > nurbs::kKnotResolution * whole.length();
}

/// Cuts two trimming curves of a loop that follow each other where they cross close to the corner at which they meet,
/// at the crossing farthest back along the first.
/// The curve of each edge is laid on its own, so near a corner the curves of two edges may cross before they meet, and
/// a reader takes a loop that crosses itself for no bound. Where the crossing lies within the model's gap of the
/// corner, as the ends that a line joins do, the first curve ends and the second starts there, so that the loop turns
/// at the crossing. @return 0, or the code of the call that failed.
long st_CutNeighbourCrossings(const _nf_surf* surface, std::vector<tbx::TbmAutoNwCurvPtr>& curves,
                              const std::vector<long>& loop) {
  double gap = 0;
  if (const long code = yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gap)) return code;
  const double meeting =
      kMeetingShare * std::min(surface->range(nurbs::kU).length(), surface->range(nurbs::kV).length());
  for (std::size_t k = 0; loop.size() > 1 && k < loop.size(); ++k) {
    tbx::TbmAutoNwCurvPtr& first = curves[static_cast<std::size_t>(loop[k]) - 1];
    tbx::TbmAutoNwCurvPtr& second = curves[static_cast<std::size_t>(loop[(k + 1) % loop.size()]) - 1];
    const Vec3 corner = first.Get()->end();
    if (Distance(corner, second.Get()->start()) > meeting) continue;
    // Only the parts near the corner are searched, finely enough to find a crossing a hair from it.
    const nurbs::Interval before = first.Get()->range(), after = second.Get()->range();
    const Vec3 atCorner = surface->PointAt({corner.x, corner.y});
    const double headStart = st_ReachFrom(surface, *first.Get(), true, atCorner, gap).value_or(before.first);
    const double tailEnd = st_ReachFrom(surface, *second.Get(), false, atCorner, gap).value_or(after.last);
    // Where the second curve starts farther than the gap from the corner in space, as a step in the parameters of a
    // surface kilometres long can, nothing of it lies near enough to cross the first there.
    if (!st_LongerThanAKnot(before, {headStart, before.last}) || !st_LongerThanAKnot(after, {after.first, tailEnd}))
      continue;
    const _nw_curv head = nurbs::Trimmed(*first.Get(), {headStart, before.last});
    const _nw_curv tail = nurbs::Trimmed(*second.Get(), {after.first, tailEnd});
    // The crossing farthest back along the first curve; the corner itself is none.
    std::optional<nurbs::CurvePair> cut;
    for (const nurbs::CurvePair& pair : nurbs::NearCrossings(head, tail, meeting)) {
      const Vec3 crossing = head.PointAt(pair.s);
      if (Distance(crossing, corner) <= meeting || Distance(surface->PointAt({crossing.x, crossing.y}), atCorner) > gap)
        continue;
      if (!cut || pair.s < cut->s) cut = pair;
    }
    if (!cut || !(cut->s > before.first && cut->t < after.last)) continue;
    const Vec3 turn = 0.5 * (head.PointAt(cut->s) + tail.PointAt(cut->t));
    const _nw_curv kept = nurbs::Trimmed(*first.Get(), {before.first, cut->s});
    const _nw_curv rest = nurbs::Trimmed(*second.Get(), {cut->t, after.last});
    first.Reset(new _nw_curv(nurbs::WithEnds(kept, kept.start(), turn)));
    second.Reset(new _nw_curv(nurbs::WithEnds(rest, turn, rest.end())));
  }
  return 0;
}

/// Pieces into which the stretch of a loop is cut over the distance of the model's gap, at least.
constexpr int kPiecesAcrossReach = 16;

/// A piece of the curve at a place of a loop, over part of its parameters, short enough that it cannot cross itself.
struct st_Piece {
  std::size_t place;
  _nw_curv curve;
};

/// Where the stretch of a loop round a corner meets itself again further on: at `s` along the curve at place `from`
/// and at `t` along the curve at place `to`, which is the same curve or comes later round the corner.
struct st_Shortcut {
  std::size_t from;
  double s;
  std::size_t to;
  double t;
};

/// The stretch of the loop round the corner after its curve at place `k`, as far as it stays within `reach` of
/// `centre`, the corner in space, both ways: the end of that curve, the curves that lie wholly that near, and the
/// start of the curve after them. Cut into pieces that turn by little, in the order of the loop. Empty where the whole
/// loop lies that near, or where two of its curves do not meet.
std::vector<st_Piece> st_PiecesRoundCorner(const _nf_surf* surface, const std::vector<tbx::TbmAutoNwCurvPtr>& curves,
                                           const std::vector<long>& loop, std::size_t k, const Vec3& centre,
                                           double reach, double meeting) {
  const auto curveAt = [&](std::size_t place) -> const _nw_curv& {
    return *curves[static_cast<std::size_t>(loop[place % loop.size()]) - 1].Get();
  };
  // The parts of the curves, each with its place, before the corner and from it on.
  std::vector<std::pair<std::size_t, nurbs::Interval>> before, after;
  std::size_t taken = 0;
  for (std::size_t place = k + loop.size();; --place) {
    const _nw_curv& curve = curveAt(place);
    if (++taken > loop.size()) return {};
    const std::optional<double> reached = st_ReachFrom(surface, curve, true, centre, reach);
    before.emplace_back(place % loop.size(),
                        nurbs::Interval{reached.value_or(curve.range().first), curve.range().last});
    if (reached || Distance(curveAt(place - 1).end(), curve.start()) > meeting) break;
  }
  for (std::size_t place = k + 1;; ++place) {
    const _nw_curv& curve = curveAt(place);
    if (++taken > loop.size()) return {};
    const std::optional<double> reached = st_ReachFrom(surface, curve, false, centre, reach);
    after.emplace_back(place % loop.size(), nurbs::Interval{curve.range().first, reached.value_or(curve.range().last)});
    if (reached || Distance(curve.end(), curveAt(place + 1).start()) > meeting) break;
  }
  std::ranges::reverse(before);
  before.insert(before.end(), after.begin(), after.end());

  std::vector<st_Piece> pieces;
  for (const auto& [place, range] : before) {
    if (!(range.first < range.last)) continue;
    const _nw_curv part = nurbs::Trimmed(curveAt(place), range);
    const std::vector<double> parameters = nurbs::Tessellate(part, meeting, kTurnRadians);
    for (std::size_t i = 1; i < parameters.size(); ++i) {
      // Short pieces, so that where two curves run along each other, pieces that do not follow each other meet.
      const Vec3 from = part.PointAt(parameters[i - 1]), to = part.PointAt(parameters[i]);
      const double length = Distance(surface->PointAt({from.x, from.y}), surface->PointAt({to.x, to.y}));
      const int steps =
          std::clamp(static_cast<int>(std::ceil(kPiecesAcrossReach * length / reach)), 1, kPiecesAcrossReach);
      for (int step = 0; step < steps; ++step) {
        const nurbs::Interval span = {parameters[i - 1], parameters[i]};
        pieces.push_back({place, nurbs::Trimmed(part, {span.At(static_cast<double>(step) / steps),
                                                       span.At(static_cast<double>(step + 1) / steps)})});
      }
    }
  }
  return pieces;
}

/// The first place along the stretch round a corner at which the loop meets itself again further on, and of the
/// places further on that meet it there, the last: the loop can go straight from the one to the other.
std::optional<st_Shortcut> st_FindShortcut(const std::vector<st_Piece>& pieces, double meeting) {
  std::vector<Box3> boxes;
  for (const st_Piece& piece : pieces) boxes.push_back(nurbs::BoxOf(piece.curve.controlPoints()).Inflated(meeting));
  for (std::size_t a = 0; a < pieces.size(); ++a) {
    std::optional<std::pair<std::size_t, nurbs::CurvePair>> found;
    for (std::size_t b = a + 1; b < pieces.size(); ++b) {
      if (!boxes[a].Overlaps(boxes[b])) continue;
      const _nw_curv& first = pieces[a].curve;
      for (const nurbs::CurvePair& pair : nurbs::NearCrossings(first, pieces[b].curve, meeting)) {
        // Pieces meet where the loop between them stays as near, as pieces that follow each other do at the point that
        // they share, or pieces a few apart where those between are shorter than the distance that counts as meeting:
        // the loop crosses or touches itself only where it goes farther away in between.
        const Vec3 point = first.PointAt(pair.s);
        const auto near = [&](std::size_t between) { return Distance(pieces[between].curve.end(), point) <= meeting; };
        if (std::ranges::all_of(std::views::iota(a, b), near)) continue;
        if (!found || pair.s < found->second.s || (pair.s == found->second.s && b >= found->first)) found = {b, pair};
      }
    }
    if (!found) continue;
    const auto& [b, pair] = *found;
    // Of the pieces further on, the last that comes as near to that point.
    std::size_t last = b;
    double t = pair.t;
    const Vec3 point = pieces[a].curve.PointAt(pair.s);
    for (std::size_t later = pieces.size() - 1; later > b; --later) {
      if (boxes[later].SquaredDistanceTo(point) > 0) continue;
      const nurbs::CurveFoot foot = nurbs::Project(pieces[later].curve, point);
      if (foot.distance > meeting) continue;
      last = later;
      t = foot.t;
      break;
    }
    return st_Shortcut{pieces[a].place, pair.s, pieces[last].place, t};
  }
  return std::nullopt;
}

/// Whether the part of a curve up to, or from, `t` is one point as far as the file tells.
bool st_IsOnePointUpTo(const _nw_curv& curve, double t, bool fromStart, double meeting) {
  return Distance(curve.PointAt(t), fromStart ? curve.start() : curve.end()) <= meeting;
}

/// `a` followed by `b`, which starts where `a` ends, each with a share of the parameters by its spans: by length, a
/// short part would get so little that the file's decimals could not tell its knots apart.
_nw_curv st_Joined(const _nw_curv& a, const _nw_curv& b) {
  const auto spans = [](const _nw_curv& curve) { return static_cast<double>(curve.basis().Breaks().size() - 1); };
  return nurbs::Joined(a, b, spans(a) / (spans(a) + spans(b)));
}

/// Of the span at either end of a curve, the share that is split off before an end of the curve is moved; a span
/// shorter than the least share of the range is short enough as it is, and splitting it would give knots that the
/// file's decimals cannot tell apart.
constexpr double kEndSpanShare = 1e-3;
constexpr double kLeastEndSpanShare = 1e-4;

/// The curve with its start or its end moved to `point`, a hair away. A knot is added close to that end first, and
/// only the control point at the end moves, so that only the short span between moves, and by no more than the point:
/// bending the whole curve would move it all along, also where it runs along a neighbour that close, and a line on to
/// there could turn back on it.
_nw_curv st_WithEndAt(const _nw_curv& curve, bool atEnd, const Vec3& point) {
  const std::vector<double> breaks = curve.basis().Breaks();
  const double span = atEnd ? breaks.back() - breaks[breaks.size() - 2] : breaks[1] - breaks.front();
  const double knot = atEnd ? breaks.back() - kEndSpanShare * span : breaks.front() + kEndSpanShare * span;
  const double added[] = {knot};
  const _nw_curv split = span > kLeastEndSpanShare * curve.range().length()
                             ? nurbs::Rebased(curve, curve.basis().WithKnots(added))
                             : curve;
  std::vector<nurbs::Weighted> points = split.controlPoints();
  nurbs::Weighted& moved = atEnd ? points.back() : points.front();
  moved = nurbs::Weighted::From(point, moved.w);
  return _nw_curv(split.basis(), std::move(points), split.type());
}

/// Takes the shortcut: the loop goes straight from where it leaves to where it comes back, the curves between drop
/// out of it, and the place of the curve before the corner is kept up to date. @return whether it was taken: a cut
/// that would leave a curve that is one point is not.
bool st_TakeShortcut(std::vector<tbx::TbmAutoNwCurvPtr>& curves, std::vector<long>& loop, std::size_t& k,
                     const st_Shortcut& shortcut, double meeting) {
  tbx::TbmAutoNwCurvPtr& first = curves[static_cast<std::size_t>(loop[shortcut.from]) - 1];
  tbx::TbmAutoNwCurvPtr& second = curves[static_cast<std::size_t>(loop[shortcut.to]) - 1];
  const _nw_curv& leaving = *first.Get();
  const _nw_curv& returning = *second.Get();
  const nurbs::Interval before = leaving.range(), after = returning.range();
  const bool nothingBefore = st_IsOnePointUpTo(leaving, shortcut.s, true, meeting);
  const bool nothingAfter = st_IsOnePointUpTo(returning, shortcut.t, false, meeting);
  if (shortcut.from == shortcut.to) {
    // A curve that turns back across itself near its end: the turn is cut out of it.
    if (nothingBefore && nothingAfter) return false;
    if (nothingBefore) {
      first.Reset(
          new _nw_curv(st_WithEndAt(nurbs::Trimmed(leaving, {shortcut.t, after.last}), false, leaving.start())));
    } else if (nothingAfter) {
      first.Reset(new _nw_curv(st_WithEndAt(nurbs::Trimmed(leaving, {before.first, shortcut.s}), true, leaving.end())));
    } else {
      const _nw_curv rest = nurbs::Trimmed(leaving, {shortcut.t, after.last});
      first.Reset(new _nw_curv(
          st_Joined(st_WithEndAt(nurbs::Trimmed(leaving, {before.first, shortcut.s}), true, rest.start()), rest)));
    }
    return true;
  }
  if (nothingBefore || nothingAfter) return false;
  const _nw_curv rest = nurbs::Trimmed(returning, {shortcut.t, after.last});
  first.Reset(new _nw_curv(st_WithEndAt(nurbs::Trimmed(leaving, {before.first, shortcut.s}), true, rest.start())));
  second.Reset(new _nw_curv(rest));
  // The curves between, which lie wholly within the corner, drop out of the loop.
  std::vector<std::size_t> between;
  for (std::size_t place = (shortcut.from + 1) % loop.size(); place != shortcut.to; place = (place + 1) % loop.size())
    between.push_back(place);
  std::ranges::sort(between, std::greater<>());
  for (const std::size_t place : between) {
    curves[static_cast<std::size_t>(loop[place]) - 1].Reset();
    loop.erase(loop.begin() + static_cast<long>(place));
  }
  k = shortcut.from - static_cast<std::size_t>(
                          std::ranges::count_if(between, [&](std::size_t place) { return place < shortcut.from; }));
  return true;
}

/// Cuts out of a loop where it still crosses or touches itself close to a corner, once neighbours that cross there are
/// cut: across the curve of an edge shorter than the model's gap between two others, or where a curve turns back
/// across itself or along its neighbour near its end. Where all of the loop between the two places lies within the
/// model's gap of the corner in space, as the ends that a line joins do, the loop goes straight from the one to the
/// other, and what lay between drops out. @return 0, or the code of the call that failed.
long st_CutShortcutsRoundCorners(const _nf_surf* surface, std::vector<tbx::TbmAutoNwCurvPtr>& curves,
                                 std::vector<long>& loop) {
  /// A corner is cut at most this often, as each cut may show another crossing behind it.
  constexpr int kCutsAtACorner = 8;
  double gap = 0;
  if (const long code = yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gap)) return code;
  const double shorter = std::min(surface->range(nurbs::kU).length(), surface->range(nurbs::kV).length());
  const double meeting = kMeetingShare * shorter;
  // A loop of two curves, as a sliver of a hole is, may run along itself from corner to corner: it is left as it is.
  if (loop.size() < 3) return 0;
  for (std::size_t k = 0; loop.size() > 1 && k < loop.size(); ++k) {
    // Each cut moves the corner to its crossing; the next is sought near the corner as it was, so that the cuts
    // stay within the gap of it.
    const Vec3 corner = curves[static_cast<std::size_t>(loop[k]) - 1].Get()->end();
    const Vec3 centre = surface->PointAt({corner.x, corner.y});
    for (int cut = 0; cut < kCutsAtACorner && loop.size() > 1; ++cut) {
      const _nw_curv& before = *curves[static_cast<std::size_t>(loop[k]) - 1].Get();
      const _nw_curv& after = *curves[static_cast<std::size_t>(loop[(k + 1) % loop.size()]) - 1].Get();
      if (Distance(before.end(), after.start()) > meeting) break;
      const std::optional<st_Shortcut> shortcut =
          st_FindShortcut(st_PiecesRoundCorner(surface, curves, loop, k, centre, gap, meeting), meeting);
      if (!shortcut || !st_TakeShortcut(curves, loop, k, *shortcut, meeting)) break;
    }
  }
  return 0;
}

/// The curves from `firstOfLoop` on that a loop no longer takes are not written; the others keep their order.
void st_KeepCurvesOfLoop(std::vector<tbx::TbmAutoNwCurvPtr>& curves, std::size_t firstOfLoop, std::vector<long>& loop) {
  std::vector<long> renumbered(curves.size() + 1, 0);
  std::size_t kept = firstOfLoop;
  for (std::size_t c = firstOfLoop; c < curves.size(); ++c) {
    if (!curves[c].Get()) continue;
    if (kept != c) curves[kept] = std::move(curves[c]);
    renumbered[c + 1] = static_cast<long>(++kept);
  }
  curves.resize(kept);
  for (long& id : loop) {
    if (static_cast<std::size_t>(id) > firstOfLoop) id = renumbered[static_cast<std::size_t>(id)];
  }
}

/// The interpolation value of a shell patch goes out as a whole number, rounded half up, unless it is negative.
void st_WriteInterpolation(mhns::KeywordText& text, double value) {
  if (value < 0) {
    text.Real(value).Real(value);
    return;
  }
  const double rounded = std::floor(value + 0.5);
  // A value beyond a long is too wide for its column anyway.
  const long whole = rounded < 1e18 ? static_cast<long>(rounded) : std::numeric_limits<long>::max();
  text.Integer(whole).Integer(whole);
}

/// The whole file, in memory. @return 0, or the code of the call that failed; kCancelled when the job is cancelled,
/// which it asks before each curve and each patch and every so many nodes.
long st_ComposeShellFile(mhns::KeywordText& text, const double* tolerances, const IgaLSFileWriter::Option& option,
                         const std::string& title, const std::vector<st_ShellPatch>& patches,
                         const std::vector<tbx::TbmAutoNwCurvPtr>& curves, const IgaLSFileData::NodeContainer& nodes,
                         const std::vector<IgaLSFileData::NodePoint>& representatives,
                         const std::set<std::pair<long, long>>& contacts) {
  const long sectionId = mhns::g_SectionIdOf(option.shellSectionId, option.partId);
  mhns::g_WriteKeywordHeader(text, true);
  mhns::g_WritePartCard(text, title, option.partId, sectionId, option.materialId, true);

  text.Line("*SECTION_SHELL");
  text.Titles({"secid", "elform", "shrf", "nip", "propt", "qr/irid", "icomp", "setyp"});
  text.Integer(sectionId).Integer(kShellSectionForm).Real(option.shearFactor).Integer(option.shellIntegrationPoints);
  // propt and qr/irid go out as whole numbers, which readers of integer and of real fields both take.
  text.Integer(1).Integer(0).Integer(0).Integer(1).EndLine();
  text.Titles({"t1", "t2", "t3", "t4", "nloc", "marea", "idof", "edgset"});
  for (const double thickness : option.shellThickness) text.Real(thickness);
  text.Real(0.0).Real(0.0).Real(0.0).Integer(0).EndLine();

  for (std::size_t c = 0; c < curves.size(); ++c) {
    if (mhns::Cancelled()) return kCancelled;
    const _nw_curv* curve = curves[c].Get();
    int order = 0, count = 0, knotCount = 0;
    if (const long code = nwGetInt(curve, &order, &count, &knotCount)) return st_FileFail(11, code, "nwGetInt");
    int rational = 0;
    if (const long code = gm_CheckNbcRational(tolerances[1], curve, &rational))
      return st_FileFail(12, code, "gm_CheckNbcRational");
    std::vector<double> points(4 * static_cast<std::size_t>(count)), knots(static_cast<std::size_t>(knotCount));
    if (const long code = nwGetDbl(curve, points.data(), knots.data())) return st_FileFail(12, code, "nwGetDbl");
    text.Line("*DEFINE_NURBS_CURVE");
    if (c == 0) text.Titles({"id", "n", "p", "peri", "type", "wfl"});
    text.Integer(static_cast<long>(c + 1)).Integer(count).Integer(order - 1).Integer(0).Integer(1);
    text.Integer(rational != 0 ? 1 : 0).EndLine();
    text.RealList(knots);
    for (int k = 0; k < count; ++k) {
      const double* point = &points[4 * static_cast<std::size_t>(k)];
      text.Real(point[0] / point[3]).Real(point[1] / point[3]).Real(point[2] / point[3]).Real(point[3]).EndLine();
    }
  }

  bool firstRational = true, firstLoop = true;
  for (std::size_t p = 0; p < patches.size(); ++p) {
    if (mhns::Cancelled()) return kCancelled;
    const st_ShellPatch& patch = patches[p];
    const bool first = p == 0;
    int orders[2] = {}, counts[2] = {}, knotCounts[2] = {};
    if (const long code =
            nfGetInt(patch.surface, &orders[0], &orders[1], &counts[0], &counts[1], &knotCounts[0], &knotCounts[1]))
      return st_FileFail(21, code, "nfGetInt");
    // The platform keeps no rational flag apart from the weights, so the test reads the weights alone.
    int rational[2] = {};
    if (const long code = gm_CheckNbfRational(tolerances, patch.surface, &rational[0], &rational[1]))
      return st_FileFail(22, code, "gm_CheckNbfRational");
    const bool weighted = rational[0] != 0 || rational[1] != 0;
    std::vector<double> knots[2] = {std::vector<double>(static_cast<std::size_t>(knotCounts[0])),
                                    std::vector<double>(static_cast<std::size_t>(knotCounts[1]))};
    if (const long code = nfGetDbl(patch.surface, nullptr, knots[0].data(), knots[1].data()))
      return st_FileFail(22, code, "nfGetDbl");

    text.Line(patch.loops.empty() ? "*ELEMENT_SHELL_NURBS_PATCH" : "*ELEMENT_SHELL_NURBS_PATCH_TRIMMED");
    if (first) text.Titles({"npeid", "pid", "npr", "pr", "nps", "ps"});
    text.Integer(patch.patchId).Integer(option.partId).Integer(counts[0]).Integer(orders[0] - 1);
    text.Integer(counts[1]).Integer(orders[1] - 1).EndLine();
    if (first) text.Titles({"wfl", "form", "int", "nisr", "niss", "imass"});
    text.Integer(weighted ? 1 : 0).Integer(option.shellForm).Integer(option.shellIntegration);
    st_WriteInterpolation(text, option.shellInterpolation);
    text.Integer(0).EndLine();
    if (first) text.ListTitles("rk");
    text.KnotList(knots[0]);
    if (first) text.ListTitles("sk");
    text.KnotList(knots[1]);

    if (first) text.ListTitles("n");
    const auto rowLength = static_cast<std::size_t>(counts[0]);
    for (std::size_t row = 0; row < static_cast<std::size_t>(counts[1]); ++row) {
      std::vector<long> ids;
      for (std::size_t r = 0; r < rowLength; ++r)
        ids.push_back(nodes.GetUniqueId(patch.containerIds.at(row * rowLength + r)));
      text.IntegerList(ids);
    }
    if (weighted) {
      if (std::exchange(firstRational, false)) text.ListTitles("w");
      for (std::size_t row = 0; row < static_cast<std::size_t>(counts[1]); ++row) {
        text.RealList({patch.weights.begin() + static_cast<long>(row * rowLength),
                       patch.weights.begin() + static_cast<long>((row + 1) * rowLength)});
      }
    }
    for (std::size_t k = 0; k < patch.loops.size(); ++k) {
      if (firstLoop) text.Line("$#                                                                         title");
      text.Line(mhns::Format("trimming loop %ld", static_cast<long>(k + 1)));
      if (std::exchange(firstLoop, false)) text.ListTitles("c");
      text.IdList(patch.loops[k]);
    }
  }

  text.Line("*NODE");
  text.Line("$#   nid               x               y               z      tc      rc ");
  for (std::size_t n = 0; n < representatives.size(); ++n) {
    if (n % kNodesBetweenPolls == 0 && mhns::Cancelled()) return kCancelled;
    const IgaLSFileData::NodePoint& node = representatives[n];
    text.Node(node.uniqueId, {node.x, node.y, node.z}, option.coordinatePrecision);
  }

  if (option.writeTiedContact) {
    // Each card is led by its contact's id (counted from 1, in the order of the pairs) and an empty title, as a
    // reader of the format expects. The line of the two patches has five fields and no column for a scale factor, so
    // `contactScaleFactor` is not written: a sixth value there would make the card unreadable to such a reader.
    long id = 0;
    for (const auto& [slave, master] : contacts) {
      text.Line("*CONTACT_NURBS_TIED_EDGE_TO_EDGE");
      if (id == 0) text.Titles({"cid", "title"});
      text.Integer(++id).EndLine();
      if (id == 1) text.Titles({"ssid", "msid", "sstyp", "mstyp", "cform"});
      text.Integer(slave).Integer(master).Integer(0).Integer(0).Integer(option.contactForm).EndLine();
    }
  }
  text.Line("*END");
  return 0;
}

/// The file writer: composes the file and writes it whole, or reports why not; kCancelled, writing nothing, when the
/// job is cancelled meanwhile.
long st_WriteShellNurbsPatch(const std::string& path, const double* tolerances, const IgaLSFileWriter::Option& option,
                             const std::string& title, const std::vector<st_ShellPatch>& patches,
                             const std::vector<tbx::TbmAutoNwCurvPtr>& curves,
                             const IgaLSFileData::NodeContainer& nodes,
                             const std::vector<IgaLSFileData::NodePoint>& representatives,
                             const std::set<std::pair<long, long>>& contacts) {
  return kLog.Guarded(kFileWriter, mhns::kUnexpectedException, [&]() -> long {
    mhns::KeywordText text;
    if (const long result =
            st_ComposeShellFile(text, tolerances, option, title, patches, curves, nodes, representatives, contacts))
      return result;
    // A value too wide for its column would shift the rest of its line, so no file is better than that one.
    if (text.failed()) return st_FileFail(2, 0, text.failure().c_str());
    if (!text.Save(path)) return st_FileFail(1, 1, "fopen");
    return 0L;
  });
}

/// Points of a hole at which it is judged inside or outside its outer loop, along each of its curves.
constexpr std::array<double, 3> kHoleVoters = {0.25, 0.5, 0.75};

/// Whether a hole of the face lies outside its outer loop in the parameters of its surface, once the loops have their
/// curves there. A hole may touch the outer loop, where a point of it can fall just outside the outline that the
/// outer loop is judged by, so its points inside its curves are asked for a majority, each point weighing as much as
/// the stretch of its curve that it stands for: a few short curves where the hole touches do not outvote the rest.
/// Loops that go round a closed surface, whose curves end a period from where they start, bound nothing there by
/// themselves and are not looked at.
bool st_HoleOutside(_YX_FACE* face) {
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0 || loops.size() < 2) return false;
  if (!mhns::st_LoopClosesInParameters(loops[0])) return false;
  // The outer loop's outline is made once for all the points asked.
  KernelArray<_nw_curv*> outline;
  if (yx_CreatePolylineFromLoop(0, loops[0], outline.countOut(), outline.out()) != 0) return false;
  const mhns::ScopeExit freeOutline([&] {
    for (_nw_curv*& curve : outline) nwFreNbs(&curve);
  });
  const long outlineCount = static_cast<long>(outline.size());
  _nw_curv** const outlineCurves = outline.data();
  for (std::size_t k = 1; k < loops.size(); ++k) {
    if (!mhns::st_LoopClosesInParameters(loops[k])) continue;
    KernelArray<_YX_UVC*> uses;
    if (yx_GetLoopAllUVc(loops[k], uses.countOut(), uses.out()) != 0) continue;
    double votes = 0.0;
    for (_YX_UVC* use : uses) {
      long status = YX_UV_NONE;
      _nw_curv* uvCurve = nullptr;
      if (yx_GetUvc2DCurveGeometryPtr(use, &status, &uvCurve) != 0 || !uvCurve) continue;
      const nurbs::Interval range = uvCurve->range();
      std::array<Vec3, kHoleVoters.size()> points;
      for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = uvCurve->PointAt(range.first + kHoleVoters[i] * (range.last - range.first));
      // The curve's length, along the chords through its voters.
      double length = Distance(uvCurve->start(), points.front()) + Distance(points.back(), uvCurve->end());
      for (std::size_t i = 1; i < points.size(); ++i) length += Distance(points[i - 1], points[i]);
      for (const Vec3& point : points) {
        const double uv[2] = {point.x, point.y};
        long side = 0;
        if (yx_CheckLoopIncludeUVPnt2(uv, loops[0], &side, &outlineCount, &outlineCurves) == 0)
          votes += static_cast<double>(side) * length;
      }
    }
    if (votes > 0) return true;
  }
  return false;
}

}  // namespace

bool IgaLSFileWriter::WritesFace(_YX_FACE* face) { return yx_stfcpu(face) == 0 && !st_HoleOutside(face); }

long IgaLSFileWriter::WriteShellBody(const std::string& path, _YX_BODY* body, const Option& option) {
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3];
    if (const long code = yx_GetTol(tolerances)) return st_Fail(1, code, "yx_GetTol");
    if (const long code = yx_DoForAll(body, YX_ALL_VOLUME, st_OrientVolume, 0))
      return st_Fail(1, code, "st_AlignFaceDirectionInBody");
    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetAllFaceInBody(body, faces.countOut(), faces.out()))
      return st_Fail(2, code, "yx_GetAllFaceInBody");
    if (faces.empty()) return st_Fail(-1, 0, "No Faces in body");

    std::string title = option.partTitle;
    if (title.empty()) {
      char name[256] = {};
      if (yx_GetBodyName(body, name) == 0) title = name;
    }

    // The patches, with the trimming curves of their loops in the parameter plane.
    std::vector<st_ShellPatch> patches;
    std::vector<tbx::TbmAutoNwCurvPtr> curves;
    std::map<_YX_FACE*, long, HandleLess> patchOf;
    for (_YX_FACE* face : faces) {
      // Tracing the loops in the parameter plane takes the time, face by face.
      if (mhns::Cancelled()) return kCancelled;
      if (const long code = yx_stfcpu(face)) {
        kLog.WarningWith(code, "yx_stfcpu");
        continue;
      }
      if (st_HoleOutside(face)) {
        kLog.Warning("A hole of a face lies outside its outer loop; the face is not written");
        continue;
      }
      st_ShellPatch& patch = patches.emplace_back();
      _nf_surf* surface = nullptr;
      if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface))
        return st_Fail(11, code, "yx_GetFaceSurfGeometryPtr");
      patch.surface = surface;
      patch.patchId = static_cast<long>(patches.size());
      long isFull = 0;
      if (const long code = yx_IsFullBoundaryFace(face, &isFull)) return st_Fail(12, code, "yx_IsFullBoundaryFace");
      KernelArray<_YX_LOOP*> loops;
      if (const long code = yx_GetFaceAllLoop(face, loops.countOut(), loops.out()))
        return st_Fail(13, code, "yx_GetFaceAllLoop");
      bool alongBorder = isFull != 0;
      if (alongBorder) {
        if (const long code = st_RunsAlongBorder(surface, loops[0], tolerances[YX_TOL_POINT], alongBorder))
          return st_Fail(21, code, "st_RunsAlongBorder");
      }
      if (!alongBorder) {
        if (const long code = st_LayCurvesIntoPoles(face, surface, loops, tolerances))
          return st_Fail(21, code, "st_LayCurvesIntoPoles");
        for (std::size_t k = 0; k < loops.size(); ++k) {
          // Every loop is written, the outer one first, also where it runs along the surface's border: a reader
          // takes the first loop as the one that bounds the patch, and the others as its holes.
          KernelArray<_YX_UVC*> uses;
          if (const long code = yx_GetLoopAllUVc(loops[k], uses.countOut(), uses.out()))
            return st_Fail(21, code, "yx_GetLoopAllUVc");
          std::vector<long>& loop = patch.loops.emplace_back();
          const std::size_t firstOfLoop = curves.size();
          // The curves that are one point are left out, since the curves on either side of one meet where it lies.
          std::vector<tbx::TbmAutoNwCurvPtr> onePoints;
          for (_YX_UVC* use : uses) {
            long direction = YX_DIR_FORWARD;
            yx_GetUvcDirectionFlag(use, &direction);
            long status = YX_UV_NONE;
            _nw_curv* uvCurve = nullptr;
            if (const long code = yx_GetUvc2DCurveGeometryPtr(use, &status, &uvCurve))
              return st_Fail(22, code, "yx_GetUvc2DCurveGeometryPtr");
            if (status != YX_UV_PRECISE || !uvCurve) return st_Fail(23, 0, "eStatus != YX_UV_PRECISE");
            tbx::TbmAutoNwCurvPtr copy;
            const long copied =
                direction == YX_DIR_FORWARD ? nwCpyNbs(uvCurve, copy.Out()) : nwRevNbs(uvCurve, copy.Out());
            if (copied != 0) return st_Fail(22, copied, direction == YX_DIR_FORWARD ? "nwCpyNbs" : "nwRevNbs");
            if (const long code = st_KeepWithinParameters(surface, copy))
              return st_Fail(24, code, "st_KeepWithinParameters");
            if (st_IsOnePoint(surface, *copy.Get())) {
              onePoints.push_back(std::move(copy));
              continue;
            }
            curves.push_back(std::move(copy));
            loop.push_back(static_cast<long>(curves.size()));
          }
          // A loop that is one point all round has nothing else to be written by.
          if (loop.empty()) {
            for (tbx::TbmAutoNwCurvPtr& onePoint : onePoints) {
              curves.push_back(std::move(onePoint));
              loop.push_back(static_cast<long>(curves.size()));
            }
          }
          if (const long code = st_CloseLoop(surface, curves, loop)) return st_Fail(24, code, "st_CloseLoop");
          if (const long code = st_CutNeighbourCrossings(surface, curves, loop))
            return st_Fail(24, code, "st_CutNeighbourCrossings");
          if (const long code = st_CutShortcutsRoundCorners(surface, curves, loop))
            return st_Fail(24, code, "st_CutShortcutsRoundCorners");
          st_KeepCurvesOfLoop(curves, firstOfLoop, loop);
          for (const long id : loop) st_KeepKnotsApart(curves[static_cast<std::size_t>(id) - 1]);
        }
        if (const long code = st_LayLoopsWithinPeriod(patch, curves))
          return st_Fail(24, code, "st_LayLoopsWithinPeriod");
      }
      patchOf[face] = patch.patchId;
    }

    // A tied contact for each edge between two written faces.
    std::set<std::pair<long, long>> contacts;
    KernelArray<_YX_EDGE*> edges;
    if (const long code = yx_GetAllEdgeInBody(body, edges.countOut(), edges.out()))
      return st_Fail(51, code, "yx_GetAllEdgeInBody");
    for (_YX_EDGE* edge : edges) {
      KernelArray<_YX_FACE*> edgeFaces;
      if (const long code = yx_GetEdgeAllFace(edge, edgeFaces.countOut(), edgeFaces.out()))
        return st_Fail(52, code, "yx_GetEdgeAllFace");
      if (edgeFaces.size() != 2) continue;
      const auto first = patchOf.find(edgeFaces[0]), second = patchOf.find(edgeFaces[1]);
      if (first == patchOf.end() || second == patchOf.end()) {
        kLog.WarningWith(1, "Face was not written in patch");
        continue;
      }
      contacts.insert(std::minmax(first->second, second->second));
    }

    IgaLSFileData::NodeContainer nodes;
    for (st_ShellPatch& patch : patches) {
      int counts[2] = {};
      if (const long code = nfGetInt(patch.surface, nullptr, nullptr, &counts[0], &counts[1]))
        return st_Fail(31, code, "nfGetInt");
      for (int s = 0; s < counts[1]; ++s) {
        for (int r = 0; r < counts[0]; ++r) {
          Vec3 point;
          if (const long code = yc_GetNbfCptOrd(tolerances[1], patch.surface, r, s, point))
            return st_Fail(32, code, "yc_GetNbfCptOrd");
          patch.containerIds.push_back(nodes.AddNode(point.data()));
          double weight = 1.0;
          if (yc_GetNbfWeight(patch.surface, r, s, &weight) != 0) weight = 1.0;
          patch.weights.push_back(weight);
        }
      }
    }
    // Merging the nodes and composing the file take about as long as tracing the loops on a large body.
    const mhns::Progress polling;
    if (!nodes.CheckDuplicate(option.mergeTolerance, nullptr, &polling)) return kCancelled;
    std::vector<IgaLSFileData::NodePoint> representatives;
    nodes.RemoveDuplicate(representatives);

    if (const long code =
            st_WriteShellNurbsPatch(path, tolerances, option, title, patches, curves, nodes, representatives, contacts))
      return code == kCancelled ? kCancelled : st_Fail(40, code, kFileWriter);
    return 0L;
  });
}
