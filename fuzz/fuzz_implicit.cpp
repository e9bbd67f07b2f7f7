// Reads arbitrary bytes as a stored implicit function and evaluates what loads.
#include "FuzzInput.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_util/MhException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".rbf");
  VariationalRBF function;
  try {
    function.LoadFromFile(path.c_str());
  } catch (const MhException&) {
    return 0;
  }
  function.eval(0.5, -1, 2);
  return 0;
}
