#pragma once

// Convex outlines in a plane, and their measures. `normal` is the plane's unit normal, and a hull lists its corners
// counter-clockwise about it. The measures take time quadratic in the number of corners.

#include <deque>
#include <vector>

#include "mh_export.h"
#include "mh_util/MhRealDef.h"

namespace mhns {

/// The convex hull of the points' projections onto the plane through `origin`. Points that are not finite are ignored.
/// @param hull has to be empty.
/// @return false when fewer than three distinct corners result; `hull` is then of no use.
MH_API bool g_ConstructConvexHull(const float origin[3], const float normal[3], const std::vector<Float3>& points,
                                  std::deque<Float3>& hull);
MH_API bool g_ConstructConvexHull(const double origin[3], const float normal[3], const std::vector<Double3>& points,
                                  std::deque<Double3>& hull);
MH_API bool g_ConstructConvexHull(const double origin[3], const float normal[3], const std::vector<Float3>& points,
                                  std::deque<Double3>& hull);

/// The four corners of the smallest rectangle round a hull. False, with no corners, when the hull has no extent.
MH_API bool g_CreateRectangleFromPoints(const std::deque<Float3>& hull, const float normal[3],
                                        std::vector<Float3>& corners);

/// The area and the two side directions of that rectangle.
MH_API bool g_CalcMinAreaRectangleOfConvexHull(const std::deque<Float3>& hull, const float normal[3], float& area,
                                               float directions[2][3]);

/// The smallest rectangle and, if there is one, a rival: a locally smallest one that is clearly turned against it and
/// at most `areaFactor` times as large. A rival means that the hull's orientation is ambiguous.
/// @return the number of rectangles written: 0, 1 or 2.
MH_API int g_CalcMinAreaRectangleOfConvexHull2(const std::deque<Float3>& hull, const float normal[3], float areaFactor,
                                               float areas[2], float directions[2][2][3]);

/// The width of the narrowest strip that holds a hull, and the direction across it. False when the hull has no extent.
MH_API bool g_CalcMinHeightOfConvexHull2(const std::deque<Double3>& hull, const float normal[3], float& height,
                                         float direction[3]);
MH_API bool g_CalcMinHeightOfConvexHull(const std::deque<Double3>& hull, const float normal[3], float& height);

/// The largest distance between two corners.
MH_API float g_CalcMaxDiagonalOfConvexHull(const std::deque<Double3>& hull);

}  // namespace mhns
