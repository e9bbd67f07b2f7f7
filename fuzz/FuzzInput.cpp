#include "FuzzInput.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/TbmWpMultiTriangleCreator.h"

namespace mhns::fuzz {

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string WriteInput(std::string_view bytes, std::string_view suffix) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("mh-fuzz-" + std::to_string(getpid()) + std::string(suffix))).string();
  WriteFile(path, bytes);
  return path;
}

std::vector<std::string_view> SplitInput(std::string_view bytes) {
  constexpr std::string_view kSeparator = "@@\n";
  std::vector<std::string_view> pieces;
  for (std::size_t at = bytes.find(kSeparator); at != std::string_view::npos; at = bytes.find(kSeparator)) {
    pieces.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + kSeparator.size());
  }
  pieces.push_back(bytes);
  return pieces;
}

void MakeSheet(tbx::TbmTriangleSet& mesh) {
  tbx::TbmWpMultiTriangleCreator creator;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) creator.AddPoint(static_cast<float>(x), static_cast<float>(y), 0);
  }
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const int corner = 3 * y + x;
      creator.AddTriangle(corner, corner + 1, corner + 4);
      creator.AddTriangle(corner, corner + 4, corner + 3);
    }
  }
  creator.Create(&mesh);
}

}  // namespace mhns::fuzz

/// Open CASCADE's STEP translator loses a few blocks of its own, as in the tests. The leak sanitizer looks for this
/// function by name, so it is kept although nothing calls it.
extern "C" __attribute__((used, retain, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libTKernel\nleak:libTKXSBase\nleak:libTKSTEP\n";
}
