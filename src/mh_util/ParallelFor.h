#pragma once

#include <cstddef>
#include <exception>

namespace mhns {

/// Calls `body(i)` for every i below `count`, on all cores and in no particular order. If calls throw, one of the
/// exceptions is thrown again here once all calls have ended.
template <class Body>
void ParallelFor(std::size_t count, const Body& body) {
  constexpr std::size_t kChunkSize = 64;
  std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic, kChunkSize) if (count > kChunkSize)
  for (std::size_t i = 0; i < count; ++i) {
    try {
      body(i);
    } catch (...) {
#pragma omp critical(MhParallelForFailure)
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace mhns
