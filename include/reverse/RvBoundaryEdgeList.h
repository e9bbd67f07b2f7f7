#pragma once

#include <cstdint>
#include <utility>

#include "mh_export.h"

namespace mhns {

/// Advances the stamp of boundary-edge lists: called by every change of a list that names boundary edges in a record
/// of a reverse model (a border edge, a fillet, a vertex blend, a base region).
MH_API void g_TouchBoundaryEdgeLists() noexcept;
/// The stamp of boundary-edge lists, shared by all models. An index of where edges are named is current as long as
/// the stamp has not moved since it was built, and its records have not been added, removed or swapped.
MH_API std::uint64_t g_GetBoundaryEdgeListStamp() noexcept;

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
