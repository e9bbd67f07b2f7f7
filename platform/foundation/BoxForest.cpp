#include "BoxForest.h"

#include <bit>
#include <iterator>
#include <utility>

namespace tbx::detail {
namespace {

constexpr std::size_t kMaxLeafSize = 8;

/// Trees are told apart by size in factors of four, and three of one size class may stand side by side. So a box is
/// sorted anew about half as often as with one tree a class, while a query looks at a few more roots.
constexpr int kSizeClassBits = 2;
constexpr std::size_t kTreesPerClass = 3;

int st_SizeClass(std::size_t size) { return std::bit_width(size) / kSizeClassBits; }

/// Halved first, so that it cannot overflow.
float st_Centre(const BoxForest::Entry& entry, int axis) {
  return 0.5f * entry.box.min[axis] + 0.5f * entry.box.max[axis];
}

}  // namespace

BoxForest::Tree::Tree(std::vector<Entry> unsorted) : entries(std::move(unsorted)), liveCount(entries.size()) {
  while ((kMaxLeafSize << depth) < entries.size()) ++depth;
  const std::size_t leafCount = std::size_t{1} << depth;
  Sort(0, leafCount);
  nodes = BoxHeap(leafCount, [this](std::size_t leaf) { return BoxOfLeaf(leaf); });
}

FloatBox BoxForest::Tree::BoxOfLeaf(std::size_t leaf) const {
  FloatBox box;
  for (std::size_t i = FirstOfLeaf(leaf); i < FirstOfLeaf(leaf + 1); ++i) box.Add(entries[i].box);
  return box;
}

// Splits at the median along the axis on which the centres spread most. How ties fall shapes the tree, never an answer.
void BoxForest::Tree::Sort(std::size_t firstLeaf, std::size_t leafCount) {
  if (leafCount == 1) return;
  const std::size_t half = leafCount / 2;
  Entry* const first = entries.data() + FirstOfLeaf(firstLeaf);
  Entry* const middle = entries.data() + FirstOfLeaf(firstLeaf + half);
  Entry* const last = entries.data() + FirstOfLeaf(firstLeaf + leafCount);

  FloatBox centres;
  for (const Entry* entry = first; entry != last; ++entry) {
    centres.Add(std::array{st_Centre(*entry, 0), st_Centre(*entry, 1), st_Centre(*entry, 2)});
  }
  const auto spread = [&](int axis) { return centres.max[axis] - centres.min[axis]; };
  const int axis = std::ranges::max({0, 1, 2}, {}, spread);
  std::nth_element(first, middle, last,
                   [axis](const Entry& a, const Entry& b) { return st_Centre(a, axis) < st_Centre(b, axis); });

  Sort(firstLeaf, half);
  Sort(firstLeaf + half, half);
}

void BoxForest::Insert(std::vector<Entry> entries) {
  if (entries.empty()) return;
  // The trees at the back that are no larger than the new one join it once there are enough of them.
  for (;;) {
    const int sizeClass = st_SizeClass(entries.size());
    std::size_t peers = 0;
    while (peers < m_trees.size() && st_SizeClass(m_trees[m_trees.size() - 1 - peers].liveCount) <= sizeClass) ++peers;
    if (peers < kTreesPerClass) break;
    for (; peers > 0; --peers, m_trees.pop_back()) {
      std::ranges::copy_if(m_trees.back().entries, std::back_inserter(entries),
                           [](const Entry& entry) { return !entry.box.empty(); });
    }
  }

  const std::size_t idLimit = std::ranges::max(entries, {}, &Entry::id).id + 1;
  if (m_homes.size() < idLimit) m_homes.resize(idLimit);
  const int tree = static_cast<int>(m_trees.size());
  int position = 0;
  for (const Entry& entry : m_trees.emplace_back(std::move(entries)).entries) m_homes[entry.id] = {tree, position++};
}

void BoxForest::Remove(int id) {
  if (id >= std::ssize(m_homes) || m_homes[id].tree < 0) return;
  const Home home = std::exchange(m_homes[id], {});
  Tree& tree = m_trees[home.tree];
  tree.entries[home.position].box = {};
  --tree.liveCount;
  const std::size_t leaf = tree.LeafOf(home.position);
  tree.nodes.SetLeaf(leaf, tree.BoxOfLeaf(leaf));
}

}  // namespace tbx::detail
