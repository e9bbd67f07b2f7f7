#include "mh_io/MhArchive.h"

#include "mh_io/ArchiveFile.h"
#include "mh_util/MhReport.h"

namespace mhns {
namespace {

constexpr LogSource kLog("mh_io/MhArchive");

template <class Stream>
bool st_WithArchive(const std::string& path, tbx::TbmArchive::Mode mode, const Stream& stream) {
  try {
    return kLog.Assert(TransferArchive(path.c_str(), mode, stream));
  } catch (...) {
    return kLog.Assert(false);
  }
}

}  // namespace

bool g_MhSaveMultiTriangle(const std::string& file, const tbx::TbmTriangleSet& mesh) {
  return st_WithArchive(file, tbx::TbmArchive::kStore, [&](tbx::TbmArchive& archive) { archive << mesh; });
}

bool g_MhLoadMultiTriangle(const std::string& file, tbx::TbmTriangleSet& mesh) {
  return st_WithArchive(file, tbx::TbmArchive::kLoad, [&](tbx::TbmArchive& archive) { archive >> mesh; });
}

}  // namespace mhns
