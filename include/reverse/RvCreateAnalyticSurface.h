#pragma once

// The analytic surface of a region: a plane, a cylinder, a cone or a sphere fitted to the vertices of the region's
// triangles, tried in that order, and bounded to the region. A cylinder or cone is refused when its axis runs through
// the region, unless a cone's pole is allowed; a sphere first has its axis tilted until no pole lies in the region and
// its latitude band cut to the region. Cylinders, cones and spheres are then cut about their axis to the sector that
// the triangles cover, with a margin. A swept surface comes last.

#include <vector>

#include "mh_export.h"
#include "vector/Vec3.h"

struct _nf_surf;
namespace tbx {
class TbmTriangleSet;
}

class MH_API RvCreateAnalyticSurface {
 public:
  /// The kinds that may be fitted; all false at first.
  struct MH_API SurfaceTypeFlags {
    SurfaceTypeFlags();

    bool m_bPlane;
    bool m_bCylinder;
    bool m_bCone;
    bool m_bSphere;
    bool m_bSwept;
    /// A cone is taken also when its axis runs through the region.
    bool m_bAllowConePole;
  };

  /// Fits the enabled kinds in order to the region's vertices and their normals, and hands back the first that holds.
  /// @param tolerances entry 0 a length, entry 1 the numeric zero, entry 2 a larger length; the kernel's record.
  /// @param mesh the region's triangles alone; read only, though missing vertex normals are computed and stored.
  /// @param tolerance, outlierRatio, maxDistance those of the extractors: the distance within which a point fits, the
  ///   share of points allowed outside it, the distance beyond which one point refuses the fit
  /// @param polePoints may be null; else emptied, and given the poles of an accepted cone whose axis runs through
  ///   the region and that stays closed about it
  /// @param maxError, outlierError those of the accepted fit; may be null
  /// @return true when nothing failed: `*found` then tells whether `*surface` holds a new surface, owned by the caller.
  ///   False after an error or when a cylinder, cone or sphere was found but refused; `*surface` is then null.
  static bool CreateNbfFromTriangles(const double* tolerances, tbx::TbmTriangleSet* mesh, const SurfaceTypeFlags& flags,
                                     double tolerance, double outlierRatio, double maxDistance, bool* found,
                                     _nf_surf** surface, std::vector<_fw_vec>* polePoints, double* maxError,
                                     double* outlierError);

  /// Fits a swept surface alone, accepting up to 15 % of the vertices beyond the tolerance.
  /// @param tolerances not read
  /// @return true when nothing failed: `*found` then tells whether `*surface` holds a new surface, owned by the caller.
  static bool CreateSweptNbfFromTriangles(const double* tolerances, tbx::TbmTriangleSet* mesh, double tolerance,
                                          bool* found, _nf_surf** surface, double* maxError, double* outlierError);
};
