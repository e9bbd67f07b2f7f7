#pragma once

#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

/// Writes a mesh as Wavefront OBJ: the vertices that the triangles use, in ascending order, then the faces.
class MH_API MhwMt2Obj {
 public:
  explicit MhwMt2Obj(const MhwMultiTriangle* mesh);
  explicit MhwMt2Obj(const tbx::TbmTriangleSet* mesh) : m_mesh(mesh) {}

  /// Writes the triangles with the listed indices, in their order; a dead one is left out.
  /// @param withNormals also write a normal for each vertex, from all triangles round it.
  /// @return false without a mesh, or when the file could not be written completely.
  bool Write(const char* file, const std::vector<long long>& triangles, bool withNormals) const;
  bool Write(const char* file, bool withNormals) const;

 private:
  const tbx::TbmTriangleSet* m_mesh;
};
