#pragma once

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

/// Reads the vertices and faces of a Wavefront OBJ file.
class MH_API MhObj2Mt {
 public:
  virtual ~MhObj2Mt() = default;

  /// Scales all coordinates.
  void SetFactor(double factor) { m_factor = factor; }

  /// Replaces the content of `mesh`. A quadrilateral becomes two triangles at its first corner; a triangle that repeats
  /// a vertex is dropped; negative references count back from the latest vertex.
  /// @return false, with the mesh unchanged, for a file that cannot be read, a vertex or normal without three numbers,
  /// a coordinate that is not finite, a face with other than three or four corners, or a reference out of range.
  bool Read(const char* file, tbx::TbmTriangleSet* mesh);

 private:
  double m_factor = 1;
};
