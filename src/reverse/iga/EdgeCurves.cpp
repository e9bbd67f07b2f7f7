// Edge curves and side curves whose knot spans are the segments of the edges.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga/FourSidedSteps.h"
#include "reverse/kernel_helpers/RowInterpolation.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaReplace4SidedFaceSurface");

/// An insert point becomes a knot of this many more: with the simple knot already there, the curve may turn there.
constexpr int kInsertTimes = 2;

/// Moves the first and the last of an edge's division points onto the edge's vertices. The curve of an edge may end
/// a little apart from its vertex, within the distance at which points coincide, and the curves of two edges that
/// meet there then end apart: the sides of a face built from them miss each other at the corner, so the face's
/// surface does not end on its edges, and the corners of the faces round the vertex lie apart by as much. The new
/// curves all end at the one point. An end no farther from its vertex than a rounding error stays where it is, and so
/// does one without a vertex, or farther from it than the model's gap: the model does not take that vertex for the
/// curve's end, and moving the end there would bend the curve off its faces by more than they are allowed to miss it.
/// @return 0; 14 when a vertex or the gap cannot be read.
long st_EndAtVertices(const double* tolerances, _YX_EDGE* edge, std::vector<Vec3>& points) {
  _YX_VERTEX *start = nullptr, *end = nullptr;
  double gap = 0;
  if (yx_GetEdgeVertices(edge, &start, &end) != 0 || yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gap) != 0) return 14;
  for (auto [point, vertex] : {std::pair{&points.front(), start}, std::pair{&points.back(), end}}) {
    if (!vertex) continue;
    Vec3 at{};
    if (yx_GetVertexGeometry(vertex, at) != 0) return 14;
    const double apart = Distance(*point, at);
    if (apart > tolerances[YX_TOL_ZERO] && apart <= gap) *point = at;
  }
  return 0;
}

/// The Bessel estimate of an end tangent turned into the given unit direction, unless that direction points back
/// against the way the points run. A curve fitted from a scan may end in a hook far smaller than a segment, whose
/// direction is then no direction of the edge: the new curve would take it over at the length of a whole segment,
/// run back along itself and loop round the corner.
Vec3 st_Directed(const Vec3& bessel, const Vec3& direction) {
  return Dot(bessel, direction) > 0 ? direction * Length(bessel) : bessel;
}

/// The end tangents of a curve through the points, directed like the given unit directions and as long as the Bessel
/// estimate. @return 21 when the estimate fails.
long st_DirectedEndTangents(const std::vector<Vec3>& points, const std::vector<double>& parameters,
                            const Vec3& startDirection, const Vec3& endDirection, Vec3& start, Vec3& end) {
  Vec3 besselStart{}, besselEnd{};
  if (gm_CalcBesselTangentsFromPassingPoints(static_cast<long>(points.size()), points.data(), parameters.data(),
                                             besselStart, besselEnd) != 0)
    return 21;
  start = st_Directed(besselStart, startDirection);
  end = st_Directed(besselEnd, endDirection);
  return 0;
}

/// A copy of the edge's curve that runs in the given direction. @return 1 when the edge has no curve; 2 or 3 when it
/// cannot be copied or turned round.
long st_EdgeCurveAlong(_YX_EDGE* edge, long direction, tbx::TbmAutoNwCurvPtr& along) {
  _nw_curv* curve = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) return 1;
  if (direction == YX_DIR_FORWARD) return nwCpyNbs(curve, along.Out()) != 0 ? 2 : 0;
  return nwRevNbs(curve, along.Out()) != 0 ? 3 : 0;
}

/// Where a side curve is checked for running back, its derivative is read at this many points inside each span.
constexpr int kRunSamples = 8;

/// Whether the points run back somewhere themselves, a chord against the one before it or no chord at all.
bool st_PointsRunBack(const std::vector<Vec3>& points) {
  for (std::size_t k = 2; k < points.size(); ++k)
    if (Dot(points[k] - points[k - 1], points[k - 1] - points[k - 2]) <= 0) return true;
  return false;
}

/// For each span between two consecutive points that the curve passes at the parameters, whether it runs back somewhere
/// inside it, against the chord between them. A span where the curve cannot be evaluated counts as running back.
std::vector<bool> st_SpansRunningBack(const double* tolerances, const _nw_curv* curve, const std::vector<Vec3>& points,
                                      const std::vector<double>& parameters) {
  std::vector<bool> back(points.size() - 1, false);
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const Vec3 chord = points[k + 1] - points[k];
    for (int sample = 0; sample < kRunSamples && !back[k]; ++sample) {
      const double share = (sample + 0.5) / kRunSamples;
      const double t = parameters[k] + share * (parameters[k + 1] - parameters[k]);
      Vec3 derivative{};
      back[k] = yx_gtptvc(tolerances, 1, t, curve, nullptr, derivative.data()) != 0 || Dot(derivative, chord) < 0;
    }
  }
  return back;
}

/// Whether the curve runs back somewhere inside a span (see st_SpansRunningBack).
bool st_RunsBack(const double* tolerances, const _nw_curv* curve, const std::vector<Vec3>& points,
                 const std::vector<double>& parameters) {
  return std::ranges::any_of(st_SpansRunningBack(tolerances, curve, points, parameters), std::identity{});
}

/// Sub-steps of a segment by which the length along an edge is measured.
constexpr int kLengthSteps = 16;
/// The most rounds of smoothing of the segment lengths of a side along which its curve would run back; they are tried
/// in counts that double, from one, and the fewest that make the curve run one way are taken, so that the division
/// points move no farther than they must.
constexpr int kMostGradingRounds = 512;

/// An edge of a side as the grading sees it: where its segments begin among the side's, how many it has, and its
/// length along the side at the sub-steps of its parameter.
struct st_EdgeRun {
  _YX_EDGE* edge = nullptr;
  long direction = YX_DIR_FORWARD;
  long first = 0, count = 0;
  std::vector<double> lengths;
  /// Whether its division points stay where they are while those of the other edges grade.
  bool held = false;
};

/// The runs of the side's edges and the lengths of all its segments. False where an edge cannot be sampled or a
/// segment has no length.
bool st_MeasureSide(const double* tolerances, const ZarEdgeSequence& side, std::map<long, long>& numSeg,
                    std::vector<st_EdgeRun>& runs, std::vector<double>& segments) {
  for (const ZarEdgeDir& directed : side) {
    st_EdgeRun& run = runs.emplace_back();
    run.edge = directed.GetEdge();
    run.direction = directed.m_dir;
    run.first = static_cast<long>(segments.size());
    run.count = numSeg[mhns::iga::EdgeIndex(run.edge)];
    std::vector<Vec3> samples;
    if (run.count < 1 ||
        mhns::iga::st_GetEdgePointsByParam(tolerances, run.edge, run.direction, run.count * kLengthSteps, samples) != 0)
      return false;
    run.lengths.assign(1, 0.0);
    for (std::size_t k = 1; k < samples.size(); ++k)
      run.lengths.push_back(run.lengths.back() + Distance(samples[k - 1], samples[k]));
    for (long i = 0; i < run.count; ++i) {
      const double length = run.lengths[(i + 1) * kLengthSteps] - run.lengths[i * kLengthSteps];
      if (!(length > 0)) return false;
      segments.push_back(length);
    }
  }
  return true;
}

/// One round of smoothing: the logarithm of each segment's length becomes a mean with its neighbours', across the
/// joints too, and each edge's lengths are scaled back to its own total. A held edge keeps its lengths.
void st_SmoothLengths(const std::vector<st_EdgeRun>& runs, std::vector<double>& segments) {
  std::vector<double> smoothed(segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const double before = segments[k > 0 ? k - 1 : k], after = segments[k + 1 < segments.size() ? k + 1 : k];
    smoothed[k] = std::exp(0.25 * std::log(before) + 0.5 * std::log(segments[k]) + 0.25 * std::log(after));
  }
  for (const st_EdgeRun& run : runs) {
    if (run.held) continue;
    double total = 0, sum = 0;
    for (long i = run.first; i < run.first + run.count; ++i) {
      total += segments[i];
      sum += smoothed[i];
    }
    for (long i = run.first; i < run.first + run.count; ++i) segments[i] = smoothed[i] * total / sum;
  }
}

/// The division points of the side with its segments of the given lengths: each edge's inner points lie where its
/// curve has come that far, the joints and the ends stay those of `points`, and so do the points of a held edge.
/// False where a curve cannot be read.
bool st_PointsAtLengths(const double* tolerances, const std::vector<st_EdgeRun>& runs,
                        const std::vector<double>& segments, std::vector<Vec3>& points) {
  for (const st_EdgeRun& run : runs) {
    if (run.held) continue;
    tbx::TbmAutoNwCurvPtr along;
    if (st_EdgeCurveAlong(run.edge, run.direction, along) != 0) return false;
    const double steps = static_cast<double>(run.count * kLengthSteps);
    double reached = 0;
    std::size_t step = 1;
    for (long i = 1; i < run.count; ++i) {
      reached += segments[run.first + i - 1];
      while (step + 1 < run.lengths.size() && run.lengths[step] < reached) ++step;
      const double low = run.lengths[step - 1], high = run.lengths[step];
      const double share = high > low ? std::clamp((reached - low) / (high - low), 0.0, 1.0) : 0.0;
      Vec3 point{};
      if (yx_gtptvc(tolerances, 0, (static_cast<double>(step - 1) + share) / steps, along.Get(), point) != 0)
        return false;
      points[run.first + i] = point;
    }
  }
  return true;
}

/// About how far the surface sinks below its side where the inner division points of one edge moved along it, at most:
/// the first inner row of control points keeps the moved points' spacing while the boundary row takes the edges' own,
/// and where the side bends, the surface between them cuts across the bend by the sagitta of the shift, its square
/// times the curvature over eight. The curvature is that of the circle through the point's old place and its
/// neighbours; the surface's bend along the side does not exceed the side's own, but the estimate does not see a bend
/// that sharpens farther along the shift.
double st_LargestSag(const std::vector<Vec3>& points, const std::vector<Vec3>& moved, const st_EdgeRun& run) {
  double largest = 0;
  for (std::size_t k = run.first + 1; k < static_cast<std::size_t>(run.first + run.count); ++k) {
    const Vec3 before = points[k] - points[k - 1], after = points[k + 1] - points[k];
    const double spans = Length(before) * Length(after) * Length(before + after);
    const double curvature = spans > 0 ? 2 * Length(Cross(before, after)) / spans : 0.0;
    const double shift = Distance(points[k], moved[k]);
    largest = std::max(largest, shift * shift * curvature / 8);
  }
  return largest;
}

/// The curve through the division points of the side graded from edge to edge in rounds of smoothing that double, from
/// one, until it runs one way: the fewest rounds that do, so that the points move no farther than they must. Null where
/// no count of rounds does, or where the points of an edge would move so far that the surface sinks across its bend
/// by more than an approximation may stray (see st_LargestSag); such edges are marked `sagging`. The segment lengths
/// are those measured, and the runs' held edges keep their points.
tbx::TbmAutoNwCurvPtr st_GradedCurve(const double* tolerances, const std::vector<st_EdgeRun>& runs,
                                     std::vector<double> segments, const std::vector<Vec3>& points,
                                     const std::vector<double>& parameters, const Vec3& startDirection,
                                     const Vec3& endDirection, std::vector<bool>& sagging) {
  sagging.assign(runs.size(), false);
  std::vector<Vec3> graded = points;
  for (int rounds = 1, done = 0; rounds <= kMostGradingRounds; rounds *= 2) {
    for (; done < rounds; ++done) st_SmoothLengths(runs, segments);
    if (!st_PointsAtLengths(tolerances, runs, segments, graded)) return {};
    bool sinks = false;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      sagging[r] = st_LargestSag(points, graded, runs[r]) > tolerances[YX_TOL_APPROXIMATION];
      sinks = sinks || sagging[r];
    }
    // Moving them farther only sinks the surface deeper.
    if (sinks) return {};
    Vec3 start{}, end{};
    tbx::TbmAutoNwCurvPtr smooth;
    if (st_DirectedEndTangents(graded, parameters, startDirection, endDirection, start, end) != 0 ||
        ZarGeomUtil::mcCrNbCv(tolerances, static_cast<long>(graded.size()), graded.data(), parameters.data(), start,
                              end, smooth.Out()) != 0 ||
        !smooth)
      return {};
    if (!st_RunsBack(tolerances, smooth.Get(), graded, parameters)) return smooth;
  }
  return {};
}

/// The unit direction in which the edge, used in the given direction, leaves its start (`atEnd` false) or arrives at
/// its end. False where its curve cannot be read or has no direction there.
bool st_EdgeDirection(const double* tolerances, _YX_EDGE* edge, long direction, bool atEnd, Vec3& unit) {
  tbx::TbmAutoNwCurvPtr along;
  if (st_EdgeCurveAlong(edge, direction, along) != 0) return false;
  Vec3 derivative{};
  if (yx_gtptvc(tolerances, 1, atEnd ? 1.0 : 0.0, along.Get(), nullptr, derivative.data()) != 0) return false;
  const double length = Length(derivative);
  if (!(length > 0)) return false;
  unit = derivative / length;
  return true;
}

/// The side's curve in pieces that meet at the joints given as indices of division points, without a common tangent
/// there: a knot of the degree's multiplicity. Each piece passes through its points at the side's parameters, directed
/// at a joint like the edge that arrives there and the edge that leaves it, and at the side's ends like the side. Null
/// where a piece cannot be made.
tbx::TbmAutoNwCurvPtr st_CurveBrokenAt(const double* tolerances, const std::vector<Vec3>& points,
                                       const std::vector<double>& parameters, const std::vector<long>& joints,
                                       const std::vector<Vec3>& arriving, const std::vector<Vec3>& leaving,
                                       const Vec3& startDirection, const Vec3& endDirection) {
  std::vector<double> knots(4, 0.0), homogeneous;
  const long last = static_cast<long>(points.size()) - 1;
  for (std::size_t piece = 0; piece <= joints.size(); ++piece) {
    const long first = piece > 0 ? joints[piece - 1] : 0, end = piece < joints.size() ? joints[piece] : last;
    const long count = end - first;
    // Each piece is laid over [0, 1]; its control points are those of the piece over its share of the side's
    // parameters.
    const std::vector<Vec3> through(points.begin() + first, points.begin() + end + 1);
    const std::vector<double> local = mhns::UniformParameters(count);
    Vec3 start{}, finish{};
    tbx::TbmAutoNwCurvPtr curve;
    if (st_DirectedEndTangents(through, local, piece > 0 ? leaving[piece - 1] : startDirection,
                               piece < joints.size() ? arriving[piece] : endDirection, start, finish) != 0 ||
        ZarGeomUtil::mcCrNbCv(tolerances, count + 1, through.data(), local.data(), start, finish, curve.Out()) != 0 ||
        !curve)
      return {};
    int controls = 0;
    if (nwGetInt(curve.Get(), nullptr, &controls) != 0) return {};
    std::vector<double> pieceControls(4 * controls);
    if (nwGetDbl(curve.Get(), pieceControls.data(), nullptr) != 0) return {};
    // The knots are the side's own parameters, as in a curve through all the points, so that a fill that matches the
    // knots of opposite sides finds them equal; the piece's end is a knot three times at a joint and four times at the
    // side's end.
    knots.insert(knots.end(), parameters.begin() + first + 1, parameters.begin() + end);
    knots.insert(knots.end(), piece < joints.size() ? 3 : 4, parameters[end]);
    // Consecutive pieces share the joint, their end and start control point.
    homogeneous.insert(homogeneous.end(), pieceControls.begin() + (piece > 0 ? 4 : 0), pieceControls.end());
  }
  tbx::TbmAutoNwCurvPtr joined;
  if (nwStNURB(4, static_cast<int>(homogeneous.size() / 4), homogeneous.data(), knots.data(), joined.Out()) != 0)
    return {};
  return joined;
}

/// The side's curve broken at each joint of two edges next to which the curve through all its points runs back (see
/// st_CurveBrokenAt). Null where it runs back at no joint, or where the edges' directions cannot be read there.
tbx::TbmAutoNwCurvPtr st_CurveBrokenWhereItRunsBack(const double* tolerances, const ZarEdgeSequence& side,
                                                    std::map<long, long>& numSeg, const _nw_curv* curve,
                                                    const std::vector<Vec3>& points,
                                                    const std::vector<double>& parameters, const Vec3& startDirection,
                                                    const Vec3& endDirection) {
  const std::vector<bool> back = st_SpansRunningBack(tolerances, curve, points, parameters);
  std::vector<long> joints;
  std::vector<Vec3> arriving, leaving;
  long joint = 0;
  for (long k = 0; k + 1 < side.CountEdge(); ++k) {
    joint += numSeg[mhns::iga::EdgeIndex(side[k].GetEdge())];
    // An edge without segments, which no driver gives, leaves a joint at an end of the side or on the one before.
    if (joint <= 0 || joint >= std::ssize(back) || (!joints.empty() && joints.back() == joint)) continue;
    if (!back[joint - 1] && !back[joint]) continue;
    Vec3 in{}, out{};
    if (!st_EdgeDirection(tolerances, side[k].GetEdge(), side[k].m_dir, true, in) ||
        !st_EdgeDirection(tolerances, side[k + 1].GetEdge(), side[k + 1].m_dir, false, out))
      return {};
    joints.push_back(joint);
    arriving.push_back(in);
    leaving.push_back(out);
  }
  if (joints.empty()) return {};
  return st_CurveBrokenAt(tolerances, points, parameters, joints, arriving, leaving, startDirection, endDirection);
}

}  // namespace

long mhns::iga::EdgeIndex(_YX_EDGE* edge) {
  long index = -1;
  if (!edge || yx_getidx(mhns::g_GetObjectHandle(edge), &index) != 0) return -1;
  return index;
}

long mhns::iga::st_GetEdgePointsByParam(const double* tolerances, _YX_EDGE* edge, long direction, long n,
                                        std::vector<Vec3>& points) {
  tbx::TbmAutoNwCurvPtr working;
  if (const long code = st_EdgeCurveAlong(edge, direction, working)) return code;
  for (long i = 0; i <= n; ++i) {
    Vec3 point{};
    const double t = n > 0 ? static_cast<double>(i) / static_cast<double>(n) : 0.0;
    if (yx_gtptvc(tolerances, 0, t, working.Get(), point) != 0) return 4;
    points.push_back(point);
  }
  return 0;
}

namespace {

/// The division points of the side, each edge's at equal steps of its curve's parameter, and the side's unit
/// directions at its ends. @return 10 when an edge cannot be sampled.
long st_SidePoints(const double* tolerances, const ZarEdgeSequence& side, std::map<long, long>& numSeg,
                   std::vector<Vec3>& points, Vec3& startDirection, Vec3& endDirection) {
  // Consecutive edges share their joint, which is taken from the edge that starts there.
  for (long k = 0; k < side.CountEdge(); ++k) {
    _YX_EDGE* edge = side[k].GetEdge();
    const long n = numSeg[mhns::iga::EdgeIndex(edge)];
    std::vector<Vec3> edgePoints;
    if (mhns::iga::st_GetEdgePointsByParam(tolerances, edge, side[k].m_dir, n, edgePoints) != 0) return 10;
    if (k + 1 < side.CountEdge()) edgePoints.pop_back();
    points.insert(points.end(), edgePoints.begin(), edgePoints.end());
  }
  side.GetTerminalTangentDir(tolerances, 0, startDirection.data());
  side.GetTerminalTangentDir(tolerances, 1, endDirection.data());
  hxVecUnt(tolerances[1], startDirection, startDirection);
  hxVecUnt(tolerances[1], endDirection, endDirection);
  return 0;
}

}  // namespace

long mhns::iga::st_GetBoundaryCurve(const double* const tolerances, const ZarEdgeSequence& side,
                                    std::map<long, long>& numSeg, _nw_curv** curve) {
  long total = 0;
  for (const ZarEdgeDir& directed : side) total += numSeg[EdgeIndex(directed.GetEdge())];
  // A side without segments gives no curve: its single point has no parameter.
  if (total < 1) return 11;
  const std::vector<double> parameters = UniformParameters(total);

  std::vector<Vec3> points;
  points.reserve(total + 1);
  Vec3 startDirection{}, endDirection{};
  if (const long code = st_SidePoints(tolerances, side, numSeg, points, startDirection, endDirection)) return code;
  Vec3 start{}, end{};
  if (const long code = st_DirectedEndTangents(points, parameters, startDirection, endDirection, start, end))
    return code;
  tbx::TbmAutoNwCurvPtr interpolated;
  if (ZarGeomUtil::mcCrNbCv(tolerances, total + 1, points.data(), parameters.data(), start, end, interpolated.Out()) !=
      0)
    return 22;

  // At equal parameters, points whose spacing jumps from edge to edge, as from a short edge of several segments to a
  // long one of few, make a curve that is smooth across the joints overshoot and run back on itself where the edges do
  // not, and a fill of the side takes the loop over into the face. The inner division points of such a side move along
  // their edges until the curve through them runs one way, the lengths of the segments grading from edge to edge; the
  // joints stay, so that the surface's knots there still meet them, and its boundary takes the edges' own control
  // points later in any case. Where the side bends, the moves are held to what the surface can follow: an edge whose
  // points would move too far across its bend keeps them, and the points of the other edges grade again towards its
  // segments, as a short straight edge of many segments does beside a long one that turns. A side whose edges have one
  // segment each has no point that could move.
  std::vector<st_EdgeRun> runs;
  std::vector<double> segments;
  const auto movable = [&runs] {
    return std::ranges::any_of(runs, [](const st_EdgeRun& run) { return !run.held && run.count > 1; });
  };
  if (side.CountEdge() > 1 && !st_PointsRunBack(points) &&
      st_RunsBack(tolerances, interpolated.Get(), points, parameters) &&
      st_MeasureSide(tolerances, side, numSeg, runs, segments)) {
    std::vector<bool> sagging;
    while (movable()) {
      if (tbx::TbmAutoNwCurvPtr graded =
              st_GradedCurve(tolerances, runs, segments, points, parameters, startDirection, endDirection, sagging)) {
        interpolated = std::move(graded);
        break;
      }
      if (std::ranges::none_of(sagging, std::identity{})) break;
      for (std::size_t r = 0; r < runs.size(); ++r) runs[r].held = runs[r].held || sagging[r];
    }
  }
  *curve = interpolated.Detach();
  return 0;
}

long mhns::iga::st_GetBrokenSideCurve(const double* tolerances, const ZarEdgeSequence& side,
                                      std::map<long, long>& numSeg, const _nw_curv* curve, _nw_curv** broken) {
  *broken = nullptr;
  long total = 0;
  for (const ZarEdgeDir& directed : side) total += numSeg[EdgeIndex(directed.GetEdge())];
  if (side.CountEdge() < 2 || total < 1) return 0;
  const std::vector<double> parameters = UniformParameters(total);
  std::vector<Vec3> points;
  Vec3 startDirection{}, endDirection{};
  if (const long code = st_SidePoints(tolerances, side, numSeg, points, startDirection, endDirection)) return code;
  // Points that run back themselves are the edges' doing, and a curve that the grading made runs one way.
  if (st_PointsRunBack(points) || !st_RunsBack(tolerances, curve, points, parameters)) return 0;
  tbx::TbmAutoNwCurvPtr made =
      st_CurveBrokenWhereItRunsBack(tolerances, side, numSeg, curve, points, parameters, startDirection, endDirection);
  if (made && !st_RunsBack(tolerances, made.Get(), points, parameters)) *broken = made.Detach();
  return 0;
}

long IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(const double* const tolerances, _YX_EDGE* edge, long numSeg,
                                                   std::vector<long>& insertPoints) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::ReplaceEdgeCurve", mhns::kUnexpectedException, [&]() -> long {
    if (numSeg < 1) return 1;
    std::vector<Vec3> points;
    if (mhns::iga::st_GetEdgePointsByParam(tolerances, edge, YX_DIR_FORWARD, numSeg, points) != 0) return 10;
    const std::vector<double> parameters = mhns::UniformParameters(numSeg);
    if (const long code = st_EndAtVertices(tolerances, edge, points)) return code;

    _nw_curv* old = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &old) != 0 || !old) return 11;
    if (yc_SetNbcType(old, 0) != 0) return 12;
    Vec3 startPoint{}, endPoint{}, startDirection{}, endDirection{};
    if (gm_GetNbcTerminals(tolerances, old, 1, startPoint, endPoint, startDirection, endDirection) != 0) return 13;
    hxVecUnt(tolerances[1], startDirection, startDirection);
    hxVecUnt(tolerances[1], endDirection, endDirection);

    Vec3 start{}, end{};
    if (const long code = st_DirectedEndTangents(points, parameters, startDirection, endDirection, start, end))
      return code;
    tbx::TbmAutoNwCurvPtr curve;
    if (ZarGeomUtil::mcCrNbCv(tolerances, numSeg + 1, points.data(), parameters.data(), start, end, curve.Out()) != 0)
      return 22;
    for (const long position : insertPoints) {
      tbx::TbmAutoNwCurvPtr refined;
      const double knot = static_cast<double>(position) / static_cast<double>(numSeg);
      if (nwInsNts(tolerances, knot, kInsertTimes, curve.Get(), refined.Out()) != 0 || !refined) return 30;
      curve = std::move(refined);
    }
    if (yc_SetNbcType(curve.Get(), 0) != 0) return 31;
    if (yx_ReplaceEdgeGeometry(edge, curve.Get()) != 0) return 32;
    return 0L;
  });
}
