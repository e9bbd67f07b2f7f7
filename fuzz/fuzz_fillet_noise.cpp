// Reads arbitrary bytes as what the capture of a noisy scan's fillet keeps beside its section file: the round's
// radius, the refit's gap and the vertices of the fillet's triangles.
#include "FuzzInput.h"
#include "reverse/fillet_faces/FilletCapture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), "_Noisy.txt");
  mhns::fillet::NoisyScanInput input;
  mhns::fillet::st_ReadNoisyScanCapture(path.c_str(), &input);
  return 0;
}
