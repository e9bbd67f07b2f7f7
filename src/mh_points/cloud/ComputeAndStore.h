#pragma once

#include <algorithm>
#include <type_traits>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "mh_util/MhProgress.h"

namespace mhns::points {

/// Calls `store(i, compute(i))` for every i below `count`. The computing is spread over all cores, a batch at a time;
/// storing, which writes work data, and the talk with the host stay on the calling thread and in order.
/// @return false when cancelled, or as soon as `store` returns false.
template <class Compute, class Store>
bool ComputeAndStore(std::size_t count, const Progress& progress, const Compute& compute, const Store& store) {
  constexpr std::size_t kBatchSize = 16384;
  std::vector<std::invoke_result_t<Compute, std::size_t>> results;
  for (std::size_t first = 0; first < count; first += kBatchSize) {
    results.resize(std::min(kBatchSize, count - first));
    tbx::ParallelFor(results.size(), [&](std::size_t i) { results[i] = compute(first + i); });
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (!progress.Continue(first + i, count) || !store(first + i, results[i])) return false;
    }
  }
  return true;
}

}  // namespace mhns::points
