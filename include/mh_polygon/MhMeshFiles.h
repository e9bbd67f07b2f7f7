#pragma once

// Files that keep intermediate results and test input. Failure shows only in the result.

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

namespace mhns {

/// Saves a mesh with all its indices, in the format of tbx::TbmArchive.
MH_API bool g_SaveMultiTriangle(const char* path, const tbx::TbmTriangleSet* mesh);
/// Replaces a mesh by the saved one; on failure it is unchanged.
MH_API bool g_LoadMultiTriangle(const char* path, tbx::TbmTriangleSet* mesh);

}  // namespace mhns
