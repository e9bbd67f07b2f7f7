#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "mh_export.h"

namespace mhns {

// The shared generator, MT19937. Its sequence depends on the last seeding alone; use it from one thread at a time.

/// Seeds the shared generator from an array of keys, of which the low 32 bits count. An empty array changes nothing.
MH_API void g_InitRandomizer(const unsigned long* key, int length);

/// Draws `count` values from [low, high] that are not in `used`, and adds them to it.
/// @param values if not null, receives them in the order drawn.
/// @return how many were drawn: fewer than `count` only when the range has no more.
MH_API int g_GenerateUniqueRandomNumbers(int count, unsigned low, unsigned high, std::set<unsigned>& used,
                                         unsigned* values);

/// A small generator for an algorithm to own, so that its results depend on nothing else that runs.
template <std::uint32_t kMultiplier, std::uint32_t kIncrement>
class CongruentialRandom {
 public:
  static constexpr int kMax = 32767;

  constexpr explicit CongruentialRandom(std::uint32_t seed = 1) : m_state(seed) {}

  /// The next value, from 0 to `kMax`.
  constexpr int Next() {
    m_state = m_state * kMultiplier + kIncrement;
    return static_cast<int>(m_state >> 16) & kMax;
  }

 private:
  std::uint32_t m_state;
};

using LocalRandom = CongruentialRandom<1103515245, 12345>;

/// A name for a temporary work-data slot that no earlier call has given.
MH_API std::string g_GenerateUniqueWorkDataKey();

}  // namespace mhns
