// What the void analysis asks of the mesh about the border of a region: peeling it, its loops, sections across it.

#include <algorithm>
#include <cmath>

#include "mh_triangles/old/MhRegion.h"
#include "mh_triangles/old/Support.h"
#include "vector/hx.h"

using namespace mhns::legacy;

namespace {

// ---- Peeling

/// A normal, of any length, of the plane that the edges from `first` up to `stop` of a chain run in.
Vec3 st_StretchNormal(const std::vector<MhEdge*>& chain, std::size_t first, std::size_t stop) {
  constexpr double kMinDoubleArea = 0.5;  // mm²
  const auto endOf = [&](std::size_t i) { return chain[i]->GetEndVertex()->point(); };
  const Vec3 middle = endOf((first + stop) / 2);
  const Vec3 back = chain[first]->GetStartVertex()->point() - middle;
  const Vec3 normal = Cross(back, endOf(stop) - middle);
  if (Length(normal) >= kMinDoubleArea) return normal;
  // The ends of a whole loop meet; its quarter points do not.
  return Cross(back, endOf((3 * stop + first) / 4) - endOf((stop + 3 * first) / 4));
}

void st_PeelStretch(MhMultiTriangle& mesh, const std::vector<MhEdge*>& chain, std::size_t first, std::size_t stop,
                    TriangleSet& removed) {
  const Vec3 normal = st_StretchNormal(chain, first, stop);
  const double parallel = std::cos(18.0 * kDegree) * Length(normal);
  for (std::size_t i = first; i < stop; ++i) {
    if (chain[i]->IsIsolated()) continue;  // Its triangle went with another of its sides.
    MhTriangle* triangle = chain[i]->triangles().front();
    if (std::abs(Dot(normal, NormalOrZero(triangle))) > parallel) {
      removed.insert(triangle);
      mesh.ReserveDeleteTriangle(triangle);
    }
  }
}

/// Whether `triangle` hangs on one neighbour only, at between 60 and 84 degrees to its plane.
bool st_IsSteepFlap(const MhTriangle* triangle) {
  constexpr double kMinCosine = 0.1;
  constexpr double kMaxCosine = 0.5;
  const MhTriangle* hinge = SoleNeighbour(triangle->neighbours());
  if (!hinge) return false;
  const double cosine = std::abs(Dot(NormalOrZero(hinge), NormalOrZero(triangle)));
  return kMinCosine < cosine && cosine < kMaxCosine;
}

// ---- Sections

std::vector<MhHalfEdge*> st_SidesIn(const MhRegion& region, MhEdge* edge) {
  std::vector<MhHalfEdge*> sides;
  region.GetHalfEdgeRelated2Region(edge, sides);
  return sides;
}

/// Follows a plane across a region, along the edges that keep nearest to it.
class st_SectionTracer {
 public:
  st_SectionTracer(const MhRegion& region, const MhVertex* start, const Vec3& planeNormal)
      : m_region(region), m_start(start), m_planeNormal(planeNormal) {}

  /// The vertices of the section, beginning with the start; nothing when the walk loses the plane.
  std::vector<const MhVertex*> Trace() const {
    constexpr std::size_t kMaxEdges = 23;
    MhEdge* edge = FirstEdge();
    if (!edge) return {};

    std::vector<const MhVertex*> path{m_start, edge->OtherEnd(m_start)};
    EdgeSet walked{edge};
    while (walked.size() < kMaxEdges) {
      edge = NextEdge(path.back(), edge);
      if (!edge) return {};
      if (!IsInner(edge) || !walked.insert(edge).second) break;
      path.push_back(edge->OtherEnd(path.back()));
    }
    return path;
  }

 private:
  bool IsInner(MhEdge* edge) const { return st_SidesIn(m_region, edge).size() == 2; }

  double OffsetOfFarEnd(const MhEdge* edge, const MhVertex* from) const {
    return Dot(edge->OtherEnd(from)->point() - m_start->point(), m_planeNormal);
  }

  MhEdge* FirstEdge() const {
    MhEdge* best = nullptr;
    for (MhEdge* edge : m_start->edges()) {
      if (!IsInner(edge)) continue;
      if (!best || std::abs(OffsetOfFarEnd(edge, m_start)) < std::abs(OffsetOfFarEnd(best, m_start))) best = edge;
    }
    return best;
  }

  /// Of the edges next to which the plane leaves the fan of `at`, the one that leads furthest ahead.
  MhEdge* NextEdge(const MhVertex* at, const MhEdge* arrival) const {
    std::vector<MhEdge*> fan;
    at->CollectEdgeAroundVertexInConnectedOrder(fan);
    const Vec3 heading = at->point() - arrival->OtherEnd(at)->point();
    const auto progress = [&](const MhEdge* edge) { return Dot(edge->OtherEnd(at)->point() - at->point(), heading); };

    MhEdge* best = nullptr;
    for (std::size_t k = 0; k < fan.size(); ++k) {
      MhEdge* before = fan[(k + fan.size() - 1) % fan.size()];
      const double offset = OffsetOfFarEnd(fan[k], at);
      const double offsetBefore = OffsetOfFarEnd(before, at);
      if (offset * offsetBefore > 0.0) continue;
      MhEdge* nearer = std::abs(offset) <= std::abs(offsetBefore) ? fan[k] : before;
      if (nearer != arrival && (!best || progress(nearer) > progress(best))) best = nearer;
    }
    return best;
  }

  const MhRegion& m_region;
  const MhVertex* m_start;
  Vec3 m_planeNormal;
};

/// Whether `vertex` lies deep under the chord from `from` to `to`, on the side away from its normal.
bool st_SagsBelow(const MhVertex* vertex, const Vec3& from, const Vec3& to) {
  constexpr double kMinDepth = 0.5;  // mm
  Vec3 foot{};
  double depth = 0.0;
  return hxVecPointToLineSegment(kZeroLength, vertex->point(), from, to, foot, &depth, nullptr) == 0 &&
         depth > kMinDepth && Dot(foot - vertex->point(), NormalOrZero(vertex)) > 0.0;
}

}  // namespace

void MhMultiTriangle::Shrink(TriangleSet& removed) {
  constexpr int kMaxLayers = 99;
  if (DenoiseVoid(*this) != 0) return;

  std::size_t sizeBefore = 0;
  for (int layer = 0; layer < kMaxLayers; ++layer) {
    PeelBorder(removed);
    if (std::exchange(sizeBefore, removed.size()) == removed.size()) break;
  }
  for (const MhEdge* edge : m_edges) {
    if (edge->IsFree() && st_IsSteepFlap(edge->triangles().front())) removed.insert(edge->triangles().front());
  }
}

void MhMultiTriangle::PeelBorder(TriangleSet& removed) {
  EdgeSet border;
  GetAllFreeEdge(border);
  std::vector<MhEdge*> chain, corners;
  while (!border.empty()) {
    SplitBoundary(border, chain, corners);
    std::size_t first = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const bool endsStretch = (!corners.empty() && chain[i] == corners.front()) || i + 1 == chain.size();
      if (endsStretch && i - first >= 2) st_PeelStretch(*this, chain, std::exchange(first, i), i, removed);
    }
  }
}

void MhMultiTriangle::GetOuterLoopOfRegion(MhRegion* region, std::vector<std::vector<MhHalfEdge*>>& loops) const {
  if (!kLog.Assert(region) || region->GetTyusuType() == TYUSU_NOT_BLOWHOLE) return;

  EdgeSet border;
  GetRegionEdges(region->begin(), region->end(), border);
  const auto sideInRegion = [&](MhEdge* edge) { return st_SidesIn(*region, edge).front(); };
  while (!border.empty()) {
    std::vector<MhHalfEdge*> loop = TakeLoop(border, sideInRegion);
    if (loop.empty()) kLog.Throw("Invalid topology");
    loops.push_back(std::move(loop));
  }
}

bool MhMultiTriangle::CheckSectionShape(MhRegion* region, std::vector<MhHalfEdge*>& loop, unsigned long index) const {
  constexpr std::size_t kMinEdges = 3;
  if (!kLog.Assert(region && index < loop.size())) return false;

  const MhHalfEdge* incoming = loop[(index + loop.size() - 1) % loop.size()];
  const Vec3 tangent = loop[index]->GetEndVertex()->point() - incoming->GetStartVertex()->point();
  const std::vector<const MhVertex*> path =
      st_SectionTracer(*region, loop[index]->GetStartVertex(), Normalized(tangent, kZeroLength)).Trace();
  if (path.size() <= kMinEdges) return false;

  return std::any_of(path.begin() + 1, path.end() - 1, [&](const MhVertex* vertex) {
    return st_SagsBelow(vertex, path.front()->point(), path.back()->point());
  });
}
