// Reads arbitrary bytes as a Wavefront OBJ file.
#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_io/MhObj2Mt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".obj");
  tbx::TbmTriangleSet mesh;
  MhObj2Mt().Read(path.c_str(), &mesh);
  return 0;
}
