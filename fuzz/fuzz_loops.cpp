// Reads arbitrary bytes as the files of a boundary simplification: the main file, then after each "@@\n" the points
// of the next loop.
#include <filesystem>

#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhBoundarySimplification.h"
#include "mh_polygon/boundary/LoopFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMostLoopFiles = 8;
  const std::vector<std::string_view> pieces = mhns::fuzz::SplitInput(mhns::fuzz::AsText(data, size));
  const std::string path = mhns::fuzz::WriteInput(pieces[0], ".loops");
  for (std::size_t loop = 0; loop < kMostLoopFiles; ++loop) {
    const std::string points = mhns::boundary::LoopPointsPath(path, loop);
    if (loop + 1 < pieces.size()) {
      mhns::fuzz::WriteFile(points, pieces[loop + 1]);
    } else {
      std::filesystem::remove(points);
    }
  }

  tbx::TbmTriangleSet mesh;
  mhns::fuzz::MakeSheet(mesh);
  double eps = 0, meanEdgeLength = 0;
  std::vector<MhSimplifyPolygonBoundary::LOOP> loops;
  MhSimplifyPolygonBoundary::ReadLoops(path.c_str(), &mesh, &eps, &meanEdgeLength, &loops);
  return 0;
}
