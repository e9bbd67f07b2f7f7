#pragma once

#include "mh_polygon/MhwMultiTriangle.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace mhtest {

struct OwnedContainer {
  tbx::TbmTriangleSet set;
};

/// A wrapper together with its container.
class Mesh : public OwnedContainer, public MhwMultiTriangle {
 public:
  explicit Mesh(const Shape& shape = {}) : OwnedContainer{MeshOf(shape)}, MhwMultiTriangle(&set) {}
  Shape shape() const { return ShapeOf(set); }
};

}  // namespace mhtest
