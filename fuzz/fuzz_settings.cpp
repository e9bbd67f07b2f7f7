// Reads arbitrary bytes as a settings file of the reverse pipeline. Whatever loads must save and load again to the
// same file, so that a host that keeps its settings in a file never sees them drift.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzInput.h"
#include "reverse/MhwReverseSettings.h"

namespace {

std::string st_Saved(const MhwReverseSettings& settings, const std::string& path) {
  if (!settings.Save(path.c_str())) std::abort();
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mhns::fuzz::WriteInput(mhns::fuzz::AsText(data, size), ".settings");
  MhwReverseSettings loaded;
  if (!loaded.Load(path.c_str())) return 0;
  const std::string again = mhns::fuzz::WriteInput({}, ".saved");
  const std::string first = st_Saved(loaded, again);
  MhwReverseSettings reloaded;
  if (!reloaded.Load(again.c_str()) || st_Saved(reloaded, again) != first) std::abort();
  return 0;
}
