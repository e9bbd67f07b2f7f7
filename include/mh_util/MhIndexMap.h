#pragma once

// A map whose keys are the indices of a mesh's elements, held in one array that the index addresses.

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace mhns {

/// The part of an ordered map that per-vertex records need, for keys that are element indices: small, not negative,
/// most of them used. A lookup reads one entry of an array where a tree would chase a pointer per level, which is
/// what walks across a mesh do at every step. It visits its entries in ascending key, as the ordered map does; a
/// negative key is never held (`find` gives `end`, `emplace` refuses it, `at` and `operator[]` throw).
template <class Value>
class IndexMap {
 public:
  using key_type = long long;
  using mapped_type = Value;
  using value_type = std::pair<key_type, Value>;

  template <class Entry>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = IndexMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;

    Iterator() = default;
    Iterator(Entry* entry, Entry* last) : m_entry(entry), m_last(last) { SkipEmpty(); }
    /// A non-const iterator converts to a const one.
    template <class Other>
    requires(!std::is_same_v<Other, Entry>) Iterator(const Iterator<Other>& other)
        : m_entry(other.m_entry), m_last(other.m_last) {}

    reference operator*() const { return *m_entry; }
    pointer operator->() const { return m_entry; }
    Iterator& operator++() {
      ++m_entry;
      SkipEmpty();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_entry == b.m_entry; }

   private:
    template <class>
    friend class Iterator;
    void SkipEmpty() {
      while (m_entry != m_last && m_entry->first < 0) ++m_entry;
    }
    Entry* m_entry = nullptr;
    Entry* m_last = nullptr;
  };
  using iterator = Iterator<value_type>;
  using const_iterator = Iterator<const value_type>;

  iterator begin() { return {m_entries.data(), m_entries.data() + m_entries.size()}; }
  iterator end() { return {m_entries.data() + m_entries.size(), m_entries.data() + m_entries.size()}; }
  const_iterator begin() const { return {m_entries.data(), m_entries.data() + m_entries.size()}; }
  const_iterator end() const { return {m_entries.data() + m_entries.size(), m_entries.data() + m_entries.size()}; }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  void clear() {
    m_entries.clear();
    m_size = 0;
  }

  iterator find(key_type key) { return Holds(key) ? At(key) : end(); }
  const_iterator find(key_type key) const { return Holds(key) ? At(key) : end(); }
  bool contains(key_type key) const { return Holds(key); }
  std::size_t count(key_type key) const { return Holds(key) ? 1 : 0; }

  Value& at(key_type key) {
    if (!Holds(key)) throw std::out_of_range("IndexMap::at");
    return m_entries[static_cast<std::size_t>(key)].second;
  }
  const Value& at(key_type key) const {
    if (!Holds(key)) throw std::out_of_range("IndexMap::at");
    return m_entries[static_cast<std::size_t>(key)].second;
  }

  /// The value of `key`, made by default when it has none.
  Value& operator[](key_type key) {
    if (key < 0) throw std::out_of_range("IndexMap::operator[]");
    return Place(key, Value{}).first->second;
  }

  /// Adds the value unless the key has one. @return where the key's value is, and whether it was added.
  std::pair<iterator, bool> emplace(key_type key, const Value& value) {
    if (key < 0) return {end(), false};
    return Place(key, value);
  }

 private:
  bool Holds(key_type key) const {
    return key >= 0 && static_cast<std::size_t>(key) < m_entries.size() &&
           m_entries[static_cast<std::size_t>(key)].first >= 0;
  }
  iterator At(key_type key) {
    value_type* all = m_entries.data();
    return {all + key, all + m_entries.size()};
  }
  const_iterator At(key_type key) const {
    const value_type* all = m_entries.data();
    return {all + key, all + m_entries.size()};
  }
  std::pair<iterator, bool> Place(key_type key, const Value& value) {
    const auto slot = static_cast<std::size_t>(key);
    if (slot >= m_entries.size()) m_entries.resize(slot + 1, value_type{-1, Value{}});
    const bool added = m_entries[slot].first < 0;
    if (added) {
      m_entries[slot] = {key, value};
      ++m_size;
    }
    return {At(key), added};
  }

  /// Entry k holds key k, or -1 when k has no value.
  std::vector<value_type> m_entries;
  std::size_t m_size = 0;
};

}  // namespace mhns
