// Reads arbitrary bytes as a model file: STEP with the records of groups, properties and the wire frame.
#include "FuzzInput.h"
#include "kernel/Bodies.h"
#include "kernel/ModelFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".wnf");
  _YX_BODY* body = nullptr;
  if (yx_ReadEntitiesFromWNF(path.c_str(), &body) == 0) yx_DeleteBody(&body);
  return 0;
}
