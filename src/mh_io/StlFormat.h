#pragma once

#include <array>
#include <bit>
#include <cstddef>

namespace mhns {

static_assert(std::endian::native == std::endian::little, "Binary STL is copied as it lies in memory.");

inline constexpr std::size_t kStlHeaderSize = 80;

struct StlFacet {
  std::array<float, 3> normal;
  std::array<std::array<float, 3>, 3> corners;
};

/// In a binary file, two attribute bytes follow each facet.
inline constexpr std::size_t kStlRecordSize = sizeof(StlFacet) + 2;

}  // namespace mhns
