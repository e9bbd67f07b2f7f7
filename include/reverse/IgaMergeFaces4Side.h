#pragma once

// Connected faces whose joint boundary has four sides, replaced by one face on a surface spanning those sides.

#include <cstdint>
#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"

/// Merges connected faces of a body into one four-sided face. Every member is static; the class holds nothing, and
/// calls must not overlap (the failure dumps are numbered by one counter, and the kernel's hole switches are changed
/// for a while).
class MH_API IgaMergeFaces4Side {
 public:
  struct Option {
    /// 0: the boundary curves as they are, and the surface refined until it follows the faces within
    /// `dMaxDeviation`; 1 or 2: each boundary curve refitted with a whole number of segments of `dSegLenShort`
    /// measured along the shorter of it and its opposite side, or of `dSegLenLong` along the longer. Any other
    /// value: neither.
    std::int32_t lCurveMode = 0;
    double dMaxDeviation = 0.0;
    double dSegLenShort = 0.0;
    double dSegLenLong = 0.0;
  };

  IgaMergeFaces4Side() = default;
  IgaMergeFaces4Side(const IgaMergeFaces4Side&) = default;
  IgaMergeFaces4Side& operator=(const IgaMergeFaces4Side&) { return *this; }

  /// Splits the joint outer boundary of the faces into sides (at turns and at vertices that separate) and, when there
  /// are four, fills them with one surface that follows the faces, and makes a face of it in their shell, with the same
  /// boundary edges and the other boundary loops as holes. With `fillHoles` the holes whose edges have no other face
  /// are first capped, so that the surface passes over them; the caps go with the merged faces. The input faces keep a
  /// group attribute that marks them.
  /// @param tolCoinc the gap within which sides meet and corners of the surface may miss.
  /// @param fourSided receives whether there were four sides; when not, nothing else is done and 0 is returned.
  /// @param newFace receives the face. @param keepOrgFaces keep the merged faces and hand them to `orgFaces` (if not
  ///        null), instead of deleting them.
  /// @param debugLevel above 1 writes the stages, above 0 the inputs of a failed fill, into `debugDir` (if not null
  ///        and not empty).
  /// @return 0; 10 for no faces; 11 or 12 when the boundary or a hole cannot be read; 20 when a hole cannot be
  ///         capped; 21 to 27 when the faces cannot be gathered, meshed or prepared; 30 to 32 when the side curves
  ///         cannot be made; 33 for a segment length that is not positive in modes 1 and 2; 40 when the fill fails;
  ///         41 when the face cannot be made; 99 after an exception. What was changed before a failure stays.
  static long Merge(const double* tolerances, double tolCoinc, const Option& option, bool fillHoles,
                    const std::vector<_YX_FACE*>& faces, bool* fourSided, _YX_FACE** newFace, bool keepOrgFaces,
                    std::vector<_YX_FACE*>* orgFaces, long debugLevel, const char* debugDir);
};
