#pragma once

// Regions of the reverse model made ready for filling, and handed to the loop or region filling.

#include <string>
#include <vector>

#include "foundation/TbuRefCountPtr.h"
#include "mh_export.h"
#include "reverse/RvPolygonBrep.h"
#include "reverse/RvRegion.h"

class MhwBaseRegion;
class MhwRecoverPatch;
class MhwReverseData;
class MhwReverseInternalSettings;
struct _YX_BODY;
struct _YX_FACE;
namespace tbx {
class TbmTriangleSet;
}
namespace mhns {
class RvDebugLog;
}

/// Every member is static and catches what its callees throw: 99 after an exception.
class MH_API RvCreateRegionFaceUtil {
 public:
  /// Makes `region` afresh (a new id) from a base region: its loops, its type and source, and its mesh, shared with the
  /// base region or, with `copyMesh`, a copy.
  /// @return 0; 10 when the mesh cannot be copied, with the rest set.
  static long CreateRegionFromBaseRegion(const MhwBaseRegion& baseRegion, bool copyMesh, RvRegion* region);

  /// How far the kernel edges of a loop's boundary edges stray from the edges' polylines on the mesh: the largest
  /// local distance of a polyline point from them, 0 for no point. @param gap may be null.
  /// @return 0; 10 when a boundary edge has no kernel edge or cannot be measured, with the gap unwritten.
  static long CalcBoundaryLoopGap(const double* tolerances, const MhwReverseData& model,
                                  const std::vector<RvRegion::EdgeUse>& loop, double* gap);
  /// The same over several loops; `log` writes the result as information.
  static long CalcBoundaryLoopGap(const double* tolerances, const MhwReverseData& model,
                                  const std::vector<std::vector<RvRegion::EdgeUse>>& loops, bool log, double* gap);

  /// Fills a region of one loop through the loop filling, with its cross-field subdivision; the faces behind sharp
  /// border edges give no tangency. The three numbers are not read. Outputs as the loop filling gives them.
  /// @return 0; 1 unless the region has one loop; -1 when cancelled, with nothing logged; 10 when the filling fails.
  static long CreateFillingFaces(const double* tolerances, const mhns::RvDebugLog& debugLog, const std::string& name,
                                 const MhwReverseData& model, const RvRegion& region, double, double, double,
                                 const MhwReverseInternalSettings& settings, std::vector<_YX_FACE*>* faces,
                                 unsigned long long* failed, unsigned long long* recovered);
  /// Fills a region of any number of loops through the region filling, with the library's debug directory.
  /// @param baseRegionId names the recovery patches. Outputs as the region filling gives them.
  /// @return 0, or the region filling's code.
  static long CreateMultiLoopFillingFaces(long debugLevel, double gapTolerance,
                                          const MhwReverseInternalSettings& settings, const RvRegion& region,
                                          const MhwReverseData& model, long baseRegionId, std::vector<_YX_FACE*>* faces,
                                          unsigned long long* ngCount,
                                          std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>* patches);

  /// One trimmed kernel face in `body` for a face of a polygon B-rep whose edges carry kernel edges: on a surface
  /// fitted to four sides and the region's mesh where the face has one loop of four sides, else on a free-form surface
  /// fitted to the mesh. @param face may be null; set to null first.
  /// @param debugLevel 2 or more writes progress lines and, with a directory, the inputs of a failed fit.
  /// @return 0; 10 when no surface can be made; 20 when the face cannot be built, with nothing left of it but its
  ///         surface.
  static long CreateOneZarFace(long debugLevel, const std::string& debugDirectory, mhns::RvPbrepFace* pbrepFace,
                               tbx::TbmTriangleSet* mesh, _YX_BODY* body, _YX_FACE** face);
};
