// Reads arbitrary bytes as a file of vertex curvatures for a small sheet.
#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhwMultiTriangle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".curvature");
  tbx::TbmTriangleSet container;
  mhns::fuzz::MakeSheet(container);
  MhwMultiTriangle mesh(container);
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature(mesh);
  mhns::VertexWorkDataManager<int> integers(mesh);
  double first = 0, second = 0;
  mhns::g_ReadCurvature(&container, path, curvature, integers, first, second);
  return 0;
}
