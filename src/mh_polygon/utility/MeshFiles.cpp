#include "foundation/TbmArchive.h"
#include "mh_polygon/MhMeshFiles.h"

namespace mhns {
namespace {

template <class Transfer>
bool st_UseArchive(const char* path, tbx::TbmArchive::Mode mode, Transfer transfer) try {
  tbx::TbuStdioFile file(path, mode == tbx::TbmArchive::kStore ? "wb" : "rb");
  tbx::TbmArchive archive(file, mode);
  transfer(archive);
  archive.Close();
  return file.Close();
} catch (...) {
  if (tbx::g_pfnTbxWpAssertCB) tbx::g_pfnTbxWpAssertCB();
  return false;
}

}  // namespace

bool g_SaveMultiTriangle(const char* path, const tbx::TbmTriangleSet* mesh) {
  return path && mesh && st_UseArchive(path, tbx::TbmArchive::kStore, [&](auto& archive) { archive << *mesh; });
}

bool g_LoadMultiTriangle(const char* path, tbx::TbmTriangleSet* mesh) {
  return path && mesh && st_UseArchive(path, tbx::TbmArchive::kLoad, [&](auto& archive) { archive >> *mesh; });
}

}  // namespace mhns
