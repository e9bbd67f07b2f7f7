// Reads arbitrary bytes as a PLY file, both as triangles and as points.
#include <vector>

#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_io/MhPly2Mp.h"
#include "mh_io/MhPly2Mt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".ply");
  tbx::TbmTriangleSet mesh;
  MhPly2Mt(path).ConvPly2WpDefMt(&mesh);

  for (const bool outOfCore : {false, true}) {
    MhPly2Mp points(path, outOfCore);
    points.GetPointNum();
    constexpr std::uint32_t kChunk = 7;
    std::vector<float> coordinates(3 * kChunk), normals(3 * kChunk);
    for (int pass = 0; pass < 2; ++pass) {
      bool end = false;
      for (int chunk = 0; !end && chunk < 1000; ++chunk) {
        std::uint32_t count = kChunk;
        if (!points.Read(&count, coordinates.data(), normals.data(), nullptr, nullptr, &end)) break;
      }
      if (!points.Rewind()) break;
    }
  }
  return 0;
}
