#include <algorithm>
#include <atomic>
#include <iterator>
#include <random>
#include <span>

#include "mh_util/MhRandom.h"

namespace mhns {
namespace {

/// The array seeding of Matsumoto and Nishimura, in the form of a seed sequence that yields the state itself.
class st_KeySeeding {
 public:
  using result_type = std::uint32_t;

  explicit st_KeySeeding(std::span<const unsigned long> key) : m_key(key) {}

  template <class Iterator>
  void generate(Iterator first, Iterator /*last*/) const {
    std::uint32_t state[kSize] = {19650218};
    const auto scrambled = [&](std::uint32_t i) { return state[i - 1] ^ (state[i - 1] >> 30); };
    for (std::uint32_t i = 1; i < kSize; ++i) state[i] = 1812433253U * scrambled(i) + i;

    std::uint32_t position = 1;
    const auto advance = [&] {
      if (++position < kSize) return;
      state[0] = state[kSize - 1];
      position = 1;
    };
    for (std::size_t step = 0; step < std::max<std::size_t>(kSize, m_key.size()); ++step, advance()) {
      const std::size_t word = step % m_key.size();
      state[position] =
          (state[position] ^ (scrambled(position) * 1664525U)) + static_cast<std::uint32_t>(m_key[word] + word);
    }
    for (std::uint32_t step = 1; step < kSize; ++step, advance()) {
      state[position] = (state[position] ^ (scrambled(position) * 1566083941U)) - position;
    }
    state[0] = 0x80000000U;
    std::ranges::copy(state, first);
  }

 private:
  static constexpr std::uint32_t kSize = std::mt19937::state_size;

  std::span<const unsigned long> m_key;
};

std::mt19937& st_Generator() {
  static std::mt19937 generator;
  return generator;
}

std::uint32_t st_NextRandom() { return static_cast<std::uint32_t>(st_Generator()()); }

}  // namespace

void g_InitRandomizer(const unsigned long* key, int length) {
  if (key == nullptr || length < 1) return;
  st_KeySeeding seeding({key, static_cast<std::size_t>(length)});
  st_Generator().seed(seeding);
}

int g_GenerateUniqueRandomNumbers(int count, unsigned low, unsigned high, std::set<unsigned>& used, unsigned* values) {
  if (count < 1 || low > high) return 0;

  const std::int64_t span = std::int64_t{high} - low + 1;
  const bool mayRunOut = std::ssize(used) + count > span;
  if (mayRunOut) {
    const std::int64_t taken = std::distance(used.lower_bound(low), used.upper_bound(high));
    count = static_cast<int>(std::min<std::int64_t>(count, span - taken));
  }

  for (int drawn = 0; drawn < count;) {
    const unsigned value = low + static_cast<unsigned>(st_NextRandom() % span);
    if (!used.insert(value).second) continue;
    if (values != nullptr) values[drawn] = value;
    ++drawn;
  }
  return count;
}

std::string g_GenerateUniqueWorkDataKey() {
  static std::atomic<std::int32_t> counter{0};
  return "MH_WORK_NORMAL_KEY_" + std::to_string(++counter);
}

}  // namespace mhns
