#include "kernel/WireFrame.h"

#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"
#include "nurbs/Project.h"
#include "vector/Angle.h"

using namespace brep;

namespace {

bool st_IsWireVertex(const Vertex& vertex) {
  return !vertex.edges.empty() && std::ranges::all_of(vertex.edges, &Edge::isolated);
}

_nw_curv st_CurveAlong(const DirectedEdge& directed) {
  return directed.reversed ? nurbs::Reversed(directed.edge->geometry()) : directed.edge->geometry();
}

/// @return the new edge; null when the edges at the vertex cannot be joined.
Edge* st_JoinAt(Vertex& vertex) {
  const auto joinable = [](const Edge* edge) {
    return edge->isolated() && !edge->degenerate() && edge->start != edge->end;
  };
  if (vertex.edges.size() != 2 || !std::ranges::all_of(vertex.edges, joinable)) return nullptr;

  Edge& leader = *vertex.edges[0];
  Edge& other = *vertex.edges[1];
  const bool leaderArrives = leader.end == &vertex;
  const DirectedEdge arriving = leaderArrives ? DirectedEdge{&leader} : DirectedEdge{&other, other.start == &vertex};
  const DirectedEdge leaving = leaderArrives ? DirectedEdge{&other, other.end == &vertex} : DirectedEdge{&leader};
  const _nw_curv head = st_CurveAlong(arriving);
  const _nw_curv tail = st_CurveAlong(leaving);
  const double kink = Angle(nurbs::EndTangent(head, true), nurbs::EndTangent(tail, false));
  if (kink > ToRadians(ModelTolerance(YX_MODEL_TOL_TANGENT_ANGLE))) return nullptr;

  Edge& joined = AddEdgeLike(leader, *leader.body, nurbs::Joined(head, tail));
  SetEnds(joined, arriving.from(), leaving.to());
  for (Edge* piece : {&leader, &other}) {
    JoinAttributesOf(*piece, joined);
    Delete(*piece);
  }
  Delete(vertex);
  return &joined;
}

void st_AddVertices(Body& body, double) {
  for (Edge* edge : IsolatedEdgesOf(body)) {
    Vertex* start = edge->start ? edge->start : &AddVertex(body, edge->geometry().start());
    SetEnds(*edge, start, edge->end ? edge->end : &AddVertex(body, edge->geometry().end()));
  }
}

/// Each vertex is merged into an older one within the tolerance, if there is one.
void st_MergeVertices(Body& body, double tolerance) {
  // Sorted along a slanted axis, since parts tend to have many vertices in one coordinate plane.
  const Vec3 axis = Normalized({3, 5, 7});
  std::multimap<double, Vertex*> kept;
  for (Vertex* vertex : body.all<Vertex>().Pointers()) {
    if (!st_IsWireVertex(*vertex)) continue;
    const double station = Dot(vertex->point, axis);
    const auto last = kept.upper_bound(station + tolerance);
    const auto near = std::find_if(kept.lower_bound(station - tolerance), last, [&](const auto& entry) {
      return Distance(entry.second->point, vertex->point) <= tolerance;
    });
    if (near == last) {
      kept.emplace(station, vertex);
    } else {
      Merge(*near->second, *vertex);
    }
  }
}

void st_FitCurves(Body& body, double) {
  for (Edge* edge : IsolatedEdgesOf(body)) {
    const _nw_curv& curve = edge->geometry();
    const Vec3 start = edge->start ? edge->start->point : curve.start();
    const Vec3 end = edge->end ? edge->end->point : curve.end();
    if (start != curve.start() || end != curve.end()) SetGeometry(*edge->curve, nurbs::WithEnds(curve, start, end));
  }
}

void st_DropShortEdges(Body& body, double tolerance) {
  for (Edge* edge : IsolatedEdgesOf(body)) {
    if (nurbs::ArcLength(edge->geometry()) < tolerance) DeleteWithLoneVertices(*edge);
  }
}

void st_DropLoneVertices(Body& body, double) {
  for (Vertex* vertex : body.all<Vertex>().Pointers()) {
    if (vertex->edges.empty()) Delete(*vertex);
  }
}

bool st_Coincide(const Edge& a, const Edge& b, double tolerance) {
  const auto liesOn = [&](const Edge& one, const Edge& other) {
    return nurbs::FarthestPair(one.geometry(), other.geometry(), tolerance).distance <= tolerance;
  };
  const bool sameEnds = (a.start == b.start && a.end == b.end) || (a.start == b.end && a.end == b.start);
  return sameEnds && liesOn(a, b) && liesOn(b, a);
}

void st_DropDuplicates(Body& body, double tolerance) {
  for (Edge* edge : IsolatedEdgesOf(body)) {
    if (!edge->start) continue;
    const auto twin = std::ranges::find_if(edge->start->edges, [&](const Edge* other) {
      return other->isolated() && HandleLess()(other->header, edge->header) && st_Coincide(*edge, *other, tolerance);
    });
    if (twin == edge->start->edges.end()) continue;
    JoinAttributesOf(*edge, **twin);
    Delete(*edge);
  }
}

void st_JoinTangentEdges(Body& body, double) {
  for (Vertex* vertex : body.all<Vertex>().Pointers()) st_JoinAt(*vertex);
}

constexpr std::pair<YX_WFC_WORD, void (*)(Body&, double)> kCleaningSteps[] = {
    {YX_WFC_ADD_VERTICES, st_AddVertices},
    {YX_WFC_MERGE_VERTICES, st_MergeVertices},
    {YX_WFC_FIT_CURVES, st_FitCurves},
    {YX_WFC_DROP_SHORT_EDGES, st_DropShortEdges},
    {YX_WFC_DROP_LONE_VERTICES, st_DropLoneVertices},
    {YX_WFC_DROP_DUPLICATES, st_DropDuplicates},
    {YX_WFC_JOIN_TANGENT_EDGES, st_JoinTangentEdges},
};

}  // namespace

long yx_InitializeWfcOption(long mode, YxWfcOption* option) {
  if (!option) return kBadArgument;
  std::ranges::fill(option->word, 1);
  option->word[YX_WFC_MODE] = static_cast<std::int32_t>(mode);
  return kOk;
}

long yx_CleanWireFrameInModel(double tolerance, const YxWfcOption* option) {
  if (!option || !(tolerance >= 0)) return kBadArgument;
  return Attempt([&] {
    for (Body& body : TheModel().bodies) {
      for (const auto& [word, step] : kCleaningSteps) {
        if (option->word[word]) step(body, tolerance);
      }
    }
    return kOk;
  });
}

long yx_ConnectTangentIsolatedEdges(_YX_VERTEX* vertex, long, _YX_EDGE** joined) {
  Vertex* joint = As<Vertex>(vertex);
  if (!joint) return kBadHandle;
  return Attempt([&] {
    Edge* edge = st_JoinAt(*joint);
    return edge ? Give(joined, edge) : kFailed;
  });
}
