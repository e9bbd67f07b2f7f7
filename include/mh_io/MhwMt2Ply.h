#pragma once

#include <vector>

#include "mh_export.h"
#include "mh_io/MhPlyFormat.h"
#include "mh_polygon/MhwFwd.h"

/// Writes a mesh as PLY, with its vertices in ascending order. MhPlyFormat says how a call can fail.
class MH_API MhwMt2Ply : public MhPlyFormat {
 public:
  explicit MhwMt2Ply(const MhwMultiTriangle* mesh) : m_mesh(mesh) {}

  /// The whole mesh, also the vertices that no triangle uses.
  bool ConvMt2Ply(const char* file, const char* comment) const;
  /// The listed triangles in their order, and their vertices. Fails, creating no file, for a null triangle.
  bool ConvMt2Ply(const std::vector<MhwTriangleP>& triangles, const char* file, const char* comment) const;

 private:
  const MhwMultiTriangle* m_mesh;
};
