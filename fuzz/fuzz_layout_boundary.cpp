// Reads arbitrary bytes as the outline file of a quad layout, and after each "@@\n" one of its curve files.
#include <filesystem>

#include "FuzzInput.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhQuadFaceGenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr long kMostCurveFiles = 4;
  const std::vector<std::string_view> pieces = mhns::fuzz::SplitInput(mhns::fuzz::AsText(data, size));
  const std::string path = mhns::fuzz::WriteInput(pieces[0], ".boundary");
  for (long curve = 0; curve < kMostCurveFiles; ++curve) {
    const std::string curvePath = mhns::Format("%s_0_%ld.nbc", path.c_str(), curve);
    if (static_cast<std::size_t>(curve) + 1 < pieces.size()) {
      mhns::fuzz::WriteFile(curvePath, pieces[curve + 1]);
    } else {
      std::filesystem::remove(curvePath);
    }
  }
  MhQuadFaceGenerator::InputBoundary boundary;
  boundary.Load(path.c_str());
  for (auto& loop : boundary.vvBndCurve) {
    for (_nw_curv*& curve : loop) nwFreNbs(&curve);
  }
  return 0;
}
