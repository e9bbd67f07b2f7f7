#include "IgaLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <ranges>
#include <set>
#include <utility>
#include <vector>

#include "BodyElements.h"
#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/EdgeUses.h"
#include "kernel/Editing.h"
#include "kernel/FaceDivision.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/Surface.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaCreateEdgeAndDivideShell.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/LoopCorners.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"

namespace host {
namespace {

/// The sides of the outer loop of a face; empty when they cannot be read.
std::vector<ZarEdgeSequence> st_Sides(_YX_FACE* face) {
  _YX_LOOP* loop = nullptr;
  std::vector<ZarEdgeSequence> sides;
  if (yx_GetFaceFirstLoop(face, &loop) != 0 || !loop || ZarGeomUtil::ExtractBoundaryFromLoop(loop, &sides) != 0)
    sides.clear();
  return sides;
}

}  // namespace

long SideCount(_YX_FACE* face) { return static_cast<long>(st_Sides(face).size()); }

bool IsFourSided(_YX_FACE* face) {
  if (SideCount(face) == 4) return true;
  long whole = 0;
  _YX_LOOP* loop = nullptr;
  KernelArray<_YX_UVC*> uses;
  if (yx_IsFullBoundaryFace(face, &whole) != 0 || whole != 1 || yx_GetFaceFirstLoop(face, &loop) != 0 || !loop ||
      yx_GetAllNonDegenUvcInLoop(loop, uses.countOut(), uses.out()) != 0)
    return false;
  // A side of the surface that is a single point has no use that runs along it.
  std::set<long> borders;
  for (_YX_UVC* use : uses) {
    long border = YX_BND_NONE;
    if (yx_GetUvcBndFlag(use, &border) != 0) return false;
    borders.insert(border);
  }
  return borders == std::set<long>{YX_BND_U_MIN, YX_BND_U_MAX, YX_BND_V_MIN, YX_BND_V_MAX};
}

namespace {

double st_EdgeLength(_YX_EDGE* edge) {
  _YX_CURVE* curve = nullptr;
  double length = 0;
  if (yx_GetEdgeCurve(edge, &curve) != 0 || !curve || yx_clcvln(curve, &length) != 0) return 0;
  return length;
}

/// A vertex of a loop and how far along the loop it lies.
struct LoopPoint {
  _YX_VERTEX* vertex = nullptr;
  double at = 0;
  bool corner = false;
};

/// The vertices of the loop that the sides make up, from the start of the first side, and the loop's length.
std::vector<LoopPoint> st_LoopPoints(const std::vector<ZarEdgeSequence>& sides, double* length) {
  std::vector<LoopPoint> points;
  double at = 0;
  for (const ZarEdgeSequence& side : sides) {
    for (std::size_t k = 0; k < side.size(); ++k) {
      points.push_back({side[k].GetStartVertex(), at, k == 0});
      at += st_EdgeLength(side[k].GetEdge());
    }
  }
  *length = at;
  return points;
}

/// The side counts of the faces round a vertex other than `face`.
std::map<long, long> st_SidesRound(_YX_VERTEX* vertex, _YX_FACE* face) {
  std::map<long, long> counts;
  KernelArray<_YX_FACE*> faces;
  if (yx_GetVertexAllFace(vertex, faces.countOut(), faces.out()) != 0) return counts;
  for (_YX_FACE* other : faces) {
    long index = -1;
    if (other != face && yx_getidx(other, &index) == 0) counts[index] = SideCount(other);
  }
  return counts;
}

using FaceSides = IgaReplace4SidedFaceSurface::FaceSides;

/// Marks a vertex as a corner, or takes the mark away, and forgets the sides of the faces round it: the mark splits
/// the loops that pass it, and no others.
void st_SetCorner(_YX_VERTEX* vertex, bool corner, FaceSides& sides) {
  ZarGeomUtil::SetVertexSeparateFlag(vertex, corner);
  KernelArray<_YX_FACE*> faces;
  if (yx_GetVertexAllFace(vertex, faces.countOut(), faces.out()) != 0) return sides.Clear();
  for (_YX_FACE* face : faces) sides.Forget(face);
}

/// Whether marking the vertex as a corner leaves the side count of every other face that has it as it was.
bool st_MarkLeavesNeighbours(_YX_VERTEX* vertex, _YX_FACE* face, FaceSides& sides) {
  const std::map<long, long> before = st_SidesRound(vertex, face);
  st_SetCorner(vertex, true, sides);
  const bool same = st_SidesRound(vertex, face) == before;
  st_SetCorner(vertex, false, sides);
  return same;
}

/// The unit tangent of a directed edge where it begins (`atEnd` false) or ends, along its direction of use.
std::optional<Vec3> st_TangentAt(const ZarEdgeDir& edge, bool atEnd) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  _nw_curv* curve = nullptr;
  Vec3 point{}, tangent{};
  const bool forward = edge.m_dir == YX_DIR_FORWARD;
  if (yx_GetEdgeGeometryPtr(edge.GetEdge(), &curve) != 0 || !curve ||
      yx_gtptvc(tolerances, 1, forward != atEnd ? 0.0 : 1.0, curve, point, tangent) != 0 || Length(tangent) <= 0)
    return std::nullopt;
  return Normalized(forward ? tangent : -tangent);
}

/// Samples along each edge when the turning of a side is summed.
constexpr int kTurningSamples = 8;
/// How far in degrees the sides that marks make may turn: beyond a half turn the fill of the four sides folds over
/// itself.
constexpr double kMostTurning = 185;
/// What a degree of turning weighs against the share of the loop's length by which a side misses a quarter.
constexpr double kTurningWeight = 1e-4;
/// What a face whose opposite sides cannot be balanced costs against an insert point, and what all segments together
/// cost at most.
constexpr double kUnbalancedCost = 1e6;
constexpr double kNoInsertPoint = 0.5;
/// Smooth vertices of a loop among which corners are chosen, at most, and the choices of corners tried on the body.
constexpr std::size_t kMostCandidates = 24;
constexpr std::size_t kTriedChoices = 6;

/// How far in degrees the tangent of a side turns along it, corners between its edges included.
double st_Turning(const ZarEdgeSequence& side) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  double turning = 0;
  std::optional<Vec3> last;
  for (const ZarEdgeDir& edge : side) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(edge.GetEdge(), &curve) != 0 || !curve) continue;
    for (int k = 0; k <= kTurningSamples; ++k) {
      const double share = static_cast<double>(k) / kTurningSamples;
      Vec3 point{}, tangent{};
      if (yx_gtptvc(tolerances, 1, edge.m_dir == YX_DIR_FORWARD ? share : 1 - share, curve, point, tangent) != 0 ||
          Length(tangent) <= 0)
        continue;
      tangent = Normalized(edge.m_dir == YX_DIR_FORWARD ? tangent : -tangent);
      if (last) turning += std::acos(std::clamp(Dot(*last, tangent), -1.0, 1.0));
      last = tangent;
    }
  }
  return turning * 180 / std::numbers::pi;
}

/// How far the tangent turns along each edge of a loop, from point k to point k + 1, and at each point.
struct LoopTurning {
  std::vector<double> alongEdge, atPoint;
};

LoopTurning st_TurningOf(const std::vector<ZarEdgeSequence>& sides) {
  std::vector<ZarEdgeDir> uses;
  for (const ZarEdgeSequence& side : sides) uses.insert(uses.end(), side.begin(), side.end());
  LoopTurning turning;
  for (std::size_t k = 0; k < uses.size(); ++k) {
    turning.alongEdge.push_back(st_Turning(ZarEdgeSequence({uses[k]})));
    const std::optional<Vec3> in = st_TangentAt(uses[(k + uses.size() - 1) % uses.size()], true);
    const std::optional<Vec3> out = st_TangentAt(uses[k], false);
    turning.atPoint.push_back(in && out ? std::acos(std::clamp(Dot(*in, *out), -1.0, 1.0)) * 180 / std::numbers::pi
                                        : 180.0);
  }
  return turning;
}

/// The distance from `from` forward round a loop of length `length` to `to`.
double st_Ahead(double from, double to, double length) {
  const double ahead = std::fmod(to - from, length);
  return ahead < 0 ? ahead + length : ahead;
}

/// Of the vertices that may be marked, one and the three nearest to a quarter, a half and three quarters of the
/// loop's length on from it, such that they miss those places least; none when there are not four.
std::vector<_YX_VERTEX*> st_QuarterCorners(const std::vector<LoopPoint>& points,
                                           const std::vector<std::size_t>& candidates, double length) {
  std::vector<_YX_VERTEX*> best;
  double bestMiss = std::numeric_limits<double>::infinity();
  for (const std::size_t first : candidates) {
    std::vector<std::size_t> chosen = {first};
    double miss = 0;
    for (int quarter = 1; quarter < 4; ++quarter) {
      std::size_t nearest = points.size();
      double nearestMiss = std::numeric_limits<double>::infinity();
      for (const std::size_t k : candidates) {
        if (std::ranges::find(chosen, k) != chosen.end()) continue;
        const double off = std::abs(st_Ahead(points[first].at, points[k].at, length) - quarter * length / 4);
        if (off < nearestMiss) {
          nearestMiss = off;
          nearest = k;
        }
      }
      if (nearest == points.size()) break;
      chosen.push_back(nearest);
      miss = std::max(miss, nearestMiss);
    }
    if (chosen.size() == 4 && miss < bestMiss) {
      bestMiss = miss;
      best.clear();
      for (const std::size_t k : chosen) best.push_back(points[k].vertex);
    }
  }
  return best;
}

/// Of the vertices that may be marked, the choices that with the corners that the loop has make four sides, none
/// turning more than a half turn, the most even in length first. @param fixed the indices of the loop's corners, in
/// order; none for a loop of one side, whose first vertex is only where the loop was opened.
std::vector<std::vector<_YX_VERTEX*>> st_ChooseCorners(const std::vector<LoopPoint>& points,
                                                       const std::vector<std::size_t>& fixed,
                                                       const std::vector<std::size_t>& candidates,
                                                       const LoopTurning& turning, double length) {
  const std::size_t need = 4 - fixed.size(), n = points.size();
  if (candidates.size() < need || candidates.size() > kMostCandidates) return {};
  std::vector<std::pair<double, std::vector<_YX_VERTEX*>>> ranked;
  std::vector<bool> pick(candidates.size(), false);
  std::fill(pick.begin(), pick.begin() + static_cast<std::ptrdiff_t>(need), true);
  do {
    std::vector<std::size_t> corners = fixed;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (pick[k]) corners.push_back(candidates[k]);
    }
    std::ranges::sort(corners);
    double most = 0, uneven = 0;
    for (std::size_t c = 0; c < 4; ++c) {
      const std::size_t from = corners[c], to = corners[(c + 1) % 4];
      double turned = 0;
      for (std::size_t k = from; k != to || k == from; k = (k + 1) % n) {
        turned += turning.alongEdge[k];
        if ((k + 1) % n != to) turned += turning.atPoint[(k + 1) % n];
        if ((k + 1) % n == to) break;
      }
      const double span = c + 1 < 4 ? points[to].at - points[from].at : length - points[from].at + points[to].at;
      most = std::max(most, turned);
      uneven = std::max(uneven, std::abs(span / length - 0.25));
    }
    if (most > kMostTurning) continue;
    std::vector<_YX_VERTEX*> chosen;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (pick[k]) chosen.push_back(points[candidates[k]].vertex);
    }
    ranked.emplace_back(uneven + kTurningWeight * most, std::move(chosen));
  } while (std::prev_permutation(pick.begin(), pick.end()));
  std::ranges::stable_sort(ranked, {}, &std::pair<double, std::vector<_YX_VERTEX*>>::first);
  // For a loop without corners, first the four vertices nearest to quarters of its length from one of them.
  if (fixed.empty()) ranked.insert(ranked.begin(), {0.0, st_QuarterCorners(points, candidates, length)});
  if (ranked.size() > kTriedChoices) ranked.resize(kTriedChoices);
  std::vector<std::vector<_YX_VERTEX*>> choices;
  for (auto& [score, chosen] : ranked) choices.push_back(std::move(chosen));
  return choices;
}

/// What the balanced segment counts of the four-sided faces of a body make of them.
struct LayoutMeasure {
  /// Faces whose opposite sides cannot be balanced; unless asked for, the rest is not measured when there are any.
  std::size_t unbalanced = 0;
  /// Those faces, by index.
  std::set<long> unbalancedFaces;
  /// The insert points spread over the edges, each where a line along which faces are divided crosses one.
  double insertPoints = 0;
  double segments = 0;
  /// The faces that the body ends with once each four-sided face is divided along the lines where its sides break.
  double faces = 0;
};

/// Measures the four-sided faces of the body as they are now: their segment counts are balanced, and the break
/// positions of each side carried across to the opposite one and on over the body, as the preparation does.
/// @param poll called before the break positions are carried and after each face that they are carried into; it
///        throws when the job is cancelled.
/// @param leftOut four-sided faces laid out as if they were not, as the pieces of a cut face would be if it were
///        joined again: lines end at them as at any face that is not four-sided, and they count as one face. The
///        vertices where the cuts met the loops stay, and lines still start there: the face left whole is not
///        measured as better than it would be.
/// @param pastUnbalanced whether the body is measured as the preparation will find it: the lines are carried also
///        where some faces cannot be balanced, up to those faces, and the counts are those that add segments in
///        proportion where the breaks of the others would run on round the body (`bProportionWhereLinesRunOn`).
///        Otherwise the counts are those of the balancing alone, and where some faces cannot be balanced only how
///        many there are is measured, which is all that the cost of a layout asks then.
/// @param known the sides of the faces kept from measures before, for a caller that tells it of each change of the
///        body since; else they are split afresh, once for all the steps of this measure.
LayoutMeasure st_MeasureLayout(_YX_BODY* body, double width, const std::function<void()>& poll, FaceSides* known,
                               const std::set<long>& leftOut = {}, bool pastUnbalanced = false) {
  const long index = ElementIndex(body);
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = width;
  record.bIncrease = true;
  record.bLeastBalanceWhereRefused = true;
  record.bProportionWhereLinesRunOn = pastUnbalanced;
  LayoutMeasure measure;
  FaceSides local;
  FaceSides& sides = known ? *known : local;
  std::set<long>& faces = record.mapFaces[index];
  std::map<long, long>& counts = record.mapNumSeg[index];
  std::set<long>& unbalanced = record.mapErrorFaces[index];
  if (leftOut.empty()) {
    if (IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(body, &record, &sides) != 0) {
      measure.unbalanced = std::numeric_limits<std::size_t>::max();
      return measure;
    }
  } else {
    // As the check, with the counts balanced over the other faces alone. The counts of all four-sided faces are still
    // set, for the measure to fail where the check would; their balance is not sought, which cannot fail on faces
    // just read from the current body and would be thrown away.
    std::vector<_YX_FACE*> all, kept;
    std::map<long, double> lengths;
    std::map<long, long> allCounts;
    if (IgaReplace4SidedFaceSurface::FindFourSidedFaces(body, all, &sides) != 0 ||
        IgaReplace4SidedFaceSurface::Init4SideFacesNumSeg(static_cast<long>(all.size()), all.data(), width, lengths,
                                                          allCounts, &sides) != 0) {
      measure.unbalanced = std::numeric_limits<std::size_t>::max();
      return measure;
    }
    for (_YX_FACE* face : all) {
      if (leftOut.contains(ElementIndex(face))) continue;
      kept.push_back(face);
      faces.insert(ElementIndex(face));
    }
    if (IgaReplace4SidedFaceSurface::BalanceNumSeg(kept, record, counts, unbalanced, &sides) != 0) {
      measure.unbalanced = std::numeric_limits<std::size_t>::max();
      return measure;
    }
  }
  measure.unbalanced = unbalanced.size();
  measure.unbalancedFaces = unbalanced;
  if (measure.unbalanced > 0 && !pastUnbalanced) return measure;
  std::map<long, std::vector<long>> insertPoints;
  // The spread of the insert points over a body of a thousand faces takes seconds: it polls after each face, and what
  // the poll throws is thrown again here, where the library has let the spread end.
  std::exception_ptr stopped;
  const auto stopWanted = [&] {
    try {
      poll();
      return false;
    } catch (...) {
      stopped = std::current_exception();
      return true;
    }
  };
  const double pieces =
      IgaReplace4SidedFaceSurface::PiecesAtSpreadBreaks(faces, counts, sides, &insertPoints, leftOut, stopWanted);
  if (stopped) std::rethrow_exception(stopped);
  if (pieces < 0) {
    measure.unbalanced = std::numeric_limits<std::size_t>::max();
    return measure;
  }
  measure.faces = pieces;
  for (const auto& [edge, points] : insertPoints) measure.insertPoints += static_cast<double>(points.size());
  for (const auto& [edge, count] : counts) measure.segments += static_cast<double>(count);
  // The other faces stay as they are, and the faces left out are one.
  bool anyLeftOut = false;
  for (_YX_FACE* face : FacesOf(body)) {
    if (faces.contains(ElementIndex(face))) continue;
    if (!leftOut.contains(ElementIndex(face))) {
      ++measure.faces;
    } else if (!anyLeftOut) {
      anyLeftOut = true;
      ++measure.faces;
    }
  }
  return measure;
}

/// What the four-sided faces of a body would cost as measured: the insert points that their balanced segment
/// counts spread over the edges, each a line along which faces are divided, and the segments; a face whose opposite
/// sides cannot be balanced outweighs any of them.
double st_CostOf(const LayoutMeasure& measure) {
  if (measure.unbalanced == std::numeric_limits<std::size_t>::max()) return std::numeric_limits<double>::infinity();
  if (measure.unbalanced > 0) return kUnbalancedCost * static_cast<double>(measure.unbalanced);
  // The segments weigh less than one insert point altogether.
  return measure.insertPoints + kNoInsertPoint * measure.segments / (measure.segments + 1);
}

/// What the four-sided faces of the body would cost as they are now, as st_CostOf.
/// @param known see st_MeasureLayout.
double st_LayoutCost(_YX_BODY* body, double width, const std::function<void()>& poll, FaceSides* known) {
  return st_CostOf(st_MeasureLayout(body, width, poll, known));
}

/// How many faces the cost of a layout counts as unbalanced.
long st_Unbalanced(double cost) { return static_cast<long>(std::min(cost / kUnbalancedCost, 1e9)); }

/// Samples along each edge of a loop for the normal about which it turns.
constexpr int kNormalSamples = 8;

/// A corner of a plane face's outer loop where the face takes more than a half turn, and the unit direction that
/// halves its angle into the face.
struct ReflexCorner {
  std::size_t point = 0;
  Vec3 inward;
};

/// The corner of a plane face of other than four sides that turns the most the other way, if any turns more than
/// the sides that marks make may: a face of four sides with such a corner, or a piece of one cut from it into three,
/// would fold its fill over itself there.
std::optional<ReflexCorner> st_ReflexCornerOf(_YX_FACE* face, const std::vector<ZarEdgeSequence>& sides) {
  _nf_surf* surface = nullptr;
  if (sides.size() < 2 || yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface ||
      surface->type() != nurbs::kPlane)
    return std::nullopt;
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  std::vector<ZarEdgeDir> uses;
  for (const ZarEdgeSequence& side : sides) uses.insert(uses.end(), side.begin(), side.end());
  // The loop runs counter-clockwise about the normal of the polygon of its points.
  std::vector<Vec3> outline;
  for (const ZarEdgeDir& use : uses) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(use.GetEdge(), &curve) != 0 || !curve) return std::nullopt;
    for (int k = 0; k < kNormalSamples; ++k) {
      const double share = static_cast<double>(k) / kNormalSamples;
      Vec3 point{};
      if (yx_gtptvc(tolerances, 0, use.m_dir == YX_DIR_FORWARD ? share : 1 - share, curve, point) != 0)
        return std::nullopt;
      outline.push_back(point);
    }
  }
  Vec3 normal{};
  for (std::size_t k = 0; k < outline.size(); ++k) normal += Cross(outline[k], outline[(k + 1) % outline.size()]);
  if (Length(normal) <= 0) return std::nullopt;
  normal = Normalized(normal);
  double length = 0;
  const std::vector<LoopPoint> points = st_LoopPoints(sides, &length);
  std::optional<ReflexCorner> reflex;
  double most = kMostTurning - 180;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (!points[k].corner) continue;
    const std::optional<Vec3> in = st_TangentAt(uses[(k + uses.size() - 1) % uses.size()], true);
    const std::optional<Vec3> out = st_TangentAt(uses[k], false);
    if (!in || !out) continue;
    const double turn = std::atan2(Dot(Cross(*in, *out), normal), Dot(*in, *out)) * 180 / std::numbers::pi;
    // The face lies on the left of the loop: a turn to the right opens more than a half turn into it.
    if (-turn > most && Length(*out - *in) > 0) {
      most = -turn;
      reflex = ReflexCorner{k, Normalized(*in - *out)};
    }
  }
  return reflex;
}

/// Marks smooth vertices of the outer loop of a face of fewer than four sides as corners, so that it gets four, where
/// that gives no other face that has them another side. Polls before each choice that it weighs, since each is
/// measured on the whole body. @param known the sides of the faces as the measures before left them: the marks that
/// it sets and takes away are the only changes of the body, and it forgets the faces round them.
/// @return the vertices it marked.
std::vector<_YX_VERTEX*> st_MarkCorners(_YX_BODY* body, _YX_FACE* face, double width, FaceSides& known,
                                        const std::function<void()>& poll) {
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  const long sideCount = static_cast<long>(sides.size());
  if (sideCount < 1 || sideCount >= 4 || st_ReflexCornerOf(face, sides)) return {};
  double length = 0;
  const std::vector<LoopPoint> points = st_LoopPoints(sides, &length);
  // A loop of one side has no true corner: its first vertex is only where the loop was opened.
  std::vector<std::size_t> fixed, candidates;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (sideCount > 1 && points[k].corner) {
      fixed.push_back(k);
    } else if (points[k].vertex && !ZarGeomUtil::GetVertexSeparateFlag(points[k].vertex) &&
               st_MarkLeavesNeighbours(points[k].vertex, face, known)) {
      candidates.push_back(k);
    }
  }
  if (length <= 0) return {};
  // Each choice is tried on the body: corners that suit the face alone can make opposite sides of the faces round
  // it pair up differently, which spreads insert points over all of them or grows their segment counts in a circle.
  const std::vector<_YX_VERTEX*>* best = nullptr;
  double bestCost = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<_YX_VERTEX*>> choices =
      st_ChooseCorners(points, fixed, candidates, st_TurningOf(sides), length);
  for (const std::vector<_YX_VERTEX*>& chosen : choices) {
    poll();
    std::map<long, long> before, after;
    for (_YX_VERTEX* vertex : chosen) before.merge(st_SidesRound(vertex, face));
    for (_YX_VERTEX* vertex : chosen) st_SetCorner(vertex, true, known);
    for (_YX_VERTEX* vertex : chosen) after.merge(st_SidesRound(vertex, face));
    const std::vector<ZarEdgeSequence> marked = st_Sides(face);
    if (marked.size() == 4 && after == before &&
        std::ranges::all_of(marked, [](const ZarEdgeSequence& side) { return st_Turning(side) <= kMostTurning; })) {
      if (const double cost = st_LayoutCost(body, width, poll, &known); cost < bestCost) {
        bestCost = cost;
        best = &chosen;
      }
    }
    for (_YX_VERTEX* vertex : chosen) st_SetCorner(vertex, false, known);
    // A choice with which every face balances and no insert point arises is taken at once.
    if (bestCost < kNoInsertPoint) break;
  }
  if (!best) return {};
  for (_YX_VERTEX* vertex : *best) st_SetCorner(vertex, true, known);
  return *best;
}

/// Halvings of a curve's parameter range when a point at a given length along it is sought.
constexpr int kLengthBisections = 40;

/// The point of a side at a share of its length.
std::optional<Vec3> st_PointAlong(const ZarEdgeSequence& side, double share) {
  std::vector<double> lengths;
  double total = 0;
  for (const ZarEdgeDir& edge : side) total += lengths.emplace_back(st_EdgeLength(edge.GetEdge()));
  double before = 0;
  for (std::size_t k = 0; k < side.size(); ++k) {
    if (k + 1 < side.size() && before + lengths[k] < share * total) {
      before += lengths[k];
      continue;
    }
    const double local = lengths[k] > 0 ? std::clamp((share * total - before) / lengths[k], 0.0, 1.0) : 0.5;
    _nw_curv* curve = nullptr;
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    if (yx_GetEdgeGeometryPtr(side[k].GetEdge(), &curve) != 0 || !curve) return std::nullopt;
    // The parameter at that share of the curve's length from the end where the side enters it.
    const bool forward = side[k].m_dir == YX_DIR_FORWARD;
    double low = 0, high = 1, whole = 0;
    if (nwLenNbs(tolerances, 0.0, 1.0, curve, &whole) != 0) return std::nullopt;
    for (int step = 0; step < kLengthBisections; ++step) {
      const double middle = 0.5 * (low + high);
      double part = 0;
      if (nwLenNbs(tolerances, forward ? 0.0 : middle, forward ? middle : 1.0, curve, &part) != 0) return std::nullopt;
      ((part < local * whole) == forward ? low : high) = middle;
    }
    Vec3 point{};
    if (yx_gtptvc(tolerances, 0, 0.5 * (low + high), curve, point) != 0) return std::nullopt;
    return point;
  }
  return std::nullopt;
}

/// The foot of a point on the surface of a face.
Vec3 st_OnFace(_YX_FACE* face, const Vec3& point) {
  _nf_surf* surface = nullptr;
  Vec3 foot = point;
  double u = 0.5, v = 0.5, distance = 0;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) == 0 && surface) nfSfPrp0(surface, point, foot, &u, &v, &distance);
  return foot;
}

Vec3 st_Between(const Vec3& a, const Vec3& b, double share) { return a + share * (b - a); }

/// Divides the faces along the smooth curve through the points, each on its face. @return whether it did.
bool st_DivideThrough(const std::vector<_YX_FACE*>& faces, const std::vector<Vec3>& points) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  const std::vector<_fw_vec> given(points.begin(), points.end());
  return IgaCreateEdgeAndDivideShell::Divide(tolerances, 0.0, {}, faces, given, 0, nullptr) == 0;
}

/// Divides a face along a cut that runs straight over its surface from `from` to `corner` and on to `to`, with a corner
/// there: a smooth cut through the points would leave the piece on its outer side a flat corner. A cut that reaches
/// the face's loop at only one end divides nothing and is taken away again. @return whether it divided the face.
bool st_DivideWithCorner(_YX_BODY* body, _YX_FACE* face, const Vec3& from, const Vec3& corner, const Vec3& to) {
  std::vector<_YX_EDGE*> cut;
  bool made = true;
  for (const auto& [start, end] : {std::pair{from, corner}, std::pair{corner, to}}) {
    const double points[6] = {start.x, start.y, start.z, end.x, end.y, end.z};
    _YX_FACE* const faces[2] = {face, face};
    KernelArray<_YX_EDGE*> wire;
    KernelArray<_YX_FACE*> onFaces;
    made = made &&
           en_CreateWireFrameFromPointOnFace(2, points, faces, 0, 0, wire.countOut(), wire.out(), onFaces.out()) == 0;
    cut.insert(cut.end(), wire.begin(), wire.end());
    made = made && wire.size() == 1 && onFaces[0] == face;
  }
  _YX_VERTEX* ends[4] = {};
  made = made && cut.size() == 2 && yx_GetEdgeVertices(cut[0], &ends[0], &ends[1]) == 0 &&
         yx_GetEdgeVertices(cut[1], &ends[2], &ends[3]) == 0 && yx_mrgvtx(ends[1], &ends[2]) == 0 &&
         yx_AddFaceFFIEdge(face, 2, cut.data()) == 0 && yx_DivideFacesAndHealAroundFFIEdges(1, &face) == 0;
  if (made) yx_MapOneFaceToOneSrfInBody(body);
  for (_YX_EDGE* edge : cut) {
    long uses = 0;
    if (yx_GetEdgeAllUvc(edge, &uses, nullptr) != 0 || uses == 0) {
      yx_dlega2(1, 1, edge);
      made = false;
    }
  }
  return made;
}

/// The foot of a point on the nearest edge of the sides, the first of those equally near, and how far it is.
struct SideFoot {
  Vec3 point{};
  double distance = 0;
};

/// None when no edge of the sides can be measured.
std::optional<SideFoot> st_NearestOnSides(const std::vector<ZarEdgeSequence>& sides, const Vec3& point) {
  std::optional<SideFoot> found;
  double nearest = std::numeric_limits<double>::infinity();
  for (const ZarEdgeSequence& side : sides) {
    for (const ZarEdgeDir& edge : side) {
      _nw_curv* curve = nullptr;
      Vec3 foot{};
      double t = 0, distance = 0;
      if (yx_GetEdgeGeometryPtr(edge.GetEdge(), &curve) != 0 || !curve ||
          nwCvPrp0(curve, point, foot, &t, &distance) > 0)
        continue;
      if (distance < nearest) {
        nearest = distance;
        found = SideFoot{foot, distance};
      }
    }
  }
  return found;
}

/// The face among `pieces` whose outer loop passes nearest to the point.
_YX_FACE* st_PieceAt(const std::vector<_YX_FACE*>& pieces, const Vec3& point) {
  _YX_FACE* nearest = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (_YX_FACE* piece : pieces) {
    const std::optional<SideFoot> foot = st_NearestOnSides(st_Sides(piece), point);
    if (foot && foot->distance < best) {
      best = foot->distance;
      nearest = piece;
    }
  }
  return nearest;
}

/// The vertex of the pieces' outer loops nearest to the point.
_YX_VERTEX* st_VertexAt(const std::vector<_YX_FACE*>& pieces, const Vec3& point) {
  _YX_VERTEX* nearest = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (_YX_FACE* piece : pieces) {
    for (const ZarEdgeSequence& side : st_Sides(piece)) {
      for (const ZarEdgeDir& edge : side) {
        Vec3 at{};
        _YX_VERTEX* vertex = edge.GetStartVertex();
        if (!vertex || yx_GetVertexGeometry(vertex, at) != 0) continue;
        if (const double distance = Distance(at, point); distance < best) {
          best = distance;
          nearest = vertex;
        }
      }
    }
  }
  return nearest;
}

/// The face among `pieces` whose outer loop has vertices nearest to both points.
_YX_FACE* st_PieceWith(const std::vector<_YX_FACE*>& pieces, const Vec3& a, const Vec3& b) {
  _YX_FACE* nearest = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (_YX_FACE* piece : pieces) {
    _YX_VERTEX* atA = st_VertexAt({piece}, a);
    _YX_VERTEX* atB = st_VertexAt({piece}, b);
    Vec3 pointA{}, pointB{};
    if (!atA || !atB || yx_GetVertexGeometry(atA, pointA) != 0 || yx_GetVertexGeometry(atB, pointB) != 0) continue;
    if (const double miss = std::max(Distance(pointA, a), Distance(pointB, b)); miss < best) {
      best = miss;
      nearest = piece;
    }
  }
  return nearest;
}

/// The face and the pieces that the divisions since `before` made of it.
std::vector<_YX_FACE*> st_PiecesOf(_YX_BODY* body, _YX_FACE* face, long before) {
  std::vector<_YX_FACE*> pieces = {face};
  for (_YX_FACE* other : FacesOf(body)) {
    if (ElementIndex(other) > before) pieces.push_back(other);
  }
  return pieces;
}

/// Whether one of the faces made since the body's highest face index was `before` is still there.
bool st_MadeSince(_YX_BODY* body, long before) {
  return std::ranges::any_of(FacesOf(body), [before](_YX_FACE* face) { return ElementIndex(face) > before; });
}

/// Marks the vertices nearest to the points as corners.
void st_MarkAt(const std::vector<_YX_FACE*>& pieces, const std::vector<Vec3>& points) {
  for (const Vec3& point : points) {
    if (_YX_VERTEX* vertex = st_VertexAt(pieces, point)) ZarGeomUtil::SetVertexSeparateFlag(vertex, true);
  }
}

long st_LoopCount(_YX_FACE* face) {
  KernelArray<_YX_LOOP*> loops;
  return yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) == 0 ? static_cast<long>(loops.size()) : -1;
}

/// Whether the outer loop of a face passes an edge twice, as along the seam of a closed surface.
bool st_HasSeam(const std::vector<ZarEdgeSequence>& sides) {
  std::vector<_YX_EDGE*> edges;
  for (const ZarEdgeSequence& side : sides) {
    for (const ZarEdgeDir& edge : side) edges.push_back(edge.GetEdge());
  }
  std::ranges::sort(edges);
  return std::ranges::adjacent_find(edges) != edges.end();
}

/// How far the point lies from the nearest edge of the face's loops; none when the loops cannot be read.
std::optional<double> st_Clearance(_YX_FACE* face, const Vec3& point) {
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0) return std::nullopt;
  double nearest = std::numeric_limits<double>::infinity();
  for (_YX_LOOP* loop : loops) {
    KernelArray<_YX_UVC*> uses;
    yx_GetLoopAllUVc(loop, uses.countOut(), uses.out());
    for (_YX_UVC* use : uses) {
      _YX_EDGE* edge = nullptr;
      _nw_curv* curve = nullptr;
      Vec3 foot{};
      double t = 0, distance = 0;
      if (yx_GetUvcEdge(use, &edge) != 0 || yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve ||
          nwCvPrp0(curve, point, foot, &t, &distance) > 0)
        continue;
      nearest = std::min(nearest, distance);
    }
  }
  return nearest;
}

/// The share of a side's length on either side of a point between which its direction there is taken.
constexpr double kSideDirectionShare = 0.01;
/// The least angle between a cut from the middle of a side and that side where it meets it, as the sine: twice the
/// angle below which a loop does not part into sides there, so that the pieces get a corner where the cut meets it.
const double kSinOfLeastSideAngle = std::sin(2 * mhns::kSideSplitDegrees * std::numbers::pi / 180);

/// The direction of the side at the point a share of its length along, taken between the points a little before and
/// after it within the side; none where the side has no length there.
std::optional<Vec3> st_DirectionAlong(const ZarEdgeSequence& side, double share) {
  const std::optional<Vec3> ahead = st_PointAlong(side, std::min(1.0, share + kSideDirectionShare));
  const std::optional<Vec3> behind = st_PointAlong(side, std::max(0.0, share - kSideDirectionShare));
  if (!ahead || !behind || Distance(*ahead, *behind) <= 0) return std::nullopt;
  return Normalized(*ahead - *behind);
}

/// Whether a cut from the point of the side a share of its length along, `from`, straight to the point leaves the side
/// at no less than the least angle.
bool st_LeavesClearly(const ZarEdgeSequence& side, double share, const Vec3& from, const Vec3& point) {
  const std::optional<Vec3> along = st_DirectionAlong(side, share);
  const Vec3 inward = point - from;
  return along && Length(inward) > 0 && Length(Cross(Normalized(inward), *along)) >= kSinOfLeastSideAngle;
}

/// How much wider, in radians, the angle between two cuts at the corner of a three-sided face must be to be preferred.
/// The angles of a face with even corners differ only by rounding and by where the middles of its sides fall, and a
/// choice made by such noise could go either way between builds; an angle is a measure of shape alone, so the margin
/// holds at every size.
constexpr double kClearlyWiderAngle = 0.02;

/// Divides a three-sided face without a seam into three four-sided ones, from the middle of each side to a point inside
/// that becomes their common corner: the mean of the sides' middles, laid onto the surface. A face whose mean stands
/// off its surface by more than that corner lies clear of the sides is left as it is: the cuts, laid onto the surface,
/// would run along a side, or out of the face and back, and leave pieces whose loops cross. Such a face comes from
/// scans, where the edges of a sliver between fitted faces may leave its surface by as much as the sliver is wide; a
/// sliver that lies on its surface is divided. The first cut joins the two middles with the least turn at the corner,
/// and the second runs from the corner to the third middle. The first runs straight from each of its middles to the
/// corner and turns there, so that in a face of even corners the pieces meet at about a third of a turn each: a cut
/// running smoothly through the corner would leave one piece a flat corner, where the two directions of its fill run
/// parallel. In a sliver, where a straight half would leave its side too slightly for the loop to part there, the
/// first cut runs smoothly through the corner instead and leaves the sides more steeply; that corner is all but flat
/// either way. @return whether every piece came out four-sided.
bool st_DivideThreeSided(_YX_BODY* body, _YX_FACE* face) {
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  if (sides.size() != 3 || st_HasSeam(sides) || st_LoopCount(face) != 1) return false;
  std::vector<Vec3> middles;
  for (const ZarEdgeSequence& side : sides) {
    const std::optional<Vec3> middle = st_PointAlong(side, 0.5);
    if (!middle) return false;
    middles.push_back(*middle);
  }
  const Vec3 middle = (middles[0] + middles[1] + middles[2]) / 3.0;
  const Vec3 centre = st_OnFace(face, middle);
  if (const std::optional<double> clearance = st_Clearance(face, centre);
      !clearance || *clearance <= Distance(middle, centre))
    return false;
  // The middle that the second cut reaches: the one opposite the widest angle at the corner between the other two,
  // the second where none is clearly wider than its own, as in a face of even corners.
  const auto angleAcross = [&](std::size_t k) {
    return Angle(middles[(k + 1) % 3] - centre, middles[(k + 2) % 3] - centre);
  };
  std::size_t last = 1;
  for (const std::size_t k : {0, 2}) {
    if (angleAcross(k) > angleAcross(last) + kClearlyWiderAngle) last = k;
  }
  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  const std::size_t from = (last + 2) % 3, to = (last + 1) % 3;
  const bool turns = st_LeavesClearly(sides[from], 0.5, middles[from], centre) &&
                     st_LeavesClearly(sides[to], 0.5, middles[to], centre);
  if (turns ? !st_DivideWithCorner(body, face, middles[from], centre, middles[to])
            : !st_DivideThrough({face, face, face}, {middles[from], centre, middles[to]}))
    return false;
  _YX_FACE* rest = st_PieceAt(st_PiecesOf(body, face, before), middles[last]);
  if (!rest) return false;
  const Vec3 inside = st_OnFace(rest, st_Between(centre, middles[last], 0.5));
  if (!st_DivideThrough({rest, rest, rest}, {centre, inside, middles[last]})) return false;
  const std::vector<_YX_FACE*> pieces = st_PiecesOf(body, face, before);
  st_MarkAt(pieces, {centre});
  return pieces.size() == 3 && std::ranges::all_of(pieces, [](_YX_FACE* piece) { return SideCount(piece) == 4; });
}

/// Samples along each side of a hole when its reach is taken.
constexpr int kHoleSamples = 16;
/// How far the holes of a face reach from the point at most; 0 without holes, none when they cannot be read.
std::optional<double> st_HoleReach(_YX_FACE* face, const Vec3& point) {
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0) return std::nullopt;
  double reach = 0;
  for (std::size_t k = 1; k < loops.size(); ++k) {
    std::vector<ZarEdgeSequence> sides;
    if (ZarGeomUtil::ExtractBoundaryFromLoop(loops[k], &sides) != 0) return std::nullopt;
    for (const ZarEdgeSequence& side : sides) {
      for (int sample = 0; sample < kHoleSamples; ++sample) {
        const std::optional<Vec3> at = st_PointAlong(side, static_cast<double>(sample) / kHoleSamples);
        if (!at) return std::nullopt;
        reach = std::max(reach, Distance(*at, point));
      }
    }
  }
  return reach;
}

/// How much wider in polar angle than the cap the surface is made that replaces a sphere's, and the samples along its
/// rim when its widest angle from the pole is taken.
constexpr double kCapMargin = 1.05;
constexpr int kRimSamples = 64;
/// The widest polar angle of a cap whose seam is taken out: beyond it the surface without a seam grows fast towards
/// the opposite point.
constexpr double kWidestCap = 0.75 * std::numbers::pi;

/// The seam that closes a face of a sphere round a pole: the edges of the loop used once, its rim, and an edge from a
/// vertex of the rim to the pole used there and back, with any edges of no length at the pole.
struct CapSeam {
  std::vector<_YX_EDGE*> rim;
  _YX_EDGE* seam = nullptr;
  std::vector<_YX_EDGE*> atPole;
  _YX_VERTEX *onRim = nullptr, *pole = nullptr;
};

std::optional<CapSeam> st_CapSeamOf(_YX_FACE* face) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  _YX_LOOP* loop = nullptr;
  KernelArray<_YX_UVC*> uses;
  if (st_LoopCount(face) != 1 || yx_GetFaceFirstLoop(face, &loop) != 0 || !loop ||
      yx_GetLoopAllUVc(loop, uses.countOut(), uses.out()) != 0)
    return std::nullopt;
  // The edges by index, with how often the loop uses each.
  std::map<long, std::pair<_YX_EDGE*, int>> usesOf;
  for (_YX_UVC* use : uses) {
    _YX_EDGE* edge = nullptr;
    if (yx_GetUvcEdge(use, &edge) != 0 || !edge) return std::nullopt;
    auto& [counted, count] = usesOf[ElementIndex(edge)];
    counted = edge;
    ++count;
  }
  CapSeam cap;
  std::set<long> rimVertices;
  for (const auto& [index, used] : usesOf) {
    const auto& [edge, count] = used;
    _YX_VERTEX *start = nullptr, *end = nullptr;
    if (yx_GetEdgeVertices(edge, &start, &end) != 0 || !start || !end) return std::nullopt;
    if (start == end && st_EdgeLength(edge) <= tolerances[0]) {
      cap.atPole.push_back(edge);
    } else if (count == 1) {
      cap.rim.push_back(edge);
      rimVertices.insert({ElementIndex(start), ElementIndex(end)});
    } else if (start != end && count == 2 && !cap.seam) {
      cap.seam = edge;
    } else {
      return std::nullopt;
    }
  }
  if (cap.rim.empty() || !cap.seam) return std::nullopt;
  _YX_VERTEX *seamStart = nullptr, *seamEnd = nullptr;
  yx_GetEdgeVertices(cap.seam, &seamStart, &seamEnd);
  // One end of the seam on the rim, the other, the pole, off it.
  if (rimVertices.contains(ElementIndex(seamStart)) == rimVertices.contains(ElementIndex(seamEnd))) return std::nullopt;
  cap.onRim = rimVertices.contains(ElementIndex(seamStart)) ? seamStart : seamEnd;
  cap.pole = cap.onRim == seamStart ? seamEnd : seamStart;
  for (_YX_EDGE* edge : cap.atPole) {
    _YX_VERTEX* at = nullptr;
    if (yx_GetEdgeStartVertex(edge, &at) != 0 || at != cap.pole) return std::nullopt;
  }
  return cap;
}

/// Where a disc that was a cap is divided: its square round the pole, its first cut from where the seam met the rim.
struct CapCentre {
  Vec3 pole;
  _YX_VERTEX* seamEnd = nullptr;
};

/// Takes the seam out of a face of a sphere that closes round a pole: the face gets a surface of the same sphere that
/// has neither seam nor pole, exact, and its loop keeps only its rim, a disc's. @return where to divide it, if it did.
std::optional<CapCentre> st_RemoveCapSeam(_YX_FACE* face) {
  const std::optional<CapSeam> cap = st_CapSeamOf(face);
  _nf_surf* surface = nullptr;
  if (!cap || yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface || surface->type() != nurbs::kSphere)
    return std::nullopt;
  const nurbs::AnalyticForm& form = *surface->form();
  const Vec3 centre = form.shape.origin;
  CapCentre at{{}, cap->onRim};
  Vec3 seamEnd{};
  if (yx_GetVertexGeometry(cap->pole, at.pole) != 0 || yx_GetVertexGeometry(cap->onRim, seamEnd) != 0 ||
      Length(at.pole - centre) <= 0)
    return std::nullopt;
  const Vec3 pole = Normalized(at.pole - centre);
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  double widest = 0;
  for (_YX_EDGE* edge : cap->rim) {
    _nw_curv* rim = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &rim) != 0 || !rim) return std::nullopt;
    for (int k = 0; k <= kRimSamples; ++k) {
      Vec3 point{};
      if (yx_gtptvc(tolerances, 0, static_cast<double>(k) / kRimSamples, rim, point) != 0) return std::nullopt;
      widest = std::max(widest, std::acos(std::clamp(Dot(Normalized(point - centre), pole), -1.0, 1.0)));
    }
  }
  const double angle = kCapMargin * widest;
  if (!(angle > 0) || angle > kWidestCap) return std::nullopt;
  // The parameters run from the seam's end on the rim across the pole, so that it lies on a line of them.
  const _nf_surf replacement = nurbs::SphereCap(centre, form.shape.size, pole, seamEnd - centre, angle, form.outward);
  if (yx_ReplaceFaceBaseSurface(face, &replacement) != 0) return std::nullopt;
  // The edges of no length first, which leave the pole to the seam, which takes it along.
  for (_YX_EDGE* edge : cap->atPole) yx_dlegal(edge);
  yx_dlegal(cap->seam);
  if (SideCount(face) != 1) return std::nullopt;
  return at;
}

/// Share of the way from the middle to the border where the inner square of a round face has its corners: half the
/// way, or farther out, up to the largest share, so that the holes stay inside the square; and how near the middle
/// they must stay, as a share of the square's corners' distance: its sides pass at about 0.7 of it, and bend in.
constexpr double kInnerSquare = 0.5;
constexpr double kLargestInnerSquare = 0.8;
constexpr double kInsideSquare = 0.4;

/// How much more unevenly the foot of the mean of a round face's cut ends may lie from those ends than the foot of the
/// point above it before the latter is taken for the face's middle, as a share of their mean distance from the mean.
constexpr double kUnevenMiddleShare = 0.25;

/// How far a point lies from the nearest and from the farthest of some points.
double st_Spread(const Vec3& point, const std::vector<Vec3>& points) {
  double nearest = std::numeric_limits<double>::infinity(), farthest = 0;
  for (const Vec3& at : points) {
    nearest = std::min(nearest, Distance(point, at));
    farthest = std::max(farthest, Distance(point, at));
  }
  return farthest - nearest;
}

/// The middle of a round face about which its square is laid, from the cuts' ends on its border: the foot on its
/// surface of their mean. Where the surface curves round the mean, as a half sphere does round the middle of its rim,
/// every point of it lies about as far from the mean, and that foot may land anywhere; the middle is then the foot of
/// the point as far from the mean as the ends, square to them, on the side where the surface lies nearer, which on a
/// disc is the same foot and on a cap its top. It is taken only where it lies more evenly from the ends.
Vec3 st_RoundMiddle(_YX_FACE* face, const std::vector<Vec3>& border) {
  Vec3 mean{0, 0, 0};
  for (const Vec3& at : border) mean = mean + at;
  mean = mean / static_cast<double>(border.size());
  const Vec3 foot = st_OnFace(face, mean);
  double reach = 0;
  for (const Vec3& at : border) reach += Distance(mean, at) / static_cast<double>(border.size());
  const Vec3 across = Cross(border[2] - border[0], border[3] - border[1]);
  if (Length(across) <= 0 || reach <= 0) return foot;
  std::optional<Vec3> top;
  double topGap = std::numeric_limits<double>::infinity();
  for (const double side : {1.0, -1.0}) {
    const Vec3 above = mean + side * reach * Normalized(across), onFace = st_OnFace(face, above);
    if (const double gap = Distance(above, onFace); gap < topGap) {
      topGap = gap;
      top = onFace;
    }
  }
  return st_Spread(*top, border) + kUnevenMiddleShare * reach < st_Spread(foot, border) ? *top : foot;
}

/// Divides a face bounded by one smooth side without a seam, such as a disc, into a square in the middle and four
/// pieces round it, whose corners on the border are where the cuts meet it. Holes must lie inside the square, which
/// grows for them.
/// @param cap for a disc that was a cap, the pole, on which the square is centred, and the vertex where the seam met
///        the rim, where the first cut starts: a corner of the face beyond, which would else lie inside a side. By
///        default the square is centred on the foot of the mean of the cuts' ends on the border, which lie at the odd
///        eighths of its length.
/// @return whether every piece came out four-sided.
bool st_DivideRound(_YX_BODY* body, _YX_FACE* face, const std::optional<CapCentre>& cap = std::nullopt) {
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  if (sides.size() != 1 || st_HasSeam(sides)) return false;
  // The share of the border's length at which its cuts start.
  double first = 1 / 8.0;
  if (cap) {
    double length = 0;
    std::optional<double> atSeam;
    for (const ZarEdgeDir& edge : sides[0]) {
      if (!atSeam && edge.GetStartVertex() == cap->seamEnd) atSeam = length;
      length += st_EdgeLength(edge.GetEdge());
    }
    if (atSeam && length > 0) first = *atSeam / length;
  }
  std::vector<Vec3> border;
  for (int k = 0; k < 4; ++k) {
    const std::optional<Vec3> at = st_PointAlong(sides[0], std::fmod(first + k / 4.0, 1.0));
    if (!at) return false;
    border.push_back(*at);
  }
  const Vec3 centre = cap ? cap->pole : st_RoundMiddle(face, border);
  double nearest = std::numeric_limits<double>::infinity();
  for (const Vec3& at : border) nearest = std::min(nearest, Distance(centre, at));
  const std::optional<double> holes = st_HoleReach(face, centre);
  if (!holes || nearest <= 0) return false;
  const double share = std::max(kInnerSquare, *holes / (kInsideSquare * nearest));
  if (share > kLargestInnerSquare) return false;
  std::vector<Vec3> inner;
  for (const Vec3& at : border) inner.push_back(st_OnFace(face, st_Between(centre, at, share)));
  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  if (!st_DivideThrough({face, face, face, face}, {border[0], inner[0], inner[1], border[1]})) return false;
  _YX_FACE* rest = st_PieceAt(st_PiecesOf(body, face, before), border[2]);
  if (!rest || !st_DivideThrough({rest, rest, rest, rest}, {border[2], inner[2], inner[3], border[3]})) return false;
  // What is left between the two cuts is divided across, on either side of the square.
  for (const auto& [from, to] : {std::pair{1, 2}, std::pair{3, 0}}) {
    _YX_FACE* middle = st_PieceWith(st_PiecesOf(body, face, before), inner[from], inner[to]);
    if (!middle) return false;
    const Vec3 through = st_OnFace(middle, st_Between(inner[from], inner[to], 0.5));
    if (!st_DivideThrough({middle, middle, middle}, {inner[from], through, inner[to]})) return false;
  }
  const std::vector<_YX_FACE*> pieces = st_PiecesOf(body, face, before);
  st_MarkAt(pieces, inner);
  return pieces.size() == 5 && std::ranges::all_of(pieces, [](_YX_FACE* piece) { return SideCount(piece) == 4; });
}

/// How far apart and at what angle in degrees the pieces of a face may lie when they are joined again: they share its
/// surface.
constexpr double kRejoinDistance = 0.01;
constexpr double kRejoinDegrees = 1;

/// Cuts of one face at most. A face of many sides also joins at most this many of its cuts again, and passes over at
/// most this many that the division does not make.
constexpr long kMostCuts = 8;
/// Samples along a chord that must lie inside its face for a cut.
constexpr int kChordSamples = 8;
/// Samples along a chord that parts holes, all of which must lie inside the face: more than for a cut that ends on a
/// hole, since such a chord runs past the holes rather than into one. A cut up a wall round its surface is sampled as
/// finely, since the loop that it starts from may overhang the wall just there.
constexpr int kPartingChordSamples = 32;

/// How near a parameter has to come to 0 or 1 to count as the rim of the surface.
constexpr double kRim = 1e-9;
/// Samples along each edge of a loop for the outline of a face in its parameter plane; for a fine outline, one for each
/// few degrees by which the edge turns where that gives more. The polygon of an arc cuts inside it by the radius times
/// one less the cosine of half the angle between samples: sixteen round a circle of 12 miss it by 0.23, as much as a
/// ring on a stepped shaft may be wide, and samples five degrees apart by 0.011.
constexpr int kOutlineSamples = 16;
constexpr double kFineOutlineDegrees = 5;

/// The loops of a face as polygons in the parameter plane of its surface, to tell points inside it.
struct FaceOutline {
  _YX_FACE* face = nullptr;
  _nf_surf* surface = nullptr;
  std::vector<std::vector<Vec2>> loops;
  /// The period of each parameter along which the surface closes on itself, else 0: its loops are unrolled across
  /// the seam, so that a loop that passes the seam both ways is one polygon.
  double period[2] = {0, 0};
  /// The least parameters of each loop's polygon.
  std::vector<Vec2> lowest;
  /// Whether loops run round the surface along a parameter in which it closes on itself, and along that one only, as
  /// each rim of a band round a cylinder with no seam edge does: such a polygon ends a period from where it began and
  /// encloses nothing, and the point is told inside by the crossings of a ray along the other parameter
  /// (`st_CrossesRound`).
  bool round = false;
  /// For a round outline, the parameter along which its loops run round, 0 for u and 1 for v.
  int along = 0;
  /// For a round outline on a surface that closes along the other parameter too, as a torus does: the value of that
  /// parameter, up to whole periods, where no loop comes, at which its rays end.
  std::optional<double> cut;
  /// Whether the end of a round outline's rays lies in the face: the rim of the surface at the high end of the other
  /// parameter, or the line at `cut`.
  bool rayEndsInside = false;
};

/// How near the sides of a surface must come to each other, as a share of its box, for it to close on itself.
constexpr double kClosedShare = 1e-6;

/// The parameters a whole number of periods from `uv` that lie nearest to `near`, or with `above` at or above it and
/// less than a period beyond.
Vec2 st_Unrolled(const FaceOutline& outline, Vec2 uv, const Vec2& near, bool above = false) {
  double* values[2] = {&uv.x, &uv.y};
  const double nearValues[2] = {near.x, near.y};
  for (int direction = 0; direction < 2; ++direction) {
    if (const double period = outline.period[direction]; period > 0) {
      const double turns = (*values[direction] - nearValues[direction]) / period;
      *values[direction] -= period * (above ? std::floor(turns) : std::round(turns));
    }
  }
  return uv;
}

std::optional<Vec2> st_ParametersOf(const _nf_surf* surface, const Vec3& point) {
  Vec3 foot{};
  double u = 0.5, v = 0.5, distance = 0;
  if (nfSfPrp0(surface, point, foot, &u, &v, &distance) > 0) return std::nullopt;
  return Vec2{u, v};
}

/// Tells whether the loops of an outline run round its surface, and where its rays end (see `FaceOutline::round`).
/// The face lies on the left of its loops in the parameter plane. So a loop that runs round up u has the face on the
/// side of higher v, and one that runs round up v the side of lower u: loops that run round more often one way than
/// the other close the face round a pole at that end of the other parameter.
void st_MarkRound(FaceOutline& outline) {
  std::array<long, 2> turns = {0, 0};
  std::array<bool, 2> runsRound = {false, false};
  std::vector<long> loopTurns(outline.loops.size(), 0);
  for (std::size_t loop = 0; loop < outline.loops.size(); ++loop) {
    const std::vector<Vec2>& polygon = outline.loops[loop];
    if (polygon.empty()) continue;
    const Vec2 closing = st_Unrolled(outline, polygon.front(), polygon.back()) - polygon.front();
    for (int direction = 0; direction < 2; ++direction) {
      if (outline.period[direction] <= 0) continue;
      const long count = std::lround((direction == 0 ? closing.x : closing.y) / outline.period[direction]);
      turns[direction] += count;
      runsRound[direction] = runsRound[direction] || count != 0;
      if (count != 0) loopTurns[loop] = count;
    }
  }
  // Loops that run round both ways leave no ray along either parameter that ends off them.
  if (runsRound[0] == runsRound[1]) return;
  const int along = runsRound[0] ? 0 : 1, across = 1 - along;
  const auto acrossOf = [across](const Vec2& uv) { return across == 0 ? uv.x : uv.y; };
  const double period = outline.period[across];
  if (period <= 0) {
    outline.round = true;
    outline.along = along;
    outline.rayEndsInside = turns[along] != 0 && (turns[along] > 0) == (along == 0);
    return;
  }
  // On a surface closed both ways the rays end at the middle of the widest gap between the loops' spans across, each
  // span brought to start within the first period. The line there lies in the face where the first loop above it
  // that runs round has the face below it.
  struct Span {
    double low, high;
    long turns;
  };
  std::vector<Span> spans;
  for (std::size_t loop = 0; loop < outline.loops.size(); ++loop) {
    const std::vector<Vec2>& polygon = outline.loops[loop];
    if (polygon.empty()) continue;
    const auto [low, high] = std::ranges::minmax(polygon | std::views::transform(acrossOf));
    const double shift = period * std::floor(low / period);
    spans.push_back({low - shift, high - shift, loopTurns[loop]});
  }
  std::ranges::sort(spans, {}, &Span::low);
  // A span may run on past the first period over the start of it.
  double reach = spans.front().high, widest = 0, cut = 0;
  for (const Span& span : spans) reach = std::max(reach, span.high - period);
  for (std::size_t k = 1; k <= spans.size(); ++k) {
    const double next = k < spans.size() ? spans[k].low : spans.front().low + period;
    if (next - reach > widest) widest = next - reach, cut = 0.5 * (reach + next);
    if (k < spans.size()) reach = std::max(reach, spans[k].high);
  }
  if (widest <= 0) return;
  const auto above = [&](const Span& span) { return span.low - cut - period * std::floor((span.low - cut) / period); };
  const Span* first = nullptr;
  for (const Span& span : spans) {
    if (span.turns != 0 && (!first || above(span) < above(*first))) first = &span;
  }
  outline.round = true;
  outline.along = along;
  outline.cut = cut;
  outline.rayEndsInside = (first->turns > 0) == (along == 1);
}

/// @param fine for the cuts of a ring, which are tested all across it: a narrow ring lies within the polygon's miss.
FaceOutline st_OutlineOf(_YX_FACE* face, bool fine = false) {
  FaceOutline outline{face};
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceSurfGeometryPtr(face, &outline.surface) != 0 || !outline.surface ||
      yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0)
    return outline;
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  const double coincidence = kClosedShare * nurbs::BoxOf(outline.surface->controlPoints()).diagonal();
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    if (nurbs::IsClosed(*outline.surface, direction, coincidence))
      outline.period[direction] = outline.surface->range(direction).length();
  }
  for (_YX_LOOP* loop : loops) {
    std::vector<Vec2>& polygon = outline.loops.emplace_back();
    KernelArray<_YX_UVC*> uses;
    yx_GetLoopAllUVc(loop, uses.countOut(), uses.out());
    for (_YX_UVC* use : uses) {
      _YX_EDGE* edge = nullptr;
      _nw_curv* curve = nullptr;
      long direction = YX_DIR_FORWARD;
      if (yx_GetUvcEdge(use, &edge) != 0 || yx_GetUvcDirectionFlag(use, &direction) != 0 ||
          yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve)
        continue;
      const double turning = fine ? st_Turning(ZarEdgeSequence({ZarEdgeDir(edge, direction)})) : 0;
      const int samples = std::max(kOutlineSamples, static_cast<int>(std::ceil(turning / kFineOutlineDegrees)));
      for (int k = 0; k < samples; ++k) {
        const double share = static_cast<double>(k) / samples;
        Vec3 point{};
        if (yx_gtptvc(tolerances, 0, direction == YX_DIR_FORWARD ? share : 1 - share, curve, point) != 0) continue;
        if (const std::optional<Vec2> uv = st_ParametersOf(outline.surface, point))
          polygon.push_back(polygon.empty() ? *uv : st_Unrolled(outline, *uv, polygon.back()));
      }
    }
    Vec2 lowest{HUGE_VAL, HUGE_VAL};
    for (const Vec2& uv : polygon) lowest = {std::min(lowest.x, uv.x), std::min(lowest.y, uv.y)};
    outline.lowest.push_back(lowest);
  }
  st_MarkRound(outline);
  return outline;
}

/// How far inside the unrolled outer loop a seam must lie, as a share of the period, for the loop to run across it,
/// and how near a period its span must come for it to run round.
constexpr double kSeamMargin = 1e-6;

/// Whether the outer loop of a face on a surface that closes on itself runs round it, as a wall round a boss does
/// along a seam edge, or across the seam of its parameters where no edge lies, as a face round part of a cylinder
/// whose seam passes through it. The loop of such a face left whole runs on past the parameters of its surface, once
/// the edges that meet at its vertices on the seam are joined again; its pieces on either side of the seam each lie
/// within them.
bool st_ReachesSeam(_YX_FACE* face) {
  const FaceOutline outline = st_OutlineOf(face);
  if (!outline.surface || outline.loops.empty() || outline.loops.front().empty()) return false;
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    const double period = outline.period[direction];
    if (period <= 0) continue;
    const auto [low, high] = std::ranges::minmax(outline.loops.front() | std::views::transform([&](const Vec2& uv) {
                                                   return direction == nurbs::kU ? uv.x : uv.y;
                                                 }));
    // The seam lies at the start of the range and a whole number of periods from it.
    const double first = outline.surface->range(direction).first, margin = kSeamMargin * period;
    if (high - low >= period - margin ||
        std::floor((high - margin - first) / period) > std::floor((low + margin - first) / period))
      return true;
  }
  return false;
}

/// Whether a point lies inside a polygon, by the parity of the crossings of a ray from it with the polygon's sides.
bool st_InsidePolygon(const std::vector<Vec2>& polygon, const Vec2& at) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Vec2 &a = polygon[i], &b = polygon[j];
    if ((a.y > at.y) != (b.y > at.y) && at.x < (b.x - a.x) * (at.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

/// Whether a ray in the parameter plane from `at` towards the higher values of the other parameter than the one along
/// which the loops of a round outline run round crosses the loop's polygon an odd number of times. Each side counts
/// wherever a whole number of periods brings it across the ray, and the polygon's last point is joined to its first as
/// many periods on as the loop runs round. The ray ends at the rim of the surface or, where the surface closes that way
/// too, at the outline's `cut`, to which the point and the polygon are each brought a whole number of periods on.
bool st_CrossesRound(const FaceOutline& outline, std::size_t loop, Vec2 at) {
  const std::vector<Vec2>& polygon = outline.loops[loop];
  const int along = outline.along;
  const double period = outline.period[along];
  const auto s = [along](const Vec2& uv) { return along == 0 ? uv.x : uv.y; };
  const auto t = [along](const Vec2& uv) { return along == 0 ? uv.y : uv.x; };
  double shift = 0;
  if (outline.cut) {
    const double across = outline.period[1 - along], cut = *outline.cut;
    const auto shiftOf = [&](double value) { return across * std::floor((value - cut) / across); };
    (along == 0 ? at.y : at.x) -= shiftOf(t(at));
    shift = shiftOf(t(outline.lowest[loop]));
  }
  bool odd = false;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2& a = polygon[i];
    const Vec2 b = i + 1 < polygon.size() ? polygon[i + 1] : st_Unrolled(outline, polygon.front(), a);
    const double high = std::max(s(a), s(b));
    for (double k = std::floor((std::min(s(a), s(b)) - s(at)) / period); s(at) + k * period <= high; ++k) {
      const double line = s(at) + k * period;
      if ((s(a) > line) != (s(b) > line) && t(a) + (line - s(a)) * (t(b) - t(a)) / (s(b) - s(a)) - shift > t(at))
        odd = !odd;
    }
  }
  return odd;
}

/// The parameters of a point laid onto the surface of a face, where they can lie inside its loops: none beyond the
/// surface, whose foot lies on the rim of the parameters, where the loops may run too.
std::optional<Vec2> st_InsideParameters(const FaceOutline& outline, const Vec3& point) {
  if (!outline.surface) return std::nullopt;
  const std::optional<Vec2> uv = st_ParametersOf(outline.surface, point);
  const auto onRim = [](double t) { return t <= kRim || t >= 1 - kRim; };
  if (!uv || (outline.period[0] <= 0 && onRim(uv->x)) || (outline.period[1] <= 0 && onRim(uv->y))) return std::nullopt;
  return uv;
}

/// Whether parameters lie inside a loop of an outline, by itself.
bool st_InsideLoop(const FaceOutline& outline, std::size_t loop, const Vec2& uv) {
  const std::vector<Vec2>& polygon = outline.loops[loop];
  if (polygon.empty()) return false;
  if (outline.round) return st_CrossesRound(outline, loop, uv);
  // Across a seam the point is tested where it lies next to the loop.
  return st_InsidePolygon(polygon, st_Unrolled(outline, uv, outline.lowest[loop], true));
}

/// Whether a point, laid onto the surface of a face, lies inside its loops, or with `outerOnly` inside its outer loop;
/// `outerOnly` has no meaning for a round outline, whose outer loop may enclose nothing.
bool st_Inside(const FaceOutline& outline, const Vec3& point, bool outerOnly = false) {
  const std::optional<Vec2> uv = st_InsideParameters(outline, point);
  if (!uv) return false;
  const std::size_t loops = outerOnly ? std::min<std::size_t>(outline.loops.size(), 1) : outline.loops.size();
  bool inside = outline.round && outline.rayEndsInside;
  for (std::size_t loop = 0; loop < loops; ++loop) inside = st_InsideLoop(outline, loop, *uv) != inside;
  return inside;
}

/// Whether a step from a point inside a face to one outside it leaves through a hole rather than the outer loop. On
/// a round outline, where a loop's polygon alone may enclose nothing, the step crosses the outer loop where the
/// crossings of that loop alone tell its ends apart.
bool st_LeavesThroughHole(const FaceOutline& outline, const Vec3& inside, const Vec3& outside) {
  if (!outline.round) return st_Inside(outline, outside, true);
  const std::optional<Vec2> from = st_InsideParameters(outline, inside), to = st_InsideParameters(outline, outside);
  if (!from || !to || outline.loops.empty()) return false;
  return st_InsideLoop(outline, 0, *from) == st_InsideLoop(outline, 0, *to);
}

/// The sine below which two edges at a corner count as running on, and the cosine above which a ray counts as running
/// along an edge.
constexpr double kSinOfParallel = 0.05;
constexpr double kCosOfParallel = 0.95;
/// Steps along a ray from a corner while the face is looked for on it, and halvings of the last step.
constexpr int kRaySteps = 64;
constexpr int kRayBisections = 30;

/// Where a ray from a point of the border into a face, laid onto its surface, leaves it again through its outer loop;
/// none when the ray does not start into the face, runs into a hole first or does not leave it within `reach`.
std::optional<Vec3> st_RayExit(const FaceOutline& outline, const Vec3& from, const Vec3& direction, double reach) {
  const double step = reach / kRaySteps;
  if (!st_Inside(outline, from + 0.5 * step * direction)) return std::nullopt;
  double inside = 0.5 * step;
  for (int k = 1; k <= kRaySteps; ++k) {
    const double outside = k * step;
    if (st_Inside(outline, from + outside * direction)) {
      inside = outside;
      continue;
    }
    double low = inside, high = outside;
    for (int i = 0; i < kRayBisections; ++i) {
      const double middle = 0.5 * (low + high);
      (st_Inside(outline, from + middle * direction) ? low : high) = middle;
    }
    // A cut that ends on a hole joins no two points of the outer loop and divides nothing.
    if (st_LeavesThroughHole(outline, from + low * direction, from + high * direction)) return std::nullopt;
    return st_OnFace(outline.face, from + low * direction);
  }
  return std::nullopt;
}

/// A cut of a face along a curve through three points.
struct Cut {
  Vec3 from, through, to;
  double length = std::numeric_limits<double>::infinity();
};

/// Share of a chord's length at either end within which a crossing with a loop is the end itself, which lies on the
/// loop.
constexpr double kChordEndShare = 1e-6;

/// Whether the polyline through the points of a chord in the parameter plane, whose inner points lie inside the loops'
/// polygons, leaves them and comes back: where one of its steps between inner points crosses a side of a polygon, or
/// a step from one of its ends crosses two. The ends lie on the loops, and the polygons only come near them: a step
/// from an end crosses a polygon once where the end lies just outside it, as beside an arc whose polygon cuts inside
/// it.
bool st_LeavesLoops(const FaceOutline& outline, const std::vector<Vec2>& chord) {
  const double last = static_cast<double>(chord.size() - 1);
  for (std::size_t k = 0; k + 1 < chord.size(); ++k) {
    const Vec2 step = chord[k + 1] - chord[k];
    long crossings = 0;
    for (const std::vector<Vec2>& polygon : outline.loops) {
      for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        Vec2 start = polygon[j], end = polygon[i];
        if (outline.round) {
          // The last point runs on to the first a period on, and the side is taken a whole number of periods on,
          // next to the step.
          if (i == 0) end = st_Unrolled(outline, end, start);
          const Vec2 next = st_Unrolled(outline, start, chord[k]);
          end = end + (next - start);
          start = next;
        }
        const Vec2 side = end - start, toSide = start - chord[k];
        const double across = Cross(step, side);
        if (across == 0) continue;
        const double alongStep = Cross(toSide, side) / across, alongSide = Cross(toSide, step) / across;
        if (alongStep < 0 || alongStep > 1 || alongSide < 0 || alongSide >= 1) continue;
        const double along = (static_cast<double>(k) + alongStep) / last;
        if (along > kChordEndShare && along < 1 - kChordEndShare) ++crossings;
      }
    }
    const bool fromEnd = k == 0 || k + 2 == chord.size();
    if (crossings >= (fromEnd ? 2 : 1)) return true;
  }
  return false;
}

/// Whether the straight chord between two points of the border of a face, laid onto its surface, runs inside it at
/// `samples` - 1 points between them and, on a surface that does not close on itself, crosses none of its loops
/// between those points either: a notch of the loop near an end of the chord, as the ends of small faces leave on a
/// scan, may lie between two samples, and a cut along the chord would run out of the face and back in, its pieces'
/// loops crossing.
bool st_ChordInside(const FaceOutline& outline, const Vec3& a, const Vec3& b, int samples = kChordSamples) {
  for (int k = 1; k < samples; ++k) {
    if (!st_Inside(outline, st_Between(a, b, static_cast<double>(k) / samples))) return false;
  }
  if ((outline.period[0] > 0 || outline.period[1] > 0) && !outline.round) return true;
  std::vector<Vec2> chord;
  for (int k = 0; k <= samples; ++k) {
    const std::optional<Vec2> uv = st_ParametersOf(outline.surface, st_Between(a, b, static_cast<double>(k) / samples));
    // Where the surface gives no parameters, the samples' judgement stands.
    if (!uv) return true;
    chord.push_back(chord.empty() || !outline.round ? *uv : st_Unrolled(outline, *uv, chord.back()));
  }
  return !st_LeavesLoops(outline, chord);
}

/// How far from its loops the middle of a cut must lie at least, as a share of the cut's length: a ray along a
/// smooth joint of the border, which the inside test cannot tell from the face, runs on the border.
constexpr double kLeastCutClearance = 0.1;

/// Whether a cut of the given length through the point on the face crosses it rather than runs along its border.
bool st_CrossesFace(_YX_FACE* face, const Vec3& middle, double length) {
  const std::optional<double> clearance = st_Clearance(face, middle);
  return clearance && *clearance >= kLeastCutClearance * length;
}

/// Joins pieces cut from a face back into it, given by their indices; the vertices where the cuts met its loop stay,
/// for the pre-processing to join their edges again. @return whether it is whole again.
bool st_JoinInto(_YX_FACE* face, const std::set<long>& pieces) {
  const auto pieceAt = [face](long index) {
    _YX_FACE* piece = nullptr;
    return yx_ckfcid(index, &piece) == 0 && piece != face ? piece : nullptr;
  };
  for (bool joined = true; joined;) {
    joined = false;
    for (const long index : pieces) {
      _YX_FACE* const piece = pieceAt(index);
      _YX_FACE* const pair[] = {face, piece};
      long mergeable = 0;
      _SP_MERGE_DATA* data = nullptr;
      if (piece && sp_CheckMergeableFaces(kRejoinDistance, kRejoinDegrees, 2, pair, &mergeable, &data) == 0 &&
          mergeable == 1 && sp_MergeMergeableFaces(data) == 0)
        joined = true;
    }
  }
  return std::ranges::none_of(pieces, pieceAt);
}

/// The indices of faces.
std::set<long> st_IndicesOf(const std::vector<_YX_FACE*>& faces) {
  std::set<long> indices;
  for (_YX_FACE* face : faces) indices.insert(ElementIndex(face));
  return indices;
}

/// Whether a piece of a plane is four-sided with a side that turns past the most that a side may: the fill of its four
/// sides folds over itself there, as in a piece cut round the hub of a lever whose side wraps round the hub.
bool st_FoldsAsFourSided(_YX_FACE* piece) {
  _nf_surf* surface = nullptr;
  if (yx_GetFaceSurfGeometryPtr(piece, &surface) != 0 || !surface || surface->type() != nurbs::kPlane) return false;
  const std::vector<ZarEdgeSequence> sides = st_Sides(piece);
  return sides.size() == 4 &&
         std::ranges::any_of(sides, [](const ZarEdgeSequence& side) { return st_Turning(side) > kMostTurning; });
}

/// The least angle in radians inside a loop between two of its sides where they meet: the angle below which the sides
/// of a loop count as meeting at a sharp corner, and a piece with such a corner comes to a point there.
constexpr double kLeastCornerAngle = mhns::kSharpCornerDegrees * std::numbers::pi / 180;

/// Whether a loop that comes into a vertex along the tangent `in` and leaves it along `out` comes to a point there:
/// the angle inside it between its two sides is below `kLeastCornerAngle`.
bool st_ComesToPoint(const Vec3& in, const Vec3& out) { return std::numbers::pi - Angle(in, out) < kLeastCornerAngle; }

/// Whether a piece of `pieces` comes to a point (`st_ComesToPoint`) at an end of the cut. The curve of a long cut over
/// a curved surface bends away from the chord that it was chosen by, and it may reach a corner or a side all but along
/// one of its edges: the four-sided fill of the piece there would fold over itself.
bool st_CutLeavesPoint(const std::vector<_YX_FACE*>& pieces, const Cut& cut) {
  for (const Vec3& end : {cut.from, cut.to}) {
    _YX_VERTEX* const vertex = st_VertexAt(pieces, end);
    if (!vertex) continue;
    for (_YX_FACE* piece : pieces) {
      const std::vector<ZarEdgeSequence> sides = st_Sides(piece);
      for (std::size_t k = 0; k < sides.size(); ++k) {
        if (sides[k][0].GetStartVertex() != vertex) continue;
        const ZarEdgeSequence& before = sides[(k + sides.size() - 1) % sides.size()];
        const std::optional<Vec3> in = st_TangentAt(before[before.size() - 1], true);
        const std::optional<Vec3> out = st_TangentAt(sides[k][0], false);
        if (in && out && st_ComesToPoint(*in, *out)) return true;
      }
    }
  }
  return false;
}

/// Joins the pieces that divisions since `before` made of a face back into it. @return whether it is whole again.
bool st_Rejoin(_YX_BODY* body, _YX_FACE* face, long before) {
  return st_JoinInto(face, st_IndicesOf(st_PiecesOf(body, face, before)));
}

/// Points along a cut's chord, whose feet on the face a cut laid again runs through where the curve through its three
/// points comes to a point at an end: close enough that the curve follows the chord's way over the surface and leaves
/// each end as the chord does.
constexpr int kCutSpans = 8;

/// Divides a face along a cut: along the smooth curve through its three points, and where that curve meets the loop so
/// obliquely that a piece comes to a point (`st_CutLeavesPoint`), as over a torus, whose curve through three far points
/// bends away from the chord they were chosen by, the pieces are joined again and the cut is laid through the feet of
/// `kCutSpans` spans of its chord instead. @return whether it divided the face, into pieces made since `before`.
bool st_DivideAlong(_YX_BODY* body, _YX_FACE* face, const Cut& cut, long before) {
  if (!st_DivideThrough({face, face, face}, {cut.from, cut.through, cut.to}) || !st_MadeSince(body, before))
    return false;
  if (!st_CutLeavesPoint(st_PiecesOf(body, face, before), cut) || !st_Rejoin(body, face, before)) return true;
  std::vector<Vec3> points = {cut.from};
  for (int k = 1; k < kCutSpans; ++k)
    points.push_back(st_OnFace(face, st_Between(cut.from, cut.to, 1.0 * k / kCutSpans)));
  points.push_back(cut.to);
  return st_DivideThrough(std::vector<_YX_FACE*>(points.size(), face), points) && st_MadeSince(body, before);
}

/// Share of its length within which the ends of another cut make it the same cut.
constexpr double kSameCutShare = 1e-4;

bool st_SameCut(const Cut& cut, const Vec3& from, const Vec3& to) {
  const double near = kSameCutShare * cut.length;
  return (Distance(cut.from, from) < near && Distance(cut.to, to) < near) ||
         (Distance(cut.from, to) < near && Distance(cut.to, from) < near);
}

/// Whether pieces cut from a face of `sides` sides bring it nearer to four-sided ones: one of them has four sides, or
/// each has fewer than the face had. A cut from a corner that leaves a piece of three sides and the rest with as many
/// as before only moves a corner along the face, as between two sides that meet at a sharp angle, where each cut from
/// the end of the last would cut off another such sliver.
bool st_Progresses(const std::vector<_YX_FACE*>& pieces, long sides) {
  return std::ranges::any_of(pieces, [](_YX_FACE* piece) { return SideCount(piece) == 4; }) ||
         std::ranges::all_of(pieces, [&](_YX_FACE* piece) { return SideCount(piece) < sides; });
}

/// The least angle in degrees between a cut from a corner to the side two on and the edges that it leaves or meets:
/// the pieces keep a corner on either side of it only where the loop turns there by more than the angle that parts
/// sides, and a narrower angle would leave a sliver.
constexpr double kLeastCornerCutDegrees = 20;
static_assert(kLeastCornerCutDegrees > mhns::kSideSplitDegrees);

/// The least share of the longer of two opposite sides of a piece that a cut leaves that the shorter one must have.
/// The fill of four sides of which one is far shorter than the one across, as in a piece that runs to a point at a
/// short chamfer or corner side, strays from the face that it is fitted to.
constexpr double kLeastOppositeShare = 0.25;

/// How balanced the opposite sides of four are, given by their lengths in loop order: the least share of the longer
/// of two opposite sides that the shorter one has.
double st_OppositeShare(const std::array<double, 4>& sides) {
  const auto share = [](double a, double b) { return std::max(a, b) > 0 ? std::min(a, b) / std::max(a, b) : 0.0; };
  return std::min(share(sides[0], sides[2]), share(sides[1], sides[3]));
}

/// Whether the opposite sides of four, given by their lengths in loop order, are as long as each other within
/// `kLeastOppositeShare`; two sides of no length, which could not be measured, are not.
bool st_Balanced(const std::array<double, 4>& sides) { return st_OppositeShare(sides) >= kLeastOppositeShare; }

/// A vertex inside a side where a cut from a corner may meet it, and the share of the side's length before it.
struct SideEnd {
  double share;
  Vec3 point;
};

/// The vertices inside a side, where a cut from a corner may meet it.
std::vector<SideEnd> st_EndsOn(const ZarEdgeSequence& side, double sideLength) {
  std::vector<SideEnd> ends;
  if (sideLength <= 0) return ends;
  double along = 0;
  for (std::size_t k = 0; k + 1 < side.size(); ++k) {
    along += st_EdgeLength(side[k].GetEdge());
    Vec3 point{};
    if (yx_GetVertexGeometry(side[k].GetEndVertex(), point) == 0) ends.push_back({along / sideLength, point});
  }
  return ends;
}

/// The shortest cut from a corner of the outer loop to a vertex inside the side two on, either way round, that runs
/// inside the face and leaves the corner and meets the side at an angle, and whose pieces do not taper; none where no
/// such cut does. Every such cut leaves a piece of four sides, the two from the corner, a part of the side it meets and
/// the cut, and the rest with one side fewer than the face, so that a face of five sides comes apart into two of four:
/// unlike a cut that peels a four-sided strip off between two points of one side, or one that cuts a sliver of three
/// off a corner, it always brings the face nearer. The face across that side has the vertex already: a cut to a new
/// point of the side would give that face a break whose line runs on through the faces beyond it.
/// @param refused whether a cut between two points was tried and joined again or not made.
std::optional<Cut> st_CornerToSideCut(_YX_FACE* face, const std::vector<ZarEdgeSequence>& sides,
                                      const FaceOutline& outline,
                                      const std::function<bool(const Vec3&, const Vec3&)>& refused) {
  const std::size_t n = sides.size();
  // Not on a surface that closes on itself, such as a wall round a hub: a straight way laid onto it from a corner to
  // a far side may run the other way round it, and leave pieces that stand off their surface.
  if (n < 5 || !outline.surface || outline.period[0] > 0 || outline.period[1] > 0) return std::nullopt;
  // A vertex that the loop passes twice, as at the ends of a seam, could not tell the division which way to go.
  std::vector<_YX_VERTEX*> vertices;
  std::vector<double> lengths;
  for (const ZarEdgeSequence& side : sides) {
    double length = 0;
    for (const ZarEdgeDir& edge : side) {
      vertices.push_back(edge.GetStartVertex());
      length += st_EdgeLength(edge.GetEdge());
    }
    lengths.push_back(length);
  }
  const auto lengthOf = [&](std::size_t k) { return lengths[k % n]; };
  const double cosOfLeast = std::cos(kLeastCornerCutDegrees * std::numbers::pi / 180);
  std::optional<Cut> best;
  for (std::size_t c = 0; c < n; ++c) {
    _YX_VERTEX* const corner = sides[c][0].GetStartVertex();
    Vec3 at{};
    if (!corner || std::ranges::count(vertices, corner) > 1 || yx_GetVertexGeometry(corner, at) != 0) continue;
    // The edges that leave the corner, along the side that it begins and back along the one that it ends.
    const ZarEdgeSequence& before = sides[(c + n - 1) % n];
    const std::optional<Vec3> out = st_TangentAt(sides[c][0], false);
    const std::optional<Vec3> back = st_TangentAt(before[before.size() - 1], true);
    if (!out || !back) continue;
    // With five sides both ways round lead to one side, and to the same cuts.
    const std::size_t ahead = (c + 2) % n, behind = (c + n - 3) % n;
    for (const std::size_t target : ahead == behind ? std::vector{ahead} : std::vector{ahead, behind}) {
      const ZarEdgeSequence& side = sides[target];
      const bool forward = target == ahead;
      for (const auto& [share, end] : st_EndsOn(side, lengthOf(target))) {
        const double length = Distance(at, end);
        if (length <= 0 || (best && length >= best->length)) continue;
        const std::optional<Vec3> along = st_DirectionAlong(side, share);
        if (!along || refused(at, end)) continue;
        const Vec3 way = Normalized(end - at);
        if (Dot(way, *out) > cosOfLeast || Dot(way, -*back) > cosOfLeast || std::abs(Dot(way, *along)) > cosOfLeast)
          continue;
        // The piece of four sides, in loop order from the corner or to it, and with five sides the rest too, which
        // has four; each is left out of the cut where either pair of its opposite sides tapers.
        const double first = share * lengthOf(target), second = lengthOf(target) - first;
        if (!st_Balanced(forward ? std::array{lengthOf(c), lengthOf(c + 1), first, length}
                                 : std::array{second, lengthOf(c + n - 2), lengthOf(c + n - 1), length}) ||
            (n == 5 && !st_Balanced({second, lengthOf(c + 3), lengthOf(c + 4), length})))
          continue;
        const Vec3 through = st_OnFace(face, st_Between(at, end, 0.5));
        if (st_ChordInside(outline, at, end) && st_CrossesFace(face, through, length))
          best = Cut{at, through, end, length};
      }
    }
  }
  return best;
}

/// Cuts a face of more than four sides until every piece has four, each time along the shortest of these cuts: a
/// straight chord between two smooth vertices of its outer loop that leaves two of its corners on one side, so that
/// the piece there has four sides; or from a corner, on along one of its edges or square to one, to where it meets
/// the loop again; and where none of these is left, from a corner to a vertex of the side two on
/// (`st_CornerToSideCut`). A cut whose curve meets the loop so obliquely that a piece comes to a point there
/// (`st_CutLeavesPoint`) is laid again along its chord (`st_DivideAlong`). A cut that brings the face no nearer to four
/// sides, or that still comes to a point, is joined again and not made a second time; one that the division does not
/// make is passed over for the next, up to `kMostCuts` times, on the face and its pieces.
/// Where the cuts run out with pieces of more than four sides left, those are finished from a corner to a vertex of the
/// side two on.
/// @param undone how many cuts were joined again, whose ends stay on the loop. @return how many cuts it kept.
long st_CutOffCorners(_YX_BODY* body, _YX_FACE* face, long* undone) {
  long cuts = 0, joined = 0;
  std::vector<_YX_FACE*> pending = {face};
  std::map<long, std::vector<Cut>> refused;
  // Cuts that the division did not make: a piece that keeps both ends of one would be offered it again, and the
  // division would not make it there either.
  std::vector<Cut> unmade;
  const auto refusedOn = [&](_YX_FACE* current) {
    return [&, current](const Vec3& from, const Vec3& to) {
      const auto same = [&](const Cut& other) { return st_SameCut(other, from, to); };
      return std::ranges::any_of(refused[ElementIndex(current)], same) || std::ranges::any_of(unmade, same);
    };
  };
  while (!pending.empty() && cuts < kMostCuts) {
    _YX_FACE* current = pending.back();
    pending.pop_back();
    const auto isRefused = refusedOn(current);
    const std::vector<ZarEdgeSequence> sides = st_Sides(current);
    const long sideCount = static_cast<long>(sides.size());
    if (sideCount <= 4) continue;
    double length = 0;
    const std::vector<LoopPoint> points = st_LoopPoints(sides, &length);
    std::vector<Vec3> at(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (!points[k].vertex || yx_GetVertexGeometry(points[k].vertex, at[k]) != 0) return cuts;
    }
    const FaceOutline outline = st_OutlineOf(current);
    const bool ready = outline.surface != nullptr;
    std::pair<std::size_t, std::size_t> best{points.size(), points.size()};
    double shortest = std::numeric_limits<double>::infinity();
    Cut cut;
    // From a reflex corner, a cut goes on along one of its edges into the face until it leaves it again; from any
    // corner, one goes square to one of its edges, as across the end of a leg whose corner is chamfered.
    std::vector<ZarEdgeDir> uses;
    for (const ZarEdgeSequence& side : sides) uses.insert(uses.end(), side.begin(), side.end());
    // A vertex that the loop passes twice, as at the ends of a seam, could not tell the division which way to go.
    const auto passedTwice = [&](std::size_t k) {
      return std::ranges::count(points, points[k].vertex, &LoopPoint::vertex) > 1;
    };
    for (std::size_t k = 0; ready && k < points.size(); ++k) {
      if (!points[k].corner || passedTwice(k)) continue;
      const std::optional<Vec3> in = st_TangentAt(uses[(k + uses.size() - 1) % uses.size()], true);
      const std::optional<Vec3> out = st_TangentAt(uses[k], false);
      if (!in || !out) continue;
      std::vector<Vec3> directions = {*in, -*out};
      if (const Vec3 normal = Cross(*in, *out); Length(normal) > kSinOfParallel) {
        for (const Vec3& edge : {*in, *out}) {
          const Vec3 across = Normalized(Cross(Normalized(normal), edge));
          directions.push_back(across);
          directions.push_back(-across);
        }
      }
      for (const Vec3& direction : directions) {
        // Not along an edge of the corner, whose points lie on the border.
        if (&direction - directions.data() >= 2 &&
            (std::abs(Dot(direction, *in)) > kCosOfParallel || std::abs(Dot(direction, *out)) > kCosOfParallel))
          continue;
        const std::optional<Vec3> exit = st_RayExit(outline, at[k], direction, length / 2);
        if (!exit || Distance(at[k], *exit) >= cut.length) continue;
        const Vec3 through = st_OnFace(current, st_Between(at[k], *exit, 0.5));
        if (!isRefused(at[k], *exit) && st_CrossesFace(current, through, Distance(at[k], *exit)))
          cut = {at[k], through, *exit, Distance(at[k], *exit)};
      }
    }
    for (std::size_t i = 0; ready && i < points.size(); ++i) {
      if (points[i].corner) continue;
      long cornersBetween = 0;
      for (std::size_t j = i + 1; j < points.size(); ++j) {
        if (points[j].corner) {
          ++cornersBetween;
          continue;
        }
        if (j == i + 1 || (i == 0 && j + 1 == points.size()) || passedTwice(i) || passedTwice(j)) continue;
        if (cornersBetween != 2 && sideCount - cornersBetween != 2) continue;
        const double chord = Distance(at[i], at[j]);
        if (chord < std::min(shortest, cut.length) && !isRefused(at[i], at[j]) &&
            st_ChordInside(outline, at[i], at[j]) &&
            st_CrossesFace(current, st_OnFace(current, st_Between(at[i], at[j], 0.5)), chord)) {
          shortest = chord;
          best = {i, j};
        }
      }
    }
    if (best.first != points.size() && shortest < cut.length) {
      const Vec3 &from = at[best.first], &to = at[best.second];
      cut = {from, st_OnFace(current, st_Between(from, to, 0.5)), to, shortest};
    }
    // Where none of those is left, a cut from a corner to a vertex of the side two on.
    if (!std::isfinite(cut.length)) {
      if (const std::optional<Cut> across = st_CornerToSideCut(current, sides, outline, isRefused)) cut = *across;
    }
    if (!std::isfinite(cut.length)) continue;
    const long before = HighestElementIndex(body, YX_FACE_TYPE);
    // Where the division fails or makes no piece, as where its curve reaches no border, the face is tried again
    // without that cut.
    if (!st_DivideAlong(body, current, cut, before)) {
      unmade.push_back(cut);
      if (std::ssize(unmade) < kMostCuts) pending.push_back(current);
      continue;
    }
    const std::vector<_YX_FACE*> made = st_PiecesOf(body, current, before);
    if (joined < kMostCuts && (!st_Progresses(made, sideCount) || st_CutLeavesPoint(made, cut)) &&
        st_Rejoin(body, current, before)) {
      ++joined;
      refused[ElementIndex(current)].push_back(cut);
      pending.push_back(current);
      continue;
    }
    ++cuts;
    // Go on with the pieces that still have more than four sides.
    for (_YX_FACE* piece : st_PiecesOf(body, current, before)) {
      if (SideCount(piece) > 4 && std::ranges::find(pending, piece) == pending.end()) pending.push_back(piece);
    }
  }
  // Where the cuts ran out with pieces of more than four sides still to cut, as on a wall whose short corner sides
  // drew cut after cut that was joined again or only cut off a sliver, each is finished from a corner to a vertex of
  // the side two on: every such cut leaves a piece of four sides and the rest with one side fewer, where the face
  // would otherwise keep a piece of five sides that no cut was left for. One that leaves no piece of four sides after
  // all is joined again, and so is one that leaves a piece a point, which another cut from a corner may then take.
  for (long finishing = 0; !pending.empty() && finishing < kMostCuts;) {
    _YX_FACE* current = pending.back();
    pending.pop_back();
    const std::vector<ZarEdgeSequence> sides = st_Sides(current);
    if (sides.size() <= 4) continue;
    const std::optional<Cut> across = st_CornerToSideCut(current, sides, st_OutlineOf(current), refusedOn(current));
    if (!across) continue;
    const long before = HighestElementIndex(body, YX_FACE_TYPE);
    if (!st_DivideAlong(body, current, *across, before)) continue;
    ++finishing;
    const std::vector<_YX_FACE*> pieces = st_PiecesOf(body, current, before);
    if (!st_Progresses(pieces, static_cast<long>(sides.size()))) {
      if (st_Rejoin(body, current, before)) ++joined;
      continue;
    }
    // Another cut from a corner may do where this one comes to a point.
    if (st_CutLeavesPoint(pieces, *across)) {
      if (st_Rejoin(body, current, before)) {
        ++joined;
        refused[ElementIndex(current)].push_back(*across);
        pending.push_back(current);
      }
      continue;
    }
    ++cuts;
    for (_YX_FACE* piece : pieces) {
      if (SideCount(piece) > 4) pending.push_back(piece);
    }
  }
  *undone += joined;
  return cuts;
}

/// Share of their parameters from the vertex between two edges of a loop at which the way the loop turns there is
/// read: near enough that the points lie along the edges' tangents there.
constexpr double kTurnShare = 1e-3;

/// Whether a loop turns towards its face at the vertex from edge `in` to edge `out`, so that the face takes less than
/// a half turn there, read in the parameter plane, where the face lies on the left of its loops. A smooth vertex
/// marked as a corner where the face takes a half turn or more leaves a four-sided fill whose sides there run on the
/// same way, or turn back: the fill folds over itself beside the corner. The points are not unrolled across a seam:
/// the surface must not close on itself.
bool st_TurnsTowardFace(const FaceOutline& outline, const ZarEdgeDir& in, const ZarEdgeDir& out) {
  if (!outline.surface) return false;
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  // The point of an edge at the share of its use from its start, or with `fromEnd` from its end.
  const auto along = [&](const ZarEdgeDir& use, double share, bool fromEnd) -> std::optional<Vec2> {
    _nw_curv* curve = nullptr;
    Vec3 point{};
    const bool forward = (use.m_dir == YX_DIR_FORWARD) != fromEnd;
    if (yx_GetEdgeGeometryPtr(use.GetEdge(), &curve) != 0 || !curve ||
        yx_gtptvc(tolerances, 0, forward ? share : 1 - share, curve, point) != 0)
      return std::nullopt;
    return st_ParametersOf(outline.surface, point);
  };
  const std::optional<Vec2> before = along(in, kTurnShare, true), at = along(out, 0, false),
                            after = along(out, kTurnShare, false);
  if (!before || !at || !after) return false;
  return Cross(*at - *before, *after - *at) > 0;
}

/// The least angle in degrees between a strip's chord and the sides that meet it at its ends: half the angle that
/// parts sides. The corner sides of a scanned wall may rise from its long side as shallowly as 14 degrees, and the
/// strip between them ends as sharply; nearer to the side, the chord would double back along it.
constexpr double kLeastStripCornerDegrees = mhns::kSideSplitDegrees / 2;
/// Sides of a face that strips are cut from at most; a face has as many chords to choose from as it has sides. A box's
/// planes whose corners the corner blends cut off come to seven or eight sides.
constexpr std::size_t kMostStripSides = 8;

/// A chord between two corners of a face's outer loop, from the corner at the start of side `first` to the one three
/// sides on, how balanced its pieces are, and the smooth vertex of the loop that is marked as a corner where the side
/// of the other piece has only two sides.
struct Strip {
  std::size_t first = 0;
  double share = 0;
  _YX_VERTEX* corner = nullptr;
};

/// Divides a face of five or six sides, or a plane of seven or eight, along a chord between two of its corners with two
/// corners between them on one side, so that the piece there has four sides: the wall of a scanned box whose short
/// corner sides, where it meets the fillets below it, end its long lower side comes apart into a strip along that side
/// between the two short ones and the rest of the wall. On a face of six sides the rest has four sides too. On a face
/// of five sides it has only one corner between the chord's ends, and a smooth vertex of its sides is marked as a
/// corner where that gives no other face another side and the face takes less than a half turn there. On a face of
/// seven or eight sides the rest, two sides fewer, comes apart in turn, its most balanced strip first. Of the chords
/// whose pieces are balanced (`kLeastOppositeShare`), that run inside the face, leave its corners at an angle
/// (`kLeastStripCornerDegrees`) and lie on its surface, the most balanced are taken first. The strip may be far
/// narrower than the chord is long, as narrow as its short sides are long: the chord's middle need only lie clear of
/// the loops by a share (`kLeastCutClearance`) of the shortest side that meets it, and farther than it stands off the
/// surface. Where the pieces come out other than four-sided, they are joined again.
/// @param marked where the vertex that it marked as a corner goes, if any, for a caller that joins the pieces again.
/// @param choice which of the chords to take, the most balanced first.
/// @return whether it divided the face.
bool st_CutStrip(_YX_BODY* body, _YX_FACE* face, _YX_VERTEX** marked, std::size_t choice = 0) {
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  const std::size_t n = sides.size();
  if (n < 5 || n > kMostStripSides || st_HasSeam(sides) || st_LoopCount(face) != 1) return false;
  const FaceOutline outline = st_OutlineOf(face);
  if (!outline.surface || outline.period[0] > 0 || outline.period[1] > 0) return false;
  // A face of more sides only on a plane: on the free-form faces of seven to ten sides of a scanned torus ring, its
  // strips left patches that the keyword file read back 2.66e-4 off, where 3.83e-5 without them.
  if (n > 6 && outline.surface->type() != nurbs::kPlane) return false;
  std::vector<double> lengths;
  std::vector<Vec3> corners(n);
  for (std::size_t k = 0; k < n; ++k) {
    double length = 0;
    for (const ZarEdgeDir& edge : sides[k]) length += st_EdgeLength(edge.GetEdge());
    lengths.push_back(length);
    if (yx_GetVertexGeometry(sides[k][0].GetStartVertex(), corners[k]) != 0) return false;
  }
  const auto lengthOf = [&](std::size_t k) { return lengths[k % n]; };
  const double cosOfLeast = std::cos(kLeastStripCornerDegrees * std::numbers::pi / 180);
  // Whether the chord leaves the corner at the start of side k at an angle with both sides that meet there.
  const auto leaves = [&](std::size_t k, const Vec3& way) {
    const ZarEdgeSequence& before = sides[(k + n - 1) % n];
    const std::optional<Vec3> out = st_TangentAt(sides[k][0], false);
    const std::optional<Vec3> back = st_TangentAt(before[before.size() - 1], true);
    return out && back && Dot(way, *out) <= cosOfLeast && Dot(way, -*back) <= cosOfLeast;
  };
  FaceSides known;
  std::vector<Strip> strips;
  for (std::size_t first = 0; first < n; ++first) {
    const std::size_t last = (first + 3) % n;
    const Vec3 &from = corners[first], &to = corners[last];
    const double chord = Distance(from, to);
    if (chord <= 0) continue;
    const Vec3 way = (to - from) / chord;
    if (!leaves(first, way) || !leaves(last, -way)) continue;
    // The piece of the three sides from the first corner, and the rest: three sides of a face of six, two of five,
    // and more of a larger face, whose balance its own strip decides.
    double share = st_OppositeShare({lengthOf(first), lengthOf(first + 1), lengthOf(first + 2), chord});
    double shortest = std::min({lengthOf(first), lengthOf(first + 2), lengthOf(last), lengthOf(last + n - 4)});
    _YX_VERTEX* corner = nullptr;
    if (n == 6) {
      share = std::min(share, st_OppositeShare({lengthOf(last), lengthOf(last + 1), lengthOf(last + 2), chord}));
    } else if (n == 5) {
      // A smooth vertex inside either side of the rest parts that side into two.
      double rest = 0, restShortest = 0;
      for (std::size_t part = 0; part < 2; ++part) {
        const ZarEdgeSequence& side = sides[(last + part) % n];
        double before = 0;
        for (std::size_t k = 0; k + 1 < side.size(); ++k) {
          before += st_EdgeLength(side[k].GetEdge());
          const double after = lengthOf(last + part) - before;
          const double restShare = st_OppositeShare(part == 0 ? std::array{before, after, lengthOf(last + 1), chord}
                                                              : std::array{lengthOf(last), before, after, chord});
          _YX_VERTEX* const vertex = side[k].GetEndVertex();
          if (restShare <= rest || !vertex || ZarGeomUtil::GetVertexSeparateFlag(vertex) ||
              !st_TurnsTowardFace(outline, side[k], side[k + 1]) || !st_MarkLeavesNeighbours(vertex, face, known))
            continue;
          rest = restShare;
          corner = vertex;
          restShortest = std::min(before, after);
        }
      }
      if (!corner) continue;
      share = std::min(share, rest);
      shortest = std::min(shortest, restShortest);
    }
    if (share < kLeastOppositeShare) continue;
    const Vec3 straight = st_Between(from, to, 0.5), middle = st_OnFace(face, straight);
    const std::optional<double> clearance = st_Clearance(face, middle);
    if (!clearance || *clearance <= Distance(straight, middle) || *clearance < kLeastCutClearance * shortest ||
        !st_ChordInside(outline, from, to))
      continue;
    strips.push_back(Strip{first, share, corner});
  }
  // Of chords as balanced, the one from the corner first in the loop.
  std::ranges::stable_sort(strips, std::greater<>(), &Strip::share);
  if (choice >= strips.size()) return false;
  const Strip* const best = &strips[choice];
  const Vec3 &from = corners[best->first], &to = corners[(best->first + 3) % n];
  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  if (!st_DivideThrough({face, face, face}, {from, st_OnFace(face, st_Between(from, to, 0.5)), to}) ||
      !st_MadeSince(body, before))
    return false;
  if (best->corner) ZarGeomUtil::SetVertexSeparateFlag(best->corner, true);
  const std::vector<_YX_FACE*> pieces = st_PiecesOf(body, face, before);
  if (pieces.size() == 2 && std::ranges::all_of(pieces, [](_YX_FACE* piece) { return SideCount(piece) == 4; })) {
    *marked = best->corner;
    return true;
  }
  // A face of seven or eight sides keeps its strip where the rest comes apart in turn.
  if (n > 6 && pieces.size() == 2) {
    const auto rest = std::ranges::find_if(pieces, [&](_YX_FACE* piece) { return SideCount(piece) != 4; });
    if (rest != pieces.end() && SideCount(*rest) == static_cast<long>(n) - 2 &&
        std::ranges::count_if(pieces, [](_YX_FACE* piece) { return SideCount(piece) == 4; }) == 1 &&
        st_CutStrip(body, *rest, marked))
      return true;
  }
  if (best->corner) ZarGeomUtil::SetVertexSeparateFlag(best->corner, false);
  st_Rejoin(body, face, before);
  return false;
}

/// A strip of a face (`st_CutStrip`) and the cost of the layout with it made.
struct StripChoice {
  std::size_t choice = 0;
  double cost = 0;
};

/// Of the strips of a face of five or more sides, the one that leaves no more faces unbalanced than `unbalanced` and
/// costs the least: each is made, measured and joined again. A strip that cannot be made, as one whose rest does not
/// come apart in turn, says nothing of the next one. Where the face cannot be made whole again, the search stops there
/// with the face divided.
std::optional<StripChoice> st_CheapestStrip(_YX_BODY* body, _YX_FACE* face, double width,
                                            const std::function<void()>& poll, long unbalanced) {
  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  std::optional<StripChoice> cheapest;
  for (std::size_t choice = 0; choice < kMostStripSides; ++choice) {
    _YX_VERTEX* corner = nullptr;
    if (!st_CutStrip(body, face, &corner, choice)) {
      if (st_MadeSince(body, before)) break;
      continue;
    }
    if (const double cost = st_LayoutCost(body, width, poll, nullptr);
        st_Unbalanced(cost) <= unbalanced && (!cheapest || cost < cheapest->cost))
      cheapest = StripChoice{choice, cost};
    if (corner) ZarGeomUtil::SetVertexSeparateFlag(corner, false);
    if (!st_Rejoin(body, face, before)) break;
  }
  return cheapest;
}

/// Whether the two sides of a face meet at a sharp corner at either end, where they come to a point
/// (`st_ComesToPoint`); none where the direction of a side at one of its ends cannot be read.
std::optional<bool> st_ComesToPointAtAnEnd(const std::vector<ZarEdgeSequence>& sides) {
  bool point = false;
  for (std::size_t k = 0; k < 2; ++k) {
    const std::optional<Vec3> in = st_TangentAt(sides[k][sides[k].size() - 1], true);
    const std::optional<Vec3> out = st_TangentAt(sides[1 - k][0], false);
    if (!in || !out) return std::nullopt;
    point = point || st_ComesToPoint(*in, *out);
  }
  return point;
}

/// A point of a side, and the share of the side's length before it.
struct SidePoint {
  Vec3 point{};
  double share = 0;
};

/// The cut of a two-sided face from a point of one side to a point of the other, through the middle of the two laid
/// onto the face; none where that middle stands off the surface by more than it lies clear of the sides, or where the
/// cut runs near along a side where it leaves it.
std::optional<std::array<Vec3, 3>> st_CutBetween(_YX_FACE* face, const ZarEdgeSequence& fromSide, const SidePoint& from,
                                                 const ZarEdgeSequence& toSide, const SidePoint& to) {
  const Vec3 middle = st_Between(from.point, to.point, 0.5);
  const Vec3 centre = st_OnFace(face, middle);
  if (const std::optional<double> clearance = st_Clearance(face, centre);
      !clearance || *clearance <= Distance(middle, centre))
    return std::nullopt;
  if (!st_LeavesClearly(fromSide, from.share, from.point, centre) ||
      !st_LeavesClearly(toSide, to.share, to.point, centre))
    return std::nullopt;
  return std::array<Vec3, 3>{from.point, centre, to.point};
}

/// Divides a two-sided face along the smooth curve from a point of one side through a point inside it to a point of
/// the other, whose middle becomes a corner of both pieces. Where the pieces come out other than four-sided, they are
/// joined again. @return whether it divided the face into two four-sided pieces.
bool st_CutAcrossTwoSided(_YX_BODY* body, _YX_FACE* face, const std::array<Vec3, 3>& cut) {
  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  if (!st_DivideThrough({face, face, face}, {cut[0], cut[1], cut[2]}) || !st_MadeSince(body, before)) return false;
  const std::vector<_YX_FACE*> pieces = st_PiecesOf(body, face, before);
  _YX_VERTEX* const corner = pieces.size() == 2 ? st_VertexAt(pieces, cut[1]) : nullptr;
  if (corner) ZarGeomUtil::SetVertexSeparateFlag(corner, true);
  if (corner && std::ranges::all_of(pieces, [](_YX_FACE* piece) { return SideCount(piece) == 4; })) return true;
  if (corner) ZarGeomUtil::SetVertexSeparateFlag(corner, false);
  st_Rejoin(body, face, before);
  return false;
}

/// Shares of a two-sided face's sides at which its cut may end, the middle first: a face whose one side bulges far out
/// to one end has its middles nearly in line along that side.
constexpr std::array kTwoSidedCutShares = {0.5, 0.375, 0.625, 0.25, 0.75};

/// Divides a two-sided face without a seam, such as a lens between two arcs, into two four-sided ones along a cut from
/// one side to the other, whose own middle becomes a corner of both: each piece keeps one corner of the face, a part of
/// each side and the cut in two. The cut runs between the middles of the sides, and where it would run near along a
/// side where it meets it, as across a face whose one side bulges far out to one end, so that the piece there would
/// have no corner, between other points of the sides (`kTwoSidedCutShares`), those nearest the middles first. A face
/// where every such cut's middle stands off its surface by more than it lies clear of the sides is left as it is, as a
/// three-sided one is, and so is one where every such cut runs near along a side. So is a needle, whose sides meet at
/// a sharp corner: the piece that keeps it would be a sliver whose fill all but folds there. Where the pieces still
/// come out other than four-sided, they are joined again.
/// @param offMiddle whether the other points are tried too, as once the face has waited for the faces round it; else
/// only the middles are. @return whether it divided the face.
bool st_DivideTwoSided(_YX_BODY* body, _YX_FACE* face, bool offMiddle) {
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  if (sides.size() != 2 || st_HasSeam(sides) || st_LoopCount(face) != 1) return false;
  if (const std::optional<bool> needle = st_ComesToPointAtAnEnd(sides); !needle || *needle) return false;
  // The pairs of shares, by how far they lie from the middles together.
  std::vector<std::array<double, 2>> pairs;
  for (const double first : kTwoSidedCutShares) {
    for (const double second : kTwoSidedCutShares) {
      if (offMiddle || (first == 0.5 && second == 0.5)) pairs.push_back({first, second});
    }
  }
  std::ranges::stable_sort(
      pairs, {}, [](const std::array<double, 2>& pair) { return std::abs(pair[0] - 0.5) + std::abs(pair[1] - 0.5); });
  for (const auto& shares : pairs) {
    std::optional<Vec3> ends[2];
    for (int k = 0; k < 2; ++k) ends[k] = st_PointAlong(sides[k], shares[k]);
    if (!ends[0] || !ends[1]) return false;
    if (const std::optional<std::array<Vec3, 3>> cut =
            st_CutBetween(face, sides[0], {*ends[0], shares[0]}, sides[1], {*ends[1], shares[1]}))
      return st_CutAcrossTwoSided(body, face, *cut);
  }
  return false;
}

/// The point of a side nearest to a point; none when no edge of the side can be measured.
std::optional<SidePoint> st_NearestAlong(const ZarEdgeSequence& side, const Vec3& point) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  std::vector<double> lengths;
  double total = 0;
  for (const ZarEdgeDir& edge : side) total += lengths.emplace_back(st_EdgeLength(edge.GetEdge()));
  std::optional<SidePoint> found;
  double nearest = std::numeric_limits<double>::infinity(), before = 0;
  for (std::size_t k = 0; k < side.size(); before += lengths[k], ++k) {
    _nw_curv* curve = nullptr;
    Vec3 foot{};
    double t = 0, distance = 0, part = 0, whole = 0;
    if (yx_GetEdgeGeometryPtr(side[k].GetEdge(), &curve) != 0 || !curve ||
        nwCvPrp0(curve, point, foot, &t, &distance) > 0 || distance >= nearest)
      continue;
    // The length from the end where the side enters the edge, as a share of the curve's.
    const bool forward = side[k].m_dir == YX_DIR_FORWARD;
    if (nwLenNbs(tolerances, 0.0, 1.0, curve, &whole) != 0 ||
        nwLenNbs(tolerances, forward ? 0.0 : t, forward ? t : 1.0, curve, &part) != 0 || whole <= 0)
      continue;
    nearest = distance;
    found = SidePoint{foot, total > 0 ? (before + part / whole * lengths[k]) / total : 0};
  }
  return found;
}

/// The cut of a two-sided needle (`st_DivideTwoSided` leaves it whole), whose sides meet at a sharp corner, where one
/// of its sides has a vertex inside it: a sliver between faces fitted to a scan, all but a triangle whose third corner
/// lies nearly in line with the other two. The cut runs from that vertex, the one nearest to the middle of its side,
/// straight across to the nearest point of the other side, through the middle of the two laid onto the face: each
/// piece keeps one sharp corner, with the cut across from it, and its sides do not run along each other as a
/// needle's between two arcs do. The face across the side with the vertex has it already, and only the side across
/// from it gets a new one. None where the needle has no such vertex, or the cut's middle stands off the surface by
/// more than it lies clear of the sides, or the cut runs near along a side.
std::optional<std::array<Vec3, 3>> st_NeedleCut(_YX_FACE* face) {
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  if (sides.size() != 2 || st_HasSeam(sides) || st_LoopCount(face) != 1) return std::nullopt;
  if (const std::optional<bool> needle = st_ComesToPointAtAnEnd(sides); !needle || !*needle) return std::nullopt;
  std::size_t withVertex = 2;
  double share = 0;
  _YX_VERTEX* vertex = nullptr;
  for (std::size_t k = 0; k < 2; ++k) {
    double total = 0, before = 0;
    for (const ZarEdgeDir& edge : sides[k]) total += st_EdgeLength(edge.GetEdge());
    for (std::size_t e = 1; e < sides[k].size() && total > 0; ++e) {
      before += st_EdgeLength(sides[k][e - 1].GetEdge());
      if (!vertex || std::abs(before / total - 0.5) < std::abs(share - 0.5)) {
        withVertex = k;
        share = before / total;
        vertex = sides[k][e].GetStartVertex();
      }
    }
  }
  Vec3 from{};
  if (!vertex || yx_GetVertexGeometry(vertex, from) != 0) return std::nullopt;
  const ZarEdgeSequence& across = sides[1 - withVertex];
  const std::optional<SidePoint> to = st_NearestAlong(across, from);
  if (!to) return std::nullopt;
  return st_CutBetween(face, sides[withVertex], {from, share}, across, *to);
}

/// Cuts a face of fewer than four sides from a corner where it takes more than a half turn, along the line that halves
/// the angle there, to where that leaves it again; then each piece of three sides into three. @return whether it cut.
bool st_SplitReflexCorner(_YX_BODY* body, _YX_FACE* face) {
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  const std::optional<ReflexCorner> reflex =
      sides.size() < 4 ? st_ReflexCornerOf(face, sides) : std::optional<ReflexCorner>();
  double length = 0;
  const std::vector<LoopPoint> points = st_LoopPoints(sides, &length);
  Vec3 corner{};
  if (!reflex || yx_GetVertexGeometry(points[reflex->point].vertex, corner) != 0) return false;
  const std::optional<Vec3> exit = st_RayExit(st_OutlineOf(face), corner, reflex->inward, length / 2);
  if (!exit) return false;
  const Vec3 through = st_OnFace(face, st_Between(corner, *exit, 0.5));
  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  if (!st_CrossesFace(face, through, Distance(corner, *exit)) ||
      !st_DivideThrough({face, face, face}, {corner, through, *exit}) || !st_MadeSince(body, before))
    return false;
  for (_YX_FACE* piece : st_PiecesOf(body, face, before)) {
    if (SideCount(piece) == 3) st_DivideThreeSided(body, piece);
  }
  return true;
}

/// Divides a face of other than four sides into four-sided pieces where it can. @param cap for a disc that was a
/// cap, where to divide it; see st_DivideRound. @param undone see st_CutOffCorners. @param offMiddle see
/// st_DivideTwoSided. @return whether every piece came out four-sided.
bool st_Divide(_YX_BODY* body, _YX_FACE* face, long sides, const std::optional<CapCentre>& cap, long* undone,
               bool offMiddle) {
  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  if (sides < 4 && st_SplitReflexCorner(body, face)) {
    const std::vector<_YX_FACE*> pieces = st_PiecesOf(body, face, before);
    return std::ranges::all_of(pieces, [](_YX_FACE* piece) { return SideCount(piece) == 4; });
  }
  if (sides == 3) return st_DivideThreeSided(body, face);
  if (sides == 2) return st_DivideTwoSided(body, face, offMiddle);
  if (sides == 1) return st_DivideRound(body, face, cap);
  if (sides < 4 || st_CutOffCorners(body, face, undone) == 0) return false;
  // A cut of a face of many sides can leave three-sided pieces, as at a chamfered corner, and a piece of more than four
  // where no cut brought it nearer.
  bool fourSided = true;
  for (_YX_FACE* piece : st_PiecesOf(body, face, before)) {
    const long pieceSides = SideCount(piece);
    if (pieceSides == 3) {
      fourSided = st_DivideThreeSided(body, piece) && fourSided;
    } else {
      fourSided = fourSided && pieceSides == 4;
    }
  }
  return fourSided;
}

/// Where a use of a loop begins, or with `atEnd` ends, in the direction of the loop.
_YX_VERTEX* st_VertexOf(_YX_UVC* use, bool atEnd) {
  _YX_EDGE* edge = nullptr;
  _YX_VERTEX* vertex = nullptr;
  long direction = YX_DIR_FORWARD;
  if (yx_GetUvcEdge(use, &edge) != 0 || yx_GetUvcDirectionFlag(use, &direction) != 0) return nullptr;
  if ((direction == YX_DIR_FORWARD) != atEnd) {
    yx_GetEdgeStartVertex(edge, &vertex);
  } else {
    yx_GetEdgeEndVertex(edge, &vertex);
  }
  return vertex;
}

/// The diagonal of a box round points along the edges of some uses.
double st_Width(const std::vector<_YX_UVC*>& uses) {
  constexpr int kSamples = 8;
  Vec3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high = -low;
  for (_YX_UVC* use : uses) {
    _YX_EDGE* edge = nullptr;
    _nw_curv* curve = nullptr;
    if (yx_GetUvcEdge(use, &edge) != 0 || yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) continue;
    for (int k = 0; k <= kSamples; ++k) {
      Vec3 point{};
      if (yx_gtptvc(nullptr, 0, static_cast<double>(k) / kSamples, curve, point) != 0) continue;
      low = Min(low, point);
      high = Max(high, point);
    }
  }
  return low.x <= high.x ? Distance(low, high) : 0;
}

/// Takes out the edges made since `edgesBefore` along which a loop of the face runs both ways. The first cut of a ring
/// joins its hole to its outer loop so, and where no later cut then divided the face, the face would be left joined
/// to its hole along a slit: the hole becomes a loop of its own again, and the face is as it was but for the
/// vertices where the cut met its loops. @return whether it took out any.
bool st_OpenSlits(_YX_BODY* body, _YX_FACE* face, long edgesBefore) {
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0) return false;
  bool opened = false;
  for (_YX_LOOP* loop : std::vector<_YX_LOOP*>(loops.begin(), loops.end())) {
    KernelArray<_YX_UVC*> uses;
    if (yx_GetLoopAllUVc(loop, uses.countOut(), uses.out()) != 0) continue;
    std::map<_YX_EDGE*, int> usesOf;
    std::vector<_YX_EDGE*> edges;
    for (_YX_UVC* use : uses) {
      _YX_EDGE* edge = nullptr;
      yx_GetUvcEdge(use, &edge);
      edges.push_back(edge);
      ++usesOf[edge];
    }
    // In the order of the loop, each once: they are deleted in that order.
    std::vector<_YX_EDGE*> slit;
    std::vector<_YX_UVC*> rest;
    for (std::size_t k = 0; k < edges.size(); ++k) {
      if (edges[k] && ElementIndex(edges[k]) > edgesBefore && usesOf[edges[k]] == 2) {
        if (std::ranges::find(slit, edges[k]) == slit.end()) slit.push_back(edges[k]);
      } else {
        rest.push_back(uses[k]);
      }
    }
    if (slit.empty() || rest.empty()) continue;
    // The uses left, in their order, chained into closed loops: each runs on with the next one that begins where it
    // ends.
    std::vector<std::vector<_YX_UVC*>> parts;
    std::vector<bool> taken(rest.size(), false);
    bool closed = true;
    for (std::size_t start = 0; start < rest.size() && closed; ++start) {
      if (taken[start]) continue;
      std::vector<_YX_UVC*>& part = parts.emplace_back(std::vector<_YX_UVC*>{rest[start]});
      taken[start] = true;
      for (std::size_t at = start; st_VertexOf(part.back(), true) != st_VertexOf(part.front(), false);) {
        std::size_t step = 1;
        while (step < rest.size() &&
               (taken[(at + step) % rest.size()] ||
                st_VertexOf(rest[(at + step) % rest.size()], false) != st_VertexOf(part.back(), true)))
          ++step;
        if (step == rest.size()) {
          closed = false;
          break;
        }
        at = (at + step) % rest.size();
        taken[at] = true;
        part.push_back(rest[at]);
      }
    }
    if (!closed || parts.size() < 2) continue;
    // The widest part stays the loop; the others are holes again.
    std::ranges::stable_sort(parts, std::greater<>(), st_Width);
    for (_YX_UVC* use : parts.front()) yx_atlpuv2(loop, use);
    for (std::size_t k = 1; k < parts.size(); ++k) {
      _YX_LOOP* hole = nullptr;
      if (yx_addlop2(face, HighestElementIndex(body, YX_LOOP_TYPE) + 1, &hole) != 0 || !hole) continue;
      yx_SetLoopType(hole, YX_LOOP_INNER);
      for (_YX_UVC* use : parts[k]) yx_atlpuv2(hole, use);
    }
    for (_YX_EDGE* edge : slit) yx_dlega2(1, 1, edge);
    opened = true;
  }
  return opened;
}

/// How far in degrees a side of the outer loop of a ring may turn within one piece: a side that turns farther, such as
/// a whole circle, is cut into parts of even length, so that a round ring comes apart in quarters. Our choice: a little
/// over a quarter turn, so that a quarter circle whose fitted ends turn a degree or two more still stays whole, and
/// well under a third, so that a whole circle does not come apart in thirds.
constexpr double kMostRingSideTurning = 100;
/// Samples along each side of a loop when its shape is taken.
constexpr int kLoopShapeSamples = 32;
/// The share of a side by which the points just before and after a point of it lie off, and the cosine above which a
/// cut runs along the loop there. Our choice of cosine: a cut that leaves the loop within some 8 degrees of it runs
/// on beside the loop rather than across the face, and would cut off a sliver or nothing; the ring is then not cut.
constexpr double kNearShare = 1e-3;
constexpr double kCosOfAlongLoop = 0.99;
/// Angles in degrees of the cuts of other rings about one axis that count as one, and the largest angle between two
/// cuts of a round ring that takes them over.
constexpr double kSameCutAngle = 1;
constexpr double kMostHintedGap = 180;
/// How near in parallel the axes of two rings must be to count as one, as the cosine of their angle, and how near
/// their middles must come to each other's axis, as a share of the hole's reach.
constexpr double kCosOfSameAxis = 0.9999;
constexpr double kSameAxisShare = 1e-3;

/// A loop of a face: its sides, points along them, their middle and how far they reach from it.
struct LoopShape {
  std::vector<ZarEdgeSequence> sides;
  std::vector<Vec3> samples;
  Vec3 centre{};
  double reach = 0;
};

std::optional<LoopShape> st_LoopShape(std::vector<ZarEdgeSequence> sides) {
  LoopShape shape{std::move(sides)};
  if (shape.sides.empty()) return std::nullopt;
  for (const ZarEdgeSequence& side : shape.sides) {
    for (int sample = 0; sample < kLoopShapeSamples; ++sample) {
      const std::optional<Vec3> at = st_PointAlong(side, static_cast<double>(sample) / kLoopShapeSamples);
      if (!at) return std::nullopt;
      shape.samples.push_back(*at);
    }
  }
  for (const Vec3& at : shape.samples) shape.centre += at;
  shape.centre = shape.centre / static_cast<double>(shape.samples.size());
  for (const Vec3& at : shape.samples) shape.reach = std::max(shape.reach, Distance(at, shape.centre));
  return shape;
}

std::optional<LoopShape> st_LoopShapeOf(_YX_LOOP* loop) {
  std::vector<ZarEdgeSequence> sides;
  if (ZarGeomUtil::ExtractBoundaryFromLoop(loop, &sides) != 0) return std::nullopt;
  return st_LoopShape(std::move(sides));
}

/// The unit normal of the plane that a loop of points lies nearest to, by the sum of the cross products of its
/// neighbouring points; none for points that enclose nothing.
std::optional<Vec3> st_LoopNormal(const std::vector<Vec3>& points) {
  Vec3 sum{};
  for (std::size_t k = 0; k < points.size(); ++k) sum += Cross(points[k], points[(k + 1) % points.size()]);
  if (Length(sum) <= 0) return std::nullopt;
  return Normalized(sum);
}

/// An axis through a point, with two unit directions across it for angles about it.
struct Axis {
  Vec3 origin, normal, across, along;

  Axis(const Vec3& at, const Vec3& unitNormal) : origin(at), normal(unitNormal) {
    across = Normalized(std::abs(normal.x) < 0.9 ? Cross(normal, Vec3{1, 0, 0}) : Cross(normal, Vec3{0, 1, 0}));
    along = Cross(normal, across);
  }
  Vec3 Flat(const Vec3& offset) const { return offset - Dot(offset, normal) * normal; }
  double AngleOf(const Vec3& point) const {
    const Vec3 flat = Flat(point - origin);
    return std::atan2(Dot(flat, along), Dot(flat, across));
  }
  Vec3 Direction(double angle) const { return std::cos(angle) * across + std::sin(angle) * along; }
  bool SameAs(const Axis& other, double within) const {
    return std::abs(Dot(normal, other.normal)) > kCosOfSameAxis && Length(Flat(other.origin - origin)) <= within;
  }
};

/// The foot of a point on the nearest edge of the sides.
std::optional<Vec3> st_FootOnSides(const std::vector<ZarEdgeSequence>& sides, const Vec3& point) {
  const std::optional<SideFoot> foot = st_NearestOnSides(sides, point);
  return foot ? std::optional<Vec3>(foot->point) : std::nullopt;
}

/// The point of a loop whose direction from `origin` comes nearest to `direction`, found on the loop's edges.
std::optional<Vec3> st_PointToward(const LoopShape& loop, const Vec3& origin, const Vec3& direction) {
  const Vec3* best = nullptr;
  double closest = -2;
  for (const Vec3& at : loop.samples) {
    if (const double cosine = Dot(Normalized(at - origin), direction); cosine > closest) {
      closest = cosine;
      best = &at;
    }
  }
  if (!best) return std::nullopt;
  // Along the direction as far out as the best sample, then onto the nearest edge of the loop.
  return st_FootOnSides(loop.sides, origin + Distance(*best, origin) * direction);
}

/// Makes one cut of a face that is being divided, along a curve through three points, in whichever of its pieces
/// holds the middle one, told by its outline, `fine` or not (see st_OutlineOf). @return whether it did.
bool st_CutPieceThrough(_YX_BODY* body, _YX_FACE* face, long before, const Vec3& from, const Vec3& to,
                        bool fine = false) {
  for (_YX_FACE* piece : st_PiecesOf(body, face, before)) {
    const Vec3 through = st_OnFace(piece, st_Between(from, to, 0.5));
    if (st_Inside(st_OutlineOf(piece, fine), through))
      return st_DivideThrough({piece, piece, piece}, {from, through, to});
  }
  return false;
}

/// The angles about their axes of the cuts made from a loop to a hole round it: a round ring about the same axis is
/// cut at the same angles, so that the lines along which the faces between them are divided, where a cut meets their
/// side, run on into the ends of cuts rather than past them.
struct RingCuts {
  std::vector<std::pair<Axis, double>> made;

  void Add(const Axis& axis, const Vec3& point) { made.emplace_back(axis, axis.AngleOf(point)); }
  /// The angles about the axis, each once, in ascending order.
  std::vector<double> AnglesAbout(const Axis& axis, double within) const {
    std::vector<double> angles;
    for (const auto& [other, angle] : made) {
      if (axis.SameAs(other, within)) angles.push_back(axis.AngleOf(other.origin + other.Direction(angle)));
    }
    std::ranges::sort(angles);
    std::vector<double> distinct;
    for (const double angle : angles) {
      if (distinct.empty() || angle - distinct.back() > kSameCutAngle * std::numbers::pi / 180)
        distinct.push_back(angle);
    }
    if (distinct.size() > 1 &&
        distinct.front() + 2 * std::numbers::pi - distinct.back() <= kSameCutAngle * std::numbers::pi / 180)
      distinct.pop_back();
    return distinct;
  }
};

/// Where a cut of a ring leaves its outer loop, with the points of the loop just before and after, and where it
/// meets the hole.
struct RingCut {
  Vec3 outer, before, after, inner;
  double angle = 0;
};

/// The starts of the cuts of a ring: the corners of its outer loop, and even parts of the sides that turn far. An
/// outer loop of one smooth side, round an axis about which other rings were cut, is cut at their angles instead.
std::optional<std::vector<RingCut>> st_RingStarts(const LoopShape& outer, const Axis& axis,
                                                  const std::vector<double>& hinted) {
  std::vector<RingCut> cuts;
  if (outer.sides.size() == 1 && hinted.size() >= 2 && hinted.size() <= static_cast<std::size_t>(kMostCuts)) {
    double widest = 0;
    for (std::size_t k = 0; k < hinted.size(); ++k) {
      const double next = k + 1 < hinted.size() ? hinted[k + 1] : hinted[0] + 2 * std::numbers::pi;
      widest = std::max(widest, next - hinted[k]);
    }
    if (widest <= kMostHintedGap * std::numbers::pi / 180) {
      const double near = 2 * std::numbers::pi * kNearShare;
      for (const double angle : hinted) {
        const std::optional<Vec3> at = st_PointToward(outer, axis.origin, axis.Direction(angle));
        const std::optional<Vec3> before = st_PointToward(outer, axis.origin, axis.Direction(angle - near));
        const std::optional<Vec3> after = st_PointToward(outer, axis.origin, axis.Direction(angle + near));
        if (!at || !before || !after) return std::nullopt;
        cuts.push_back({*at, *before, *after});
      }
      return cuts;
    }
  }
  const std::vector<ZarEdgeSequence>& sides = outer.sides;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const ZarEdgeSequence& side = sides[k];
    const long parts = std::max(1L, static_cast<long>(std::ceil(st_Turning(side) / kMostRingSideTurning)));
    for (long part = 0; part < parts; ++part) {
      const double share = static_cast<double>(part) / static_cast<double>(parts);
      const std::optional<Vec3> at = st_PointAlong(side, share);
      const std::optional<Vec3> before =
          part > 0 ? st_PointAlong(side, share - kNearShare)
                   : st_PointAlong(sides[(k + sides.size() - 1) % sides.size()], 1 - kNearShare);
      const std::optional<Vec3> after = st_PointAlong(side, share + kNearShare);
      if (!at || !before || !after) return std::nullopt;
      cuts.push_back({*at, *before, *after});
    }
  }
  return cuts;
}

/// Cuts a piece of a ring left with five or six sides on from one of its corners along a side that meets there, until
/// the cut leaves it again, where both pieces come out four-sided: as below the top of an arm's side that overhangs
/// the edge under it where the arm runs into a boss, whose cut up the boss's wall carries on down to its foot.
/// @return whether it cut the piece.
bool st_CutOnAlongSide(_YX_BODY* body, _YX_FACE* face) {
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  if ((sides.size() != 5 && sides.size() != 6) || st_HasSeam(sides) || st_LoopCount(face) != 1) return false;
  double length = 0;
  const std::vector<LoopPoint> points = st_LoopPoints(sides, &length);
  std::vector<ZarEdgeDir> uses;
  // The length of the side of each use.
  std::vector<double> sideLengths;
  for (const ZarEdgeSequence& side : sides) {
    double sideLength = 0;
    for (const ZarEdgeDir& edge : side) sideLength += st_EdgeLength(edge.GetEdge());
    uses.insert(uses.end(), side.begin(), side.end());
    sideLengths.insert(sideLengths.end(), side.size(), sideLength);
  }
  if (points.size() != uses.size()) return false;
  const FaceOutline outline = st_OutlineOf(face);
  for (std::size_t k = 0; outline.surface && k < points.size(); ++k) {
    Vec3 at{};
    if (!points[k].corner || !points[k].vertex || yx_GetVertexGeometry(points[k].vertex, at) != 0) continue;
    const std::optional<Vec3> in = st_TangentAt(uses[(k + uses.size() - 1) % uses.size()], true);
    const std::optional<Vec3> out = st_TangentAt(uses[k], false);
    if (!in || !out) continue;
    for (const Vec3& direction : {*in, -*out}) {
      const std::optional<Vec3> exit = st_RayExit(outline, at, direction, length / 2);
      if (!exit) continue;
      // The piece beside the cut may be as narrow as the shorter side at the corner is long.
      const Vec3 through = st_OnFace(face, st_Between(at, *exit, 0.5));
      const double shortest =
          std::min({Distance(at, *exit), sideLengths[k], sideLengths[(k + uses.size() - 1) % uses.size()]});
      if (!st_CrossesFace(face, through, shortest)) continue;
      const long before = HighestElementIndex(body, YX_FACE_TYPE);
      if (!st_DivideThrough({face, face, face}, {at, through, *exit}) || !st_MadeSince(body, before)) continue;
      if (std::ranges::all_of(st_PiecesOf(body, face, before), [](_YX_FACE* piece) { return SideCount(piece) == 4; }))
        return true;
      st_Rejoin(body, face, before);
    }
  }
  return false;
}

/// Divides a face with one hole, a ring, by cuts from its outer loop to the hole into pieces of four sides: along the
/// outer loop, a cut, along the hole, a cut. The cuts run straight towards the middle of the hole, so that they
/// cannot cross, and a ring about the same axis later, cut at the same angles, meets the wall between them at the
/// same places. Nothing is cut unless every cut runs inside the face.
/// @param round for a wall round its closed surface between an outer loop that leans, as round the foot of an arm that
///        runs into a boss, and a hole that does not: the axis is the hole's, and a start whose cut would run on along
///        the loop is passed over, since the cut from the next corner along that side carries on past its end, where
///        else the face is not cut at all.
/// @return whether every piece came out four-sided and without a hole.
bool st_DivideRing(_YX_BODY* body, _YX_FACE* face, RingCuts& ringCuts, const std::function<void()>& poll,
                   bool round = false) {
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0 || loops.size() != 2) return false;
  const std::optional<LoopShape> outer = st_LoopShape(st_Sides(face));
  poll();
  const std::optional<LoopShape> hole = st_LoopShapeOf(loops[1]);
  if (!outer || st_HasSeam(outer->sides) || !hole || st_HasSeam(hole->sides)) return false;
  const std::optional<Vec3> normal = st_LoopNormal(round ? hole->samples : outer->samples);
  if (!normal) return false;
  const Axis axis(hole->centre, *normal);
  std::optional<std::vector<RingCut>> starts =
      st_RingStarts(*outer, axis, ringCuts.AnglesAbout(axis, kSameAxisShare * hole->reach));
  if (!starts || starts->size() < 2 || (!round && starts->size() > static_cast<std::size_t>(kMostCuts))) return false;
  std::vector<RingCut>& cuts = *starts;
  for (RingCut& cut : cuts) {
    if (Length(axis.Flat(cut.outer - axis.origin)) <= 0) return false;
    cut.angle = axis.AngleOf(cut.outer);
  }
  std::ranges::stable_sort(cuts, {}, &RingCut::angle);
  const FaceOutline outline = st_OutlineOf(face, true);
  std::vector<RingCut> kept;
  for (RingCut& cut : cuts) {
    const std::optional<Vec3> inner = st_PointToward(*hole, hole->centre, axis.Direction(cut.angle));
    if (!inner) return false;
    // A cut along the loop where it leaves it would cut off nothing there.
    const Vec3 way = Normalized(*inner - cut.outer);
    const double back = Dot(way, Normalized(cut.before - cut.outer)), on = Dot(way, Normalized(cut.after - cut.outer));
    if (round && std::max(back, on) > kCosOfAlongLoop) continue;
    if (round && !st_ChordInside(outline, cut.outer, *inner, kPartingChordSamples)) continue;
    if ((!round && (std::abs(back) > kCosOfAlongLoop || std::abs(on) > kCosOfAlongLoop)) ||
        !st_ChordInside(outline, cut.outer, *inner))
      return false;
    cut.inner = *inner;
    kept.push_back(cut);
  }
  cuts = std::move(kept);
  if (cuts.size() < 2 || cuts.size() > static_cast<std::size_t>(kMostCuts)) return false;

  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  for (const RingCut& cut : cuts) {
    if (!st_CutPieceThrough(body, face, before, cut.outer, cut.inner, true)) return false;
    ringCuts.Add(axis, cut.inner);
  }
  if (round) {
    for (_YX_FACE* piece : st_PiecesOf(body, face, before)) {
      const long sides = SideCount(piece);
      if (sides == 5 || sides == 6) st_CutOnAlongSide(body, piece);
    }
  }
  const std::vector<_YX_FACE*> pieces = st_PiecesOf(body, face, before);
  return (round || pieces.size() == cuts.size()) &&
         std::ranges::all_of(pieces, [](_YX_FACE* piece) { return st_LoopCount(piece) == 1 && SideCount(piece) == 4; });
}

/// The holes of a face; none when one cannot be read. Polls before each: on a large part, the shape of one takes a
/// good part of a second.
std::optional<std::vector<LoopShape>> st_HolesOf(_YX_FACE* face, const std::function<void()>& poll) {
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0) return std::nullopt;
  std::vector<LoopShape> holes;
  for (std::size_t k = 1; k < loops.size(); ++k) {
    poll();
    std::optional<LoopShape> hole = st_LoopShapeOf(loops[k]);
    if (!hole) return std::nullopt;
    holes.push_back(std::move(*hole));
  }
  return holes;
}

/// Where a straight way from a point inside a face or on its border meets the outer loop, on its nearest edge; none
/// when it meets a hole first.
std::optional<Vec3> st_ExitThroughOuterLoop(_YX_FACE* face, const Vec3& from, const Vec3& direction) {
  double length = 0;
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  st_LoopPoints(sides, &length);
  // The outline that tells inside from outside is a polygon of points along the loop; the exit through it lies off
  // a curved edge by the polygon's sag.
  const std::optional<Vec3> exit = st_RayExit(st_OutlineOf(face), from, direction, length / 2);
  return exit ? st_FootOnSides(sides, *exit) : std::nullopt;
}

/// The angles about the middle of one hole at which cuts out to the outer loop pass between the other holes round
/// it, one in each gap between them, or two in the gap round a single other hole; none when they overlap in angle.
std::optional<std::vector<double>> st_AnglesBetween(const std::vector<LoopShape>& holes, std::size_t hub,
                                                    const Axis& axis) {
  std::vector<std::pair<double, double>> taken;  // The middle angle and half width of each other hole.
  for (std::size_t k = 0; k < holes.size(); ++k) {
    if (k == hub) continue;
    const double distance = Length(axis.Flat(holes[k].centre - axis.origin));
    if (distance <= holes[k].reach + holes[hub].reach) return std::nullopt;
    taken.emplace_back(axis.AngleOf(holes[k].centre), std::asin(holes[k].reach / distance));
  }
  std::ranges::sort(taken);
  std::vector<double> angles;
  for (std::size_t k = 0; k < taken.size(); ++k) {
    const auto& [angle, halfWidth] = taken[k];
    const auto& [nextAngle, nextHalfWidth] = taken[(k + 1) % taken.size()];
    const double from = angle + halfWidth;
    const double to = (k + 1 < taken.size() ? nextAngle : nextAngle + 2 * std::numbers::pi) - nextHalfWidth;
    if (to <= from) return std::nullopt;
    if (taken.size() == 1) {
      angles = {from + (to - from) / 3, from + 2 * (to - from) / 3};
    } else {
      angles.push_back(0.5 * (from + to));
    }
  }
  return angles;
}

/// Cuts of a face with holes at most, while the holes are parted.
constexpr std::size_t kMostHoleCuts = 16;

/// How near a chord that parts holes may come to running along the outer loop where it leaves it, as the cosine of
/// the angle between them: a piece with a corner sharper than half a right angle would be thin there.
constexpr double kCosOfLeastChordAngle = std::numbers::sqrt2 / 2;
/// Samples along each edge of the outer loop when the holes on either side of a chord are told apart.
constexpr int kPieceOutlineSamples = 16;

/// A straight chord across a face between two vertices of its outer loop, and the length of the outline of the piece
/// that it cuts off round a hole: the chord and the loop on that side.
struct PartingChord {
  std::size_t from = 0, to = 0;
  double outline = std::numeric_limits<double>::infinity();
};

/// The chords between vertices of the outer loop of a face that part its holes: for each hole, of the chords that leave
/// it alone on one side, run inside the face and leave its loop at half a right angle at least, the one round the
/// smallest piece. Ending on vertices, they leave the faces round it as they are; the piece round a hole is a ring.
/// A hole that no chord parts from the others gets none. @return the chords, each once, as pairs of points.
std::vector<std::pair<Vec3, Vec3>> st_PartingChords(_YX_FACE* face, const std::vector<LoopShape>& holes,
                                                    const Vec3& normal) {
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  double length = 0;
  const std::vector<LoopPoint> points = st_LoopPoints(sides, &length);
  std::vector<ZarEdgeDir> uses;
  for (const ZarEdgeSequence& side : sides) uses.insert(uses.end(), side.begin(), side.end());
  const std::size_t n = points.size();
  if (n < 2 || uses.size() != n || holes.empty()) return {};
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  // The loop laid flat into the plane of the face, edge by edge from each vertex on.
  const Axis plane(holes.front().centre, normal);
  const auto flat = [&](const Vec3& point) {
    const Vec3 offset = plane.Flat(point - plane.origin);
    return Vec2{Dot(offset, plane.across), Dot(offset, plane.along)};
  };
  std::vector<Vec3> at(n);
  std::vector<std::vector<Vec2>> alongEdge(n);
  std::vector<std::optional<Vec3>> in(n), out(n);
  for (std::size_t k = 0; k < n; ++k) {
    _nw_curv* curve = nullptr;
    if (!points[k].vertex || yx_GetVertexGeometry(points[k].vertex, at[k]) != 0 ||
        yx_GetEdgeGeometryPtr(uses[k].GetEdge(), &curve) != 0 || !curve)
      return {};
    for (int sample = 0; sample < kPieceOutlineSamples; ++sample) {
      const double share = static_cast<double>(sample) / kPieceOutlineSamples;
      Vec3 point{};
      if (yx_gtptvc(tolerances, 0, uses[k].m_dir == YX_DIR_FORWARD ? share : 1 - share, curve, point) != 0) return {};
      alongEdge[k].push_back(flat(point));
    }
    in[k] = st_TangentAt(uses[(k + n - 1) % n], true);
    out[k] = st_TangentAt(uses[k], false);
  }
  const auto leavesSteeply = [&](std::size_t k, const Vec3& way) {
    return in[k] && out[k] && std::abs(Dot(way, *in[k])) <= kCosOfLeastChordAngle &&
           std::abs(Dot(way, *out[k])) <= kCosOfLeastChordAngle;
  };
  const FaceOutline outline = st_OutlineOf(face);
  // A vertex that the loop passes twice, where it touches itself, takes no chord.
  std::vector<bool> passedTwice(n);
  for (std::size_t k = 0; k < n; ++k)
    passedTwice[k] = std::ranges::count(points, points[k].vertex, &LoopPoint::vertex) > 1;

  std::vector<PartingChord> best(holes.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<Vec2> piece;
    for (std::size_t j = i + 1; j < n; ++j) {
      piece.insert(piece.end(), alongEdge[j - 1].begin(), alongEdge[j - 1].end());
      const double chord = Distance(at[i], at[j]);
      if (chord <= 0 || passedTwice[i] || passedTwice[j]) continue;
      // The piece from vertex i along the loop to vertex j and back along the chord, and the holes inside it.
      std::vector<Vec2> closed = piece;
      closed.push_back(flat(at[j]));
      std::vector<bool> inside(holes.size());
      for (std::size_t h = 0; h < holes.size(); ++h)
        inside[h] = st_InsidePolygon(closed, flat(holes[h].samples.front()));
      const std::size_t within = static_cast<std::size_t>(std::ranges::count(inside, true));
      const double along = points[j].at - points[i].at;
      std::vector<std::pair<std::size_t, double>> parted;
      for (std::size_t h = 0; h < holes.size(); ++h) {
        if (inside[h] && within == 1) parted.emplace_back(h, along + chord);
        if (!inside[h] && holes.size() - within == 1) parted.emplace_back(h, length - along + chord);
      }
      std::erase_if(parted, [&](const auto& hole) { return hole.second >= best[hole.first].outline; });
      if (parted.empty()) continue;
      const Vec3 way = Normalized(at[j] - at[i]);
      if (!leavesSteeply(i, way) || !leavesSteeply(j, way) ||
          !st_ChordInside(outline, at[i], at[j], kPartingChordSamples) ||
          !st_CrossesFace(face, st_OnFace(face, st_Between(at[i], at[j], 0.5)), chord))
        continue;
      for (const auto& [hole, around] : parted) best[hole] = {i, j, around};
    }
  }
  std::set<std::pair<std::size_t, std::size_t>> taken;
  std::vector<std::pair<Vec3, Vec3>> chords;
  for (const PartingChord& chord : best) {
    if (std::isfinite(chord.outline) && taken.insert({chord.from, chord.to}).second)
      chords.emplace_back(at[chord.from], at[chord.to]);
  }
  return chords;
}

/// Cuts a face with holes that do not sit round a middle one along the chords that part them, and each piece that
/// still holds several holes again. @return whether every piece holds one hole at most; false, with nothing cut, where
/// no chord parts them.
bool st_CutBetweenHoles(_YX_BODY* body, _YX_FACE* face, const std::vector<LoopShape>& holes, const Vec3& normal,
                        RingCuts& ringCuts, const std::function<void()>& poll);

/// Cuts a face with several holes, one in the middle and the others round it, as the bolt holes of a flange round its
/// bore, so that each piece holds one hole at most: from the middle hole out to the outer loop, between the others.
/// Holes in any other arrangement are parted by chords between vertices of the outer loop.
/// @return whether it did; false, with nothing cut, where it cannot.
bool st_SeparateHoles(_YX_BODY* body, _YX_FACE* face, RingCuts& ringCuts, const std::function<void()>& poll) {
  const std::optional<std::vector<LoopShape>> holes = st_HolesOf(face, poll);
  if (!holes) return false;
  if (holes->size() < 2) return true;
  const std::optional<LoopShape> outer = st_LoopShape(st_Sides(face));
  const std::optional<Vec3> normal = outer ? st_LoopNormal(outer->samples) : std::nullopt;
  if (!normal) return false;
  if (holes->size() < 3) return st_CutBetweenHoles(body, face, *holes, *normal, ringCuts, poll);

  // The hole nearest the middle of the outer loop, and the angles between the others about it.
  std::size_t hub = 0;
  const Axis middle(outer->centre, *normal);
  for (std::size_t k = 1; k < holes->size(); ++k) {
    if (Length(middle.Flat((*holes)[k].centre - outer->centre)) <
        Length(middle.Flat((*holes)[hub].centre - outer->centre)))
      hub = k;
  }
  const Axis axis((*holes)[hub].centre, *normal);
  const std::optional<std::vector<double>> angles = st_AnglesBetween(*holes, hub, axis);
  if (!angles) return st_CutBetweenHoles(body, face, *holes, *normal, ringCuts, poll);
  if (angles->size() > kMostHoleCuts) return false;

  // All ends are found first: the first cut joins the middle hole to the outer loop.
  std::vector<std::pair<Vec3, Vec3>> cuts;
  for (const double angle : *angles) {
    const std::optional<Vec3> inner = st_PointToward((*holes)[hub], axis.origin, axis.Direction(angle));
    const std::optional<Vec3> exit =
        inner ? st_ExitThroughOuterLoop(face, *inner, axis.Direction(angle)) : std::nullopt;
    if (!exit) return false;
    cuts.emplace_back(*exit, *inner);
  }
  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  for (const auto& [exit, inner] : cuts) {
    if (!st_CutPieceThrough(body, face, before, exit, inner)) return false;
    ringCuts.Add(axis, inner);
  }
  return std::ranges::all_of(st_PiecesOf(body, face, before), [](_YX_FACE* piece) { return st_LoopCount(piece) <= 2; });
}

bool st_CutBetweenHoles(_YX_BODY* body, _YX_FACE* face, const std::vector<LoopShape>& holes, const Vec3& normal,
                        RingCuts& ringCuts, const std::function<void()>& poll) {
  const std::vector<std::pair<Vec3, Vec3>> chords = st_PartingChords(face, holes, normal);
  if (chords.empty() || chords.size() > kMostHoleCuts) return false;
  const long before = HighestElementIndex(body, YX_FACE_TYPE), loops = st_LoopCount(face);
  for (const auto& [from, to] : chords) {
    if (!st_CutPieceThrough(body, face, before, from, to)) return false;
  }
  // Each piece that is cut again holds fewer holes than the face did.
  bool parted = true;
  for (_YX_FACE* piece : st_PiecesOf(body, face, before)) {
    const long pieceLoops = st_LoopCount(piece);
    if (pieceLoops > 2) parted = pieceLoops < loops && st_SeparateHoles(body, piece, ringCuts, poll) && parted;
  }
  return parted;
}

/// The other faces along the loops of a face, once for each edge that they share with it; a face may come more than
/// once. Where a kernel call fails, the faces that it would have given are missing and `complete` is cleared.
std::vector<_YX_FACE*> st_FacesAlong(_YX_FACE* face, bool& complete) {
  complete = true;
  std::vector<_YX_FACE*> along;
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0) {
    complete = false;
    return along;
  }
  for (_YX_LOOP* loop : loops) {
    std::vector<ZarEdgeSequence> sides;
    if (ZarGeomUtil::ExtractBoundaryFromLoop(loop, &sides) != 0) {
      complete = false;
      continue;
    }
    for (const ZarEdgeSequence& side : sides) {
      for (const ZarEdgeDir& edge : side) {
        KernelArray<_YX_FACE*> faces;
        if (yx_GetEdgeAllFace(edge.GetEdge(), faces.countOut(), faces.out()) != 0) {
          complete = false;
          continue;
        }
        for (_YX_FACE* other : faces) {
          if (other != face) along.push_back(other);
        }
      }
    }
  }
  return along;
}

/// Whether every other face along the loops of a face is four-sided. The cuts of a ring end on the sides of the faces
/// round it, which other ways of dividing a face do not expect. A face whose neighbours cannot all be found is not.
bool st_FourSidedRound(_YX_FACE* face) {
  bool complete = false;
  const std::vector<_YX_FACE*> along = st_FacesAlong(face, complete);
  return complete && std::ranges::all_of(along, [](_YX_FACE* other) { return SideCount(other) == 4; });
}

/// Divides a face with holes into four-sided pieces without holes: the holes are parted first, so that each piece
/// holds one at most, and each piece with a hole is then divided as a ring.
/// @return whether every piece came out four-sided and without a hole.
bool st_DivideHoled(_YX_BODY* body, _YX_FACE* face, RingCuts& ringCuts, const std::function<void()>& poll) {
  // Only a face whose outer loop is one smooth side: where it has corners already, the faces round a hole through a
  // plate have their corners in other places at either end of the hole, and the lines along which its wall would be
  // divided to meet both ends would cross each other's faces over and over.
  const std::vector<ZarEdgeSequence> sides = st_Sides(face);
  const std::optional<std::vector<LoopShape>> holes = st_HolesOf(face, poll);
  if (sides.size() != 1 || st_HasSeam(sides) || !holes || holes->empty() || !st_FourSidedRound(face)) return false;
  if (holes->size() == 1 && holes->front().sides.size() != 1) return false;
  const long before = HighestElementIndex(body, YX_FACE_TYPE);
  if (!st_SeparateHoles(body, face, ringCuts, poll)) return false;
  // A piece round one hole whose outer loop has four sides keeps its hole, as a face of four sides round a hole does
  // elsewhere: cut from its corners, the pieces at either end of the hole would not meet its wall at the same places.
  bool whole = true;
  for (_YX_FACE* piece : st_PiecesOf(body, face, before)) {
    if (st_LoopCount(piece) == 2 && SideCount(piece) != 4) whole = st_DivideRing(body, piece, ringCuts, poll) && whole;
  }
  const std::vector<_YX_FACE*> pieces = st_PiecesOf(body, face, before);
  return whole && std::ranges::all_of(pieces, [](_YX_FACE* piece) { return SideCount(piece) == 4; });
}

/// Whether a face with holes that waits for the faces round it to be four-sided lies along one of the pieces, among
/// the neighbours of each piece that can be found.
bool st_HoledFaceWaitsBeside(const std::vector<_YX_FACE*>& pieces, const std::set<long>& waiting) {
  for (_YX_FACE* piece : pieces) {
    bool complete = false;
    for (_YX_FACE* other : st_FacesAlong(piece, complete)) {
      if (waiting.contains(ElementIndex(other)) && SideCount(other) != 4) return true;
    }
  }
  return false;
}

/// Whether a division into four-sided pieces is kept although it leaves faces unbalanced, for the faces with holes
/// beside it that wait for it: those faces are pieces of a face divided before which, whole again, would leave every
/// face balanced, in a body where every face balanced before the division. The joining of the cuts once the layout is
/// done joins such a face again, so the body that the preparation balances keeps the new division, and the faces that
/// waited for it are divided. The earlier face stays divided until then, as those faces may end their cuts on its
/// pieces. Elsewhere keeping one division where the other is joined gains nothing, and the face just divided is joined
/// again as before. Only a body that balanced before is asked: one where such a division was kept already would judge
/// the next one by the faces left unbalanced, and keep cut after cut that the joining at the end has to make good.
/// @param divided the measure of the body as the division left it.
bool st_BalancesWithEarlierWhole(_YX_BODY* body, double width, const std::function<void()>& poll,
                                 const FourSidedLayout& layout, const std::vector<_YX_FACE*>& pieces,
                                 const std::set<long>& waiting, long unbalancedBefore, const LayoutMeasure& divided) {
  if (unbalancedBefore != 0 || !st_HoledFaceWaitsBeside(pieces, waiting)) return false;
  if (divided.unbalanced == std::numeric_limits<std::size_t>::max()) return false;
  for (auto earlier = layout.divisions.rbegin(); earlier != layout.divisions.rend(); ++earlier) {
    if (std::ranges::none_of(divided.unbalancedFaces, [&](long face) { return earlier->pieces.contains(face); }))
      continue;
    const LayoutMeasure whole = st_MeasureLayout(body, width, poll, nullptr, earlier->pieces);
    if (whole.unbalanced == 0) return true;
  }
  return false;
}

}  // namespace

bool LiesInside(_YX_FACE* face, const Vec3& point) { return st_Inside(st_OutlineOf(face), point); }

bool DivideRoundWall(_YX_BODY* body, _YX_FACE* face, const std::function<void()>& poll) {
  if (st_LoopCount(face) != 2 || !st_OutlineOf(face).round) return false;
  RingCuts fresh;
  return st_DivideRing(body, face, fresh, poll, true);
}

FourSidedLayout LayOutFourSidedFaces(_YX_BODY* body, double width, const std::function<void()>& poll,
                                     const mhns::Progress& progress) {
  // The stretches of the meter are about the shares of the time on scanned parts of thousands of faces.
  FourSidedLayout layout;
  // A face of a sphere closed round a pole along a seam becomes a disc first, centred on the pole.
  std::map<long, CapCentre> caps;
  const std::vector<_YX_FACE*> before = FacesOf(body);
  const mhns::Progress seams = progress.Stage(0, 0.02);
  for (std::size_t k = 0; k < before.size(); ++k) {
    seams.Report(k, before.size());
    poll();
    if (const std::optional<CapCentre> cap = st_RemoveCapSeam(before[k])) caps[ElementIndex(before[k])] = *cap;
  }
  // The corners of each face are chosen with those of the faces before it in place; a second round chooses them
  // again with all others in place. Marks are all that change meanwhile, and the sides of the faces that they do not
  // reach are kept from one measure to the next.
  FaceSides faceSides;
  std::vector<std::pair<_YX_FACE*, std::vector<_YX_VERTEX*>>> marked;
  const std::vector<_YX_FACE*> uncapped = FacesOf(body);
  const mhns::Progress firstRound = progress.Stage(0.02, 0.45), secondRound = progress.Stage(0.45, 0.6);
  for (std::size_t k = 0; k < uncapped.size(); ++k) {
    firstRound.Report(k, uncapped.size());
    poll();
    _YX_FACE* const face = uncapped[k];
    if (std::vector<_YX_VERTEX*> corners = st_MarkCorners(body, face, width, faceSides, poll); !corners.empty())
      marked.emplace_back(face, std::move(corners));
  }
  for (std::size_t k = 0; k < marked.size(); ++k) {
    auto& [face, corners] = marked[k];
    secondRound.Report(k, marked.size());
    poll();
    for (_YX_VERTEX* vertex : corners) st_SetCorner(vertex, false, faceSides);
    corners = st_MarkCorners(body, face, width, faceSides, poll);
    layout.markedCorners += static_cast<long>(corners.size());
  }
  // Faces with several holes come first, for the angles of their cuts about a middle hole pass on to the rings
  // about the same axis.
  std::vector<_YX_FACE*> faces = FacesOf(body);
  std::ranges::stable_sort(faces, std::greater<>(), [](_YX_FACE* face) { return std::min(st_LoopCount(face), 3L); });
  RingCuts ringCuts;
  // A face with holes waits once for the faces round it, as a ring beside a wall that is divided later: its cuts end
  // on their sides, which must be four-sided by then.
  std::set<long> waited;
  // Two-sided faces that wait to be cut off the middles of their sides (st_DivideTwoSided).
  std::set<long> offMiddle;
  // How many faces cannot be balanced in the body as it is, while that is known: a division that is kept leaves the
  // body as it was measured after it, and the faces that are passed over change nothing.
  std::optional<long> unbalancedNow;
  const mhns::Progress divisions = progress.Stage(0.6, 1);
  for (std::size_t at = 0; at < faces.size(); ++at) {
    divisions.Report(at, faces.size());
    poll();
    _YX_FACE* const face = faces[at];
    const long sides = SideCount(face), before = HighestElementIndex(body, YX_FACE_TYPE), loops = st_LoopCount(face);
    if (sides == 4 || sides < 1) continue;
    if (loops >= 2 && !st_FourSidedRound(face) && waited.insert(ElementIndex(face)).second) {
      faces.push_back(face);
      continue;
    }
    const std::optional<long> known = std::exchange(unbalancedNow, std::nullopt);
    const long unbalancedBefore = known ? *known : st_Unbalanced(st_LayoutCost(body, width, poll, nullptr));
    const auto cap = caps.find(ElementIndex(face));
    // A face with holes is cut from its outer loop to them; where that cannot be done and nothing was cut, the holes
    // stay inside the pieces that the other ways make.
    const long edgesBefore = HighestElementIndex(body, YX_EDGE_TYPE);
    const bool reachesSeam = st_ReachesSeam(face);
    bool fourSided = loops >= 2 && st_DivideHoled(body, face, ringCuts, poll);
    // A ring whose first cut joined its hole to its outer loop, and which no later cut divided, gets its hole back.
    for (_YX_FACE* piece : st_PiecesOf(body, face, before)) {
      if (st_OpenSlits(body, piece, edgesBefore)) fourSided = false;
    }
    // A face of seven or more sides, as a box's plane whose corners the corner blends cut off, may come apart into
    // strips (st_CutStrip) where the ordinary cuts would end inside the sides of the faces round it. Of its strips
    // that leave no more faces unbalanced, the cheapest is noted and made again where the ordinary division makes no
    // four-sided pieces or costs more.
    const std::optional<StripChoice> strip = !fourSided && loops == 1 && sides > 6 && !st_MadeSince(body, before)
                                                 ? st_CheapestStrip(body, face, width, poll, unbalancedBefore)
                                                 : std::nullopt;
    if (!fourSided && !st_MadeSince(body, before) && st_LoopCount(face) == loops)
      fourSided = st_Divide(body, face, sides, cap == caps.end() ? std::nullopt : std::optional<CapCentre>(cap->second),
                            &layout.undoneCuts, offMiddle.contains(ElementIndex(face)));
    // A two-sided face that cannot be cut between the middles of its sides waits for the other faces, and is then cut
    // between other points of its sides: such a cut is kept only where it leaves no more faces unbalanced than the
    // faces round it, laid out by then, have. The count measured stands only where the visit made no edge at all,
    // since a cut joined again may leave its ends on the sides: the highest index given out never falls, so a cut
    // that was made and wholly taken out also has the count measured again.
    if (sides == 2 && !st_MadeSince(body, before) && offMiddle.insert(ElementIndex(face)).second) {
      faces.push_back(face);
      if (HighestElementIndex(body, YX_EDGE_TYPE) == edgesBefore) unbalancedNow = unbalancedBefore;
      continue;
    }
    _YX_VERTEX* stripCorner = nullptr;
    if (strip) {
      const bool made = st_MadeSince(body, before);
      if (!made || !fourSided || st_LayoutCost(body, width, poll, nullptr) > strip->cost) {
        // The pieces that the ordinary cuts leave on the loop stay as vertices, so that the strip made again may
        // cost a little more than it was measured at.
        if (!made || st_Rejoin(body, face, before)) fourSided = st_CutStrip(body, face, &stripCorner, strip->choice);
      }
    }
    // A face of five or six sides that no cut divides, as a free-form face that wraps part way round a tube, where
    // every chord leaves the face or runs too near its loop, may still come apart into a strip and the rest: the
    // cheapest of its strips that leaves no more faces unbalanced is made, and judged below as any division is. A
    // search that could not join a strip again leaves that one to be judged.
    if (!fourSided && loops == 1 && (sides == 5 || sides == 6) && !st_MadeSince(body, before)) {
      if (const std::optional<StripChoice> choice = st_CheapestStrip(body, face, width, poll, unbalancedBefore);
          choice && !st_MadeSince(body, before))
        fourSided = st_CutStrip(body, face, &stripCorner, choice->choice);
    }
    if (!st_MadeSince(body, before)) continue;
    // Pieces whose opposite sides cannot be balanced would have their segment counts grown round and round the
    // cycle of faces that they close, until an edge gives up; the face is better left as it was.
    const LayoutMeasure after = st_MeasureLayout(body, width, poll, nullptr);
    long unbalancedAfter = st_Unbalanced(st_CostOf(after));
    // A division into four-sided pieces that faces with holes wait for is kept where the faces that it unbalances are
    // pieces of an earlier one that would be joined again for them.
    bool unbalances =
        unbalancedAfter > unbalancedBefore &&
        !(fourSided && st_BalancesWithEarlierWhole(body, width, poll, layout, st_PiecesOf(body, face, before), waited,
                                                   unbalancedBefore, after));
    _YX_VERTEX* marked = stripCorner;
    if (unbalances && st_Rejoin(body, face, before)) {
      if (marked) ZarGeomUtil::SetVertexSeparateFlag(marked, false);
      marked = nullptr;
      ++layout.rejoinedFaces;
      // A face of five or six sides whose cuts left a short corner side facing a long one may still come apart into
      // a strip and the rest, which is kept where it leaves no more faces unbalanced than there were; a larger one
      // has had its strips tried.
      if (loops != 1 || sides > 6 || !st_CutStrip(body, face, &marked)) continue;
      unbalancedAfter = st_Unbalanced(st_LayoutCost(body, width, poll, nullptr));
      if (unbalancedAfter > unbalancedBefore) {
        if (marked) ZarGeomUtil::SetVertexSeparateFlag(marked, false);
        st_Rejoin(body, face, before);
        continue;
      }
      --layout.rejoinedFaces;
      fourSided = true;
      unbalances = false;
    }
    // So is it where a piece's four-sided fill would fold over itself, and over the hole that the piece keeps.
    const bool folds = std::ranges::any_of(st_PiecesOf(body, face, before), st_FoldsAsFourSided);
    if (folds && st_Rejoin(body, face, before)) {
      if (marked) ZarGeomUtil::SetVertexSeparateFlag(marked, false);
      ++layout.rejoinedFaces;
      continue;
    }
    // Unless a rejoin was tried, which may join some of the pieces even where it fails, the body is as it was measured.
    if (!unbalances && !folds) unbalancedNow = unbalancedAfter;
    if (fourSided) ++layout.dividedFaces;
    for (_YX_FACE* piece : st_PiecesOf(body, face, before)) {
      if (piece != face) layout.origins[ElementIndex(piece)] = ElementIndex(face);
    }
    if (std::set<long> pieces = st_IndicesOf(st_PiecesOf(body, face, before)); pieces.size() > 1)
      layout.divisions.push_back(
          {ElementIndex(face), std::move(pieces), fourSided, reachesSeam, marked ? ElementIndex(marked) : -1});
  }
  progress.Report(1.0);
  return layout;
}

long JoinSpreadingCuts(_YX_BODY* body, double width, FourSidedLayout& layout, const std::function<void()>& poll,
                       const mhns::Progress& progress) {
  // Faces joined again, and those of them divided anew into a strip and the rest.
  long joined = 0, recut = 0;
  // The body as it is, measured again only once a join has been tried: nothing else here changes it, and the measure
  // of the whole body is what the layout of a large one spends its time on. So are the sides of its faces.
  std::optional<LayoutMeasure> kept;
  FaceSides sides;
  for (std::size_t k = 0; k < layout.divisions.size(); ++k) {
    const FourSidedLayout::Division& cut = layout.divisions[k];
    progress.Report(k, layout.divisions.size());
    poll();
    _YX_FACE* face = nullptr;
    if (yx_ckfcid(cut.face, &face) != 0 || !face) continue;
    // A face elsewhere whose sides cannot be balanced stops the lines that reach it, but no others.
    if (!kept) kept = st_MeasureLayout(body, width, poll, &sides, {}, true);
    const LayoutMeasure divided = *kept;
    const LayoutMeasure whole = st_MeasureLayout(body, width, poll, &sides, cut.pieces, true);
    // The cut is joined again where its pieces leave more faces whose opposite sides cannot be balanced than the face
    // whole, since such a face cannot share its segments with its neighbours, and where, leaving no more of them, its
    // pieces would spread lines over more than `kMostSpread` times as many faces as the face whole: so do the lines
    // of the cuts through discs divided about a square above and below a ring, 20 to 150 times, and of the five-sided
    // face of a scanned part round its fillets, 4.7 times, where the rings of turned and flanged parts bring at most
    // 1.2 times, and of cups whose two walls have their seams at other angles about 2. A face that runs round its
    // surface or across its seam keeps its pieces whatever they spread: whole, its loop would run past its surface's
    // parameters.
    const bool balances = whole.unbalanced < divided.unbalanced;
    const bool spreads = whole.unbalanced <= divided.unbalanced &&
                         divided.faces > IgaReplace4SidedFaceSurface::kMostSpread * whole.faces && !cut.reachesSeam;
    if (!balances && !spreads) continue;
    kept.reset();
    sides.Clear();
    if (!st_JoinInto(face, cut.pieces)) continue;
    ++joined;
    _YX_VERTEX* corner = nullptr;
    if (cut.markedVertex >= 0 && yx_ckvxid(cut.markedVertex, &corner) == 0 && corner)
      ZarGeomUtil::SetVertexSeparateFlag(corner, false);
    layout.divisions[k].markedVertex = -1;
    for (const long piece : cut.pieces) layout.origins.erase(piece);
    // A face of five or six sides whole may still come apart into a strip and the rest (st_CutStrip), which is kept
    // where it leaves no more faces unbalanced than the face whole and spreads its lines no farther than the bound.
    const long before = HighestElementIndex(body, YX_FACE_TYPE);
    _YX_VERTEX* marked = nullptr;
    if (cut.fourSided && SideCount(face) <= 6 && st_CutStrip(body, face, &marked)) {
      const LayoutMeasure strips = st_MeasureLayout(body, width, poll, nullptr, {}, true);
      if (strips.unbalanced <= whole.unbalanced &&
          strips.faces <= IgaReplace4SidedFaceSurface::kMostSpread * whole.faces) {
        std::set<long> pieces = st_IndicesOf(st_PiecesOf(body, face, before));
        for (const long piece : pieces) {
          if (piece != cut.face) layout.origins[piece] = cut.face;
        }
        layout.divisions[k].pieces = std::move(pieces);
        if (marked) layout.divisions[k].markedVertex = ElementIndex(marked);
        ++recut;
        continue;
      }
      if (marked) ZarGeomUtil::SetVertexSeparateFlag(marked, false);
      st_Rejoin(body, face, before);
    }
    // A face whose loop ran round its closed surface along a seam edge between two of its pieces is left whole round
    // a hole with no seam, as the wall of a boss between its foot and its top: it may still come apart as a ring, cut
    // from the corners of its outer loop up to the hole, which is kept on the same terms as the strip.
    if (st_LoopCount(face) == 2 && st_OutlineOf(face).round) {
      const long edgesBefore = HighestElementIndex(body, YX_EDGE_TYPE);
      if (DivideRoundWall(body, face, poll)) {
        const LayoutMeasure ring = st_MeasureLayout(body, width, poll, nullptr, {}, true);
        if (ring.unbalanced <= whole.unbalanced &&
            ring.faces <= IgaReplace4SidedFaceSurface::kMostSpread * whole.faces) {
          std::set<long> pieces = st_IndicesOf(st_PiecesOf(body, face, before));
          for (const long piece : pieces) {
            if (piece != cut.face) layout.origins[piece] = cut.face;
          }
          if (!cut.fourSided) ++layout.dividedFaces;
          layout.divisions[k].pieces = std::move(pieces);
          layout.divisions[k].fourSided = true;
          ++recut;
          continue;
        }
      }
      if (st_MadeSince(body, before)) st_Rejoin(body, face, before);
      st_OpenSlits(body, face, edgesBefore);
    }
    if (cut.fourSided) --layout.dividedFaces;
  }
  layout.rejoinedFaces += joined - recut;
  progress.Report(1.0);
  return joined;
}

long DivideNeedles(_YX_BODY* body, double width, FourSidedLayout& layout, const std::function<void()>& poll) {
  long tried = 0;
  for (_YX_FACE* face : FacesOf(body)) {
    poll();
    if (SideCount(face) != 2) continue;
    const std::optional<std::array<Vec3, 3>> cut = st_NeedleCut(face);
    if (!cut) continue;
    const LayoutMeasure whole = st_MeasureLayout(body, width, poll, nullptr, {}, true);
    const long before = HighestElementIndex(body, YX_FACE_TYPE);
    if (!st_CutAcrossTwoSided(body, face, *cut)) continue;
    ++tried;
    const LayoutMeasure pieces = st_MeasureLayout(body, width, poll, nullptr, {}, true);
    if (pieces.unbalanced > whole.unbalanced || pieces.faces > IgaReplace4SidedFaceSurface::kMostSpread * whole.faces) {
      if (st_Rejoin(body, face, before)) ++layout.rejoinedFaces;
      continue;
    }
    ++layout.dividedFaces;
    const long index = ElementIndex(face);
    const auto origin = layout.origins.find(index);
    std::set<long> made = st_IndicesOf(st_PiecesOf(body, face, before));
    for (const long piece : made) {
      if (piece != index) layout.origins[piece] = origin == layout.origins.end() ? index : origin->second;
    }
    layout.divisions.push_back({index, std::move(made), true, false, -1});
  }
  return tried;
}

namespace {

/// How far in degrees a vertex marked as a corner of a four-sided face is made to turn towards the face at least. The
/// fill of the four sides leaves the corner with the directions of the edges there, and where they run on nearly
/// straight, the surface folds beside the corner as soon as a side wavers: a side laid through division points with a
/// turned end direction first swings back by some three quarters of the turn.
constexpr double kLeastMarkedTurn = 5;
/// How far in degrees the loop may turn away from its face at a marked corner that is turned: a corner marked on a
/// smooth vertex runs on within a few degrees, where the fillets of a scanned body meet its planes.
constexpr double kMostTurnedAway = 10;
/// The share of an edge's parameters from its end at which the nearer of the two knots that hold in its turned
/// direction is inserted, the other at twice it: the curve changes within twice this share, well inside its first
/// segment, and the rest of it not at all.
constexpr double kTurnedShare = 1e-3;

/// The edge's curve with the direction in which it leaves its start (`atEnd` false) or arrives at its end by `angle`
/// radians about the unit `axis`, within twice the share kTurnedShare of its parameters next to that end. Knots are
/// inserted at that share and at twice it, so that the one control point that is turned about the end reaches no
/// farther along the curve than the second of them.
/// @return the turned curve, which the edge does not have yet; none when it cannot be made.
tbx::TbmAutoNwCurvPtr st_TurnedEdgeEnd(_YX_EDGE* edge, bool atEnd, double angle, const Vec3& axis) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  _nw_curv* curve = nullptr;
  tbx::TbmAutoNwCurvPtr refined;
  if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve || nwCpyNbs(curve, refined.Out()) != 0) return {};
  for (const double share : {kTurnedShare, 2 * kTurnedShare}) {
    tbx::TbmAutoNwCurvPtr next;
    if (nwInsNts(tolerances, atEnd ? 1 - share : share, 1, refined.Get(), next.Out()) != 0 || !next) return {};
    refined = std::move(next);
  }
  int order = 0, count = 0, knotCount = 0;
  if (nwGetInt(refined.Get(), &order, &count, &knotCount) != 0 || count < 3) return {};
  std::vector<double> controls(4 * static_cast<std::size_t>(count)), knots(knotCount);
  if (nwGetDbl(refined.Get(), controls.data(), knots.data()) != 0) return {};
  const std::size_t end = atEnd ? count - 1 : 0, next = atEnd ? count - 2 : 1;
  const auto at = [&](std::size_t k) {
    const double weight = controls[4 * k + 3];
    return Vec3{controls[4 * k] / weight, controls[4 * k + 1] / weight, controls[4 * k + 2] / weight};
  };
  const Vec3 base = at(end), arm = at(next) - base;
  const Vec3 turned =
      arm * std::cos(angle) + Cross(axis, arm) * std::sin(angle) + axis * (Dot(axis, arm) * (1 - std::cos(angle)));
  const Vec3 moved = base + turned;
  const double weight = controls[4 * next + 3];
  controls[4 * next] = moved.x * weight;
  controls[4 * next + 1] = moved.y * weight;
  controls[4 * next + 2] = moved.z * weight;
  tbx::TbmAutoNwCurvPtr made;
  if (nwStNURB(order, count, controls.data(), knots.data(), made.Out()) != 0) return {};
  return made;
}

/// Gives two edges their new curves, both or neither: the first takes its old curve back if the second cannot take
/// its new one. Either way the loops along the first lose their curves in the parameters of their faces, as the kernel
/// drops them for any new curve. @return whether both have them.
bool st_ReplaceBothCurves(_YX_EDGE* first, const _nw_curv* firstCurve, _YX_EDGE* second, const _nw_curv* secondCurve) {
  _nw_curv* current = nullptr;
  tbx::TbmAutoNwCurvPtr old;
  if (yx_GetEdgeGeometryPtr(first, &current) != 0 || !current || nwCpyNbs(current, old.Out()) != 0 ||
      yx_ReplaceEdgeGeometry(first, firstCurve) != 0)
    return false;
  if (yx_ReplaceEdgeGeometry(second, secondCurve) == 0) return true;
  yx_ReplaceEdgeGeometry(first, old.Get());
  return false;
}

/// The unit normal of the face's surface at a point, about which its loops turn left round the face.
std::optional<Vec3> st_NormalAt(_YX_FACE* face, const Vec3& point) {
  _nf_surf* surface = nullptr;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface) return std::nullopt;
  const std::optional<Vec2> uv = st_ParametersOf(surface, point);
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  Vec3 foot{}, du{}, dv{};
  if (!uv || nfGtPtVc(tolerances, 3, uv->x, uv->y, surface, foot, du, dv) != 0) return std::nullopt;
  Vec3 normal = Cross(du, dv);
  if (!Normalize(normal)) return std::nullopt;
  return normal;
}

}  // namespace

long TurnMarkedCornersTowardFaces(_YX_BODY* body, const std::function<void()>& poll) {
  long turned = 0;
  for (_YX_FACE* face : FacesOf(body)) {
    poll();
    const std::vector<ZarEdgeSequence> sides = st_Sides(face);
    if (sides.size() != 4) continue;
    for (std::size_t k = 0; k < 4; ++k) {
      const ZarEdgeDir& in = sides[k][sides[k].size() - 1];
      const ZarEdgeDir& out = sides[(k + 1) % 4][0];
      _YX_VERTEX* const vertex = out.GetStartVertex();
      if (!vertex || !ZarGeomUtil::GetVertexSeparateFlag(vertex) || in.GetEdge() == out.GetEdge()) continue;
      // Where only the two edges meet, the face beyond turns the other way at the vertex.
      KernelArray<_YX_EDGE*> edges;
      if (yx_gtegvx(vertex, edges.countOut(), edges.out()) != 0 || edges.size() < 3) continue;
      const std::optional<Vec3> arriving = st_TangentAt(in, true), leaving = st_TangentAt(out, false);
      Vec3 point{};
      if (!arriving || !leaving || yx_GetVertexGeometry(vertex, point) != 0) continue;
      const std::optional<Vec3> normal = st_NormalAt(face, point);
      if (!normal) continue;
      const double turn =
          std::atan2(Dot(Cross(*arriving, *leaving), *normal), Dot(*arriving, *leaving)) * 180 / std::numbers::pi;
      if (turn >= kLeastMarkedTurn || turn < -kMostTurnedAway) continue;
      // Each edge takes half the turn, so that neither swings back farther than the corner turns. An edge's curve
      // has at the vertex the direction of its use or the reverse, and a rotation turns both alike.
      const double half = (kLeastMarkedTurn - turn) / 2 * std::numbers::pi / 180;
      const tbx::TbmAutoNwCurvPtr arrivingCurve =
          st_TurnedEdgeEnd(in.GetEdge(), in.m_dir == YX_DIR_FORWARD, -half, *normal);
      const tbx::TbmAutoNwCurvPtr leavingCurve =
          st_TurnedEdgeEnd(out.GetEdge(), out.m_dir != YX_DIR_FORWARD, half, *normal);
      if (arrivingCurve && leavingCurve &&
          st_ReplaceBothCurves(in.GetEdge(), arrivingCurve.Get(), out.GetEdge(), leavingCurve.Get()))
        ++turned;
    }
  }
  return turned;
}

}  // namespace host
