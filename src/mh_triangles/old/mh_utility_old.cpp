#include "mh_triangles/old/mh_utility_old.h"

#include <algorithm>
#include <cmath>

#include "mh_triangles/old/Support.h"

namespace {

constexpr mhns::LogSource kLog("mh_triangles/old/mh_utility_old");

}  // namespace

MhIdSet<MhTriangle> g_TrianglesAround(const MhVertex* vertex) {
  MhIdSet<MhTriangle> triangles;
  g_CollectTrianglesOfEdges(vertex->edges(), &triangles);
  return triangles;
}

MhIdSet<MhEdge> g_BorderEdges(const MhIdSet<MhTriangle>& triangles) {
  std::vector<MhEdge*> uses;
  uses.reserve(3 * triangles.size());
  for (const MhTriangle* triangle : triangles) std::ranges::copy(triangle->edges(), std::back_inserter(uses));
  // Sorting by address only brings equal edges together; the result is ordered by id.
  std::ranges::sort(uses);

  MhIdSet<MhEdge> border;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const bool shared = (i > 0 && uses[i - 1] == uses[i]) || (i + 1 < uses.size() && uses[i + 1] == uses[i]);
    if (!shared) border.insert(uses[i]);
  }
  return border;
}

void g_ExtractEdgeChain(MhIdSet<MhEdge>& edges, std::vector<MhEdge*>& chain) {
  if (edges.empty() || !kLog.Assert(*edges.begin())) return;
  chain.clear();

  MhEdge* edge = *edges.begin();
  const MhVertex* tip = edge->GetEndVertex();
  while (true) {
    chain.push_back(edge);
    edges.erase(edge);
    const auto next = std::ranges::find_if(tip->edges(), [&](MhEdge* other) { return edges.contains(other); });
    if (next == tip->edges().end()) return;
    edge = *next;
    tip = edge->OtherEnd(tip);
  }
}

double g_CalcTetraVolume(const MhTriangle* t, const double* p) {
  if (!kLog.Assert(t && p)) return 0.0;
  return Dot(t->corners()[0]->point() - Vec3::From(p), mhns::legacy::AreaVector(t)) / 6.0;
}

namespace mhns::legacy {

double AreaOf(const MhTriangle* triangle) {
  const auto [p0, p1, p2] = triangle->points();
  const double a = Distance(p0, p1);
  const double b = Distance(p1, p2);
  const double c = Distance(p2, p0);
  const double s = (a + b + c) * 0.5;
  // Rounding can take Heron's product of a needle below zero.
  return std::sqrt(std::max(0.0, (s - a) * s * (s - b) * (s - c)));
}

MhIdSet<MhVertex> CornersOf(const TriangleSet& triangles) {
  MhIdSet<MhVertex> corners;
  for (const MhTriangle* triangle : triangles) {
    for (MhVertex* corner : triangle->corners()) corners.insert(corner);
  }
  return corners;
}

MhTriangle* SoleNeighbour(const std::array<MhTriangle*, 3>& neighbours) {
  if (std::ranges::count(neighbours, nullptr) != 2) return nullptr;
  return *std::ranges::find_if(neighbours, std::identity());
}

std::vector<MhHalfEdge*> TakeLoop(EdgeSet& border, const std::function<MhHalfEdge*(MhEdge*)>& sideOf) {
  std::vector<MhHalfEdge*> loop{sideOf(border.extract(border.begin()).value())};
  while (loop.back()->GetEndVertex() != loop.front()->GetStartVertex()) {
    const MhVertex* tip = loop.back()->GetEndVertex();
    const auto next = std::ranges::find_if(
        tip->edges(), [&](MhEdge* edge) { return border.contains(edge) && sideOf(edge)->GetStartVertex() == tip; });
    if (next == tip->edges().end()) return {};
    loop.push_back(sideOf(*next));
    border.erase(*next);
  }
  return loop;
}

bool TakeChainWithCorners(EdgeSet& remaining, std::vector<MhEdge*>& chain, std::vector<MhEdge*>& corners) {
  constexpr double kMinCosineInPlane = 0.9;

  chain.clear();
  corners.clear();
  g_ExtractEdgeChain(remaining, chain);
  if (chain.size() < 2) return !remaining.empty();

  // Each step spans a plane with the second edge of the chain; where that plane tilts, there is a corner.
  const Vec3 second = chain[1]->GetStartVertex()->point();
  Vec3 reached = chain[1]->GetEndVertex()->point();
  const Vec3 reference = reached - second;
  Vec3 plane = Cross(second - chain[0]->GetStartVertex()->point(), reference);
  for (std::size_t i = 2; i <= chain.size(); ++i) {
    const Vec3 next = chain[i % chain.size()]->GetEndVertex()->point();
    const Vec3 nextPlane = Cross(reference, next - reached);
    if (std::abs(Dot(nextPlane, plane)) < kMinCosineInPlane * Length(plane) * Length(nextPlane)) {
      corners.push_back(chain[i - 1]);
    }
    plane = nextPlane;
    reached = next;
  }
  return !remaining.empty();
}

}  // namespace mhns::legacy
