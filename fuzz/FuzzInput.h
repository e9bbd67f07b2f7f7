#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mhns::fuzz {

/// Replaces the content of the file.
void WriteFile(const std::string& path, std::string_view bytes);

/// The path of a file of this process's own, named with `suffix`, that holds `bytes`.
std::string WriteInput(std::string_view bytes, std::string_view suffix = ".in");

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace mhns::fuzz

namespace tbx {
class TbmTriangleSet;
}

namespace mhns::fuzz {

/// Splits `bytes` at each "@@\n"; the first piece is everything before the first one.
std::vector<std::string_view> SplitInput(std::string_view bytes);

/// A square sheet of 3 by 3 points in the plane z = 0, with a border loop of eight edges.
void MakeSheet(tbx::TbmTriangleSet& mesh);

}  // namespace mhns::fuzz
