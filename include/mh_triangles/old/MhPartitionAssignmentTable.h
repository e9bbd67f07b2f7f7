#pragma once

#include <cstddef>
#include <vector>

#include "mh_util/MhReport.h"

/// Tells which elements no region has claimed yet. `T` is a pointer to something with a `GetId()`.
template <class T>
class MhPartitionAssignmentTable {
 public:
  /// All elements of the range start unassigned; their ids must be below `size`.
  template <class Iterator>
  MhPartitionAssignmentTable(Iterator first, Iterator last, std::size_t size) : m_slots(size) {
    for (; first != last; ++first) {
      if (kLog.Assert(*first && (*first)->GetId() < size)) m_slots[(*first)->GetId()] = *first;
    }
  }

  /// An element that the table never held counts as assigned.
  bool IsAssigned(const T& e) const { return !kLog.Assert(e) || e->GetId() >= m_slots.size() || !m_slots[e->GetId()]; }

  void Assign(const T& e) {
    if (kLog.Assert(!IsAssigned(e))) m_slots[e->GetId()] = nullptr;
  }

  bool FullAssigned() {
    CleanTail();
    return m_slots.empty();
  }

  /// The unassigned element of highest id.
  T GetNextUnassigned() { return kLog.Assert(!FullAssigned()) ? m_slots.back() : nullptr; }

 private:
  static constexpr mhns::LogSource kLog{"mh_triangles/old/MhPartitionAssignmentTable"};

  void CleanTail() {
    while (!m_slots.empty() && !m_slots.back()) m_slots.pop_back();
  }

  std::vector<T> m_slots;  ///< By id; null once assigned.
};
