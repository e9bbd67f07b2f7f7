#pragma once

// Face surfaces laid out for analysis, where each knot span of a surface is one element.

#include "kernel/Handles.h"
#include "mh_export.h"

/// Geometry of single faces for isogeometric analysis. Every member is static; the class holds nothing.
class MH_API IgaGeomUtil {
 public:
  IgaGeomUtil() = delete;

  /// Gives the face a non-rational bicubic surface with uniform knot spans that passes through its old surface on the
  /// grid of the span ends. A direction gets as many spans as the longer of its two boundaries of the old surface holds
  /// widths, rounded, and at least one. Loops, edges and vertices stay; the curves of the loops in the parameter plane
  /// are derived again.
  /// @param tolerances the model's, as `yx_GetTol` gives them.
  /// @return 0; 1 for a width that is not positive; 10 or 11 when a boundary of the old surface cannot be taken or
  ///         measured; 21 when it cannot be evaluated; 21 to 23 and 31 to 33 when a row or a column cannot be
  ///         interpolated; 10 when the surface cannot be made; 30 when the face refuses it; 99 after an exception.
  ///         On failure the face keeps its surface.
  static long ModifyFaceSurfacePatchWidth(const double* const tolerances, _YX_FACE* face, double width);

  /// The largest distance between an edge of the face and the curve of its use in the face's parameters, laid onto the
  /// face's surface, over uses that have such a curve; 0 when there is none. The curves are measured as they are, not
  /// derived again.
  static double CurveGapMax(_YX_FACE* face);
  /// The same, and where one curve of a loop ends apart from where the next begins, the distance of the straight way
  /// between them, laid onto the surface, from the line between the two edges' ends: on a surface that folds, a curve
  /// can follow its edge on another sheet than its neighbour does. Other programs take it for the edge's tolerance.
  static double LoopGapMax(_YX_FACE* face);
};
