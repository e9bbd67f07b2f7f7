#pragma once

// A list of element indices sorted ascending with each one kept once.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace mhns {

/// Sorts `values` ascending and drops the repeats, as std::sort and std::unique do. The lists that the traces sort,
/// a section's triangles or the corners along it, hold some hundreds of indices below a few million, which a sort by
/// the bytes of their values, from the lowest, orders in a few passes over the list without comparing any two; a short
/// list, or one with a value below 0 or of more than 32 bits, goes to std::sort, and one already in order is only rid
/// of its repeats. Either way the result is the one ascending list of the distinct values.
inline void SortUnique(std::vector<long long>& values) {
  if (std::is_sorted(values.begin(), values.end())) {
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return;
  }
  constexpr std::size_t kShortList = 64;
  constexpr int kDigitBits = 8;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  bool byBytes = values.size() >= kShortList;
  long long largest = 0;
  for (const long long value : values) {
    if (value < 0) byBytes = false;
    largest = std::max(largest, value);
  }
  if (largest > static_cast<long long>(UINT32_MAX)) byBytes = false;
  if (!byBytes) {
    std::sort(values.begin(), values.end());
  } else {
    const int bits = std::bit_width(static_cast<std::uint64_t>(largest));
    std::vector<long long> other(values.size());
    long long* from = values.data();
    long long* to = other.data();
    for (int shift = 0; shift < bits; shift += kDigitBits) {
      std::array<std::size_t, kBuckets> start{};
      for (std::size_t i = 0; i < values.size(); ++i) ++start[(from[i] >> shift) & (kBuckets - 1)];
      std::size_t sum = 0;
      for (std::size_t& bucket : start) sum += std::exchange(bucket, sum);
      // Equal digits keep their order, so each pass keeps what the passes before it sorted.
      for (std::size_t i = 0; i < values.size(); ++i) to[start[(from[i] >> shift) & (kBuckets - 1)]++] = from[i];
      std::swap(from, to);
    }
    if (from != values.data()) values.swap(other);
  }
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

}  // namespace mhns
