#include "BoxForest.h"

#include <bit>
#include <utility>

namespace tbx::detail {
namespace {

/// Trees are told apart by size in factors of four, and three of one size class may stand side by side. So a box is
/// sorted anew about half as often as with one tree a class, while a query looks at a few more roots.
constexpr int kSizeClassBits = 2;
constexpr std::size_t kTreesPerClass = 3;

int st_SizeClass(std::size_t size) { return std::bit_width(size) / kSizeClassBits; }

}  // namespace

BoxForest::Tree::Tree(std::vector<Entry> unsorted, std::size_t firstPosition)
    : first(firstPosition), liveCount(unsorted.size()) {
  while ((kMaxLeafSize << depth) < unsorted.size()) ++depth;
  ids.resize(unsorted.size());
  Sort(unsorted, 0, leafCount());
  std::ranges::transform(unsorted, ids.begin(), &Entry::id);
  // Within a leaf by id, so that a scan reads the element arrays forwards.
  for (std::size_t leaf = 0; leaf < leafCount(); ++leaf) {
    std::sort(ids.begin() + FirstOfLeaf(leaf), ids.begin() + FirstOfLeaf(leaf + 1));
  }
}

// Splits at the median along the axis on which the centres spread most. How ties fall shapes the tree, never an answer.
void BoxForest::Tree::Sort(std::vector<Entry>& entries, std::size_t firstLeaf, std::size_t leafCount) const {
  if (leafCount == 1) return;
  const std::size_t half = leafCount / 2;
  Entry* const first = entries.data() + FirstOfLeaf(firstLeaf);
  Entry* const middle = entries.data() + FirstOfLeaf(firstLeaf + half);
  Entry* const last = entries.data() + FirstOfLeaf(firstLeaf + leafCount);

  FloatBox centres;
  for (const Entry* entry = first; entry != last; ++entry) centres.Add(entry->centre);
  const auto spread = [&](int axis) { return centres.max[axis] - centres.min[axis]; };
  const int axis = std::ranges::max({0, 1, 2}, {}, spread);
  std::nth_element(first, middle, last,
                   [axis](const Entry& a, const Entry& b) { return a.centre[axis] < b.centre[axis]; });

  Sort(entries, firstLeaf, half);
  Sort(entries, firstLeaf + half, half);
}

std::size_t BoxForest::PeersOf(std::size_t size) const {
  const int sizeClass = st_SizeClass(size);
  std::size_t peers = 0;
  while (peers < m_trees.size() && st_SizeClass(m_trees[m_trees.size() - 1 - peers].liveCount) <= sizeClass) ++peers;
  return peers < kTreesPerClass ? 0 : peers;
}

std::size_t BoxForest::TreeOf(std::uint32_t position) const {
  const auto after = std::ranges::upper_bound(m_trees, std::size_t{position}, {}, &Tree::first);
  return static_cast<std::size_t>(after - m_trees.begin()) - 1;
}

BoxForest::Tree& BoxForest::Plant(std::vector<Entry> entries) {
  const std::size_t idLimit = std::ranges::max(entries, {}, &Entry::id).id + 1;
  if (m_homes.size() < idLimit) m_homes.resize(idLimit, kNoHome);
  const std::size_t first = NextPosition();
  Tree& tree = m_trees.emplace_back(std::move(entries), first);
  for (std::size_t i = 0; i < tree.ids.size(); ++i) m_homes[tree.ids[i]] = static_cast<std::uint32_t>(tree.first + i);
  return tree;
}

}  // namespace tbx::detail
