#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "kernel/Editing.h"
#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"
#include "nurbs/Project.h"
#include "vector/Angle.h"

using namespace brep;

namespace {

/// Samples along each use where the face's parameters are compared with the line.
constexpr int kCrossingSamples = 32;
constexpr int kBisections = 40;
/// Samples along each use where a piece's own surface is checked against its loop.
constexpr int kGuardSamples = 8;
/// Samples along each use of a new piece's loop where its side of the line that cut it is read.
constexpr int kSideSamples = 8;
/// How near in parameter a vertex has to lie to the line to be where the line crosses.
constexpr double kOnLine = 1e-6;

/// Where a line of the surface's parameters crosses the outer loop of a face: at a vertex, or inside an edge.
struct Crossing {
  Vertex* vertex = nullptr;
  Edge* edge = nullptr;
  double t = 0;  ///< On the edge's curve.
};

/// The least angle in degrees between a line that cuts a face and an edge of the loop where it crosses it. A line that
/// meets the loop more nearly along it cuts off a needle there and leaves the other piece without a corner, where the
/// callers cut faces into four-sided pieces, whose loops part into sides at turns of 15 degrees and more. On the
/// narrow rim round a hole, whose lines across the hole are all refused, the lines left run beside the outer loop and
/// meet it so, and would leave a sliver and a rim of one side.
constexpr double kLeastCrossingDegrees = 15;

/// Whether the line at `value` of `direction` crosses the loop at no less than `kLeastCrossingDegrees` from the edges
/// that meet there, either way along them.
bool st_CrossesSteeply(const Loop& loop, const _nf_surf& surface, nurbs::Direction direction, double value,
                       const Crossing& crossing) {
  std::vector<Vec3> tangents;
  Vec3 point{};
  if (crossing.edge) {
    const nurbs::CurvePoint at = crossing.edge->geometry().Evaluate(crossing.t, 1);
    point = at.point;
    tangents.push_back(at.first);
  } else {
    point = crossing.vertex->point;
    for (const Use* use : loop.uses) {
      const _nw_curv& curve = use->edge->geometry();
      if (use->edge->start == crossing.vertex) tangents.push_back(curve.Evaluate(curve.range().first, 1).first);
      if (use->edge->end == crossing.vertex) tangents.push_back(curve.Evaluate(curve.range().last, 1).first);
    }
  }
  Vec2 uv = nurbs::Project(surface, point).uv;
  uv[direction] = value;
  const nurbs::SurfacePoint on = surface.Evaluate(uv, 1);
  const Vec3 along = direction == nurbs::kU ? on.dv : on.du;
  if (Length(along) <= 0) return true;
  const double cosOfLeast = std::cos(ToRadians(kLeastCrossingDegrees));
  return std::ranges::none_of(tangents, [&](const Vec3& tangent) {
    return Length(tangent) > 0 && std::abs(Dot(Normalized(tangent), Normalized(along))) > cosOfLeast;
  });
}

/// The surface parameter in `direction` of a point of an edge, found downhill from the last one. A point of a loop
/// lies on the face's surface within the model's gap, so a foot farther off is a search that stalled, as in the
/// corner of a wall where its seam meets a border and its parameters crowd towards a short edge; the nearest foot of
/// all is taken then, or the line would cross the loop where it does not.
double st_ParameterAt(const _nf_surf& surface, nurbs::Direction direction, const Vec3& point, Vec2& seed) {
  nurbs::SurfaceFoot foot = nurbs::Project(surface, point, seed);
  if (foot.distance > ModelTolerance(YX_MODEL_TOL_GAP)) {
    if (const nurbs::SurfaceFoot nearest = nurbs::Project(surface, point); nearest.distance < foot.distance)
      foot = nearest;
  }
  seed = foot.uv;
  return foot.uv[direction];
}

/// The crossings of the line with the loop, each once, in loop order.
std::vector<Crossing> st_Crossings(const Loop& loop, const _nf_surf& surface, nurbs::Direction direction, double value,
                                   double tolerance) {
  std::vector<Crossing> crossings;
  Vec2 seed = nurbs::Project(surface, loop.uses.front()->from()->point).uv;
  for (Use* use : loop.uses) {
    const _nw_curv& curve = use->edge->geometry();
    const auto along = [&](double s) { return use->reversed() ? 1.0 - s : s; };
    std::vector<double> offsets(kCrossingSamples + 1);
    std::vector<Vec2> feet(kCrossingSamples + 1);
    for (int k = 0; k <= kCrossingSamples; ++k) {
      const double t = along(static_cast<double>(k) / kCrossingSamples);
      offsets[k] = st_ParameterAt(surface, direction, curve.PointAt(t), seed) - value;
      feet[k] = seed;
    }
    // A crossing at the end of a use is the start of the next one.
    if (std::abs(offsets[0]) <= tolerance) {
      crossings.push_back({use->from(), nullptr, 0});
      continue;
    }
    for (int k = 0; k < kCrossingSamples; ++k) {
      // A sample on the line inside the use is a crossing there; one at its end belongs to the next use.
      if (std::abs(offsets[k + 1]) <= tolerance) {
        if (k + 1 < kCrossingSamples)
          crossings.push_back({nullptr, use->edge, along(static_cast<double>(k + 1) / kCrossingSamples)});
        continue;
      }
      if (std::abs(offsets[k]) <= tolerance || (offsets[k] < 0) == (offsets[k + 1] < 0)) continue;
      double low = static_cast<double>(k) / kCrossingSamples, high = static_cast<double>(k + 1) / kCrossingSamples;
      const bool rising = offsets[k] < 0;
      // Downhill from the sample before the crossing: from the use's far end the search may settle elsewhere.
      Vec2 local = feet[k];
      for (int i = 0; i < kBisections; ++i) {
        const double middle = 0.5 * (low + high);
        const double offset = st_ParameterAt(surface, direction, curve.PointAt(along(middle)), local) - value;
        ((offset < 0) == rising ? low : high) = middle;
      }
      crossings.push_back({nullptr, use->edge, along(0.5 * (low + high))});
    }
  }
  return crossings;
}

/// A box of a surface's parameters, in u and in v.
using ParameterBox = std::array<nurbs::Interval, 2>;

/// The side of a box at `at` in `direction`, as a curve in space.
_nw_curv st_BoxSide(const _nf_surf& surface, const ParameterBox& box, nurbs::Direction direction, double at) {
  return nurbs::Trimmed(nurbs::IsoCurve(surface, direction, at), box[nurbs::Other(direction)]);
}

/// The sides of boxes of one surface's parameters as curves in space, each made when it is first asked for and kept
/// for the cuts that follow: the cuts of a large net ask for the same sides again and again, and a side is the same
/// curve whichever box it bounds.
class BoxSides {
 public:
  /// A side of a box, as a curve in space.
  struct Side {
    _nw_curv curve;
    Box3 box;  ///< of its control points, which holds the curve
  };
  /// The sides of one box, at the low and the high end of u, then of v; kept until sides of another surface are made.
  using Four = std::array<const Side*, 4>;

  /// The four sides of the box, each made where it is not made yet, so that one that cannot be made fails the cut
  /// before the piece's side of the line is read.
  Four Make(const _nf_surf& surface, const ParameterBox& box) {
    if (&surface != m_surface) {
      m_sides.clear();
      m_surface = &surface;
    }
    Four sides{};
    std::size_t k = 0;
    for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
      for (const double at : {box[direction].first, box[direction].last})
        sides[k++] = &SideAt(direction, at, box[nurbs::Other(direction)]);
    }
    return sides;
  }

  /// Whether the point lies on the border of a box, measured in space: a point of a seam has feet at both ends of the
  /// parameters, and a point of a pole at every parameter along it, so its foot tells nothing of the side it lies on.
  /// The sides are tried in their order. A side whose control points lie farther from the point than the tolerance, by
  /// more than rounding, holds no point as near, so its foot need not be sought.
  static bool OnBorder(const Four& sides, const Vec3& point) {
    const double tolerance = kKernelTolerances[YX_TOL_POINT];
    for (const Side* side : sides) {
      const double reach = tolerance + kRounding * (1 + std::max(Length(side->box.min), Length(side->box.max)));
      if (side->box.SquaredDistanceTo(point) > reach * reach) continue;
      if (nurbs::Project(side->curve, point).distance <= tolerance) return true;
    }
    return false;
  }

 private:
  /// Far above the rounding of a point of a curve, which lies among its control points.
  static constexpr double kRounding = 1e-9;
  const Side& SideAt(nurbs::Direction direction, double at, nurbs::Interval span) {
    const auto key = std::tuple{static_cast<int>(direction), at, span.first, span.last};
    auto known = m_sides.find(key);
    if (known == m_sides.end()) {
      ParameterBox box;
      box[nurbs::Other(direction)] = span;
      _nw_curv curve = st_BoxSide(*m_surface, box, direction, at);
      const Box3 hull = nurbs::BoxOf(curve.controlPoints());
      known = m_sides.emplace(key, Side{std::move(curve), hull}).first;
    }
    return known->second;
  }
  const _nf_surf* m_surface = nullptr;
  /// A map, whose entries stay where they are as others are added.
  std::map<std::tuple<int, double, double, double>, Side> m_sides;
};

/// Where the point lies on the loop: at a vertex, or inside an edge; none if it is off the loop.
std::optional<Crossing> st_CrossingAt(const Loop& loop, const Vec3& point) {
  const double tolerance = kKernelTolerances[YX_TOL_POINT];
  for (Use* use : loop.uses) {
    if (Distance(use->from()->point, point) <= tolerance) return Crossing{use->from(), nullptr, 0};
  }
  std::optional<Crossing> nearest;
  double best = tolerance;
  for (Use* use : loop.uses) {
    const nurbs::CurveFoot foot = nurbs::Project(use->edge->geometry(), point);
    if (foot.distance <= best) {
      best = foot.distance;
      nearest = Crossing{nullptr, use->edge, foot.t};
    }
  }
  return nearest;
}

/// The vertex of a crossing, made by splitting its edge where need be.
Vertex* st_VertexAt(const Crossing& crossing, double tolerance) {
  if (crossing.vertex) return crossing.vertex;
  _YX_EDGE *first = nullptr, *second = nullptr;
  if (yx_Break1EdgeTo2_2(crossing.edge->handle(), crossing.t, tolerance, &first, &second) == 0)
    return As<Edge>(first)->end;
  // Too near an end to split: that end is the crossing.
  return crossing.t < 0.5 ? crossing.edge->start : crossing.edge->end;
}

/// Cuts the face in two along the line, if it crosses the outer loop twice and no hole. @return the new piece, or null;
/// `pieceBelow` tells whether it lies on the side of the line where the parameter is lower. Where the face is known to
/// run round a box of its surface's parameters, the line meets the loop where it leaves the box, found in space, and
/// the side of the piece is told by the half of the box whose border its loop lies on; the feet of points are not
/// needed then, which on a seam or a pole do not tell where along the loop a point lies.
Face* st_BreakAlong(Face& face, nurbs::Direction direction, double value, const ParameterBox* box, BoxSides* sides,
                    bool* pieceBelow) {
  if (face.loops.empty()) return nullptr;
  // The pieces share the surface, and so its search tree for the feet of points.
  const _nf_surf& surface = face.geometry();
  const double tolerance = kKernelTolerances[YX_TOL_POINT];
  const nurbs::Direction across = nurbs::Other(direction);
  Vertex *a = nullptr, *b = nullptr;
  double from = 0, to = 0;
  if (box) {
    if (!(value > (*box)[direction].first + kOnLine && value < (*box)[direction].last - kOnLine)) return nullptr;
    Vec3 ends[2];
    for (int end = 0; end < 2; ++end) {
      Vec2 uv;
      uv[direction] = value;
      uv[across] = end == 0 ? (*box)[across].first : (*box)[across].last;
      ends[end] = surface.PointAt(uv);
    }
    // A line round a closed surface, from the seam back to it, would not divide the face.
    if (Distance(ends[0], ends[1]) <= tolerance) return nullptr;
    for (Vertex** end : {&a, &b}) {
      // The first split changes the loop, so the second end is looked for after it.
      const std::optional<Crossing> crossing = st_CrossingAt(*face.loops.front(), ends[end == &a ? 0 : 1]);
      if (!crossing) return nullptr;
      *end = st_VertexAt(*crossing, tolerance);
    }
    from = (*box)[across].first;
    to = (*box)[across].last;
  } else {
    const std::vector<Crossing> crossings = st_Crossings(*face.loops.front(), surface, direction, value, kOnLine);
    if (crossings.size() != 2) return nullptr;
    // A line through a hole would cut across it.
    for (auto hole = std::next(face.loops.begin()); hole != face.loops.end(); ++hole) {
      if (!st_Crossings(**hole, surface, direction, value, kOnLine).empty()) return nullptr;
    }
    // The first crossing's split changes the loop, but not the edge of the second, unless both lie on one edge.
    if (crossings[0].edge && crossings[0].edge == crossings[1].edge) return nullptr;
    for (const Crossing& crossing : crossings) {
      if (!st_CrossesSteeply(*face.loops.front(), surface, direction, value, crossing)) return nullptr;
    }
    a = st_VertexAt(crossings[0], tolerance);
    b = st_VertexAt(crossings[1], tolerance);
    if (a && b) {
      // The search for b's foot starts at a's, across the face, and on a surface that curves round it can stall at
      // a border: the cut would then run from a to that border while its edge ends at b.
      Vec2 seed = nurbs::Project(surface, a->point).uv;
      from = nurbs::Project(surface, a->point, seed).uv[across];
      to = st_ParameterAt(surface, across, b->point, seed);
    }
  }
  if (!a || !b || a == b) return nullptr;
  // A line along an edge of the loop, as between two pieces cut before, divides nothing.
  for (const Use* use : face.loops.front()->uses) {
    if ((use->from() == a && use->to() == b) || (use->from() == b && use->to() == a)) return nullptr;
  }

  // The new edge runs along the line from a to b.
  _nw_curv iso = nurbs::IsoCurve(surface, direction, value);
  iso = nurbs::Trimmed(iso, {std::min(from, to), std::max(from, to)});
  if (from > to) iso = nurbs::Reversed(iso);
  Body& body = *face.body;
  Edge& cut = AddEdge(AddCurve(body, std::move(iso)));
  SetEnds(cut, a, b);

  // The uses from a to b stay with the face, closed by the cut back to a; the rest go to the new piece.
  Loop& loop = *face.loops.front();
  std::vector<Use*> uses(loop.uses.begin(), loop.uses.end());
  const auto startsAt = [&](Vertex* vertex) {
    return std::ranges::find_if(uses, [&](const Use* use) { return use->from() == vertex; });
  };
  std::ranges::rotate(uses, startsAt(a));
  const auto atB = startsAt(b);
  if (atB == uses.end()) return nullptr;
  Face& piece = AddFace(body, *face.tsur);
  piece.display = face.display;
  piece.properties = face.properties;
  for (const FaceUse* shellUse : std::vector(face.shellUses)) AddToShell(piece, *shellUse->shell, shellUse->direction);
  Loop& pieceLoop = AddLoop(piece);
  pieceLoop.kind = loop.kind;
  for (auto use = atB; use != uses.end(); ++use) Append(pieceLoop, **use);
  Append(pieceLoop, AddUse(cut, YX_DIR_FORWARD));
  // The uses left are those from a to b, in cyclic order: the list starts at a before the cut closes it.
  for (std::size_t turns = loop.uses.size(); turns > 0 && loop.uses.front()->from() != a; --turns)
    Append(loop, *loop.uses.front());
  Append(loop, AddUse(cut, YX_DIR_AGAINST));

  // The piece lies on the side of the line where the border of that half of the box holds its loop.
  if (box) {
    ParameterBox low = *box, high = *box;
    low[direction].last = value;
    high[direction].first = value;
    int lowOnly = 0, highOnly = 0;
    const BoxSides::Four lowSides = sides->Make(surface, low), highSides = sides->Make(surface, high);
    for (const Use* use : pieceLoop.uses) {
      if (use->edge == &cut) continue;
      const _nw_curv& curve = use->edge->geometry();
      const nurbs::Interval along = curve.range();
      for (const double share : {0.25, 0.5, 0.75}) {
        const Vec3 point = curve.PointAt(along.first + share * (along.last - along.first));
        const bool onLow = BoxSides::OnBorder(lowSides, point), onHigh = BoxSides::OnBorder(highSides, point);
        lowOnly += onLow && !onHigh;
        highOnly += onHigh && !onLow;
      }
    }
    if (lowOnly != highOnly) {
      *pieceBelow = lowOnly > highOnly;
      return &piece;
    }
  }
  // A hole goes with the piece on its side of the line. The piece's side is read along its loop from the cut's end,
  // each foot sought from the last: where two borders of the surface meet in space, as on a wall fitted round a whole
  // turn, a point of an edge along them has a foot on either border, and one sought afresh can lie across the face.
  const auto offset = [&](const Vec3& point) {
    Vec2 start = nurbs::Project(surface, point).uv;
    return st_ParameterAt(surface, direction, point, start) - value;
  };
  Vec2 seed = nurbs::Project(surface, b->point).uv;
  seed[direction] = value;
  double pieceSide = 0;
  for (const Use* use : pieceLoop.uses) {
    if (use->edge == &cut) continue;
    const _nw_curv& curve = use->edge->geometry();
    const nurbs::Interval range = curve.range();
    for (int k = 1; k <= kSideSamples; ++k) {
      const double share = static_cast<double>(k) / kSideSamples;
      const double t = use->reversed() ? range.last - share * (range.last - range.first)
                                       : range.first + share * (range.last - range.first);
      const double side = st_ParameterAt(surface, direction, curve.PointAt(t), seed) - value;
      if (std::abs(side) > std::abs(pieceSide)) pieceSide = side;
    }
  }
  for (Loop* hole : std::vector<Loop*>(face.loops.begin() + 1, face.loops.end())) {
    if (hole->uses.empty()) continue;
    if ((offset(hole->uses.front()->from()->point) < 0) == (pieceSide < 0)) MoveLoop(*hole, piece);
  }
  *pieceBelow = pieceSide < 0;
  return &piece;
}

/// The box's bound in one direction where it is the surface's border or a knot of multiplicity at least the degree,
/// as that exact value.
std::optional<double> st_SplittingBound(const nurbs::Basis& basis, double value) {
  const nurbs::Interval range = basis.range();
  for (double border : {range.first, range.last}) {
    if (std::abs(value - border) <= kOnLine) return border;
  }
  for (const nurbs::Knot& knot : basis.DistinctKnots()) {
    if (std::abs(value - knot.value) <= kOnLine && knot.multiplicity >= basis.order() - 1) return knot.value;
  }
  return std::nullopt;
}

/// A piece's own surface, and the uv curves of its uses carried over to it.
struct OwnPart {
  _nf_surf surface;
  std::vector<std::pair<Use*, _nw_curv>> curves;
};

/// The part of a piece's surface inside the box, whose sides must be the surface's border or knots at which the
/// surface falls apart exactly, over [0, 1]; none where the piece keeps the surface that it has. It reads the piece
/// and changes nothing.
std::optional<OwnPart> st_OwnPartInBox(const Face& piece, ParameterBox box) {
  if (piece.loops.size() != 1) return std::nullopt;
  const _nf_surf& surface = piece.geometry();
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    const std::optional<double> first = st_SplittingBound(surface.basis(direction), box[direction].first);
    const std::optional<double> last = st_SplittingBound(surface.basis(direction), box[direction].last);
    if (!first || !last || *last - *first <= kOnLine) return std::nullopt;
    box[direction] = {*first, *last};
  }
  const nurbs::Interval whole[2] = {surface.basis(nurbs::kU).range(), surface.basis(nurbs::kV).range()};
  if (box[nurbs::kU] == whole[nurbs::kU] && box[nurbs::kV] == whole[nurbs::kV]) return std::nullopt;

  _nf_surf own = nurbs::Trimmed(surface, nurbs::kU, box[nurbs::kU]);
  own = nurbs::Rescaled(nurbs::Trimmed(own, nurbs::kV, box[nurbs::kV]));
  // The uv curves that the uses carry follow the same change of parameters.
  nurbs::Matrix4 map{};
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    const nurbs::Interval range = box[direction];
    const nurbs::Interval target = own.basis(direction).range();
    const double scale = (target.last - target.first) / (range.last - range.first);
    map[direction][direction] = scale;
    map[direction][3] = target.first - scale * range.first;
  }
  map[2][2] = 1;
  map[3][3] = 1;
  // The part has to hold the loop as closely as the whole surface does, checked in space: a box read wrongly would
  // leave the piece with a surface away from its edges, and then it keeps the whole surface.
  for (const Use* use : piece.loops.front()->uses) {
    const _nw_curv& curve = use->edge->geometry();
    const nurbs::Interval range = curve.range();
    for (int k = 0; k <= kGuardSamples; ++k) {
      const Vec3 point = curve.PointAt(range.first + (range.last - range.first) * k / kGuardSamples);
      if (nurbs::Project(own, point).distance >
          nurbs::Project(surface, point).distance + kKernelTolerances[YX_TOL_POINT])
        return std::nullopt;
    }
  }
  std::vector<std::pair<Use*, _nw_curv>> curves;
  for (Use* use : piece.loops.front()->uses) {
    if (use->uv) curves.emplace_back(use, nurbs::Transformed(*use->uv, map));
  }
  return OwnPart{std::move(own), std::move(curves)};
}

/// Gives a piece its own surface and its uses their curves on it.
void st_Give(Face& piece, OwnPart part) {
  SetGeometry(piece, std::move(part.surface));
  for (auto& [use, curve] : part.curves) use->uv = std::move(curve);
}

/// A piece's own surface where its loop runs round a box of parameters whose sides are the surface's border or knots
/// at which the surface falls apart exactly; the sub-net between them then is the piece, over [0, 1]. It reads the
/// piece and changes nothing.
std::optional<OwnPart> st_OwnPartRound(const Face& piece) {
  if (piece.loops.size() != 1) return std::nullopt;
  const _nf_surf& surface = piece.geometry();
  std::vector<Vec2> samples;
  Vec2 seed = nurbs::Project(surface, piece.loops.front()->uses.front()->from()->point).uv;
  for (const Use* use : piece.loops.front()->uses) {
    const _nw_curv& curve = use->edge->geometry();
    const nurbs::Interval range = curve.range();
    for (int k = 0; k <= kCrossingSamples; ++k) {
      const double t = range.first + (range.last - range.first) * k / kCrossingSamples;
      seed = nurbs::Project(surface, curve.PointAt(use->reversed() ? range.first + range.last - t : t), seed).uv;
      samples.push_back(seed);
    }
  }
  ParameterBox box;
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    const auto [low, high] = std::ranges::minmax(samples, {}, [&](const Vec2& uv) { return uv[direction]; });
    const std::optional<double> first = st_SplittingBound(surface.basis(direction), low[direction]);
    const std::optional<double> last = st_SplittingBound(surface.basis(direction), high[direction]);
    if (!first || !last || *last - *first <= kOnLine) return std::nullopt;
    box[direction] = {*first, *last};
  }
  // The whole box, and no less: every point of the loop lies on one of its sides.
  const auto onSide = [&](const Vec2& uv) {
    for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
      if (std::abs(uv[direction] - box[direction].first) <= kOnLine ||
          std::abs(uv[direction] - box[direction].last) <= kOnLine)
        return true;
    }
    return false;
  };
  if (!std::ranges::all_of(samples, onSide)) return std::nullopt;
  return st_OwnPartInBox(piece, box);
}

/// How many pieces have their own surfaces sought at once, on all cores, before they are given them in order: each
/// search reads its piece and the surface that all of them share, so it makes the same part whatever the others do.
constexpr std::size_t kOwnPartBatch = 256;

/// Whether every point of the face's only loop lies on the border of its surface, so that the face is the whole
/// surface. Measured in space, along the border's four curves: near a corner where the border runs straight on, a
/// surface can fold over itself, and a point's foot on it may then lie anywhere in the fold. A loop that runs along a
/// seam there and back is taken too: the seam is the two ends of the parameters in one.
bool st_CoversWholeSurface(const Face& face) {
  if (face.loops.size() != 1) return false;
  const _nf_surf& surface = face.geometry();
  std::vector<_nw_curv> border;
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    for (const double at : {surface.basis(direction).range().first, surface.basis(direction).range().last})
      border.push_back(nurbs::IsoCurve(surface, direction, at));
  }
  const auto onSide = [&](std::size_t side, const Vec3& point) {
    return nurbs::Project(border[side], point).distance <= kKernelTolerances[YX_TOL_POINT];
  };
  // The points of a use mostly lie on the side that the last one lay on.
  std::size_t last = 0;
  for (const Use* use : face.loops.front()->uses) {
    const _nw_curv& curve = use->edge->geometry();
    const nurbs::Interval range = curve.range();
    for (int k = 0; k <= kCrossingSamples; ++k) {
      const Vec3 point = curve.PointAt(range.first + (range.last - range.first) * k / kCrossingSamples);
      if (onSide(last, point)) continue;
      std::size_t side = 0;
      while (side < border.size() && (side == last || !onSide(side, point))) ++side;
      if (side == border.size()) return false;
      last = side;
    }
  }
  return true;
}

/// The two boxes that a line of parameters cuts a box into, the lower first; none where it does not cross it.
std::optional<std::pair<ParameterBox, ParameterBox>> st_Halves(const ParameterBox& box, nurbs::Direction direction,
                                                               double value) {
  if (!(value > box[direction].first && value < box[direction].last)) return std::nullopt;
  ParameterBox low = box, high = box;
  low[direction].last = value;
  high[direction].first = value;
  return std::pair{low, high};
}

}  // namespace

long yx_BreakFace2(_YX_FACE* face, long countU, const double* valuesU, long countV, const double* valuesV, long* count,
                   _YX_FACE*** faces) {
  ClearList(count, faces);
  Face* whole = As<Face>(face);
  if (!whole) return kBadHandle;
  if (countU < 0 || countV < 0 || (countU > 0 && !valuesU) || (countV > 0 && !valuesV)) return kBadArgument;
  return Attempt([&] {
    std::vector<Face*> pieces = {whole};
    BoxSides sides;
    // Where the face is its whole surface, the box of parameters of each piece follows from the lines that cut it;
    // elsewhere a piece's box is read from its loop.
    std::vector<std::optional<ParameterBox>> boxes;
    if (st_CoversWholeSurface(*whole)) {
      boxes.push_back(
          ParameterBox{whole->geometry().basis(nurbs::kU).range(), whole->geometry().basis(nurbs::kV).range()});
    } else {
      boxes.emplace_back();
    }
    // A line round a closed surface cuts a face along its seam only once lines across have opened it, so where the
    // boxes are known every line is tried once more, after all the lines across have had their turn; a line cuts no
    // piece that it lies outside of or along, so the second pass only adds the cuts that the first had to refuse.
    const int passes = boxes.front() ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      for (const auto& [direction, lineCount, values] :
           {std::tuple{nurbs::kU, countU, valuesU}, std::tuple{nurbs::kV, countV, valuesV}}) {
        for (long i = 0; i < lineCount; ++i) {
          // A line may cut thousands of pieces of a large net; what is cut stays cut, each piece whole.
          if (StopWanted()) return kFailed;
          for (std::size_t p = 0, before = pieces.size(); p < before; ++p) {
            bool below = false;
            Face* piece =
                st_BreakAlong(*pieces[p], direction, values[i], boxes[p] ? &*boxes[p] : nullptr, &sides, &below);
            if (!piece) continue;
            pieces.push_back(piece);
            const auto halves = boxes[p] ? st_Halves(*boxes[p], direction, values[i]) : std::nullopt;
            boxes[p] = halves ? std::optional(below ? halves->second : halves->first) : std::nullopt;
            boxes.push_back(halves ? std::optional(below ? halves->first : halves->second) : std::nullopt);
          }
        }
      }
    }
    if (pieces.size() > 1) {
      // A piece's search reads only its own loop and the surface of the whole face, which the pieces given theirs
      // before it leave as it is (it is changed in place only for a piece that holds it alone), so the searches may
      // run apart. The host is polled before each piece gets its surface, in order, and a search that threw throws
      // there, after the pieces before it got theirs.
      std::vector<std::optional<OwnPart>> parts(kOwnPartBatch);
      std::vector<std::exception_ptr> failures(kOwnPartBatch);
      for (std::size_t start = 0; start < pieces.size(); start += kOwnPartBatch) {
        const std::size_t batch = std::min(kOwnPartBatch, pieces.size() - start);
        tbx::ParallelFor(
            batch,
            [&](std::size_t k) {
              const std::size_t p = start + k;
              parts[k].reset();
              failures[k] = nullptr;
              try {
                parts[k] = boxes[p] ? st_OwnPartInBox(*pieces[p], *boxes[p]) : st_OwnPartRound(*pieces[p]);
              } catch (...) {
                failures[k] = std::current_exception();
              }
            },
            1);
        for (std::size_t k = 0; k < batch; ++k) {
          if (StopWanted()) return kFailed;
          if (failures[k]) std::rethrow_exception(failures[k]);
          if (parts[k]) st_Give(*pieces[start + k], std::move(*parts[k]));
        }
      }
    }
    return GiveList(count, faces, pieces);
  });
}
