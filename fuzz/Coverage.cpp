// GCC reports every block it enters to __sanitizer_cov_trace_pc. Each block bumps a counter of the section that
// libFuzzer reads as extra coverage, chosen by the block's address.
#include <cstdint>

namespace {
constexpr std::uintptr_t kCounterCount = 1 << 16;
__attribute__((section("__libfuzzer_extra_counters"), used)) std::uint8_t g_counters[kCounterCount];
}  // namespace

extern "C" __attribute__((no_sanitize_coverage, no_sanitize_address)) void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  ++g_counters[(pc ^ (pc >> 16)) % kCounterCount];
}

// GCC also traces comparisons of floating-point numbers, which libFuzzer does not take.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
