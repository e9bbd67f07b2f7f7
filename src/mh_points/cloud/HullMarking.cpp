#include "mh_points/cloud/HullMarking.h"

#include <algorithm>

#include "mh_points/cloud/CloudUtil.h"

namespace mhns::points {
namespace {

/// The positions of the sorted records that form the upper (`side` 1) or the lower (-1) half of their hull.
std::vector<std::size_t> st_HalfHull(const std::vector<HullRecord>& records, double side) {
  const auto at = [&](std::size_t position) { return Vec2{records[position].x, records[position].y}; };
  std::vector<std::size_t> chain;
  for (std::size_t next = 0; next < records.size(); ++next) {
    while (chain.size() >= 2) {
      const Vec2 base = at(chain[chain.size() - 2]);
      if (side * Cross(at(chain.back()) - base, at(next) - base) < 0) break;
      chain.pop_back();
    }
    chain.push_back(next);
  }
  return chain;
}

}  // namespace

bool st_MarkConvexHull(std::vector<HullRecord>& records, std::deque<std::size_t>* hull) {
  if (!kCloudLog.Assert(!records.empty())) return false;

  std::ranges::sort(records);
  for (HullRecord& record : records) record.isOnHull = records.size() <= 3;
  for (const std::size_t position : st_HalfHull(records, 1)) {
    records[position].isOnHull = true;
    if (hull) hull->push_back(position);
  }
  for (const std::size_t position : st_HalfHull(records, -1)) {
    records[position].isOnHull = true;
    if (hull) hull->push_front(position);
  }
  return true;
}

}  // namespace mhns::points
