#pragma once

// Files that keep intermediate results and test input. Failure shows only in the result.
//
// The text files use a point for the decimal sign in every locale; their readers accept CR LF, append to the caller's
// vector, and skip a line that does not hold three numbers.

#include <iosfwd>
#include <string>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"
#include "mh_polygon/MhwPartition.h"
#include "vector/Vec3.h"

class MhwPolyline;

namespace mhns {

/// Saves a mesh with all its indices, in the format of tbx::TbmArchive.
MH_API bool g_SaveMultiTriangle(const char* path, const tbx::TbmTriangleSet* mesh);
/// Replaces a mesh by the saved one; on failure it is unchanged.
MH_API bool g_LoadMultiTriangle(const char* path, tbx::TbmTriangleSet* mesh);

/// Keeps the curvature and an integer of every vertex, with two numbers of the caller's, in a binary file: the two
/// doubles, then 68 bytes a vertex in the order of iteration (the integer, the two curvatures as doubles, the two
/// directions as three doubles each), all little-endian. It holds no indices, so only the same mesh can read it.
/// @return 0; 1 when the file cannot be written or a vertex lacks a value, and the file then ends before it.
MH_API long g_WriteCurvature(tbx::TbmTriangleSet* mesh,
                             const VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                             const VertexWorkDataManager<int>& integers, std::string path, double first, double second);
/// Gives every vertex its values from such a file.
/// @return 0; 1, with the managers and the two numbers unchanged, when the file is missing or has too few records,
/// and 1 when a value cannot be stored.
MH_API long g_ReadCurvature(tbx::TbmTriangleSet* mesh, std::string path,
                            VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                            VertexWorkDataManager<int>& integers, double& first, double& second);

/// A list of points with a closed flag: a line "1" (closed) or "0", a line with the count, then "x y z" a line, in
/// scientific notation with six decimals. Nothing is written when the file cannot be created.
MH_API void g_WritePol(const std::vector<_fw_vec>& points, bool closed, const char* path);
/// Appends the points of such a file. The count line is not relied on; a missing file leaves `closed` false.
MH_API void g_ReadPol(const char* path, std::vector<_fw_vec>& points, bool& closed);

/// The points of a polyline, "x, y, z" a line with 16 significant digits.
MH_API void g_WritePolyline(const char* path, const MhwPolyline& polyline);
/// Appends the points of such a file.
MH_API void g_ReadPolyline(const char* path, std::vector<_fw_vec>& points);

/// Lists every vertex ("v index : x, y, z"), edge ("e index : " and the points of its ends) and triangle ("t index : "
/// and its corners) with six significant digits; with `centres`, edges and triangles end with ", center = x, y, z".
MH_API void g_WriteMultiTriangleIdMap(tbx::TbmTriangleSet* mesh, const char* path, bool centres);

/// Writes the listed triangles as ASCII STL ("solid Part1"), with six significant digits; the facet normal is the cross
/// product of two sides, twice as long as the triangle has area. Triangles that are not alive are left out.
/// @param path its text is the file's path. @return 0.
MH_API long g_WriteStl(tbx::TbmTriangleSet* mesh, const std::vector<unsigned long>& triangles,
                       const std::ostringstream& path);

}  // namespace mhns
