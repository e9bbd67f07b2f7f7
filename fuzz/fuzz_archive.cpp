// Loads arbitrary bytes as a stored mesh, through both entry points.
#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_io/MhArchive.h"
#include "mh_polygon/MhMeshFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".mt");
  tbx::TbmTriangleSet mesh;
  if (mhns::g_MhLoadMultiTriangle(path, mesh)) mesh.GetValidTriangleCount();
  tbx::TbmTriangleSet again;
  mhns::g_LoadMultiTriangle(path.c_str(), &again);
  return 0;
}
