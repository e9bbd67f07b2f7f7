// Reads arbitrary bytes as the capture of a fillet: its section file, then after "@@\n" the model file of its
// boundary, whose groups and edge properties are read back into boundary records.
#include <filesystem>
#include <vector>

#include "FuzzInput.h"
#include "kernel/Bodies.h"
#include "kernel/ModelFile.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhException.h"
#include "reverse/RvCreateFillet.h"
#include "reverse/fillet_faces/FilletCapture.h"

namespace {

void st_ReadBoundary(const std::string& path) {
  _YX_BODY* body = nullptr;
  if (yx_ReadEntitiesFromWNF(path.c_str(), &body) != 0) return;
  {
    RvCreateFillet::RTermBoundaryInfo rims[2];
    RvCreateFillet::FTermBoundaryInfo fronts[2];
    mhns::fillet::st_RecreateDebugInputVer2Brep(body, rims, fronts);
  }
  yx_DeleteBody(&body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader answers only while a debug folder is set, as in a replay.
  static const bool kFolder = [] {
    mhns::DebugFileOpen::SetDebugLogDir(std::filesystem::temp_directory_path().string());
    return true;
  }();
  (void)kFolder;
  const std::vector<std::string_view> pieces = mhns::fuzz::SplitInput(mhns::fuzz::AsText(data, size));
  const std::string sections = mhns::fuzz::WriteInput(pieces[0], ".sections");
  double traceStep = 0, averageWidth = 0;
  std::vector<mhns::fillet::SectionInfo> read;
  try {
    mhns::fillet::st_ReadDebugInput(sections.c_str(), &traceStep, &averageWidth, &read);
  } catch (const MhException&) {
    // A value that is not a number is refused this way.
  }
  if (pieces.size() > 1) st_ReadBoundary(mhns::fuzz::WriteInput(pieces[1], ".wnf"));
  return 0;
}
