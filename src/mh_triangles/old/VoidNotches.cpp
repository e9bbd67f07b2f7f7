// Closing the bays in the outline of a void: a border edge is prolonged until it meets the void again, and the
// triangles that this path cuts off are taken in.

#include <algorithm>
#include <cmath>

#include "mh_triangles/old/MhPartition.h"
#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

namespace {

/// Whether `triangle` runs along `edge` from its start to its end.
bool st_IsEdgeForwardInTriangle(const MhTriangle* triangle, const MhEdge* edge) {
  const MhVertex* apex = triangle->CornerOpposite(edge);
  if (!apex) return false;
  const Vec3 start = edge->GetStartVertex()->point();
  return Dot(NormalOrZero(triangle), Cross(edge->GetEndVertex()->point() - start, apex->point() - start)) > 0.0;
}

bool st_Touches(const MhRegion& region, const MhVertex* vertex) {
  return std::ranges::any_of(vertex->edges(), [&](const MhEdge* edge) { return FirstMemberOn(edge, region); });
}

/// Of the normals on `edge`, the one nearest to `facing`; nothing when none points its way.
std::optional<Vec3> st_NormalContinuing(const MhEdge* edge, const Vec3& facing) {
  std::optional<Vec3> best;
  for (const MhTriangle* triangle : edge->triangles()) {
    const Vec3 normal = NormalOrZero(triangle);
    if (Dot(normal, facing) > (best ? Dot(*best, facing) : 0.0)) best = normal;
  }
  return best;
}

/// The edge that carries the step from `previous` to `current` on most nearly straight, without turning the surface
/// away from `facing`; null when there is none.
MhEdge* st_StraightestEdge(const MhVertex* previous, const MhVertex* current, const Vec3& facing) {
  const Vec3 heading = current->point() - previous->point();
  MhEdge* best = nullptr;
  double bestAlignment = 0.0;
  for (MhEdge* edge : current->edges()) {
    const MhVertex* next = edge->OtherEnd(current);
    if (next == previous || !st_NormalContinuing(edge, facing)) continue;
    const double alignment = std::abs(Dot(Normalized(next->point() - current->point()), heading));
    if (alignment > bestAlignment) {
      best = edge;
      bestAlignment = alignment;
    }
  }
  return best;
}

/// The triangles along a path across a bay.
struct st_Banks {
  TriangleSet inner;  ///< On the side of the region.
  TriangleSet outer;
  Vec3 normalSum{};  ///< Over the inner ones.
};

/// Sorts the triangles along a path that prolongs `border`, whose triangle in the region is `member`. Nothing when the
/// path is broken, non-manifold or folds the surface over.
std::optional<st_Banks> st_FindBanks(const MhEdge* border, const MhTriangle* member, const std::vector<MhEdge*>& path) {
  bool regionOnLeft = st_IsEdgeForwardInTriangle(member, border);
  if (path.front()->HasEnd(border->GetStartVertex())) regionOnLeft = !regionOnLeft;

  st_Banks banks;
  Vec3 facing = NormalOrZero(member);
  const MhEdge* previous = border;
  for (const MhEdge* edge : path) {
    if (!edge->IsFree() && !edge->IsTwoSided()) return std::nullopt;
    const bool walkedBackwards = !previous->HasEnd(edge->GetStartVertex());
    if (walkedBackwards && !previous->HasEnd(edge->GetEndVertex())) return std::nullopt;

    MhTriangle* inner = nullptr;
    for (MhTriangle* triangle : edge->triangles()) {
      const bool onLeft = st_IsEdgeForwardInTriangle(triangle, edge) != walkedBackwards;
      if (onLeft != regionOnLeft || Dot(facing, NormalOrZero(triangle)) < 0.0) {
        banks.outer.insert(triangle);
      } else if (std::exchange(inner, triangle)) {
        return std::nullopt;
      }
    }
    if (!inner || (edge->IsTwoSided() && Dot(facing, NormalOrZero(inner)) == 0.0)) return std::nullopt;

    facing = NormalOrZero(inner);
    banks.normalSum += facing;
    banks.inner.insert(inner);
    previous = edge;
  }
  return banks;
}

/// Floods from the inner bank up to the region. Empty when that takes more than `maxRounds`, or when over a quarter
/// of the triangles met face against the bank.
TriangleSet st_FloodBay(const st_Banks& banks, const MhRegion& region, std::size_t maxRounds) {
  TriangleSet bay;
  TriangleSet front = banks.inner;
  int met = 0;
  int against = 0;
  for (std::size_t round = 0; round < maxRounds; ++round) {
    TriangleSet next;
    for (const MhTriangle* triangle : front) {
      for (MhTriangle* other : triangle->neighbours()) {
        if (!other || region.contains(other) || front.contains(other) || banks.outer.contains(other)) continue;
        ++met;
        if (Dot(banks.normalSum, NormalOrZero(other)) < 0.0 && ++against > met / 4) return {};
        if (bay.insert(other).second) next.insert(other);
      }
    }
    if (next.empty()) return bay;
    front = std::move(next);
  }
  return {};
}

}  // namespace

void MhPartition::PatchTyusu(int maxSteps) {
  for (MhRegion* region : RegionsOfType(TYUSU_BLOWHOLE)) {
    const EdgeSet& border = region->GetAllEdge();
    TriangleSet bays;
    for (MhEdge* edge : border) {
      for (const bool fromSecond : {true, false}) {
        std::vector<MhEdge*> path;
        TriangleSet bay;
        if (ExtendEdge(edge, fromSecond, region, maxSteps, path) &&
            PatchRegion(region, edge, path, border.size(), bay)) {
          bays.merge(bay);
        }
      }
    }
    for (MhTriangle* triangle : bays) m_regions.MoveTriangle(triangle, region);
  }
}

bool MhPartition::ExtendEdge(MhEdge* e, bool fromSecond, MhRegion* r, int maxSteps, std::vector<MhEdge*>& path) {
  const MhTriangle* member = FirstMemberOn(e, *r);
  if (!member) return false;

  Vec3 facing = NormalOrZero(member);
  const MhVertex* current = fromSecond ? e->GetEndVertex() : e->GetStartVertex();
  const MhVertex* previous = e->OtherEnd(current);
  for (int step = 0; step < maxSteps; ++step) {
    MhEdge* edge = st_StraightestEdge(previous, current, facing);
    if (!edge) break;
    path.push_back(edge);
    facing = *st_NormalContinuing(edge, facing);
    previous = std::exchange(current, edge->OtherEnd(current));
    if (st_Touches(*r, current)) return true;
  }
  path.clear();
  return false;
}

bool MhPartition::PatchRegion(MhRegion* r, MhEdge* e, const std::vector<MhEdge*>& path, unsigned long boundaryCount,
                              MhIdSet<MhTriangle>& out) {
  constexpr std::size_t kMaxRounds = 22;
  out.clear();
  const MhTriangle* member = FirstMemberOn(e, *r);
  if (path.empty() || !member) return false;

  if (const std::optional<st_Banks> banks = st_FindBanks(e, member, path)) {
    out = st_FloodBay(*banks, *r, std::min(boundaryCount / 4, kMaxRounds));
  }
  return !out.empty();
}
