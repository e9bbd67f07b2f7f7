// The building blocks of TbmTriangleSet. They are in a header only so that its accessors can be inline.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/TbmPolygonSet.h"
#include "mh_export.h"

namespace tbx {

/// The index that an end iterator holds: above every element, however the mesh grows.
inline constexpr int kEndIndex = INT32_MAX;

namespace detail {

/// Which indices of one element kind are alive. One bit each, so a walk skips 64 dead ones at a time.
class LiveSet {
 public:
  bool Contains(TbmIndex index) const {
    const auto at = static_cast<std::uint64_t>(index);
    return at < static_cast<std::uint64_t>(m_limit) && ((m_words[at / 64] >> (at % 64)) & 1) != 0;
  }

  /// The smallest live index above `index`, or kEndIndex.
  int After(TbmIndex index) const {
    if (index >= m_limit - 1) return kEndIndex;
    const std::size_t from = index < 0 ? 0 : static_cast<std::size_t>(index) + 1;
    std::size_t word = from / 64;
    if (word >= m_words.size()) return kEndIndex;
    if (const std::uint64_t rest = m_words[word] >> (from % 64)) return static_cast<int>(from) + std::countr_zero(rest);
    while (++word < m_words.size()) {
      if (m_words[word] != 0) return static_cast<int>(word * 64) + std::countr_zero(m_words[word]);
    }
    return kEndIndex;
  }

  int count() const { return m_count; }
  int limit() const { return m_limit; }
  const std::vector<std::uint64_t>& words() const { return m_words; }

  void Reserve(std::size_t limit) { m_words.reserve(limit / 64 + 1); }

  /// Hands out the next index.
  int Append(bool alive) {
    if (m_limit % 64 == 0) m_words.push_back(0);
    m_words.back() |= std::uint64_t{alive} << (m_limit % 64);
    m_count += alive;
    return m_limit++;
  }

  void Erase(int index) {
    m_words[index / 64] &= ~(std::uint64_t{1} << (index % 64));
    --m_count;
  }

 private:
  std::vector<std::uint64_t> m_words;
  int m_limit = 0;
  int m_count = 0;
};

/// Many doubly linked lists in two flat arrays. A node is in at most one list, and joins or leaves it in constant time
/// whatever its length.
struct NodeLists {
  static constexpr int kNone = -1;

  struct Head {
    int first = kNone;
    int size = 0;
  };
  struct Link {
    int next = kNone;
    int previous = kNone;  ///< For the first node of a list, the last.
  };

  std::vector<Head> heads;
  std::vector<Link> links;

  void Append(int list, int node);
  void Remove(int list, int node);
  /// Lets two nodes of different lists take each other's place.
  void Exchange(int listA, int nodeA, int listB, int nodeB);
};

/// One of the NodeLists as a range, whose nodes `Decode` turns into what the caller wants to see.
template <class Decode>
class NodeRange {
 public:
  using value_type = decltype(std::declval<Decode>()(0));

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = NodeRange::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    iterator() = default;
    iterator(const NodeLists* lists, int node, Decode decode) : m_lists(lists), m_node(node), m_decode(decode) {}

    value_type operator*() const { return m_decode(m_node); }
    iterator& operator++() {
      m_node = m_lists->links[m_node].next;
      return *this;
    }
    iterator operator++(int) {
      const iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return m_node == other.m_node; }

   private:
    const NodeLists* m_lists = nullptr;
    int m_node = NodeLists::kNone;
    [[no_unique_address]] Decode m_decode{};
  };

  NodeRange(const NodeLists& lists, bool exists, TbmIndex list, Decode decode = {})
      : m_lists(&lists), m_head(exists ? lists.heads[list] : NodeLists::Head{}), m_decode(decode) {}

  iterator begin() const { return {m_lists, m_head.first, m_decode}; }
  iterator end() const { return {m_lists, NodeLists::kNone, m_decode}; }
  std::size_t size() const { return static_cast<std::size_t>(m_head.size); }
  bool empty() const { return m_head.size == 0; }
  value_type front() const { return m_decode(m_head.first); }
  value_type back() const { return m_decode(m_lists->links[m_head.first].previous); }

 private:
  const NodeLists* m_lists;
  NodeLists::Head m_head;
  [[no_unique_address]] Decode m_decode;
};

/// One optional normal for each element.
struct NormalStore {
  bool attached = false;
  // Mutable because atomic_ref cannot load through a reference to const.
  mutable std::vector<std::array<float, 3>> values;
  mutable std::vector<std::uint8_t> valid;
};

/// One optional value of a fixed size for each element. A page holds the "written" flags of its elements, then their
/// values, and exists from its first write on.
class MH_API WorkDataSlot {
 public:
  static constexpr int kPageLength = 256;

  WorkDataSlot() = default;
  WorkDataSlot(unsigned long id, int kind, std::string name, std::size_t valueSize);
  WorkDataSlot(const WorkDataSlot& other);
  WorkDataSlot(WorkDataSlot&& other) noexcept { Swap(other); }
  WorkDataSlot& operator=(WorkDataSlot other) noexcept {
    Swap(other);
    return *this;
  }
  ~WorkDataSlot() { Clear(); }

  bool attached() const { return m_kind >= 0; }
  unsigned long id() const { return m_id; }
  int kind() const { return m_kind; }
  const std::string& name() const { return m_name; }
  std::size_t valueSize() const { return m_valueSize; }

  /// The element's value; null when it has none.
  const std::byte* Find(std::size_t index) const {
    const std::byte* page = PageOf(index);
    return page && page[index % kPageLength] != std::byte{0} ? page + ValueOffset(index) : nullptr;
  }

  /// Marks the element's value as written and returns where it goes.
  std::byte* Claim(std::size_t index) {
    std::byte* page = PageOf(index);
    if (!page) page = CreatePageOf(index);
    page[index % kPageLength] = std::byte{1};
    return page + ValueOffset(index);
  }

  void Erase(std::size_t index) {
    if (std::byte* page = PageOf(index)) page[index % kPageLength] = std::byte{0};
  }

  /// Makes every index below `limit` addressable.
  void Cover(std::size_t limit);
  void ReleasePageOf(std::size_t index);
  /// Drops all values and the room for them.
  void Clear();

 private:
  std::byte* PageOf(std::size_t index) const {
    return std::atomic_ref(m_pages[index / kPageLength]).load(std::memory_order_acquire);
  }
  std::size_t ValueOffset(std::size_t index) const { return kPageLength + index % kPageLength * m_valueSize; }
  std::size_t PageSize() const { return kPageLength * (1 + m_valueSize); }
  std::byte* CreatePageOf(std::size_t index);
  void Swap(WorkDataSlot& other) noexcept;

  unsigned long m_id = 0;
  int m_kind = -1;
  std::size_t m_valueSize = 0;
  mutable std::vector<std::byte*> m_pages;
  std::string m_name;
};

class QueryCaches;
class MeshSerializer;

}  // namespace detail
}  // namespace tbx
