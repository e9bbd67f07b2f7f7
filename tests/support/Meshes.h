#pragma once

// Between the plain shapes of the tests and the library's mesh container.

#include "foundation/TbmTriangleSet.h"
#include "support/Shapes.h"

namespace mhtest {

/// Every point and triangle keeps its index. Coordinates are rounded to single precision.
tbx::TbmTriangleSet MeshOf(const Shape& shape);

/// The live vertices and triangles in ascending order, numbered without gaps.
Shape ShapeOf(const tbx::TbmTriangleSet& mesh);

}  // namespace mhtest
