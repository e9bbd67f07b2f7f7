#pragma once

// One face in place of a connected group of faces, however many sides the group's outline has.

#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"

namespace tbx {
class TbmTriangleSet;
}
struct _nf_surf;

/// Replaces a connected group of faces of the current model by one face on a single NURBS surface, bounded by the
/// group's outline and holes. The new face is added beside the old ones, which stay: deleting them is the caller's
/// choice. The class holds nothing; each call stands alone.
///
/// Both members write debug files only when `debugLevel` is above 1 and `debugDir` is a non-empty string, each as
/// "debugDir/NAME". They return 0 and write `mergedFace` on success only; after an exception they return 99.
class MH_API IgaMergeFacesNSide {
 public:
  struct Option {
    /// How far the fitted surface may stray from the faces' mesh, in model units.
    double dTolGap = 0.0;
    /// The width of the surface's patches. `Merge` gives the new face's surface this width when it exceeds the
    /// model's tolerance 1, and fits with edges half as long; `Merge2` samples the four sides of its layout this far
    /// apart.
    double dPatchWidth = 0.0;
  };

  IgaMergeFacesNSide() = default;
  IgaMergeFacesNSide(const IgaMergeFacesNSide&) = default;
  IgaMergeFacesNSide& operator=(const IgaMergeFacesNSide&) = default;
  ~IgaMergeFacesNSide() = default;

  /// Fits one surface to a mesh of the faces, holes filled, and bounds it by the group's loops.
  /// @return 1 when the faces cannot be grouped; 2 when they form no group or more than one; 3 when their loops cannot
  ///         be found; 4 when they cannot be meshed; 20 when the fit fails; 21 when the face cannot be built; 22 when
  ///         its patch width cannot be set, in which case the new face stays in the model unreturned.
  long Merge(const Option& option, const std::vector<_YX_FACE*>& faces, _YX_FACE** mergedFace, long debugLevel,
             const char* debugDir);

  /// Builds the surface in the frame of the group's oriented box: a smooth implicit surface through the faces'
  /// mesh, cut to four sides along iso-lines of a cross field on that mesh, filled from its four side curves, and
  /// pulled back onto the faces. So the surface is four-sided whatever the outline. It needs a group that four
  /// plane sections cross once each, not a closed or strongly bent one. It reads only `dPatchWidth`, and leaves the
  /// face's surface as the layout made it. The random samples of the implicit surface come from the process's shared
  /// generator: seed it first (`mhns::g_InitRandomizer`) for a repeatable result.
  /// @return 1, 2, 3 as for `Merge`; 4 when the faces cannot be meshed; 11 when the box fails; 12 when the implicit
  ///         surface fails; 20 when the four sides fail or their field is cancelled, which is not logged; 30 when the
  ///         filling surface fails; 21 when the face cannot be built.
  long Merge2(const Option& option, const std::vector<_YX_FACE*>& faces, _YX_FACE** mergedFace, long debugLevel,
              const char* debugDir);

 private:
  /// A surface fitted to the whole mesh. The fit may miss by more than three gap tolerances; that is only logged.
  /// @param surface receives a surface for the caller to free. @return 1 when the fit fails.
  long CreateSurface(const Option& option, tbx::TbmTriangleSet* mesh, _nf_surf** surface, long debugLevel,
                     const char* debugDir);
};
