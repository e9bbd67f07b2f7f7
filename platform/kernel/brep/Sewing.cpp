// Sewing two chains of edges onto each other: each chain is split where a vertex of the other lies on it, close
// vertices are merged, and each edge of the first chain that then runs between the same vertices as one of the
// second, and along it, gives its uses to that edge and goes.

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Healing.h"
#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"
#include "kernel/brep/Outline.h"
#include "nurbs/Project.h"

using namespace brep;

namespace {

/// The parameters at which an edge is compared with its partner.
constexpr double kProbes[3] = {0.25, 0.5, 0.75};

std::vector<Edge*> st_LiveEdges(long count, _YX_EDGE* const* handles) {
  std::vector<Edge*> edges;
  for (long i = 0; i < count; ++i) {
    Edge* edge = As<Edge>(handles[i]);
    if (edge == nullptr || edge->degenerate() || std::ranges::find(edges, edge) != edges.end()) continue;
    edges.push_back(edge);
  }
  return edges;
}

std::vector<Vertex*> st_VerticesOf(const std::vector<Edge*>& edges) {
  std::vector<Vertex*> vertices;
  for (const Edge* edge : edges) {
    for (Vertex* end : {edge->start, edge->end}) {
      if (end != nullptr && std::ranges::find(vertices, end) == vertices.end()) vertices.push_back(end);
    }
  }
  return vertices;
}

Vertex* st_NearestVertex(const std::vector<Vertex*>& vertices, const Vec3& point, double tolerance) {
  Vertex* nearest = nullptr;
  double best = tolerance;
  for (Vertex* vertex : vertices) {
    const double distance = Distance(vertex->point, point);
    if (distance < best) {
      best = distance;
      nearest = vertex;
    }
  }
  return nearest;
}

/// Whether an edge runs between the two vertices.
bool st_Joined(const Vertex& vertex, const Vertex& other) {
  return std::ranges::any_of(vertex.edges, [&](const Edge* edge) {
    return (edge->start == &vertex && edge->end == &other) || (edge->start == &other && edge->end == &vertex);
  });
}

/// Splits the edges of `onto` wherever a vertex of `from` lies on one of them, away from its vertices.
void st_SplitAtVertices(const std::vector<Edge*>& from, std::vector<Edge*>& onto, double tolerance) {
  for (const Vertex* vertex : st_VerticesOf(from)) {
    if (st_NearestVertex(st_VerticesOf(onto), vertex->point, tolerance) != nullptr) continue;
    for (std::size_t i = 0; i < onto.size(); ++i) {
      const nurbs::CurveFoot foot = nurbs::Project(onto[i]->geometry(), vertex->point);
      if (foot.clampedEnd != 0 || foot.distance >= tolerance) continue;
      _YX_EDGE* halves[2] = {nullptr, nullptr};
      if (yx_Break1EdgeTo2_2(onto[i]->handle(), foot.t, tolerance, &halves[0], &halves[1]) != kOk) continue;
      onto[i] = As<Edge>(halves[0]);
      onto.insert(onto.begin() + static_cast<long>(i) + 1, As<Edge>(halves[1]));
      break;
    }
  }
}

/// Whether `edge` runs along `partner` between the same vertices, and in which direction.
bool st_RunsAlong(const Edge& edge, const Edge& partner, double tolerance, bool& sameDirection) {
  const std::set<const Vertex*> ends{edge.start, edge.end}, partnerEnds{partner.start, partner.end};
  if (ends != partnerEnds) return false;
  double parameters[3];
  for (int k = 0; k < 3; ++k) {
    const nurbs::CurveFoot foot = nurbs::Project(partner.geometry(), edge.geometry().PointAt(kProbes[k]));
    if (foot.distance >= tolerance) return false;
    parameters[k] = foot.t;
  }
  sameDirection = edge.start != edge.end ? edge.start == partner.start : parameters[0] < parameters[2];
  return true;
}

/// The number of steps at which a spike's shorter edge is compared with the longer.
constexpr int kSpikeSteps = 8;

/// The shortest piece that a spike's longer edge is split into, as a share of the width that the spike may have: the
/// two sides of a spike lie so near to each other that a much shorter piece would be only a gap between them.
constexpr double kShortestPieceShare = 0.1;

/// Whether the curve of `edge` lies within `tolerance` of that of `along` everywhere that it is probed.
bool st_LiesAlong(const Edge& edge, const Edge& along, double tolerance) {
  const nurbs::Interval range = edge.geometry().range();
  for (int k = 1; k < kSpikeSteps; ++k) {
    const double t = range.first + (range.last - range.first) * k / kSpikeSteps;
    if (nurbs::Project(along.geometry(), edge.geometry().PointAt(t)).distance > tolerance) return false;
  }
  return true;
}

/// The face of the other use of an edge of two uses; null for any other edge, or where both uses lie in `face`.
Face* st_OtherFace(const Edge& edge, const Face& face) {
  if (edge.uses.size() != 2) return nullptr;
  Face* first = edge.uses[0]->face();
  Face* second = edge.uses[1]->face();
  if (first == &face && second != &face) return second;
  if (second == &face && first != &face) return first;
  return nullptr;
}

/// The use of the edge in the loop; null when it has none there.
Use* st_UseIn(const Edge& edge, const Loop& loop) {
  const auto found = std::ranges::find_if(edge.uses, [&](const Use* use) { return use->loop == &loop; });
  return found == edge.uses.end() ? nullptr : *found;
}

/// The use after this one in its loop, the first after the last.
const Use* st_Next(const Use& use) {
  const auto next = std::next(use.position);
  return next == use.loop->uses.end() ? use.loop->uses.front() : *next;
}

/// Whether the two uses follow each other in their loop, either way round, with no use of a collapsed edge between.
bool st_Neighbours(const Use& use, const Use& other) {
  return use.loop && use.loop == other.loop && (st_Next(use) == &other || st_Next(other) == &use);
}

/// Takes out the spike where `shorter`, which meets `longer` at the spike's `tip`, runs back along it and ends at
/// `end`, inside it or at its other end. @return whether it did.
bool st_CutSpike(Loop& loop, Use& longer, Use& shorter, Vertex& tip, Vertex& end, double tolerance) {
  Edge* along = longer.edge;
  Edge* back = shorter.edge;
  Face& face = *loop.face;
  Face* beside = st_OtherFace(*along, face);
  Face* behind = st_OtherFace(*back, face);
  if (along == back || &end == &tip || !beside || !behind) return false;
  // A loop keeps three edges at least: one that runs there and back along two whole edges loses both.
  Vertex* far = longer.from() == &tip ? longer.to() : longer.from();
  // Both halves of a closed edge meet the tip, and which of them the shorter edge runs along its ends do not tell.
  if (far == &tip) return false;
  const std::size_t least = far == &end ? 5 : 4;
  if (ProperUses(loop).size() < least) return false;
  // Where one face lies beyond both edges, it has the spike as well, the other way round, and both lose it.
  Use* besideShorter = nullptr;
  if (beside == behind) {
    Use* besideLonger = along->uses[0] == &longer ? along->uses[1] : along->uses[0];
    besideShorter = back->uses[0] == &shorter ? back->uses[1] : back->uses[0];
    if (!st_Neighbours(*besideLonger, *besideShorter) || ProperUses(*besideShorter->loop).size() < least) return false;
  }
  if (!st_LiesAlong(*back, *along, tolerance)) return false;
  Edge* piece = along;
  if (far != &end) {
    const nurbs::CurveFoot foot = nurbs::Project(along->geometry(), end.point);
    const double shortest = kShortestPieceShare * tolerance;
    if (foot.clampedEnd != 0 || foot.distance > tolerance || Distance(foot.point, far->point) <= shortest ||
        Distance(foot.point, tip.point) <= shortest) {
      return false;
    }
    _YX_EDGE* halves[2] = {nullptr, nullptr};
    if (yx_Break1EdgeTo2_2(along->handle(), foot.t, shortest, &halves[0], &halves[1]) != kOk) return false;
    const int inPiece = As<Edge>(halves[0])->start == &tip ? 0 : 1;
    piece = As<Edge>(halves[inPiece]);
    Vertex* middle = piece->start == &tip ? piece->end : piece->start;
    Merge(end, *middle);
    // The halves end at the foot, within the tolerance of the vertex.
    for (_YX_EDGE* half : halves) yx_AdjustCurveTerminalToVertex(kKernelTolerances.data(), 0, 0, 0, 0, half);
  }
  // The face runs out along the piece and back along the shorter edge: it loses both.
  DropUvCurves(loop);
  Use* inLoop = st_UseIn(*piece, loop);
  if (!inLoop) return false;
  Delete(*inLoop);
  Delete(shorter);
  if (besideShorter) {
    Loop& other = *besideShorter->loop;
    DropUvCurves(other);
    if (Use* otherPiece = st_UseIn(*piece, other)) Delete(*otherPiece);
    Delete(*besideShorter);
    Delete(*back);
    DeleteWithLoneVertices(*piece);
    return true;
  }
  // The shorter edge's other face takes the piece in its place.
  ReplaceInLoops(*back, *piece, back->start == piece->start);
  Delete(*back);
  return true;
}

/// Takes out the first spike of the loop. @return whether there was one.
bool st_CutFirstSpike(Loop& loop, double tolerance) {
  // A collapsed edge between the two would be left at the tip, away from the rest of the loop: only uses that follow
  // each other straight are looked at.
  const std::vector<Use*> uses(loop.uses.begin(), loop.uses.end());
  for (std::size_t i = 0; i < uses.size(); ++i) {
    Use& out = *uses[i];
    Use& back = *uses[(i + 1) % uses.size()];
    if (out.edge->degenerate() || back.edge->degenerate()) continue;
    if (out.to() != back.from() || !out.from() || !back.to()) continue;
    // The edge back ends inside the edge out, or the edge out starts inside the edge back.
    Vertex& tip = *out.to();
    if (st_CutSpike(loop, out, back, tip, *back.to(), tolerance) ||
        st_CutSpike(loop, back, out, tip, *out.from(), tolerance)) {
      return true;
    }
  }
  return false;
}

}  // namespace

long yx_ForceToStitch2SetOfEdges2(long, double tolerance, long countA, _YX_EDGE* const* edgesA, long, long countB,
                                  _YX_EDGE* const* edgesB, long, long* count, _YX_EDGE*** kept) {
  ClearList(count, kept);
  if (!(tolerance > 0) || !std::isfinite(tolerance) || countA < 0 || countB < 0 || (countA > 0 && edgesA == nullptr) ||
      (countB > 0 && edgesB == nullptr)) {
    return kBadArgument;
  }
  return Attempt([&] {
    std::vector<Edge*> first = st_LiveEdges(countA, edgesA);
    std::vector<Edge*> second = st_LiveEdges(countB, edgesB);
    // An edge that both chains hold is sewn already: it stays as it is, and is no partner for another.
    std::vector<Edge*> shared;
    std::erase_if(first, [&](Edge* edge) {
      if (std::ranges::find(second, edge) == second.end()) return false;
      shared.push_back(edge);
      return true;
    });
    std::erase_if(second, [&](Edge* edge) { return std::ranges::find(shared, edge) != shared.end(); });
    std::vector<Edge*> unmatched;
    if (!first.empty() && !second.empty()) {
      st_SplitAtVertices(first, second, tolerance);
      st_SplitAtVertices(second, first, tolerance);

      std::vector<Vertex*> targets = st_VerticesOf(second);
      for (Vertex* vertex : st_VerticesOf(first)) {
        Vertex* target = st_NearestVertex(targets, vertex->point, tolerance);
        if (target == nullptr || target == vertex) continue;
        // A vertex that both chains share goes as well when it is merged.
        std::erase(targets, vertex);
        Merge(*target, *vertex);
      }

      std::vector<Edge*> taken;
      for (Edge* edge : first) {
        Edge* partner = nullptr;
        bool sameDirection = true;
        for (Edge* candidate : second) {
          if (std::ranges::find(taken, candidate) != taken.end()) continue;
          if (st_RunsAlong(*edge, *candidate, tolerance, sameDirection)) {
            partner = candidate;
            break;
          }
        }
        if (partner == nullptr) {
          unmatched.push_back(edge);
          continue;
        }
        taken.push_back(partner);
        ReplaceInLoops(*edge, *partner, sameDirection);
        Delete(*edge);
      }
      for (Edge* edge : second) {
        if (std::ranges::find(taken, edge) == taken.end()) unmatched.push_back(edge);
      }
    } else {
      unmatched = first.empty() ? second : first;
    }
    std::vector<Edge*> remaining = shared;
    remaining.insert(remaining.end(), second.begin(), second.end());
    for (Edge* edge : unmatched) {
      if (std::ranges::find(remaining, edge) == remaining.end()) remaining.push_back(edge);
    }
    GiveList(count, kept, remaining);
    const bool whole = first.empty() == second.empty() && unmatched.empty();
    return whole || (first.empty() && second.empty()) ? kOk : kFailed;
  });
}

long yx_StitchEdgesWithTol(double tolerance, long count, _YX_EDGE* const* edges) {
  if (!(tolerance > 0) || !std::isfinite(tolerance) || count < 0 || (count > 0 && edges == nullptr)) {
    return kBadArgument;
  }
  return Attempt([&] {
    std::vector<Edge*> live = st_LiveEdges(count, edges);
    // Ends closer than the tolerance become one vertex, the first met staying; but never the two ends of one edge,
    // which would leave it a curve that starts and ends at one point it does not reach.
    std::vector<Vertex*> kept;
    for (Vertex* vertex : st_VerticesOf(live)) {
      std::vector<Vertex*> candidates;
      for (Vertex* other : kept) {
        if (!st_Joined(*vertex, *other)) candidates.push_back(other);
      }
      Vertex* target = st_NearestVertex(candidates, vertex->point, tolerance);
      if (target == nullptr) {
        kept.push_back(vertex);
      } else if (target != vertex) {
        Merge(*target, *vertex);
      }
    }
    // Then each edge that runs along an earlier one between the same vertices gives it its uses.
    std::vector<Edge*> stays;
    long unmatched = 0;
    for (Edge* edge : live) {
      bool sameDirection = true;
      Edge* partner = nullptr;
      for (Edge* candidate : stays) {
        if (st_RunsAlong(*edge, *candidate, tolerance, sameDirection)) {
          partner = candidate;
          break;
        }
      }
      if (partner == nullptr) {
        stays.push_back(edge);
        ++unmatched;
        continue;
      }
      --unmatched;
      std::erase(stays, partner);
      ReplaceInLoops(*edge, *partner, sameDirection);
      Delete(*edge);
    }
    return unmatched == 0 ? kOk : kFailed;
  });
}

long yx_CutSpikesOfLoopsInBody(_YX_BODY* handle, double tolerance, long* mended) {
  Body* body = As<Body>(handle);
  if (!body) return kBadHandle;
  if (!(tolerance > 0) || !std::isfinite(tolerance)) return kBadArgument;
  return Attempt([&] {
    long cut = 0;
    for (Loop* loop : body->all<Loop>().Pointers()) {
      // A spike is cut only where the loop crosses itself, as the checker finds, and only until it no longer does.
      while (Crosses(*loop, ModelTolerance(YX_MODEL_TOL_GAP)) && st_CutFirstSpike(*loop, tolerance)) ++cut;
    }
    return Give(mended, cut);
  });
}
