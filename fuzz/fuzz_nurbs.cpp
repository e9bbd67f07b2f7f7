// Reads arbitrary bytes as a curve written by nwDbgNbs.
#include "FuzzInput.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".nbc");
  tbx::TbmAutoNwCurvPtr curve;
  nwRedNbs(path.c_str(), curve.Out());
  return 0;
}
