#pragma once

// A mean that noise at either end of a list of values does not move.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace mhns {

/// The mean of the middle half of the values, a quarter of them (rounded down) dropped at each end; 0 for none.
/// Up to three values are all kept. The values are to be numbers: a NaN has no place in their order, and the
/// result then depends on where it stands in the list.
inline double InterquartileMean(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t m = values.size(), q = m / 4;
  const std::size_t last = m - q;  // One past the last value kept.
  double sum = 0.0;
  for (std::size_t i = q; i < last; ++i) sum += values[i];
  return last > q ? sum / static_cast<double>(last - q) : 0.0;
}

}  // namespace mhns
