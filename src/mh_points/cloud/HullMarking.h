#pragma once

#include <cstddef>
#include <deque>
#include <vector>

namespace mhns::points {

struct HullRecord {
  double x, y;
  std::size_t tag;  ///< The caller's reference to the source of the record.
  bool isOnHull = false;

  auto operator<=>(const HullRecord&) const = default;
};

/// Sorts the records and flags the corners of their convex hull; up to three records are all flagged.
/// @param hull null, or receives the positions of the corners in the sorted records: clockwise from the last record
///        round to it again, with the first record twice in the middle.
/// @return false if there are no records.
bool st_MarkConvexHull(std::vector<HullRecord>& records, std::deque<std::size_t>* hull);

}  // namespace mhns::points
