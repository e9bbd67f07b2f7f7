// Reads arbitrary bytes as the three kinds of polyline file: points with a closed flag, points alone, and points on
// the simplices of a mesh.
#include <vector>

#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhwPolyline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".txt");
  std::vector<_fw_vec> points;
  bool closed = false;
  mhns::g_ReadPol(path.c_str(), points, closed);
  points.clear();
  mhns::g_ReadPolyline(path.c_str(), points);

  tbx::TbmTriangleSet mesh;
  mhns::fuzz::MakeSheet(mesh);
  MhwPolyline polyline;
  polyline.Read(&mesh, path.c_str());
  std::vector<_fw_vec> collected;
  polyline.CollectPoints(collected);
  return 0;
}
