#pragma once

// Planes and pipes as triangle meshes, in which a host shows and stores them. A plane is a fan over its outline, a pipe
// an open prism of twelve sides, and the readers expect just these shapes. The writers replace the content of their
// mesh. A null mesh gives a soft assertion and false.

#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "foundation/WMatrix4.h"
#include "mh_export.h"
#include "mh_points/MhPrimitiveShape.h"

namespace tbx {
class TbmPointCloud;
}

namespace mhns {

using PipeInfoRecord = BasicPipeRecord<float>;

/// False, with the mesh unchanged, when an outline has fewer than three corners.
MH_API bool g_CreatePolygonFromPlaneInfo(const std::vector<std::vector<Float3>>& outlines, tbx::TbmTriangleSet* mesh);
MH_API bool g_CreatePolygonFromPipeInfo(const std::vector<PipeInfoRecord>& pipes, tbx::TbmTriangleSet* mesh);

/// Reads the plane whose outline runs along a triangle. False when the triangle has no free edge, or the outline does
/// not close or has no area.
MH_API bool g_GetPlaneInfoFromPolygonEach(const tbx::TbmTriangleSet* mesh, long long triangle,
                                          std::vector<Float3>& outline, Float3& normal);

/// Appends a plane for each loop of free edges that closes and has an area.
MH_API bool g_GetPlaneInfoFromPolygon(const tbx::TbmTriangleSet* mesh, std::vector<std::vector<Float3>>& outlines,
                                      std::vector<Float3>& normals);

/// Reads the pipe that a triangle belongs to; it starts at 0. False when the triangle is not part of a prism.
MH_API bool g_GetPipeInfoFromPolygonEach(const tbx::TbmTriangleSet* mesh, long long triangle, PipeInfoRecord& pipe);

/// Appends a pipe for each prism, and passes over everything else.
MH_API bool g_GetPipeInfoFromPolygon(const tbx::TbmTriangleSet* mesh, std::vector<PipeInfoRecord>& pipes);

/// Makes `target` a transformed copy of `source`, numbered without gaps.
MH_API bool g_CreateNewPolygonWithMatrix(const tbx::TbmTriangleSet* source, const WMatrix4& transform,
                                         tbx::TbmTriangleSet* target);

/// Kept for hosts that link to it: it does nothing and returns 0.
MH_API long g_CreatePointCloudFromPoints(const std::vector<Vec3>& points, tbx::TbmPointCloud* cloud);

}  // namespace mhns
