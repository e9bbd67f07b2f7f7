#pragma once

#include <string>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

namespace mhns {

/// Writes a mesh with its indices, normals and work data, in the format of tbx::TbmArchive.
MH_API bool g_MhSaveMultiTriangle(const std::string& file, const tbx::TbmTriangleSet& mesh);

/// Makes `mesh` the very mesh that was saved. False, with it unchanged, for a file that is missing, damaged or of
/// another kind.
MH_API bool g_MhLoadMultiTriangle(const std::string& file, tbx::TbmTriangleSet& mesh);

}  // namespace mhns
