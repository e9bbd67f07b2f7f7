#pragma once

#include <vector>

#include "mh_export.h"
#include "mh_polygon/PlanarArea.h"

class MhwMultiTriangle;
class MhwReverseData;
namespace tbx {
class TbmTriangleSet;
}
namespace mhns {
class MhEdgeAngleContainer;
}

/// Finds the borders of the surface model that a mesh is to become: the boundaries the user drew, the sharp edges of
/// the mesh and its free edges. Each becomes a border-edge record of the model, a chain of mesh edges, and the model's
/// border judge keeps a border type for every mesh edge that was looked at and flags for the vertices on borders and at
/// the ends of records. The class keeps no state.
class MH_API RvExtractBorder {
 public:
  /// Appends the near-flat areas of the mesh: groups of at least three triangles joined across edges of a dihedral
  /// angle below `angleThreshold` (degrees), kept when they are compact (inner vertices per outline edge of at least
  /// `ratioThreshold`, and at least 1 or an outline at least twice as sharp as the threshold). A `ratioThreshold` of 0
  /// or less keeps every group. Areas already in `areas` stay.
  /// @return 0; 99 after an exception, with the areas appended before it.
  static long ExtractPlanarArea(tbx::TbmTriangleSet* mesh, const mhns::MhEdgeAngleContainer& angles,
                                double angleThreshold, double ratioThreshold, std::vector<PlanarArea>& areas);

  /// Files the border edges of the mesh as records of the model, in this order: the user boundaries, the sharp edges
  /// (when `extractSharpEdge` is set or user boundaries exist; sought only when the model's own switch is set), and
  /// the free edges, cut at the ends of the records before them. Attaches the border judge when it is not attached.
  /// @param tolerances {sharp-edge angle in degrees, least total length of a network of sharp edges}.
  /// @return false when the wrapper has no mesh, the judge cannot attach or a step fails; records filed before stay.
  static bool ExtractBorderEdge(MhwReverseData& data, MhwMultiTriangle& mesh, bool extractSharpEdge,
                                const std::vector<double>& tolerances);

 private:
  static bool ConvertUserBoundaryEdge(MhwReverseData& data, tbx::TbmTriangleSet* mesh);
  static bool ExtractSharpEdge(MhwReverseData& data, tbx::TbmTriangleSet* mesh, const std::vector<double>& tolerances);
  static bool ExtractFreeEdge(MhwReverseData& data, tbx::TbmTriangleSet* mesh);
};
