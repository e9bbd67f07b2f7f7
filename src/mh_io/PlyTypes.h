#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "mh_io/MhPlyFormat.h"

namespace mhns {

/// By e_ply_storage_mode and by e_ply_type.
inline constexpr std::array<std::string_view, 3> kPlyModeNames{"binary_big_endian", "binary_little_endian", "ascii"};
inline constexpr std::array<std::string_view, 16> kPlyTypeNames{
    "int8", "uint8", "int16", "uint16", "int32", "uint32", "float32", "float64",
    "char", "uchar", "short", "ushort", "int",   "uint",   "float",   "double"};

/// Calls `action` with a zero of the C++ type that stands for `type`.
template <class Action>
auto WithPlyType(e_ply_type type, const Action& action) {
  switch (type % PLY_CHAR) {
    case PLY_INT8: return action(std::int8_t{});
    case PLY_UINT8: return action(std::uint8_t{});
    case PLY_INT16: return action(std::int16_t{});
    case PLY_UINT16: return action(std::uint16_t{});
    case PLY_INT32: return action(std::int32_t{});
    case PLY_UINT32: return action(std::uint32_t{});
    case PLY_FLOAT32: return action(float{});
    default: return action(double{});
  }
}

/// Turns the bytes of a number from the order of a binary mode to the machine's, or back.
template <std::size_t N>
std::array<char, N> InOtherOrder(std::array<char, N> bytes, e_ply_storage_mode mode) {
  if ((mode == PLY_BIG_ENDIAN) != (std::endian::native == std::endian::big)) std::ranges::reverse(bytes);
  return bytes;
}

}  // namespace mhns
