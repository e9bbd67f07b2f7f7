#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "system/LargeArray.h"

namespace tbx::detail {

/// An axis-parallel box; empty until something is added.
struct FloatBox {
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  std::array<float, 3> min{kInfinity, kInfinity, kInfinity};
  std::array<float, 3> max{-kInfinity, -kInfinity, -kInfinity};

  bool empty() const { return min[0] > max[0]; }
  bool operator==(const FloatBox&) const = default;

  void Add(const FloatBox& other) {
    for (int axis = 0; axis < 3; ++axis) {
      min[axis] = std::min(min[axis], other.min[axis]);
      max[axis] = std::max(max[axis], other.max[axis]);
    }
  }
  void Add(const std::array<float, 3>& point) { Add(FloatBox{point, point}); }

  /// Infinite for an empty box.
  double SquaredDistanceTo(const float point[3]) const {
    double sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const double at = point[axis];
      const double gap = std::max({min[axis] - at, at - max[axis], 0.0});
      sum += gap * gap;
    }
    return sum;
  }
};

/// A complete binary tree of boxes, each the union of its children. The root is node 1; node i has the children 2i and
/// 2i + 1; the second half of the nodes are the leaves.
class BoxHeap {
 public:
  BoxHeap() = default;

  /// `leafCount` is a power of two.
  template <class BoxOfLeaf>
  BoxHeap(std::size_t leafCount, const BoxOfLeaf& boxOfLeaf) : m_nodes(2 * leafCount) {
    for (std::size_t leaf = 0; leaf < leafCount; ++leaf) m_nodes[leafCount + leaf] = boxOfLeaf(leaf);
    for (std::size_t node = leafCount - 1; node >= 1; --node) m_nodes[node] = UnionOfChildren(node);
  }

  std::size_t leafCount() const { return m_nodes.size() / 2; }
  const FloatBox& operator[](std::size_t node) const { return m_nodes[node]; }

  void SetLeaf(std::size_t leaf, FloatBox box) {
    for (std::size_t node = leafCount() + leaf; box != m_nodes[node]; box = UnionOfChildren(node /= 2)) {
      m_nodes[node] = box;
      if (node == 1) break;
    }
  }

 private:
  FloatBox UnionOfChildren(std::size_t node) const {
    FloatBox box = m_nodes[2 * node];
    box.Add(m_nodes[2 * node + 1]);
    return box;
  }

  std::vector<FloatBox> m_nodes;
};

/// A changing set of numbered boxes that can be searched by distance.
///
/// It is a stack of balanced trees that shrink towards the top, by a factor of four every few trees. New boxes make a
/// new tree, which swallows the smaller ones once they are enough, so a box is sorted anew only a logarithmic number of
/// times and no order of edits can unbalance anything. Removing a box shrinks the nodes above it.
///
/// The forest keeps the ids and the boxes of its nodes, not those of the ids: whoever owns it passes `boxOf(id)`, the
/// box that an id has now, to every call that may look at one. An id whose box changes must be among those that the
/// next call removes; `boxOf` is never asked for the box of an id that is being removed or is gone.
class BoxForest {
 public:
  /// None of the ids may be in the forest.
  template <class BoxOf>
  void Insert(const std::vector<int>& ids, const BoxOf& boxOf) {
    if (ids.empty()) return;
    std::vector<Entry> entries;
    sys::ReserveLarge(entries, ids.size());
    for (const int id : ids) entries.push_back({CentreOf(boxOf(id)), id});
    // The trees at the back that are no larger than the new one join it once there are enough of them, and all do when
    // the positions would run out.
    for (bool all = NextPosition() > kNoHome - entries.size(); !m_trees.empty();) {
      std::size_t joining = all ? m_trees.size() : PeersOf(entries.size());
      if (joining == 0) break;
      for (; joining > 0; --joining, m_trees.pop_back()) {
        for (const int id : m_trees.back().ids) {
          if (id != kRemoved) entries.push_back({CentreOf(boxOf(id)), id});
        }
      }
      if (all) break;
    }
    Tree& tree = Plant(std::move(entries));
    tree.nodes = BoxHeap(tree.leafCount(), [&](std::size_t leaf) { return tree.BoxOfLeaf(leaf, boxOf); });
  }

  /// `ids` holds every id of the forest whose box has changed since it came in. Ids that are not in the forest are
  /// passed over.
  template <class BoxOf>
  void Remove(const std::vector<int>& ids, const BoxOf& boxOf) {
    std::vector<std::pair<std::size_t, std::size_t>> shrunk;  // Tree and leaf.
    for (const int id : ids) {
      if (id >= std::ssize(m_homes) || m_homes[id] == kNoHome) continue;
      const std::size_t tree = TreeOf(m_homes[id]);
      const std::size_t position = std::exchange(m_homes[id], kNoHome) - m_trees[tree].first;
      m_trees[tree].ids[position] = kRemoved;
      --m_trees[tree].liveCount;
      shrunk.emplace_back(tree, m_trees[tree].LeafOf(position));
    }
    std::ranges::sort(shrunk);
    shrunk.erase(std::unique(shrunk.begin(), shrunk.end()), shrunk.end());
    for (const auto& [tree, leaf] : shrunk) m_trees[tree].nodes.SetLeaf(leaf, m_trees[tree].BoxOfLeaf(leaf, boxOf));
  }

  /// Calls `visit(id, squaredBoxDistance)` for each box whose squared distance from `point` is at most `reach`, near
  /// ones first by and large. `reach` is finite, and the visitor may lower it.
  template <class BoxOf, class Visit>
  void Search(const float point[3], const double& reach, const BoxOf& boxOf, const Visit& visit) const {
    for (const Tree& tree : m_trees) {
      if (tree.nodes[1].SquaredDistanceTo(point) <= reach) tree.Search(1, point, reach, boxOf, visit);
    }
  }

 private:
  static constexpr std::size_t kMaxLeafSize = 8;
  /// The position of an id that is not in the forest. Positions run on through the trees.
  static constexpr std::uint32_t kNoHome = std::numeric_limits<std::uint32_t>::max();
  /// The id left at the position of a removed one.
  static constexpr int kRemoved = -1;

  /// What a new tree is sorted by.
  struct Entry {
    std::array<float, 3> centre;
    int id;
  };

  /// Halved first, so that it cannot overflow.
  static std::array<float, 3> CentreOf(const FloatBox& box) {
    const auto centre = [&](int axis) { return 0.5f * box.min[axis] + 0.5f * box.max[axis]; };
    return {centre(0), centre(1), centre(2)};
  }

  struct Tree {
    /// Sorts the entries into the leaves; the nodes are left to the caller.
    Tree(std::vector<Entry> unsorted, std::size_t firstPosition);

    std::size_t leafCount() const { return std::size_t{1} << depth; }

    /// The leaves share the positions evenly.
    std::size_t FirstOfLeaf(std::size_t leaf) const { return leaf * ids.size() >> depth; }
    std::size_t LeafOf(std::size_t position) const { return (((position + 1) << depth) - 1) / ids.size(); }
    void Sort(std::vector<Entry>& entries, std::size_t firstLeaf, std::size_t leafCount) const;

    template <class BoxOf>
    FloatBox BoxOfLeaf(std::size_t leaf, const BoxOf& boxOf) const {
      FloatBox box;
      for (std::size_t i = FirstOfLeaf(leaf); i < FirstOfLeaf(leaf + 1); ++i) {
        if (ids[i] != kRemoved) box.Add(boxOf(ids[i]));
      }
      return box;
    }

    template <class BoxOf, class Visit>
    void Search(std::size_t node, const float point[3], const double& reach, const BoxOf& boxOf,
                const Visit& visit) const {
      if (node >= nodes.leafCount()) {
        const std::size_t leaf = node - nodes.leafCount();
        for (std::size_t i = FirstOfLeaf(leaf), end = FirstOfLeaf(leaf + 1); i < end; ++i) {
          if (ids[i] == kRemoved) continue;
          const double distance = boxOf(ids[i]).SquaredDistanceTo(point);
          if (distance <= reach) visit(ids[i], distance);
        }
        return;
      }
      const double distance[2] = {nodes[2 * node].SquaredDistanceTo(point),
                                  nodes[2 * node + 1].SquaredDistanceTo(point)};
      const int nearer = distance[1] < distance[0];
      if (distance[nearer] <= reach) Search(2 * node + nearer, point, reach, boxOf, visit);
      if (distance[1 - nearer] <= reach) Search(2 * node + 1 - nearer, point, reach, boxOf, visit);
    }

    std::vector<int> ids;
    std::size_t first;  ///< The position of `ids[0]`.
    std::size_t liveCount;
    int depth = 0;
    BoxHeap nodes;
  };

  /// Where the next tree would begin.
  std::size_t NextPosition() const { return m_trees.empty() ? 0 : m_trees.back().first + m_trees.back().ids.size(); }
  /// How many trees at the back should join a new one of `size` boxes.
  std::size_t PeersOf(std::size_t size) const;
  std::size_t TreeOf(std::uint32_t position) const;
  /// Adds a tree of the entries and gives them their homes.
  Tree& Plant(std::vector<Entry> entries);

  std::vector<Tree> m_trees;
  std::vector<std::uint32_t> m_homes;  ///< The position of each id.
};

}  // namespace tbx::detail
