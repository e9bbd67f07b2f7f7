#pragma once

// The shape of a point set round one point. The fits weigh a point less the farther it is from that centre.

#include <cstddef>
#include <vector>

#include "foundation/WMatrix4.h"
#include "mh_export.h"
#include "mh_util/MhRealDef.h"

namespace mhns {

/// The main direction of the neighbours, of either sign. False without neighbours, and when a grid point is missing.
MH_API bool g_MhEstimateTangentOfPoint(const Float3& centre, const std::vector<Float3>& neighbours, double tangent[3]);
MH_API bool g_MhEstimateTangentOfPoint(const GridFloat3& centre, const std::vector<GridFloat3>& neighbours,
                                       double tangent[3]);
MH_API bool g_MhEstimateTangentOfPoint(const WCoord3& centre, const std::vector<WCoord3>& neighbours,
                                       double tangent[3]);

/// Fits v = c[0] u^2 + c[1] u + c[2] to points[first] .. points[last], with u and v measured from the centre along
/// axes[0] and axes[1]: the first two principal directions. axes[2] is the normal of their plane.
/// False for a bad range, a missing point in it, or points that fix no parabola.
MH_API bool g_MhEstimateParabola(const GridFloat3& centre, const std::vector<GridFloat3>& points, std::size_t first,
                                 std::size_t last, double coefficients[3], double axes[3][3]);

/// Fits h = c[0] u^2 + c[1] v^2 + c[2] u v + c[3] u + c[4] v + c[5], with u, v and h measured from the centre along the
/// three `axes`; the last is the given unit normal. False for fewer than six points, or when they fix no paraboloid.
MH_API bool g_MhEstimateParaboloid(const GridFloat3& centre, const GridFloat3& normal,
                                   const std::vector<GridFloat3>& points, double coefficients[6], double axes[3][3]);

/// The point that minimises
///     c[0] x^2 + c[1] y^2 + c[2] z^2 + c[3] x y + c[4] y z + c[5] x z + c[6] x + c[7] y + c[8] z + c[9].
/// Along directions without curvature there is no single minimum, and a zero of the linear remainder is taken.
/// @param value if not null, receives the function's value there.
MH_API void g_MhGetMinValOfQuadFunc(const double coefficients[10], double* value, double minimum[3]);

}  // namespace mhns
