#pragma once

// The one loop over all cores that the library, the kernel and the programs share.

#include <cstddef>
#include <exception>

namespace tbx {

/// Calls `body(i)` for every i below `count`, on all cores and in no particular order. If calls throw, one of the
/// exceptions is thrown again here once all calls have ended.
/// @param chunkSize how many calls a thread takes at a time; 1 suits a few long ones. A loop of no more calls than
/// that runs on the calling thread.
template <class Body>
void ParallelFor(std::size_t count, const Body& body, std::size_t chunkSize = 64) {
  std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic, chunkSize) if (count > chunkSize)
  for (std::size_t i = 0; i < count; ++i) {
    try {
      body(i);
    } catch (...) {
#pragma omp critical(TbuParallelForFailure)
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tbx
