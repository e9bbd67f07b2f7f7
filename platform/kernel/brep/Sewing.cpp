// Sewing two chains of edges onto each other: each chain is split where a vertex of the other lies on it, close
// vertices are merged, and each edge of the first chain that then runs between the same vertices as one of the
// second, and along it, gives its uses to that edge and goes.

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/brep/Calls.h"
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
