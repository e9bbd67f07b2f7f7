#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace mhns {

template <class Key>
struct UnionFindNode {
  Key parent;
  int rank = 0;
};

/// Disjoint sets, by rank and with path compression. Which element becomes a root is part of the contract, since it
/// orders the groups: of two roots of equal rank, the one of the second argument wins.
///
/// `Forest` stores the nodes: `At(key)` gives one, `Same(a, b)` compares keys, `ForEachKey` visits them in ascending
/// order, and `Order` is that order.
template <class Key, class Forest>
class BasicUnionFind {
 public:
  BasicUnionFind() = default;
  explicit BasicUnionFind(Forest forest) : m_forest(std::move(forest)) {}

  /// Adds the element as a set of its own, unless it is known.
  void MakeSet(const Key& element) { m_forest.At(element); }

  /// The root of the element's set.
  Key Find(const Key& element) {
    Key root = m_forest.At(element).parent;
    while (!Forest::Same(m_forest.At(root).parent, root)) root = m_forest.At(root).parent;
    for (Key key = element; !Forest::Same(key, root);) key = std::exchange(m_forest.At(key).parent, root);
    return root;
  }

  /// @return false when the two were in one set already.
  bool Unite(const Key& first, const Key& second) {
    const Key firstRoot = Find(first);
    const Key secondRoot = Find(second);
    if (Forest::Same(firstRoot, secondRoot)) return false;
    UnionFindNode<Key>& a = m_forest.At(firstRoot);
    UnionFindNode<Key>& b = m_forest.At(secondRoot);
    if (a.rank > b.rank) {
      b.parent = firstRoot;
    } else {
      a.parent = secondRoot;
      if (a.rank == b.rank) ++b.rank;
    }
    return true;
  }

  /// Replaces `groups` by the sets, ordered by root, each in ascending order.
  void GetGroups(std::vector<std::vector<Key>>& groups) {
    std::map<Key, std::vector<Key>, typename Forest::Order> byRoot;
    m_forest.ForEachKey([&](const Key& key) { byRoot[Find(key)].push_back(key); });
    groups.clear();
    groups.reserve(byRoot.size());
    for (auto& [root, members] : byRoot) groups.push_back(std::move(members));
  }

 private:
  Forest m_forest;
};

/// The elements 0 to n - 1, in an array. Any other throws std::out_of_range.
class DenseForest {
 public:
  using Order = std::less<int>;

  explicit DenseForest(std::size_t count = 0) : m_nodes(count) {
    ForEachKey([&](int key) { m_nodes[key].parent = key; });
  }

  UnionFindNode<int>& At(int key) { return m_nodes.at(static_cast<std::size_t>(key)); }
  static bool Same(int a, int b) { return a == b; }

  template <class Visitor>
  void ForEachKey(Visitor visit) const {
    for (std::size_t key = 0; key < m_nodes.size(); ++key) visit(static_cast<int>(key));
  }

 private:
  std::vector<UnionFindNode<int>> m_nodes;
};

/// Any ordered keys. An element comes into being when it is first named.
template <class Key, class Less>
class SparseForest {
 public:
  using Order = Less;

  UnionFindNode<Key>& At(const Key& key) { return m_nodes.try_emplace(key, UnionFindNode<Key>{key}).first->second; }
  static bool Same(const Key& a, const Key& b) { return !Less()(a, b) && !Less()(b, a); }

  template <class Visitor>
  void ForEachKey(Visitor visit) const {
    for (const auto& [key, node] : m_nodes) visit(key);
  }

 private:
  std::map<Key, UnionFindNode<Key>, Less> m_nodes;
};

template <class Key, class Less = std::less<Key>>
using UnionFind = BasicUnionFind<Key, SparseForest<Key, Less>>;

}  // namespace mhns

class MhArrayUnionFind : public mhns::BasicUnionFind<int, mhns::DenseForest> {
 public:
  explicit MhArrayUnionFind(std::size_t count) : BasicUnionFind(mhns::DenseForest(count)) {}
};

using MhIntUnionFind = mhns::UnionFind<int>;

/// Sets of 64-bit ids that need not be dense, compared as unsigned numbers.
using MhLongUnionFind = mhns::UnionFind<unsigned long long>;
