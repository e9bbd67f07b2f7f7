#pragma once

// Between the plain shapes of the tests and the library's mesh container.

#include <cstddef>
#include <iosfwd>

#include "foundation/TbmTriangleSet.h"
#include "support/Shapes.h"

namespace mhtest {

/// Every point and triangle keeps its index. Coordinates are rounded to single precision.
tbx::TbmTriangleSet MeshOf(const Shape& shape);

/// The live vertices and triangles in ascending order, numbered without gaps.
Shape ShapeOf(const tbx::TbmTriangleSet& mesh);

/// What a container carries beside its elements, as far as it tells.
struct Attachments {
  std::size_t slots = 0;  ///< Of work data, of all kinds.
  bool vertexNormals = false;
  bool triangleNormals = false;
  bool operator==(const Attachments&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Attachments& attachments);

Attachments AttachmentsOf(const tbx::TbmTriangleSet& mesh);

/// The live triangle of least index whose shadow on z = 0 holds the point, edges included; -1 for none.
int TriangleUnder(const tbx::TbmTriangleSet& mesh, double x, double y);

}  // namespace mhtest
