// Reads arbitrary bytes as the files of a mobile-mapping run, split at each "@@\n": times, points, normals, point
// indices, distances, sections, adjacency and a trajectory. What loads is then used as a run would use it.
#include <algorithm>

#include "FuzzInput.h"
#include "mh_points/MhMMSOperation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> pieces = mhns::fuzz::SplitInput(mhns::fuzz::AsText(data, size));
  const auto file = [&](std::size_t i) {
    return mhns::fuzz::WriteInput(i < pieces.size() ? pieces[i] : std::string_view(), ".run" + std::to_string(i));
  };

  MhMMSOperation run;
  const bool times = run.LoadTime(file(0));
  const bool points = run.LoadPoint(file(1));
  const bool normals = run.LoadNormal(file(2));
  run.LoadPointIndex(file(3));
  run.LoadDist(file(4));
  run.LoadSectionData(file(5));
  std::vector<unsigned long long> next, forward, backward;
  MhMMSOperation::ReadAdjacentInfoFile(file(6), next, forward, backward);
  const double origin[3] = {1, 2, 3};
  run.ConstructSectionData(file(7), 0.5, origin);

  const std::size_t end = std::min(run.GetEndIndex(), run.GetBeginIndex() + 16);
  for (std::size_t i = run.GetBeginIndex(); times && i < end; ++i) {
    run.GetSectionIndex(i);
    if (points) run.GetPoint(i, true, true);
    if (points && normals) run.GetNormal(i, true);
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(run.GetSectionNum(), 4); ++i) {
    run.GetSectionCenter(i);
    run.GetTransformedPoint(static_cast<float>(i), MhMMSOperation::Triple{});
  }
  return 0;
}
