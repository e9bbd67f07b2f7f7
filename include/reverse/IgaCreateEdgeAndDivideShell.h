#pragma once

// A shell of a body divided along a new edge through points that the host picked on its faces.

#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"
#include "vector/Vec3.h"

/// Divides the faces of a shell along a cut through picked points. Every member is static; the class holds nothing.
class MH_API IgaCreateEdgeAndDivideShell {
 public:
  /// The two parameters of the kernel's test of whether two pieces of a face may be joined again: the distance within
  /// which they lie on one surface, and the angle in degrees within which their normals agree.
  struct Option {
    double dMergeCheckParam1 = 0.0;
    double dMergeCheckParam2 = 0.0;
  };

  IgaCreateEdgeAndDivideShell() = default;
  IgaCreateEdgeAndDivideShell(const IgaCreateEdgeAndDivideShell&) = default;
  IgaCreateEdgeAndDivideShell& operator=(const IgaCreateEdgeAndDivideShell&) { return *this; }

  /// With two points, cuts every face of the shells of the first face by the plane through both points that stands
  /// across the surface between them, keeps the cut that passes each point (the farther point's only when it lies
  /// within `maxDistToCut` of its cut) and joins the faces again across every other new edge. With more points,
  /// divides the faces that the points lie on along a smooth curve through the points, in their order; a part of the
  /// curve that reaches no border of its face divides nothing and is deleted. `maxDistToCut` and `option` are then
  /// not read.
  /// @param tolerances the model's three tolerances; the second is the length of a vector that counts as none.
  /// @param faces the face that each point lies on, all of one body.
  /// @param debugLevel, debugDir not used.
  /// @return 0; 1 to 12 when a point's foot, the plane or the cut fails; 20 to 27 when the faces cannot be joined
  ///         again; with more points, 1 to 5 when the body, the curve or a division fails, and 6, with a warning in
  ///         the log, when no part of the curve divides its face, which is then as it was; 99 after an exception,
  ///         also for fewer than two points or a face list of another length. What was cut before a failure stays
  ///         cut.
  static long Divide(const double* tolerances, double maxDistToCut, const Option& option,
                     const std::vector<_YX_FACE*>& faces, const std::vector<_fw_vec>& points, long debugLevel,
                     const char* debugDir);
};
