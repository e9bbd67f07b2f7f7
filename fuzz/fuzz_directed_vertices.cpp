// Reads arbitrary bytes as a file of directed vertices, the crosses that a base region's surface is to follow, for a
// small sheet.
#include <vector>

#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "reverse/MhwBaseSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".txt");
  tbx::TbmTriangleSet mesh;
  mhns::fuzz::MakeSheet(mesh);
  MhwBaseSurface builder;
  std::vector<MhDirectedVertex> vertices;
  builder.ReadDirectedVertex(&mesh, path.c_str(), vertices);
  return 0;
}
