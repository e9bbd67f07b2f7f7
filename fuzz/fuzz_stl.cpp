// Reads arbitrary bytes as an STL file, ASCII or binary.
#include "FuzzInput.h"
#include "foundation/TbmTriangleSet.h"
#include "mh_io/MhStl2Mt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".stl");
  tbx::TbmTriangleSet mesh;
  MhStl2Mt reader(path);
  reader.ConvStl2WpDefMt(&mesh);
  return 0;
}
