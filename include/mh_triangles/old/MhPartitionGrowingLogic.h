#pragma once

#include <cmath>
#include <cstddef>
#include <queue>
#include <utility>
#include <vector>

#include "mh_triangles/old/MhPartitionAssignmentTable.h"

/// Regions `R` bid for elements `T`; each element goes to the bid of least error that comes up first.
template <class T, class R>
class MhPartitionGrowingLogic {
 public:
  /// Takes the arguments of MhPartitionAssignmentTable.
  template <class Iterator>
  MhPartitionGrowingLogic(Iterator first, Iterator last, std::size_t size) : m_table(first, last, size) {}

  /// @return False when `e` is already taken.
  bool Push(const T& e, const R& r, double error) {
    if (!kLog.Assert(r) || m_table.IsAssigned(e)) return false;
    m_queue.push({e, r, error});
    return true;
  }

  /// Assigns the element of the best bid that still stands. False when there is none.
  bool PopLeastUnassigned(T* e, R* r) {
    if (!kLog.Assert(e && r)) return false;
    while (!m_queue.empty()) {
      const Bid bid = m_queue.top();
      m_queue.pop();
      if (m_table.IsAssigned(bid.element)) continue;
      m_table.Assign(bid.element);
      *e = bid.element;
      *r = bid.region;
      return true;
    }
    return false;
  }

 private:
  static constexpr mhns::LogSource kLog{"mh_triangles/old/MhPartitionGrowingLogic"};

  struct Bid {
    T element;
    R region;
    double error;
  };

  /// Near ties go to the larger region. Sizes change while bids wait, which a heap bears and a sorted set would not.
  struct ComesLater {
    bool operator()(const Bid& a, const Bid& b) const {
      constexpr double kErrorTolerance = 1e-9;
      if (std::abs(a.error - b.error) > kErrorTolerance) return a.error > b.error;
      return std::pair(a.region->size(), a.region->GetId()) < std::pair(b.region->size(), b.region->GetId());
    }
  };

  MhPartitionAssignmentTable<T> m_table;
  std::priority_queue<Bid, std::vector<Bid>, ComesLater> m_queue;
};
