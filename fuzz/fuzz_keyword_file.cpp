// Reads arbitrary bytes as a keyword file: parts, nodes and NURBS shell patches.
#include "FuzzInput.h"
#include "kernel/Bodies.h"
#include "reverse/IgaLSFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".k");
  yx_clrall();
  IgaLSFileReader::Read(path, {}, nullptr);
  yx_clrall();
  return 0;
}
