#pragma once

// Copying and subdividing some of the triangles of a mesh.

#include <map>
#include <set>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

namespace mhns {

/// Builds a new mesh of the listed elements, numbered in list order; only points and corners are copied.
/// @param vertices must hold all corners of the triangles; any others become unused points.
/// @param result receives the mesh, which the caller deletes. What it held before is deleted, so preset it to null.
/// @param triangleMap, vertexMap gain the new index of each listed element.
/// @return 0; 1, with nothing changed, for a dead element or a missing corner.
MH_API long g_CreatePartialMultiTriangle2(const tbx::TbmTriangleSet* source,
                                          const std::vector<unsigned long>& triangles,
                                          const std::vector<unsigned long>& vertices, tbx::TbmTriangleSet** result,
                                          std::map<int, int>& triangleMap, std::map<int, int>& vertexMap);
MH_API long g_CreatePartialMultiTriangle(const tbx::TbmTriangleSet* source, const std::vector<unsigned long>& triangles,
                                         const std::vector<unsigned long>& vertices, tbx::TbmTriangleSet** result);

/// The same for all live elements, unused points included. What `result` held is overwritten, not deleted.
/// @return 0; 1 on failure; 99 after an exception.
MH_API long g_CopyMultiTriangle(const tbx::TbmTriangleSet* source, tbx::TbmTriangleSet** result,
                                std::map<int, int>& triangleMap, std::map<int, int>& vertexMap);
MH_API long g_CopyMultiTriangle(const tbx::TbmTriangleSet* source, tbx::TbmTriangleSet** result);

/// Splits each triangle into three at its centroid.
/// @param centroids gains the new vertices, in list order.
/// @param replacements gains the three new triangles of each old one.
/// @return 0; 1, with the mesh unchanged, for a dead or repeated triangle; 99 after an exception.
MH_API long g_SubdivideTriangles(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles,
                                 std::vector<int>& centroids, std::map<int, std::vector<int>>& replacements);

/// Writes the vertices ("v"), edges ("e") and triangles ("t") of some triangles as text, for inspection. A file that
/// cannot be opened is passed over in silence.
MH_API void g_WriteTriData(const char* path, tbx::TbmTriangleSet* mesh, const std::set<int>& triangles);

}  // namespace mhns
