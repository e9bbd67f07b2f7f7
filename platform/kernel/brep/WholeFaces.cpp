// Faces that cover their whole surface, and the consistent orientation of loops and faces.

#include <deque>
#include <map>
#include <set>

#include "kernel/Construction.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "kernel/brep/Calls.h"
#include "kernel/brep/Outline.h"

using namespace brep;

namespace {

/// The vertex at a point, shared with an earlier corner within `reach`.
Vertex& st_CornerVertex(Body& body, std::vector<Vertex*>& corners, const Vec3& point, double reach) {
  for (Vertex* corner : corners) {
    if (Distance(corner->point, point) <= reach) return *corner;
  }
  return *corners.emplace_back(&AddVertex(body, point));
}

/// Whether use `next` can follow `use` when `use` runs in `direction`.
bool st_Meets(const Use& use, long direction, const Use& next) {
  const Vertex* end = direction == YX_DIR_AGAINST ? use.edge->start : use.edge->end;
  return end && (next.edge->start == end || next.edge->end == end);
}

/// Turns a face round: the surface is transposed and the loops reversed, so that they keep their sense about the
/// new normal.
void st_TurnFace(Face& face) {
  SetGeometry(face, nurbs::Transposed(face.geometry()));
  for (Loop* loop : face.loops) Reverse(*loop);
}

/// Gives each face of a shell the orientation of the first face, spreading across edges that two of its faces use.
void st_OrientShell(const Shell& shell) {
  std::vector<Face*> faces;
  for (const FaceUse* faceUse : shell.faceUses) faces.push_back(faceUse->face);
  const std::set<Face*> members(faces.begin(), faces.end());
  std::set<Face*> done;
  for (Face* seed : faces) {
    if (!done.insert(seed).second) continue;
    std::deque<Face*> waiting = {seed};
    while (!waiting.empty()) {
      Face* face = waiting.front();
      waiting.pop_front();
      for (Use* use : UsesOf(*face)) {
        for (Use* other : use->edge->uses) {
          Face* neighbour = other->face();
          if (!neighbour || neighbour == face || !members.contains(neighbour) || done.contains(neighbour)) continue;
          // Neighbours that agree run along their common edge in opposite directions.
          if (other->direction == use->direction) st_TurnFace(*neighbour);
          done.insert(neighbour);
          waiting.push_back(neighbour);
        }
      }
    }
  }
}

}  // namespace

long yx_CheckUvcDirectionSimple(_YX_LOOP* loop) {
  return Edit<Loop>(loop, [](Loop& chained) {
    std::vector<Use*> uses(chained.uses.begin(), chained.uses.end());
    if (uses.size() < 2) {
      for (Use* use : uses) use->direction = YX_DIR_FORWARD;
      return;
    }
    // The first use runs towards the second; every later one starts where the one before it ends.
    uses[0]->direction = st_Meets(*uses[0], YX_DIR_FORWARD, *uses[1]) ? YX_DIR_FORWARD : YX_DIR_AGAINST;
    for (std::size_t k = 1; k < uses.size(); ++k) {
      const Vertex* from = uses[k - 1]->to();
      uses[k]->direction = uses[k]->edge->start == from || uses[k]->edge->end != from ? YX_DIR_FORWARD : YX_DIR_AGAINST;
    }
    DropUvCurves(chained);
  });
}

long yx_ChangeFaceDirectionInVolume(long, _YX_VOLUME* volume) {
  const Volume* owner = As<Volume>(volume);
  if (!owner) return kBadHandle;
  return Attempt([&] {
    for (const Shell* shell : owner->shells) st_OrientShell(*shell);
    return kOk;
  });
}

long yx_CreateFullBoundaryFace(const double* tol, _YX_TSUR* tsur, _YX_FACE** face) {
  TSur* carrier = As<TSur>(tsur);
  if (!carrier) return kBadHandle;
  if (!tol) return kBadArgument;
  return Attempt([&] {
    Body& body = *carrier->body;
    const _nf_surf& surface = *carrier->surface->geometry;
    const double reach = tol[YX_TOL_POINT];

    // Counter-clockwise round the domain: along u at v = 0, along v at u = 1, back along u at v = 1, down at u = 0.
    struct SideRun {
      nurbs::Side side;
      long direction;
    };
    constexpr SideRun kRuns[] = {{nurbs::kVMin, YX_DIR_FORWARD},
                                 {nurbs::kUMax, YX_DIR_FORWARD},
                                 {nurbs::kVMax, YX_DIR_AGAINST},
                                 {nurbs::kUMin, YX_DIR_AGAINST}};
    const bool closed[] = {nurbs::IsClosed(surface, nurbs::kU, reach), nurbs::IsClosed(surface, nurbs::kV, reach)};

    Face& created = AddFace(body, *carrier);
    Loop& loop = AddLoop(created);
    loop.kind = YX_LOOP_OUTER;
    std::vector<Vertex*> corners;
    std::map<nurbs::Side, Edge*> edges;
    for (const SideRun& run : kRuns) {
      // A seam is one edge that the loop runs along twice; both sides' curves run the same way.
      const nurbs::Direction across = nurbs::Across(run.side);
      if (closed[across]) {
        if (Edge* seam = edges[nurbs::SideOf(across, !nurbs::IsAtEnd(run.side))]) {
          Append(loop, AddUse(*seam, run.direction));
          continue;
        }
      }
      const _nw_curv boundary = nurbs::Boundary(surface, run.side);
      Edge& edge = AddEdge(AddCurve(body, boundary));
      Vertex& start = st_CornerVertex(body, corners, boundary.start(), reach);
      SetEnds(edge, &start, &st_CornerVertex(body, corners, boundary.end(), reach));
      edges[run.side] = &edge;
      Append(loop, AddUse(edge, run.direction));
    }
    return Give(face, &created);
  });
}

long yx_IsFullBoundaryFace(_YX_FACE* face, long* isFull) {
  Face* bounded = As<Face>(face);
  if (!bounded) return kBadHandle;
  if (!isFull) return kBadArgument;
  return Attempt([&] {
    Trace(*bounded);
    bool full = bounded->loops.size() == 1 && !bounded->loops.front()->uses.empty();
    for (const Loop* loop : bounded->loops) {
      for (const Use* use : ProperUses(*loop)) full = full && use->boundaryFlag != YX_BND_NONE;
    }
    return Give(isFull, full ? 1L : 0L);
  });
}

long yx_CheckUvcDegen(_YX_UVC* use, long* flag) {
  const Use* owner = As<Use>(use);
  if (!owner) return kBadHandle;
  return Give(flag, owner->edge->degenerate() ? long{YX_CURVE_DEGEN} : long{YX_CURVE_NOT_DEGEN});
}
