#include "kernel/FaceDivision.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"
#include "kernel/brep/Outline.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "vector/Vec3.h"

using namespace brep;

struct _SP_MERGE_DATA {
  _YX_FACE* kept;
  _YX_FACE* joined;
};

namespace {

/// Samples along each knot span of an edge curve when looking for crossings.
constexpr int kSamplesPerSpan = 16;
constexpr int kBisections = 60;
/// Points of a cut curve over a surface that is not a plane.
constexpr int kCutPoints = 33;
constexpr int kNewtonSteps = 8;
/// Points of each face compared when judging whether two faces share a surface.
constexpr int kSameSurfaceGrid = 5;

struct Plane {
  Vec3 origin, normal;
  double Side(const Vec3& point) const { return Dot(point - origin, normal); }
};

Vec3 st_PointAt(const _nw_curv& curve, double t) {
  Vec3 point;
  yx_gtptvc(nullptr, 0, t, &curve, point);
  return point;
}

/// Parameters strictly inside the edge where its curve passes from one side of the plane to the other.
std::vector<double> st_Crossings(const Edge& edge, const Plane& plane, double tolerance) {
  const _nw_curv& curve = edge.geometry();
  const nurbs::Interval range = curve.range();
  const int samples = kSamplesPerSpan * std::max(1, curve.count() - curve.order() + 1);
  std::vector<double> crossings;
  const auto keep = [&](double crossing) {
    const Vec3 at = st_PointAt(curve, crossing);
    if (Length(at - edge.start->point) > tolerance && Length(at - edge.end->point) > tolerance) {
      crossings.push_back(crossing);
    }
  };
  double previousT = range.first;
  double previousSide = plane.Side(st_PointAt(curve, previousT));
  std::optional<double> onPlane;  // A sample that lies on the plane, between samples on either side.
  for (int k = 1; k <= samples; ++k) {
    const double t = range.first + (range.last - range.first) * k / samples;
    const double side = plane.Side(st_PointAt(curve, t));
    if (std::abs(side) <= tolerance && k < samples) {
      if (!onPlane) onPlane = t;
      continue;
    }
    if (onPlane) {
      if ((previousSide < -tolerance && side > tolerance) || (previousSide > tolerance && side < -tolerance)) {
        keep(*onPlane);
      }
      onPlane.reset();
    } else if ((previousSide < 0 && side > 0) || (previousSide > 0 && side < 0)) {
      double low = previousT, high = t, lowSide = previousSide;
      for (int step = 0; step < kBisections; ++step) {
        const double middle = 0.5 * (low + high);
        const double middleSide = plane.Side(st_PointAt(curve, middle));
        if ((middleSide < 0) == (lowSide < 0)) {
          low = middle;
          lowSide = middleSide;
        } else {
          high = middle;
        }
      }
      keep(0.5 * (low + high));
    }
    previousT = t;
    previousSide = side;
  }
  return crossings;
}

/// Breaks every edge of the faces where it crosses the plane.
void st_BreakEdgesAtPlane(const std::vector<Face*>& faces, const Plane& plane, double tolerance) {
  OrderedSet<Edge> edges;
  for (const Face* face : faces) edges.AddAll(EdgesOf(*face));
  for (Edge* edge : edges.list()) {
    std::vector<double> crossings = st_Crossings(*edge, plane, tolerance);
    // From the last crossing back, so that the earlier parameters stay on the first piece.
    _YX_EDGE* rest = edge->handle();
    std::ranges::sort(crossings, std::greater<>());
    for (const double t : crossings) {
      _YX_EDGE* first = nullptr;
      _YX_EDGE* second = nullptr;
      if (yx_Break1EdgeTo2_2(rest, t, tolerance, &first, &second) == 0) rest = first;
    }
  }
}

/// Whether the loop passes through the plane at the start of its use `k`: the edges before and after lie strictly on
/// either side.
bool st_CrossesAt(const std::vector<Use*>& uses, std::size_t k, const Plane& plane, double tolerance) {
  const Use* before = uses[(k + uses.size() - 1) % uses.size()];
  const Use* after = uses[k];
  if (std::abs(plane.Side(after->from()->point)) > tolerance) return false;
  const auto middleSide = [&](const Use* use) {
    const nurbs::Interval range = use->edge->geometry().range();
    return plane.Side(st_PointAt(use->edge->geometry(), 0.5 * (range.first + range.last)));
  };
  const double sideBefore = middleSide(before), sideAfter = middleSide(after);
  return (sideBefore < -tolerance && sideAfter > tolerance) || (sideBefore > tolerance && sideAfter < -tolerance);
}

/// The surface's normal at its point nearest the centre of the loop's vertices.
Vec3 st_NormalNear(const Face& face, const std::vector<Use*>& uses) {
  Vec3 centre{};
  for (const Use* use : uses) centre += use->from()->point;
  centre = centre / static_cast<double>(uses.size());
  Vec3 foot;
  double u = 0, v = 0, distance = 0;
  nfSfPrp0(&face.geometry(), centre, foot, &u, &v, &distance);
  Vec3 point, du, dv;
  yx_sfvect(nullptr, 3, u, v, &face.geometry(), point, du, dv);
  const Vec3 normal = Cross(du, dv);
  return Length(normal) > 0 ? Normalized(normal) : Vec3{0, 0, 1};
}

/// The curve of a cut from `from` to `to`: straight on a plane, else through points where the plane meets the
/// surface between the two.
std::optional<_nw_curv> st_CutCurve(const Face& face, const Plane& plane, const Vec3& from, const Vec3& to) {
  const _nf_surf& surface = face.geometry();
  int type = 0;
  yc_GetNbfType(&surface, &type);
  _nw_curv* made = nullptr;
  if (type == nurbs::kPlane) {
    if (gm_CreateLineNbc(from, to, &made) != 0) return std::nullopt;
  } else {
    // Each point starts from the foot of a point of the chord, which keeps it on the near side of a closed surface,
    // and moves along the surface onto the plane.
    std::vector<Vec3> points = {from};
    for (int k = 1; k + 1 < kCutPoints; ++k) {
      const double share = static_cast<double>(k) / (kCutPoints - 1);
      Vec3 point = from + (to - from) * share, du, dv;
      double u = 0, v = 0, distance = 0;
      nfSfPrp0(&surface, point, point, &u, &v, &distance);
      for (int step = 0; step < kNewtonSteps; ++step) {
        yx_sfvect(nullptr, 3, u, v, &surface, point, du, dv);
        const double gu = Dot(du, plane.normal), gv = Dot(dv, plane.normal);
        const double slope = gu * gu + gv * gv;
        if (slope <= 0) break;
        const double side = plane.Side(point);
        u -= side * gu / slope;
        v -= side * gv / slope;
      }
      yx_sfvect(nullptr, 0, u, v, &surface, point);
      points.push_back(point);
    }
    points.push_back(to);
    if (nwNbPspt(kKernelTolerances.data(), 0, 4, static_cast<long>(points.size()), points.data(), nullptr, &made) !=
        0) {
      return std::nullopt;
    }
  }
  _nw_curv curve = *made;
  nwFreNbs(&made);
  return curve;
}

long st_NextIndex(const Body& body, long type) {
  long index = 0;
  yx_GetBodyMaxElementIndex(body.handle(), type, &index);
  return index + 1;
}

/// A new edge of the body along the curve, from one vertex to the other. @return the edge, or null.
Edge* st_NewEdge(Body& body, Vertex& from, Vertex& to, const _nw_curv& curve) {
  _YX_EDGE* made = nullptr;
  if (yx_AddEdge(st_NextIndex(body, YX_EDGE_TYPE), 0, 1, 1, 0, 0, 2, 1, 0, 0, 0, -1, -1, -1, nullptr, nullptr, &curve,
                 &made) != 0 ||
      yx_AttachVertexToEdge(made, from.handle(), to.handle()) != 0) {
    return nullptr;
  }
  return As<Edge>(made);
}

/// A polygon of the loop in the frame across `normal`, for telling which piece holds a hole.
std::vector<Vec2> st_Outline(const Loop& loop, const Vec3& normal) {
  const Vec3 x = Normalized(std::abs(normal.x) < 0.9 ? Cross(normal, Vec3{1, 0, 0}) : Cross(normal, Vec3{0, 1, 0}));
  const Vec3 y = Cross(normal, x);
  std::vector<Vec2> outline;
  for (const Use* use : loop.uses) {
    const _nw_curv& curve = use->edge->geometry();
    const nurbs::Interval range = curve.range();
    for (int k = 0; k < kSamplesPerSpan; ++k) {
      const double share = static_cast<double>(k) / kSamplesPerSpan;
      const double t = use->reversed() ? range.last - share * (range.last - range.first)
                                       : range.first + share * (range.last - range.first);
      const Vec3 point = st_PointAt(curve, t);
      outline.push_back({Dot(point, x), Dot(point, y)});
    }
  }
  return outline;
}

bool st_Inside(const std::vector<Vec2>& outline, const Vec2& point) {
  bool inside = false;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const Vec2& a = outline[i];
    const Vec2& b = outline[j];
    if ((a[1] > point[1]) != (b[1] > point[1]) && point[0] < (b[0] - a[0]) * (point[1] - a[1]) / (b[1] - a[1]) + a[0]) {
      inside = !inside;
    }
  }
  return inside;
}

/// Moves each hole that the new piece's outer loop encloses into it, telling inside from outside in the parameters of
/// a surface that closes on itself: round such a surface the pieces lie over each other in any one plane, and a hole
/// of one was left with the other. @return false, with nothing moved, on another surface or where a loop cannot be
/// traced.
bool st_HolesMovedOnSurface(Face& face, Face& piece, const std::vector<Loop*>& holes) {
  const Domain domain(face.geometry());
  if (!domain.closed(nurbs::kU) && !domain.closed(nurbs::kV)) return false;
  try {
    Trace(piece);
    Trace(face);
  } catch (const nurbs::Error&) {
    return false;
  }
  const Outline outline = OutlineOf(*piece.loops.front());
  std::vector<Loop*> inside;
  for (Loop* hole : holes) {
    const std::vector<Use*> proper = ProperUses(*hole);
    if (proper.empty()) return false;
    if (SideOnSurface(outline, StartUv(*proper.front()), face.geometry()) < 0) inside.push_back(hole);
  }
  // Their curves were laid beside the face's loops; the piece's are laid afresh with it.
  for (Loop* hole : inside) MoveLoop(*hole, piece);
  for (Loop* loop : piece.loops) DropUvCurves(*loop);
  DropUvCurves(*face.loops.front());
  return true;
}

/// Cuts a face between two vertices of its outer loop along a chain of edges from `from` to `to`. The new face takes
/// the part that runs from `to` round to `from`. @return false, with nothing changed, when the loop misses a vertex.
bool st_CutFaceAlong(Face& face, Vertex& from, Vertex& to, const std::vector<DirectedEdge>& chain) {
  Loop& outer = *face.loops.front();
  // The parameter curves were traced for the loop as a whole; both pieces trace theirs afresh.
  DropUvCurves(outer);
  const std::vector<Use*> uses(outer.uses.begin(), outer.uses.end());
  const auto startsAt = [&](const Vertex& vertex) {
    return static_cast<std::size_t>(std::ranges::find_if(uses, [&](const Use* use) { return use->from() == &vertex; }) -
                                    uses.begin());
  };
  const std::size_t first = startsAt(from), second = startsAt(to);
  if (first == uses.size() || second == uses.size() || first == second) return false;

  Body& body = *face.body;
  Face& piece = AddFace(body, *face.tsur, st_NextIndex(body, YX_FACE_TYPE));
  piece.display = face.display;
  for (const FaceUse* shellUse : face.shellUses) AddToShell(piece, *shellUse->shell, shellUse->direction);

  // This face keeps the uses from `from` to `to`, closed by the chain back; the new one the rest, closed by the chain.
  Loop& pieceLoop = AddLoop(piece);
  pieceLoop.kind = outer.kind;
  for (std::size_t k = second; k != first; k = (k + 1) % uses.size()) Append(pieceLoop, *uses[k]);
  for (const DirectedEdge& edge : chain) {
    Append(pieceLoop, AddUse(*edge.edge, edge.reversed ? YX_DIR_AGAINST : YX_DIR_FORWARD));
  }
  for (std::size_t k = first; k != second; k = (k + 1) % uses.size()) Append(outer, *uses[k]);
  for (auto edge = chain.rbegin(); edge != chain.rend(); ++edge) {
    Append(outer, AddUse(*edge->edge, edge->reversed ? YX_DIR_FORWARD : YX_DIR_AGAINST));
  }

  // A hole goes with the piece round it.
  const std::vector<Loop*> holes(face.loops.begin() + 1, face.loops.end());
  if (holes.empty() || st_HolesMovedOnSurface(face, piece, holes)) return true;
  const Vec3 across = st_NormalNear(face, uses);
  const std::vector<Vec2> pieceOutline = st_Outline(pieceLoop, across);
  for (Loop* hole : holes) {
    const std::vector<Vec2> probe = st_Outline(*hole, across);
    if (!probe.empty() && st_Inside(pieceOutline, probe.front())) MoveLoop(*hole, piece);
  }
  return true;
}

/// The same along one new edge of the curve. @return the edge, or null.
Edge* st_CutFace(Face& face, Vertex& from, Vertex& to, const _nw_curv& curve) {
  Edge* made = st_NewEdge(*face.body, from, to, curve);
  if (!made) return nullptr;
  Edge& cut = *made;
  if (!st_CutFaceAlong(face, from, to, {DirectedEdge{&cut, false}})) {
    Delete(cut);
    return nullptr;
  }
  return &cut;
}

/// The cuts of one face: its crossing vertices in pairs along the line where the plane meets it.
std::vector<std::pair<Vertex*, Vertex*>> st_CutPairs(const Face& face, const Plane& plane, double tolerance) {
  if (face.loops.empty() || face.loops.front()->uses.size() < 2) return {};
  std::vector<Vertex*> crossings;
  for (const Loop* loop : face.loops) {
    const std::vector<Use*> uses(loop->uses.begin(), loop->uses.end());
    for (std::size_t k = 0; uses.size() >= 2 && k < uses.size(); ++k) {
      if (st_CrossesAt(uses, k, plane, tolerance)) crossings.push_back(uses[k]->from());
    }
  }
  const std::vector<Use*> outer(face.loops.front()->uses.begin(), face.loops.front()->uses.end());
  const Vec3 along = Cross(plane.normal, st_NormalNear(face, outer));
  std::ranges::stable_sort(
      crossings, [&](const Vertex* a, const Vertex* b) { return Dot(a->point, along) < Dot(b->point, along); });
  // Along the line the face lies between the first crossing and the second, the third and the fourth, and so on.
  std::vector<std::pair<Vertex*, Vertex*>> pairs;
  for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) pairs.emplace_back(crossings[k], crossings[k + 1]);
  return pairs;
}

/// The loop of the face that passes the vertex, or null.
Loop* st_LoopThrough(const Face& face, const Vertex* vertex) {
  for (Loop* loop : face.loops) {
    if (std::ranges::any_of(loop->uses, [&](const Use* use) { return use->from() == vertex; })) return loop;
  }
  return nullptr;
}

/// The loop's uses, from the one that starts at the vertex round to the one before it.
std::vector<Use*> st_From(const Loop& loop, const Vertex* vertex) {
  std::vector<Use*> uses(loop.uses.begin(), loop.uses.end());
  const auto start = std::ranges::find_if(uses, [&](const Use* use) { return use->from() == vertex; });
  std::rotate(uses.begin(), start, uses.end());
  return uses;
}

/// Joins two loops of a face into one along a chain of edges from `from` on one to `to` on the other, used both
/// ways: a hole joined to the outer loop, or two holes, become one loop. The outer loop, if one of them, is kept.
void st_JoinLoopsAlong(Face& face, Vertex& from, Loop& fromLoop, Vertex& to, Loop& toLoop, const Chain& chain) {
  DropUvCurves(fromLoop);
  DropUvCurves(toLoop);
  const bool keepTo = &toLoop == face.loops.front();
  Loop& kept = keepTo ? toLoop : fromLoop;
  Loop& other = keepTo ? fromLoop : toLoop;
  Vertex& keptVertex = keepTo ? to : from;
  Vertex& otherVertex = keepTo ? from : to;
  const auto appendChain = [&](bool forward) {
    if (forward) {
      for (const DirectedEdge& edge : chain) {
        Append(kept, AddUse(*edge.edge, edge.reversed ? YX_DIR_AGAINST : YX_DIR_FORWARD));
      }
    } else {
      for (auto edge = chain.rbegin(); edge != chain.rend(); ++edge) {
        Append(kept, AddUse(*edge->edge, edge->reversed ? YX_DIR_FORWARD : YX_DIR_AGAINST));
      }
    }
  };
  const std::vector<Use*> keptUses = st_From(kept, &keptVertex), otherUses = st_From(other, &otherVertex);
  for (Use* use : keptUses) Append(kept, *use);
  appendChain(!keepTo);
  for (Use* use : otherUses) Append(kept, *use);
  appendChain(keepTo);
  Delete(other);
}

/// The same along one new edge of the curve. @return the edge, or null.
Edge* st_JoinLoops(Face& face, Vertex& from, Loop& fromLoop, Vertex& to, Loop& toLoop, const _nw_curv& curve) {
  Edge* made = st_NewEdge(*face.body, from, to, curve);
  if (!made) return nullptr;
  st_JoinLoopsAlong(face, from, fromLoop, to, toLoop, {DirectedEdge{made, false}});
  return made;
}

bool st_SameSurface(const Face& a, const Face& b, double distance, double degrees) {
  if (a.tsur == b.tsur) return true;
  const _nf_surf& first = a.geometry();
  const _nf_surf& second = b.geometry();
  const nurbs::Interval u = second.range(nurbs::kU), v = second.range(nurbs::kV);
  const double cosine = std::cos(degrees * 3.14159265358979323846 / 180.0);
  for (int i = 0; i < kSameSurfaceGrid; ++i) {
    for (int j = 0; j < kSameSurfaceGrid; ++j) {
      const double su = u.first + (u.last - u.first) * i / (kSameSurfaceGrid - 1);
      const double sv = v.first + (v.last - v.first) * j / (kSameSurfaceGrid - 1);
      Vec3 point, du, dv, foot, fu, fv;
      yx_sfvect(nullptr, 3, su, sv, &second, point, du, dv);
      double pu = 0, pv = 0, gap = 0;
      if (nfSfPrp0(&first, point, foot, &pu, &pv, &gap) != 0 || gap > distance) return false;
      yx_sfvect(nullptr, 3, pu, pv, &first, foot, fu, fv);
      const Vec3 n1 = Cross(fu, fv), n2 = Cross(du, dv);
      if (Length(n1) == 0 || Length(n2) == 0) continue;
      const double agree = Dot(Normalized(n1), Normalized(n2)) * (a.insideOut() == b.insideOut() ? 1 : -1);
      if (agree < cosine) return false;
    }
  }
  return true;
}

}  // namespace

long yx_DivideFacesByPlane(double tolerance, Vec3In point, Vec3In normal, long count, _YX_FACE* const* faces,
                           long* edgeCount, _YX_EDGE*** edges) {
  ClearList(edgeCount, edges);
  const auto given = AllAs<Face>(count, faces);
  if (!given) return kBadHandle;
  const Vec3 axis = Vec3In(normal);
  if (Length(axis) == 0) return kBadArgument;
  const Plane plane{Vec3In(point), Normalized(axis)};
  const double within = tolerance >= 0 ? tolerance : kKernelTolerances[YX_TOL_POINT];

  st_BreakEdgesAtPlane(*given, plane, within);
  std::vector<Edge*> made;
  for (Face* face : *given) {
    const std::vector<std::pair<Vertex*, Vertex*>> pairs = st_CutPairs(*face, plane, within);
    std::vector<Face*> pieces = {face};
    for (const auto& [from, to] : pairs) {
      // The piece whose loops pass both ends.
      Face* holder = nullptr;
      for (Face* piece : pieces) {
        if (st_LoopThrough(*piece, from) && st_LoopThrough(*piece, to)) holder = piece;
      }
      if (!holder) continue;
      Loop* fromLoop = st_LoopThrough(*holder, from);
      Loop* toLoop = st_LoopThrough(*holder, to);
      // Two crossings of one hole with the face between them would cut off a piece inside; they are left alone.
      if (fromLoop == toLoop && fromLoop != holder->loops.front()) continue;
      const std::optional<_nw_curv> curve = st_CutCurve(*holder, plane, from->point, to->point);
      if (!curve) return kBadGeometry;
      if (fromLoop != toLoop) {
        Edge* slit = st_JoinLoops(*holder, *from, *fromLoop, *to, *toLoop, *curve);
        if (!slit) return kBadGeometry;
        made.push_back(slit);
        continue;
      }
      Edge* cut = st_CutFace(*holder, *from, *to, *curve);
      if (!cut) return kBadGeometry;
      made.push_back(cut);
      pieces.push_back(FacesOf(*cut).front() == holder ? FacesOf(*cut).back() : FacesOf(*cut).front());
    }
  }
  return GiveList(edgeCount, edges, made);
}

long sp_CheckMergeableFaces(double distance, double degrees, long count, _YX_FACE* const* faces, long* mergeable,
                            _SP_MERGE_DATA** data) {
  if (!mergeable) return kBadArgument;
  *mergeable = 0;
  if (data) *data = nullptr;
  const auto given = AllAs<Face>(count, faces);
  if (!given || given->size() != 2 || (*given)[0] == (*given)[1]) return kBadHandle;
  Face& a = *(*given)[0];
  Face& b = *(*given)[1];
  const std::vector<Face*> neighbours = NeighboursOf(a);
  if (std::ranges::find(neighbours, &b) == neighbours.end()) return kOk;
  if (!st_SameSurface(a, b, std::max(distance, kKernelTolerances[YX_TOL_POINT]), degrees)) return kOk;
  *mergeable = 1;
  if (data) *data = new _SP_MERGE_DATA{a.handle(), b.handle()};
  return kOk;
}

long sp_MergeMergeableFaces(_SP_MERGE_DATA* data) {
  const std::unique_ptr<_SP_MERGE_DATA> owned(data);
  Face* kept = data ? As<Face>(data->kept) : nullptr;
  Face* joined = data ? As<Face>(data->joined) : nullptr;
  if (!kept || !joined || kept == joined) return kBadHandle;

  // The uses that stay: those of edges that only one of the two faces has.
  std::set<Edge*> shared;
  std::vector<Use*> remaining;
  {
    std::map<Edge*, int> faceCount;
    for (Face* face : {kept, joined}) {
      std::set<Edge*> once;
      for (Use* use : UsesOf(*face)) once.insert(use->edge);
      for (Edge* edge : once) ++faceCount[edge];
    }
    for (const auto& [edge, faces] : faceCount) {
      if (faces == 2) shared.insert(edge);
    }
    for (Face* face : {kept, joined}) {
      for (Use* use : UsesOf(*face)) {
        if (!shared.contains(use->edge)) remaining.push_back(use);
      }
    }
  }

  // Chained into closed loops, each use followed by the earliest one that begins where it ends.
  std::vector<std::vector<Use*>> loops;
  std::vector<bool> taken(remaining.size(), false);
  for (std::size_t start = 0; start < remaining.size(); ++start) {
    if (taken[start]) continue;
    std::vector<Use*> loop = {remaining[start]};
    taken[start] = true;
    while (loop.back()->to() != loop.front()->from()) {
      std::size_t next = 0;
      while (next < remaining.size() && (taken[next] || remaining[next]->from() != loop.back()->to())) ++next;
      if (next == remaining.size()) return kBadArgument;
      taken[next] = true;
      loop.push_back(remaining[next]);
    }
    loops.push_back(std::move(loop));
  }
  const auto width = [](const std::vector<Use*>& loop) {
    Vec3 low = loop.front()->from()->point, high = low;
    for (const Use* use : loop) {
      low = Min(low, use->from()->point);
      high = Max(high, use->from()->point);
    }
    return Length(high - low);
  };
  std::ranges::stable_sort(loops, [&](const auto& a, const auto& b) { return width(a) > width(b); });

  for (Face* face : {kept, joined}) {
    for (Loop* loop : face->loops) DropUvCurves(*loop);
  }
  const std::vector<Loop*> oldLoops = [&] {
    std::vector<Loop*> all(kept->loops.begin(), kept->loops.end());
    all.insert(all.end(), joined->loops.begin(), joined->loops.end());
    return all;
  }();
  for (std::size_t k = 0; k < loops.size(); ++k) {
    Loop& loop = AddLoop(*kept);
    loop.kind = k == 0 ? YX_LOOP_OUTER : YX_LOOP_INNER;
    for (Use* use : loops[k]) Append(loop, *use);
  }
  for (Loop* loop : oldLoops) Delete(*loop);
  Delete(*joined);
  for (Edge* edge : shared) {
    if (edge->isolated()) DeleteWithLoneVertices(*edge);
  }
  return kOk;
}

namespace {

/// Chain ends this near a loop edge are joined to it.
constexpr double kHealDistance = 0.01;
/// Points of a wire piece laid onto its face.
constexpr int kLaidPoints = 17;
/// Where a wire piece passes from one face to the next is searched in rounds, each sampling the span round the best
/// sample of the last; the piece must come within this share of its chord of the faces' common edges.
constexpr int kCrossingSamples = 32;
constexpr int kCrossingRounds = 4;
constexpr double kCrossingReach = 0.1;

/// The point's foot on the face's surface.
Vec3 st_FootOn(const Face& face, const Vec3& point) {
  Vec3 foot = point;
  double u = 0, v = 0, distance = 0;
  nfSfPrp0(&face.geometry(), point, foot, &u, &v, &distance);
  return foot;
}

/// A piece of the wire moved onto the surface of a face, from `start` to `end`.
std::optional<_nw_curv> st_LaidOn(const Face& face, const _nw_curv& piece, const Vec3& start, const Vec3& end) {
  const nurbs::Interval range = piece.range();
  std::vector<Vec3> points = {start};
  for (int k = 1; k + 1 < kLaidPoints; ++k) {
    const double t = range.first + (range.last - range.first) * k / (kLaidPoints - 1);
    points.push_back(st_FootOn(face, st_PointAt(piece, t)));
  }
  points.push_back(end);
  _nw_curv* made = nullptr;
  if (nwNbPspt(kKernelTolerances.data(), 0, 4, static_cast<long>(points.size()), points.data(), nullptr, &made) != 0) {
    return std::nullopt;
  }
  _nw_curv curve = *made;
  nwFreNbs(&made);
  return curve;
}

/// Where a piece of the wire passes from one face to a neighbour: its parameter nearest the edges that the two faces
/// share, and the point of those edges there. Nothing when they share none, or the piece passes them far off.
std::optional<std::pair<double, Vec3>> st_CrossingOfBorder(const Face& from, const Face& to, const _nw_curv& piece) {
  std::vector<const _nw_curv*> border;
  for (const Use* use : UsesOf(from)) {
    const std::vector<Face*> sides = FacesOf(*use->edge);
    if (std::ranges::find(sides, &to) != sides.end()) border.push_back(&use->edge->geometry());
  }
  if (border.empty()) return std::nullopt;
  const auto gapAt = [&](double t, Vec3* onBorder) {
    const Vec3 point = st_PointAt(piece, t);
    double nearest = HUGE_VAL;
    for (const _nw_curv* curve : border) {
      Vec3 foot;
      double s = 0, distance = 0;
      if (nwCvPrp0(curve, point, foot, &s, &distance) != 0 || distance >= nearest) continue;
      nearest = distance;
      if (onBorder) *onBorder = foot;
    }
    return nearest;
  };
  const nurbs::Interval range = piece.range();
  double low = range.first, high = range.last, best = range.first;
  for (int round = 0; round < kCrossingRounds; ++round) {
    double nearest = HUGE_VAL;
    for (int k = 0; k <= kCrossingSamples; ++k) {
      const double t = low + (high - low) * k / kCrossingSamples;
      if (const double gap = gapAt(t, nullptr); gap < nearest) {
        nearest = gap;
        best = t;
      }
    }
    const double step = (high - low) / kCrossingSamples;
    low = std::max(range.first, best - step);
    high = std::min(range.last, best + step);
  }
  Vec3 foot{};
  const double gap = gapAt(best, &foot);
  if (!(gap <= kCrossingReach * Length(piece.end() - piece.start())) || best <= range.first || best >= range.last) {
    return std::nullopt;
  }
  return std::pair{best, foot};
}

/// Where a chain end meets a loop of the face: the loop, with its vertex there or else the loop edge that the end lies
/// on and the parameter of the end along it. The outer loop is tried first.
struct LoopMeeting {
  Loop* loop = nullptr;
  Vertex* vertex = nullptr;
  Edge* edge = nullptr;
  double t = 0;
};

/// How far a point lies off the face's surface.
double st_OffSurface(const Face& face, const Vec3& point) { return Length(st_FootOn(face, point) - point); }

/// Where a chain end meets a loop whose edges stand off the face's surface, as the edges of faces fitted to a scan
/// may by more than the heal distance: an end laid onto the surface from a point of such an edge lies as far from the
/// edge as the edge stands off there. Of the vertices and edges that lie within the heal distance of the end beyond
/// their own distance off the surface, the nearest vertex unless an edge lies nearer by more than the heal distance, as
/// a vertex that stands off far can lie within that reach across a narrow face; nothing when none does.
std::optional<LoopMeeting> st_MeetingOffSurface(const Face& face, const Vertex& end) {
  std::optional<LoopMeeting> atVertex, onEdge;
  double nearestVertex = HUGE_VAL, nearestEdge = HUGE_VAL;
  for (Loop* loop : face.loops) {
    for (const Use* use : loop->uses) {
      const Vec3& at = use->from()->point;
      const double distance = Length(at - end.point);
      if (distance < nearestVertex && distance <= kHealDistance + st_OffSurface(face, at)) {
        nearestVertex = distance;
        atVertex = LoopMeeting{loop, use->from()};
      }
    }
  }
  for (Loop* loop : face.loops) {
    for (const Use* use : loop->uses) {
      Vec3 foot;
      double t = 0, distance = 0;
      if (nwCvPrp0(&use->edge->geometry(), end.point, foot, &t, &distance) != 0 ||
          distance >= std::min(nearestEdge, nearestVertex - kHealDistance) ||
          distance > kHealDistance + st_OffSurface(face, foot))
        continue;
      nearestEdge = distance;
      onEdge = LoopMeeting{loop, nullptr, use->edge, t};
    }
  }
  return onEdge ? onEdge : atVertex;
}

/// Nothing when the end is near no loop, also allowing for how far its edges stand off the surface. The loop is left
/// as it is.
std::optional<LoopMeeting> st_MeetingOf(const Face& face, const Vertex& end) {
  for (Loop* loop : face.loops) {
    for (const Use* use : loop->uses) {
      if (Length(use->from()->point - end.point) <= kHealDistance) return LoopMeeting{loop, use->from()};
    }
  }
  for (Loop* loop : face.loops) {
    for (const Use* use : loop->uses) {
      Vec3 foot;
      double t = 0, distance = 0;
      if (nwCvPrp0(&use->edge->geometry(), end.point, foot, &t, &distance) != 0 || distance > kHealDistance) continue;
      return LoopMeeting{loop, nullptr, use->edge, t};
    }
  }
  return st_MeetingOffSurface(face, end);
}

/// The loop's vertex where a chain end meets it, the loop edge being broken there if the end lies on one; null when
/// it cannot be broken.
Vertex* st_JoinAt(const LoopMeeting& meeting) {
  if (meeting.vertex) return meeting.vertex;
  _YX_EDGE* first = nullptr;
  _YX_EDGE* second = nullptr;
  if (yx_Break1EdgeTo2_2(meeting.edge->handle(), meeting.t, kKernelTolerances[YX_TOL_POINT], &first, &second) != 0) {
    return nullptr;
  }
  return As<Edge>(first)->end;
}

/// Bends the curves of the chain's first and last edge to end at their vertices. A chain end is joined to a vertex of
/// the loop up to the heal distance away, and a curve left ending where the wire began would give the two faces at
/// that vertex different corners.
void st_EndAtVertices(const Chain& chain) {
  for (const DirectedEdge* directed : {&chain.front(), &chain.back()}) {
    Edge& edge = *directed->edge;
    const _nw_curv& curve = edge.geometry();
    if (!edge.start || !edge.end || (edge.start->point == curve.start() && edge.end->point == curve.end())) continue;
    SetGeometry(*edge.curve, nurbs::WithEnds(curve, edge.start->point, edge.end->point));
  }
}

}  // namespace

long en_CreateWireFrameFromPointOnFace(long count, const double* points, _YX_FACE* const* faces, long, long,
                                       long* edgeCount, _YX_EDGE*** edges, _YX_FACE*** edgeFaces) {
  ClearList(edgeCount, edges);
  ClearList(nullptr, edgeFaces);
  const auto onFaces = AllAs<Face>(count, faces);
  if (count < 2 || !points || !onFaces) return kBadHandle;
  std::vector<Vec3> given;
  for (long k = 0; k < count; ++k) given.push_back({points[3 * k], points[3 * k + 1], points[3 * k + 2]});
  Body& body = *(*onFaces)[0]->body;

  // The smooth curve through all points, with each point's parameter along it.
  _nw_curv* made = nullptr;
  if (nwNbPspt(kKernelTolerances.data(), 0, count >= 4 ? 4 : (count == 3 ? 3 : 2), count, given.data(), nullptr,
               &made) != 0) {
    return kBadGeometry;
  }
  const _nw_curv whole = *made;
  nwFreNbs(&made);
  std::vector<double> parameters;
  for (const Vec3& point : given) {
    Vec3 foot;
    double t = 0, distance = 0;
    nwCvPrp0(&whole, point, foot, &t, &distance);
    parameters.push_back(t);
  }
  parameters.front() = whole.range().first;
  parameters.back() = whole.range().last;

  std::vector<_YX_VERTEX*> vertices;
  for (long k = 0; k < count; ++k) {
    _YX_VERTEX* vertex = nullptr;
    if (yx_AddVertex(st_NextIndex(body, YX_VERTEX_TYPE), 0, 1, 1, 0, 0, st_FootOn(*(*onFaces)[k], given[k]), &vertex) !=
        0) {
      return kBadGeometry;
    }
    vertices.push_back(vertex);
  }
  std::vector<Edge*> made_edges;
  std::vector<Face*> laidOn;
  for (long k = 0; k + 1 < count; ++k) {
    _nw_curv* piece = nullptr;
    if (parameters[k + 1] <= parameters[k] ||
        nwTrmNbs(kKernelTolerances.data(), parameters[k], parameters[k + 1], &whole, &piece) != 0) {
      return kBadGeometry;
    }
    _nw_curv curve = *piece;
    nwFreNbs(&piece);
    // A piece laid on its face, or on none.
    const auto add = [&](Face* face, _nw_curv shape, Vertex& from, Vertex& to) {
      if (face) {
        const std::optional<_nw_curv> laid = st_LaidOn(*face, shape, from.point, to.point);
        if (!laid) return false;
        shape = *laid;
      }
      Edge* edge = st_NewEdge(body, from, to, shape);
      if (!edge) return false;
      made_edges.push_back(edge);
      laidOn.push_back(face);
      return true;
    };
    Vertex& from = *As<Vertex>(vertices[k]);
    Vertex& to = *As<Vertex>(vertices[k + 1]);
    Face* first = (*onFaces)[k];
    Face* second = (*onFaces)[k + 1];
    if (first == second) {
      if (!add(first, curve, from, to)) return kBadGeometry;
      continue;
    }
    // Between neighbouring faces the piece is cut where it passes their common edge, a half on each.
    const std::optional<std::pair<double, Vec3>> crossing = st_CrossingOfBorder(*first, *second, curve);
    if (!crossing) {
      if (!add(nullptr, curve, from, to)) return kBadGeometry;
      continue;
    }
    _nw_curv* before = nullptr;
    _nw_curv* after = nullptr;
    _YX_VERTEX* middle = nullptr;
    if (nwTrmNbs(kKernelTolerances.data(), curve.range().first, crossing->first, &curve, &before) != 0 ||
        nwTrmNbs(kKernelTolerances.data(), crossing->first, curve.range().last, &curve, &after) != 0 ||
        yx_AddVertex(st_NextIndex(body, YX_VERTEX_TYPE), 0, 1, 1, 0, 0, crossing->second, &middle) != 0) {
      nwFreNbs(&before);
      nwFreNbs(&after);
      return kBadGeometry;
    }
    const _nw_curv toBorder = *before, fromBorder = *after;
    nwFreNbs(&before);
    nwFreNbs(&after);
    if (!add(first, toBorder, from, *As<Vertex>(middle)) || !add(second, fromBorder, *As<Vertex>(middle), to)) {
      return kBadGeometry;
    }
  }
  if (edgeFaces) *edgeFaces = NewArray<_YX_FACE*>(laidOn);
  return GiveList(edgeCount, edges, made_edges);
}

long yx_AddFaceFFIEdge(_YX_FACE* face, long count, _YX_EDGE* const* edges) {
  Face* owner = As<Face>(face);
  const auto inner = AllAs<Edge>(count, edges);
  if (!owner || !inner) return kBadHandle;
  Attribute& record = AddAttribute(*owner->body, YX_ATTR_FACE_INNER_EDGES);
  record.data = face;
  for (Edge* edge : *inner) Attach(*edge, record);
  return kOk;
}

long yx_DivideFacesAndHealAroundFFIEdges(long count, _YX_FACE* const* faces) {
  const auto given = AllAs<Face>(count, faces);
  if (!given) return kBadHandle;
  for (Face* face : *given) {
    // The recorded edges of this face, in the order they were recorded.
    std::vector<DirectedEdge> inner;
    for (Attribute* record : AttributesOf(*face->body, YX_ATTR_FACE_INNER_EDGES)) {
      const auto* owner = std::any_cast<_YX_FACE*>(&record->data);
      if (!owner || *owner != face->handle()) continue;
      for (Element* member : record->members) {
        if (member->type == YX_EDGE_TYPE) inner.push_back({static_cast<Edge*>(member)});
      }
      Delete(*record);
    }
    if (face->loops.empty()) continue;
    std::vector<Face*> pieces = {face};
    for (const Chain& chain : Chains(inner, AtClosure::Stop)) {
      if (IsClosed(chain)) continue;
      for (Face* piece : pieces) {
        // Both ends are found before either is joined, so that a chain which is left as it is breaks no loop edge.
        const std::optional<LoopMeeting> from = st_MeetingOf(*piece, *chain.front().from());
        const std::optional<LoopMeeting> to = from ? st_MeetingOf(*piece, *chain.back().to()) : std::nullopt;
        if (!from || !to) continue;
        Loop* fromLoop = from->loop;
        Loop* toLoop = to->loop;
        // A chain from a hole back to itself would cut off a piece that the hole bounds; it is left as it is.
        if (fromLoop == toLoop && fromLoop != piece->loops.front()) break;
        Vertex* fromVertex = st_JoinAt(*from);
        // Where both ends lie on one edge, the first break leaves the second end on one of its halves.
        const std::optional<LoopMeeting> toNow = fromVertex ? st_MeetingOf(*piece, *chain.back().to()) : std::nullopt;
        Vertex* toVertex = toNow ? st_JoinAt(*toNow) : nullptr;
        if (!toVertex) continue;
        // The chain's ends become the loops' vertices.
        if (chain.front().from() != fromVertex) {
          _YX_VERTEX* other = chain.front().from()->handle();
          yx_mrgvtx(fromVertex->handle(), &other);
        }
        if (chain.back().to() != toVertex) {
          _YX_VERTEX* other = chain.back().to()->handle();
          yx_mrgvtx(toVertex->handle(), &other);
        }
        st_EndAtVertices(chain);
        if (fromLoop != toLoop) {
          // A chain from the outer loop to a hole, or between two holes, joins their loops into one; a later chain
          // between the joined loops then divides the face.
          st_JoinLoopsAlong(*piece, *fromVertex, *fromLoop, *toVertex, *toLoop, chain);
          break;
        }
        const std::size_t before = face->body->all<Face>().maxIndex();
        if (!st_CutFaceAlong(*piece, *fromVertex, *toVertex, chain)) return kBadGeometry;
        if (Face* made = face->body->all<Face>().Find(static_cast<long>(before) + 1)) pieces.push_back(made);
        break;
      }
    }
  }
  return kOk;
}

long yx_GetShellAllFace(const _YX_SHELL* shell, long* count, _YX_FACE*** faces) {
  return QueryList<Shell>(shell, count, faces, [](Shell& owner) {
    std::vector<Face*> inShell;
    for (const FaceUse* use : owner.faceUses) inShell.push_back(use->face);
    return inShell;
  });
}

long yx_SearchElementByIdInBody(const _YX_BODY* body, long type, long id, void** element) {
  if (element) *element = nullptr;
  Body* owner = As<Body>(body);
  if (!owner || !element) return kBadHandle;
  std::apply(
      [&](auto&... tables) {
        (
            [&](auto& table) {
              using T = std::remove_reference_t<decltype(*table.Find(0))>;
              if (T::kType == type) {
                if (T* found = table.Find(id)) *element = found->handle();
              }
            }(tables),
            ...);
      },
      owner->tables);
  return kOk;
}
