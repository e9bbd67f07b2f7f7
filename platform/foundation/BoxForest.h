#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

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
class BoxForest {
 public:
  struct Entry {
    FloatBox box;
    int id;
  };

  /// None of the ids may be in the forest.
  void Insert(std::vector<Entry> entries);
  /// Does nothing for an id that is not in the forest.
  void Remove(int id);

  /// Calls `visit(id, squaredBoxDistance)` for each box whose squared distance from `point` is at most `reach`, near
  /// ones first by and large. `reach` is finite, and the visitor may lower it.
  template <class Visit>
  void Search(const float point[3], const double& reach, const Visit& visit) const {
    for (const Tree& tree : m_trees) {
      if (tree.nodes[1].SquaredDistanceTo(point) <= reach) tree.Search(1, point, reach, visit);
    }
  }

 private:
  struct Tree {
    explicit Tree(std::vector<Entry> unsorted);

    /// The leaves share the entries evenly.
    std::size_t FirstOfLeaf(std::size_t leaf) const { return leaf * entries.size() >> depth; }
    std::size_t LeafOf(std::size_t position) const { return (((position + 1) << depth) - 1) / entries.size(); }
    FloatBox BoxOfLeaf(std::size_t leaf) const;
    void Sort(std::size_t firstLeaf, std::size_t leafCount);

    template <class Visit>
    void Search(std::size_t node, const float point[3], const double& reach, const Visit& visit) const {
      if (node >= nodes.leafCount()) {
        const std::size_t leaf = node - nodes.leafCount();
        for (std::size_t i = FirstOfLeaf(leaf), end = FirstOfLeaf(leaf + 1); i < end; ++i) {
          const double distance = entries[i].box.SquaredDistanceTo(point);
          if (distance <= reach) visit(entries[i].id, distance);
        }
        return;
      }
      const double distance[2] = {nodes[2 * node].SquaredDistanceTo(point),
                                  nodes[2 * node + 1].SquaredDistanceTo(point)};
      const int nearer = distance[1] < distance[0];
      if (distance[nearer] <= reach) Search(2 * node + nearer, point, reach, visit);
      if (distance[1 - nearer] <= reach) Search(2 * node + 1 - nearer, point, reach, visit);
    }

    std::vector<Entry> entries;  ///< A removed one has an empty box.
    std::size_t liveCount;
    int depth = 0;
    BoxHeap nodes;
  };

  struct Home {
    int tree = -1;
    int position = 0;
  };

  std::vector<Tree> m_trees;
  std::vector<Home> m_homes;  ///< By id.
};

}  // namespace tbx::detail
