#include <fstream>

#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwNearestPointFinder");

}  // namespace

void MhwNearestPointFinder::WriteTestInputFiles(const std::string& directory, tbx::TbmTriangleSet* mesh,
                                                const std::vector<long long>& triangles) {
  if (directory.empty()) return;
  if (!mhns::g_SaveMultiTriangle((directory + "/NearestPointFinder.wdmt").c_str(), mesh)) {
    kLog.Throw("g_SaveMultiTriangle");
  }
  if (triangles.empty()) return;

  std::ofstream out(directory + "/NearestPointFinder_tri.txt");
  if (!out.is_open()) kLog.Throw("!ofs.is_open()");
  for (const long long triangle : triangles) out << mhns::Format("%lld\n", triangle);
}
