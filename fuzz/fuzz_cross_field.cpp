// Reads arbitrary bytes as the files that the field program leaves in its work directory: the faces, and after each
// "@@\n" the points, the normals, the directions and the singular faces, in that order. A file without its piece is
// missing.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_util/MhException.h"
#include "reverse/quad_layout/FieldResult.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string directory = [] {
    const auto path = std::filesystem::temp_directory_path() / ("mh-fuzz-" + std::to_string(getpid()) + "-field");
    std::filesystem::create_directories(path);
    return path.string();
  }();
  constexpr std::array<const char*, 5> kFiles = {"F.txt", "V.txt", "N.txt", "field.txt", "singularity.txt"};
  const std::vector<std::string_view> pieces = mhns::fuzz::SplitInput(mhns::fuzz::AsText(data, size));
  for (std::size_t file = 0; file < kFiles.size(); ++file) {
    const std::string path = directory + "/" + kFiles[file];
    if (file < pieces.size()) {
      mhns::fuzz::WriteFile(path, pieces[file]);
    } else {
      std::filesystem::remove(path);
    }
  }

  tbx::TbmTriangleSet mesh;
  std::vector<MhDirectedVertex> directed;
  std::map<int, long> toDirected;
  std::vector<std::pair<int, int>> singular;
  std::vector<int> concave;
  try {
    mhns::quadlayout::ReadFieldResult(directory, true, &mesh, directed, toDirected, singular, concave);
  } catch (const MhException&) {
    // A corner beyond the points is refused this way.
  }
  return 0;
}
