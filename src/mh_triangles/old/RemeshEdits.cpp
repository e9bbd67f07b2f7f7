// The local edits of remeshing: split, swap and collapse, each keeping the deviation map current.

#include <algorithm>
#include <cmath>

#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

namespace {

using DeviationMap = MhMultiTriangle::DeviationMap;

std::optional<double> st_TakeEntry(DeviationMap* deviation, MhTriangle* triangle) {
  if (!deviation) return std::nullopt;
  const auto entry = deviation->extract(triangle);
  return entry ? std::optional(entry.mapped()) : std::nullopt;
}

void st_Record(DeviationMap* deviation, MhTriangle* triangle, std::optional<double> value) {
  if (deviation && value) (*deviation)[triangle] = *value;
}

/// The deviation that `triangle` has already, plus the part of `offset` along `normal`.
double st_DeviationAfter(const DeviationMap& deviation, MhTriangle* triangle, const Vec3& normal, const Vec3& offset) {
  const auto entry = deviation.find(triangle);
  return std::abs(Dot(normal, offset)) + (entry != deviation.end() ? entry->second : 0.0);
}

std::array<MhVertex*, 3> st_CornersWith(const MhTriangle* triangle, MhVertex* from, MhVertex* to) {
  std::array<MhVertex*, 3> corners = triangle->corners();
  std::ranges::replace(corners, from, to);
  return corners;
}

// ---- Swapping

/// The triangles (a, b, c) and (a, b, d) on an edge from a to b.
struct st_Quad {
  MhVertex *a, *b, *c, *d;
  MhTriangle *first, *second;
};

/// The quadrilateral around `edge`, unless the edge has none or its other diagonal exists already.
std::optional<st_Quad> st_SwappableQuad(const MhEdge* edge) {
  if (!edge || !edge->IsTwoSided()) return std::nullopt;
  MhTriangle* first = edge->triangles()[0];
  MhTriangle* second = edge->triangles()[1];
  MhVertex* c = first->CornerOpposite(edge);
  MhVertex* d = second->CornerOpposite(edge);
  MhVertex* a = edge->GetStartVertex();
  MhVertex* b = edge->GetEndVertex();
  if (a == b || !c || !d || c == d || c->IsJoinedTo(d)) return std::nullopt;
  return st_Quad{a, b, c, d, first, second};
}

/// An angle as the two terms of its cosine, which can be compared without a division.
struct st_Corner {
  st_Corner(const MhVertex* at, const MhVertex* first, const MhVertex* second) {
    const Vec3 u = first->point() - at->point();
    const Vec3 v = second->point() - at->point();
    dot = Dot(u, v);
    lengths = Length(u) * Length(v);
  }

  bool IsSharperThan(const st_Corner& other) const { return dot * other.lengths > other.dot * lengths; }
  double cosine() const { return lengths > 0.0 ? dot / lengths : 1.0; }

  double dot;
  double lengths;
};

/// The six angles of the triangles (a, b, c) and (a, b, d).
std::array<st_Corner, 6> st_CornersOnDiagonal(const MhVertex* a, const MhVertex* b, const MhVertex* c,
                                              const MhVertex* d) {
  return {{{a, b, c}, {b, a, c}, {c, a, b}, {a, b, d}, {b, a, d}, {d, a, b}}};
}

/// Whether the swap leaves the smallest angle no smaller, or with `strictly`, makes it larger.
bool st_SwapOpensAngles(const st_Quad& quad, bool strictly) {
  const auto present = st_CornersOnDiagonal(quad.a, quad.b, quad.c, quad.d);
  const auto swapped = st_CornersOnDiagonal(quad.d, quad.c, quad.a, quad.b);
  if (strictly) {
    // Rounded quotients are totally ordered, which cross products are not; so a series of such swaps has to end.
    const auto largestCosine = [](const auto& corners) {
      return std::ranges::max(corners, {}, &st_Corner::cosine).cosine();
    };
    return largestCosine(present) > largestCosine(swapped);
  }
  const st_Corner sharpest = std::ranges::min(present, &st_Corner::IsSharperThan);
  return std::ranges::none_of(swapped, [&](const st_Corner& corner) { return corner.IsSharperThan(sharpest); });
}

bool st_SwapWouldFold(const st_Quad& quad) {
  const Vec3 c = quad.c->point();
  const Vec3 diagonal = quad.d->point() - c;
  return !(Dot(Cross(quad.b->point() - c, diagonal), Cross(diagonal, quad.a->point() - c)) > 0.0);
}

int st_ValenceExcess(const MhVertex* vertex) {
  const auto valence = std::ranges::count(vertex->edges(), false, &MhEdge::IsIsolated);
  return static_cast<int>(valence) - (vertex->IsOnBoundary() ? 4 : 6);
}

bool st_SwapEvensValences(const st_Quad& quad) {
  const auto growthOfSquare = [](const MhVertex* vertex, int change) {
    return 2 * st_ValenceExcess(vertex) * change + change * change;
  };
  return growthOfSquare(quad.a, -1) + growthOfSquare(quad.b, -1) + growthOfSquare(quad.c, 1) +
             growthOfSquare(quad.d, 1) <
         0;
}

bool st_IsAcuteAtBothEnds(const st_Quad& quad) {
  constexpr double kMinCosine = 0.01;
  const st_Corner atA(quad.a, quad.c, quad.d);
  const st_Corner atB(quad.b, quad.c, quad.d);
  return atA.dot > kMinCosine * atA.lengths && atB.dot > kMinCosine * atB.lengths;
}

// ---- Collapsing

bool st_HasEdgeLongerThan(const MhVertex* vertex, double length) {
  return std::ranges::any_of(vertex->edges(),
                             [&](const MhEdge* edge) { return !edge->IsIsolated() && edge->CalcLength() > length; });
}

std::optional<Vec3> st_FirstNormal(const TriangleSet& triangles) {
  for (const MhTriangle* triangle : triangles) {
    if (const std::optional<Vec3> normal = MhMultiTriangle::NormalOf(triangle)) return normal;
  }
  return std::nullopt;
}

/// The triangles that a collapse of `edge` does away with; nothing when it would pinch the surface.
std::optional<TriangleSet> st_VanishingTriangles(const MhEdge* edge) {
  const MhVertex* a = edge->GetStartVertex();
  const MhVertex* b = edge->GetEndVertex();
  if (!edge->IsFree() && a->IsOnBoundary() && b->IsOnBoundary()) return std::nullopt;

  // The collapse fuses the two edges that lead to each common neighbour.
  TriangleSet onFusedEdges;
  for (const MhVertex* neighbour : a->neighbours()) {
    if (!b->IsJoinedTo(neighbour)) continue;
    for (const MhEdge* spoke : neighbour->edges()) {
      if (!spoke->HasEnd(a) && !spoke->HasEnd(b)) continue;
      for (MhTriangle* triangle : spoke->triangles()) onFusedEdges.insert(triangle);
    }
  }

  TriangleSet vanishing;
  std::map<const MhVertex*, int> survivorsAt;
  for (MhTriangle* triangle : onFusedEdges) {
    if (std::ranges::all_of(triangle->neighbours(), [&](MhTriangle* other) { return onFusedEdges.contains(other); })) {
      vanishing.insert(triangle);
      continue;
    }
    for (const MhVertex* corner : triangle->corners()) {
      if (++survivorsAt[corner] > 2) return std::nullopt;
    }
  }
  for (MhTriangle* triangle : edge->triangles()) vanishing.insert(triangle);

  // Triangles fold onto each other in pairs, one from each end. At a border one of a pair could be left, upside down.
  const auto vanishingAt = [&](const MhVertex* end) {
    return std::ranges::count_if(vanishing,
                                 [&](const MhTriangle* t) { return std::ranges::count(t->corners(), end) > 0; });
  };
  if (vanishingAt(a) != vanishingAt(b)) return std::nullopt;
  return vanishing;
}

/// Notes in `after` how far each triangle of `fan` will deviate once its corner `apex` is at `target`.
/// @return False when one exceeds the budget.
bool st_FanStaysWithin(double maxDeviation, const DeviationMap& deviation, const TriangleSet& fan, const MhVertex* apex,
                       const Vec3& target, DeviationMap& after) {
  for (MhTriangle* triangle : fan) {
    const std::optional<Vec3> normal = MhMultiTriangle::NormalOf(triangle);
    if (!normal) continue;
    const std::array<MhVertex*, 3> corners = triangle->corners();
    const MhVertex* base = corners[0] != apex ? corners[0] : corners[1];
    const double total = st_DeviationAfter(deviation, triangle, *normal, target - base->point());
    if (total > maxDeviation) return false;
    after[triangle] = total;
  }
  return true;
}

TriangleSet st_Without(TriangleSet triangles, const TriangleSet& excluded) {
  for (MhTriangle* triangle : excluded) triangles.erase(triangle);
  return triangles;
}

}  // namespace

void MhMultiTriangle::SplitEdge(MhEdge* e, DeviationMap* deviation) {
  MhVertex* start = e->GetStartVertex();
  MhVertex* end = e->GetEndVertex();
  MhVertex* middle = AddPoint(Midpoint(start->point(), end->point()));

  while (!e->IsIsolated()) {
    const bool forward = e->GetHalfEdge(0)->GetOrientation();
    MhTriangle* triangle = e->triangles().front();
    MhVertex* apex = triangle->CornerOpposite(e);
    const std::optional<double> inherited = st_TakeEntry(deviation, triangle);
    DeleteTriangle(triangle);
    if (!apex) continue;  // It repeated a vertex and covered nothing.

    for (auto [from, to] : {std::pair(start, middle), std::pair(middle, end)}) {
      if (!forward) std::swap(from, to);
      st_Record(deviation, AddTriangle({from, to, apex}), inherited);
    }
  }
}

bool MhMultiTriangle::SwapEdge(MhEdge* e, TriangleSet& candidates, double maxDeviation, DeviationMap* deviation) {
  if (!e) return false;
  for (MhTriangle* triangle : e->triangles()) candidates.insert(triangle);
  std::vector<MhEdge*> removed, added;
  return SwapEdge(e, removed, added, candidates, maxDeviation, deviation);
}

bool MhMultiTriangle::SwapEdge(MhEdge* e, TriangleSet& candidates) {
  std::vector<MhEdge*> removed, added;
  return SwapEdge(e, removed, added, candidates, kAnyDeviation, nullptr);
}

bool MhMultiTriangle::SwapEdge(MhEdge* e, std::vector<MhEdge*>& removed, std::vector<MhEdge*>& added,
                               TriangleSet& candidates, double maxDeviation, DeviationMap* deviation, OnTie onTie) {
  const std::optional<st_Quad> quad = st_SwappableQuad(e);
  if (!quad) return false;
  const auto [a, b, c, d, first, second] = *quad;
  if (!candidates.contains(first) || !candidates.contains(second)) return false;
  if (!st_SwapOpensAngles(*quad, onTie == OnTie::kKeep)) return false;

  const Vec3 firstNormal = NormalOrZero(first);
  const Vec3 secondNormal = NormalOrZero(second);
  if (Dot(firstNormal, secondNormal) > 0.0 && st_SwapWouldFold(*quad)) return false;

  std::optional<double> deviationAtA, deviationAtB;
  if (deviation) {
    const auto deviationOpposite = [&](const MhVertex* end) {
      return std::max(st_DeviationAfter(*deviation, quad->first, firstNormal, end->point() - quad->d->point()),
                      st_DeviationAfter(*deviation, quad->second, secondNormal, end->point() - quad->c->point()));
    };
    deviationAtA = deviationOpposite(b);
    deviationAtB = deviationOpposite(a);
    if (!(maxDeviation > *deviationAtA && maxDeviation > *deviationAtB)) return false;
  }

  const bool forward = e->GetHalfEdge(0)->GetOrientation();
  for (MhTriangle* old : {first, second}) {
    st_TakeEntry(deviation, old);
    candidates.erase(old);
    DeleteTriangle(old);
  }
  MhTriangle* atA = AddTriangle(forward ? std::array{a, d, c} : std::array{a, c, d});
  MhTriangle* atB = AddTriangle(forward ? std::array{c, d, b} : std::array{d, c, b});
  st_Record(deviation, atA, deviationAtA);
  st_Record(deviation, atB, deviationAtB);
  candidates.insert({atA, atB});
  removed.push_back(e);
  added.push_back(atB->edges().front());
  return true;
}

void MhMultiTriangle::SwapForValence(MhEdge* e, double maxDeviation, DeviationMap* deviation, EdgeSet& touched) {
  const std::optional<st_Quad> quad = st_SwappableQuad(e);
  if (!quad || !st_SwapEvensValences(*quad) || !st_IsAcuteAtBothEnds(*quad)) return;
  const auto [a, b, c, d, first, second] = *quad;

  double firstDeviation = 0.0;
  double secondDeviation = 0.0;
  if (const std::optional<Vec3> firstNormal = deviation ? NormalOf(first) : std::nullopt) {
    firstDeviation = st_DeviationAfter(*deviation, first, *firstNormal, b->point() - d->point());
    if (const std::optional<Vec3> secondNormal = NormalOf(second)) {
      secondDeviation = st_DeviationAfter(*deviation, second, *secondNormal, a->point() - c->point());
    }
    if (!(maxDeviation > firstDeviation && maxDeviation > secondDeviation)) return;
  }

  MhTriangle* atB = AddTriangle(st_CornersWith(first, a, d));
  MhTriangle* atA = AddTriangle(st_CornersWith(second, b, c));
  st_Record(deviation, atB, firstDeviation);
  st_Record(deviation, atA, secondDeviation);
  for (const MhTriangle* created : {atB, atA}) {
    for (MhEdge* side : created->edges()) touched.insert(side);
  }
  for (MhTriangle* old : {first, second}) {
    st_TakeEntry(deviation, old);
    DeleteTriangle(old);
  }
}

bool MhMultiTriangle::CollapseEdge(MhEdge* e, double maxLength, double maxDeviation, DeviationMap* deviation,
                                   TriangleSet* candidates) {
  MhVertex* dropped = e->GetStartVertex();
  MhVertex* kept = e->GetEndVertex();
  if (dropped == kept || st_HasEdgeLongerThan(dropped, maxLength) || st_HasEdgeLongerThan(kept, maxLength))
    return false;
  if (kept->edges().size() < dropped->edges().size()) std::swap(dropped, kept);

  const TriangleSet aroundDropped = g_TrianglesAround(dropped);
  const std::optional<Vec3> facing = st_FirstNormal(aroundDropped);
  const std::optional<TriangleSet> vanishing = st_VanishingTriangles(e);
  if (!vanishing) return false;
  const TriangleSet rehung = st_Without(aroundDropped, *vanishing);

  const Vec3 origin = kept->point();
  kept->SetPoint(Midpoint(dropped->point(), origin));

  DeviationMap after;
  if (deviation) {
    const TriangleSet stretched = st_Without(g_TrianglesAround(kept), *vanishing);
    TriangleSet uncached = stretched;
    std::erase_if(uncached, [](const MhTriangle* triangle) { return triangle->m_normal.computed; });
    if (!st_FanStaysWithin(maxDeviation, *deviation, rehung, dropped, kept->point(), after) ||
        !st_FanStaysWithin(maxDeviation, *deviation, stretched, kept, kept->point(), after)) {
      kept->SetPoint(origin);
      // The test has cached these for a position that is now given up.
      for (MhTriangle* triangle : uncached) triangle->m_normal.computed = false;
      return false;
    }
    for (MhTriangle* triangle : stretched) st_Record(deviation, triangle, st_TakeEntry(&after, triangle));
  }

  // Says whether the triangle was a candidate.
  const auto retire = [&](MhTriangle* triangle) {
    st_TakeEntry(deviation, triangle);
    ReserveDeleteTriangle(triangle);
    return candidates && candidates->erase(triangle) > 0;
  };
  for (MhTriangle* triangle : rehung) {
    const std::array<MhVertex*, 3> corners = st_CornersWith(triangle, dropped, kept);
    const bool wasCandidate = retire(triangle);
    MhTriangle* successor = AddTriangle(corners);
    st_Record(deviation, successor, st_TakeEntry(&after, triangle));
    if (wasCandidate) candidates->insert(successor);
  }
  for (MhTriangle* triangle : *vanishing) retire(triangle);
  CommitDeleteTriangle();

  BackOffFromFolds(kept, origin, facing);
  return true;
}

/// Each triangle around `moved` that is found turned against `facing` halves what is left of the move from `origin`.
void MhMultiTriangle::BackOffFromFolds(MhVertex* moved, const Vec3& origin, const std::optional<Vec3>& facing) {
  constexpr int kPasses = 4;
  const TriangleSet fan = g_TrianglesAround(moved);
  for (int pass = 0; facing && pass < kPasses; ++pass) {
    for (MhTriangle* triangle : fan) {
      triangle->m_normal.computed = false;
      if (Dot(NormalOrZero(triangle), *facing) < 0.0) moved->SetPoint(Midpoint(moved->point(), origin));
    }
  }
  for (MhTriangle* triangle : fan) triangle->m_normal.computed = false;
}
