#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhRegion.h"
#include "mh_triangles/old/MhRegionEdge.h"

/// Owns a set of regions over one mesh, and knows which of them holds each triangle. The mesh must outlive it.
class MH_API MhMultiRegion {
 public:
  using iterator = MhIdSet<MhRegion>::const_iterator;

  explicit MhMultiRegion(const MhMultiTriangle* mesh);
  MhMultiRegion(const MhMultiRegion&) = delete;
  MhMultiRegion& operator=(const MhMultiRegion&) = delete;
  virtual ~MhMultiRegion();

  /// Deletes every region; ids start again at 0.
  void Clear();

  // ---- Regions, by id. One that is created during a walk is met at its end.

  iterator begin() const { return m_regions.begin(); }
  iterator end() const { return m_regions.end(); }
  std::size_t GetRegionNum() const { return m_regions.size(); }

  MhRegion* CreateRegion(TYUSU_TYPE type = TYUSU_NONE);
  /// Deletes a region, whose triangles then lie in none. Returns the next one.
  iterator erase(iterator it);
  /// @return 1, or 0 when `r` is not in the set.
  std::size_t erase(MhRegion* r);
  /// Empties `r` and forgets its seed, proxy and type; it stays in the set.
  void ClearRegion(MhRegion* r);
  /// Makes a region of each edge-connected group of the triangles that lie in none.
  void PartitionMultiTriangleByTopologicalConnectivity();

  // ---- Membership

  /// Does not take `t` out of the region that held it; MoveTriangle does.
  void InsertRegionTriangle(MhRegion* r, MhTriangle* t);
  void InsertRegionTriangleSeed(MhRegion* r, MhTriangle* t);
  void EraseRegionTriangle(MhTriangle* t);
  void MoveTriangle(MhTriangle* t, MhRegion* to);
  /// Null when `t` lies in no region.
  MhRegion* RegionOf(const MhTriangle* t) const;
  bool HasTriangle(MhRegion* r, MhTriangle* t) const { return r && RegionOf(t) == r; }

  /// The regions across the border edges of `r`, found afresh.
  const MhIdSet<MhRegion>& GetAdjacencyWithoutCache(MhRegion* r) const;

  // ---- Casting voids

  /// Takes each cluster of small regions (up to 5 mm²) for a void if it is creased and curved enough, and the rest for
  /// the product. Neighbours of one type are merged, and a void absorbs product patches no larger than itself.
  void JudgeTyusuType();
  /// Sets aside the smallest voids as long as their volumes add up to less than `volumeThreshold`; one of negative
  /// volume becomes product. With `split`, what lies behind the caps of a void is cut off first.
  void FilterTyusu(double volumeThreshold, bool split);

 private:
  friend class MhPartition;
  friend struct MhLegacyTestAccess;

  static constexpr mhns::LogSource kLog{"mh_triangles/old/MhMultiRegion"};

  void FindNeighbours(MhRegion* r) const;
  void CalcAdjacencyCache() const;
  const MhIdSet<MhRegion>& GetAdjacencyWithCache(MhRegion* r) const;
  /// Moves the triangles of `b` to `a`, combines the proxies and deletes `b`.
  void Merge(MhRegion* a, MhRegion* b);
  /// Empties `r` but for its seed and its proxy, ready to grow again.
  void ShrinkToSeed(MhRegion* r);

  /// Merges the neighbours that `pred` accepts, in the order in which the empty queue `q` gives them back.
  template <class Pred, class Queue>
  void MergeIf(Pred pred, Queue& q);
  template <class Pred, class Queue>
  void PushMergeCandidates(MhRegion* r, Pred pred, Queue& q);
  template <class Pred>
  void MergeInTurn(Pred pred);
  void MergeTyusu();

  /// If `r` has this type, gives its dangling strips to a new product region and fills its notches.
  void Trim(MhRegion* r, TYUSU_TYPE type);
  void PeelStrips(MhRegion* r, MhRegion* receiver);
  void FillNotches(MhRegion* r);
  /// Whether the part of `r` that `loop` cuts off passes for a void.
  bool IsGoodLoop(MhRegion* r, const std::vector<std::pair<MhEdge*, bool>>& loop);
  /// Whether some neighbours of `r` are connected only through it.
  bool IsBridgeRegion(MhRegion* r) const;

  const MhMultiTriangle* m_mesh;
  MhIdSet<MhRegion> m_regions;
  std::vector<MhRegion*> m_regionOfTriangle;  ///< By triangle id.
  mutable bool m_adjacencyValid = false;
  std::uint64_t m_nextRegionId = 0;
};

template <class Pred, class Queue>
void MhMultiRegion::MergeIf(Pred pred, Queue& q) {
  for (MhRegion* region : m_regions) PushMergeCandidates(region, pred, q);

  // Queued pairs may point at regions that are gone, so they are recognised by id.
  std::vector<bool> absorbed(m_nextRegionId);
  while (!q.empty()) {
    MhRegionEdge pair;
    if constexpr (requires { q.top(); }) {
      pair = q.top();
    } else {
      pair = q.front();
    }
    q.pop();
    if (absorbed[pair.firstId] || absorbed[pair.secondId]) continue;

    Merge(pair.first, pair.second);
    absorbed[pair.secondId] = true;
    PushMergeCandidates(pair.first, pred, q);
  }
}

template <class Pred, class Queue>
void MhMultiRegion::PushMergeCandidates(MhRegion* r, Pred pred, Queue& q) {
  for (MhRegion* neighbour : GetAdjacencyWithCache(r)) {
    for (const MhRegionEdge& pair : {MhRegionEdge(r, neighbour), MhRegionEdge(neighbour, r)}) {
      if (pred(pair)) q.push(pair);
    }
  }
}
