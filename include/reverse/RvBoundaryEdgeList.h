#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "mh_export.h"

namespace mhns {

/// Advances the stamp of boundary-edge lists: called by every change of a list that names boundary edges in a record
/// of a reverse model (a border edge, a fillet, a vertex blend, a base region).
MH_API void g_TouchBoundaryEdgeLists() noexcept;
/// The stamp of boundary-edge lists, shared by all models. An index of where edges are named is current as long as
/// the stamp has not moved since it was built, and its records have not been added, removed or swapped.
MH_API std::uint64_t g_GetBoundaryEdgeListStamp() noexcept;

/// A change in place of a record's list of boundary-edge ids, for the statement that asks for it. It advances the stamp
/// of boundary-edge lists when it is made and when it goes, so that a write through it is noticed; a reference taken
/// from it must not outlive that statement.
template <class T>
class RvBoundaryEdgeListEdit {
 public:
  explicit RvBoundaryEdgeListEdit(T& value) : m_value(value) { g_TouchBoundaryEdgeLists(); }
  RvBoundaryEdgeListEdit(const RvBoundaryEdgeListEdit&) = delete;
  RvBoundaryEdgeListEdit& operator=(const RvBoundaryEdgeListEdit&) = delete;
  ~RvBoundaryEdgeListEdit() { g_TouchBoundaryEdgeLists(); }

  RvBoundaryEdgeListEdit& operator=(T value) {
    m_value = std::move(value);
    return *this;
  }
  // No conversion to T& and no operator*: either would let a caller keep a reference past the statement.
  T* operator->() const { return &m_value; }

 private:
  T& m_value;
};

/// A record's list (or lists) of boundary-edge ids. Every copy, move, assignment and change advances the stamp of
/// boundary-edge lists. It hands out no mutable reference: a write through one, made after an index was built,
/// would go unnoticed.
template <class T>
class RvBoundaryEdgeList {
 public:
  RvBoundaryEdgeList() = default;
  RvBoundaryEdgeList(const RvBoundaryEdgeList& other) : m_value(other.m_value) { g_TouchBoundaryEdgeLists(); }
  RvBoundaryEdgeList(RvBoundaryEdgeList&& other) noexcept : m_value(std::move(other.m_value)) {
    g_TouchBoundaryEdgeLists();
  }
  RvBoundaryEdgeList& operator=(const RvBoundaryEdgeList& other) {
    g_TouchBoundaryEdgeLists();
    m_value = other.m_value;
    return *this;
  }
  RvBoundaryEdgeList& operator=(RvBoundaryEdgeList&& other) noexcept {
    g_TouchBoundaryEdgeLists();
    m_value = std::move(other.m_value);
    return *this;
  }
  ~RvBoundaryEdgeList() = default;

  const T& Get() const { return m_value; }
  void Set(T value) {
    g_TouchBoundaryEdgeLists();
    m_value = std::move(value);
  }
  /// The value, or the part of it that `select(T&)` gives, to be changed in place within one statement.
  RvBoundaryEdgeListEdit<T> Edit() { return RvBoundaryEdgeListEdit<T>(m_value); }
  template <class Select>
  auto EditPart(Select&& select) {
    using Part = std::remove_reference_t<decltype(select(m_value))>;
    return RvBoundaryEdgeListEdit<Part>(std::forward<Select>(select)(m_value));
  }
  /// Changes the value in place: `edit(T&)`, whose result is returned.
  template <class Edit>
  decltype(auto) Modify(Edit&& edit) {
    g_TouchBoundaryEdgeLists();
    return std::forward<Edit>(edit)(m_value);
  }

 private:
  T m_value{};
};

}  // namespace mhns
