#pragma once

#include "foundation/TbmTriangleSet.h"
#include "mh_export.h"

/// Gets a small mesh of one region ready for fitting a surface to it. Each operation edits the mesh in place and
/// reports a failure only in the log; what was edited before it stays.
class MH_API RvPolygonUtil {
 public:
  RvPolygonUtil() = delete;

  /// Collapses the edges shorter than `threshold`.
  static void RepairShortEdge(double threshold, tbx::TbmTriangleSet* mesh);
  /// Whether the mesh is free of complex edges, singular vertices, duplicated triangles and inconsistent normals.
  /// @param ok also false when the check itself fails.
  static void CheckCriticalErrors(tbx::TbmTriangleSet* mesh, bool& ok);
  /// Repairs those four kinds of defect.
  static void RepairCriticalErrors(tbx::TbmTriangleSet* mesh);
  /// Remeshes towards edge lengths derived from a typical edge of the mesh.
  static void Remesh(tbx::TbmTriangleSet* mesh);
};
