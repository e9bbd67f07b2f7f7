#pragma once

// Helpers that the builders of cell topology share.

#include <cstddef>
#include <cstdint>

#include "reverse/IgaVolumeNurbsUtil.h"
#include "vector/Vec3.h"

namespace mhns {

/// Orders points axis by axis, x first, treating coordinates within `tolerance` of each other as equal: -1 when `a`
/// comes first, 1 when `b` does, 0 when all three coordinates agree. The order is not transitive.
int g_CompareIgaPoints(const Vec3& a, const Vec3& b, double tolerance);

/// The vertex numbers of the corners of a global face, in the order of its corner cycle.
void g_GetFaceVertexIndices(const IgaIndexMatrix& cellCorners, std::size_t globalFace, std::uint32_t vertices[4]);

}  // namespace mhns
