#include "foundation/TbuParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// Plain data written before each loop, changed inside it and read after it: the loop must order these accesses, or
// the thread-sanitizer build reports them. The later rounds run on workers that the first one left waiting.
TEST(ParallelFor, OrdersPlainDataBeforeAndAfterTheLoop) {
  std::vector<long> values(10000);
  for (long round = 0; round < 4; ++round) {
    std::iota(values.begin(), values.end(), round);
    tbx::ParallelFor(values.size(), [&](std::size_t i) { values[i] = 2 * values[i] + 1; });
    long sum = std::accumulate(values.begin(), values.end(), 0L);
    const long n = static_cast<long>(values.size());
    EXPECT_EQ(sum, n * (n - 1) + n * (2 * round + 1));
  }
}

TEST(ParallelFor, ThrowsOnceEveryCallHasEnded) {
  std::atomic<int> calls = 0;
  EXPECT_THROW(tbx::ParallelFor(
                   1000,
                   [&](std::size_t i) {
                     ++calls;
                     if (i % 100 == 7) throw std::runtime_error("bad element");
                   },
                   1),
               std::runtime_error);
  EXPECT_EQ(calls, 1000);
}

}  // namespace
