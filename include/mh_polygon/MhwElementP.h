#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"
#include "vector/Vec3.h"

/// What MhwVertexP, MhwEdgeP and MhwTriangleP share. A handle is a container and an index: a small value that owns
/// nothing and is cheap to pass, sort and hash. Its constness says nothing about the mesh.
///
/// A handle may outlive its element. It is then null, as an empty one is, and stays so, since indices are not reused.
/// Every member may be called on a null handle:
/// - the Get, Set and Calc members log a soft assertion and fail, as they do for a null pointer;
/// - the members that return values and ranges quietly give zeros, empty handles and empty ranges.
template <class Handle>
class MhwElementP {
 public:
  MhwElementP() = default;
  template <std::integral Index>
  MhwElementP(tbx::TbmTriangleSet* container, Index index) : m_container(container), m_index(static_cast<int>(index)) {}

  tbx::TbmTriangleSet* container() const { return m_container; }
  /// -1 in an empty handle.
  int index() const { return m_index; }
  int GetIndex() const { return m_index; }

  bool IsNull() const { return !self().IsValid(); }
  explicit operator bool() const { return self().IsValid(); }

  Handle* operator->() { return static_cast<Handle*>(this); }
  const Handle* operator->() const { return &self(); }

  friend bool operator==(const Handle& a, const Handle& b) {
    return a.m_index == b.m_index && a.m_container == b.m_container;
  }
  /// By index. The container only tells apart the equal indices of different meshes.
  friend std::strong_ordering operator<=>(const Handle& a, const Handle& b) {
    return a.m_index != b.m_index ? a.m_index <=> b.m_index : std::compare_three_way()(a.m_container, b.m_container);
  }

 protected:
  const Handle& self() const { return static_cast<const Handle&>(*this); }

  tbx::TbmTriangleSet* m_container = nullptr;
  int m_index = -1;
};

namespace mhns {

struct HandleHash {
  template <class Handle>
  std::size_t operator()(const Handle& handle) const noexcept {
    return static_cast<std::size_t>(handle.index());
  }
};

/// A range of the container's indices, seen as handles. Nothing is allocated.
///
/// An adjacency range is spoilt by any edit at its element: loop over ToVector() to add or delete on the way.
template <class Handle, class IndexRange>
class HandleRange {
  using IndexIterator = decltype(std::declval<const IndexRange&>().begin());

 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Handle;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Handle;

    iterator() = default;
    iterator(tbx::TbmTriangleSet* container, IndexIterator position) : m_container(container), m_position(position) {}

    Handle operator*() const { return Handle(m_container, *m_position); }
    iterator& operator++() {
      ++m_position;
      return *this;
    }
    iterator operator++(int) { return {m_container, m_position++}; }
    bool operator==(const iterator& other) const { return m_position == other.m_position; }

   private:
    tbx::TbmTriangleSet* m_container = nullptr;
    IndexIterator m_position{};
  };

  HandleRange() = default;
  HandleRange(tbx::TbmTriangleSet* container, const IndexRange& indices)
      : m_container(container), m_begin(indices.begin()), m_end(indices.end()), m_size(indices.size()) {}

  iterator begin() const { return {m_container, m_begin}; }
  iterator end() const { return {m_container, m_end}; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  /// Walks to the position, so it suits short ranges; an empty handle beyond the end.
  Handle operator[](std::size_t position) const {
    if (position >= m_size) return Handle();
    IndexIterator found = m_begin;
    for (; position > 0; --position) ++found;
    return Handle(m_container, *found);
  }
  Handle front() const { return (*this)[0]; }
  Handle back() const { return (*this)[m_size - 1]; }

  /// Replaces the content of a vector, whose capacity is kept.
  void CopyTo(std::vector<Handle>& handles) const {
    handles.clear();
    handles.reserve(m_size);
    for (const Handle handle : *this) handles.push_back(handle);
  }
  std::vector<Handle> ToVector() const {
    std::vector<Handle> handles;
    CopyTo(handles);
    return handles;
  }

 private:
  tbx::TbmTriangleSet* m_container = nullptr;
  IndexIterator m_begin{};
  IndexIterator m_end{};
  std::size_t m_size = 0;
};

using EdgeRange = HandleRange<MhwEdgeP, tbx::TbmTriangleSet::EdgeRange>;
using TriangleRange = HandleRange<MhwTriangleP, tbx::TbmTriangleSet::TriangleRange>;
using NeighbourRange = HandleRange<MhwVertexP, tbx::TbmTriangleSet::NeighborRange>;

/// All live elements of one kind.
template <class Handle>
using MeshRange = HandleRange<Handle, tbx::TbmElementRange<static_cast<tbx::TbmElementKind>(Handle::kDimension)>>;

/// The point of a vertex that is known to be alive.
inline Vec3 PointOfLiveVertex(const tbx::TbmTriangleSet& container, int vertex) {
  const auto [x, y, z] = container.Point(vertex);
  return {x, y, z};
}

}  // namespace mhns

template <class Handle, class IndexRange>
inline constexpr bool std::ranges::enable_borrowed_range<mhns::HandleRange<Handle, IndexRange>> = true;
