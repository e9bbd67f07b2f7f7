// A mesh from a point cloud: balls cover the points, their centres become vertices, and triangles join the balls that
// meet on the surface of their union. The raw triangulation is then repaired into a surface.

#include <deque>
#include <vector>

#include "mh_points/MhMultiPoint.h"
#include "mh_points/cloud/CloudUtil.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhScopeExit.h"

using namespace mhns;
using namespace mhns::points;

namespace {

// The process meter, in percent, at the end of each stage.
constexpr long kNormalsStart = 1;
constexpr long kNormalsEnd = 5;
constexpr long kCoverEnd = 25;
constexpr long kRadiiEnd = 31;
constexpr long kTriangulationEnd = 41;
constexpr long kRepairEnd = 100;

/// The repair closes holes of up to this many edges ...
constexpr std::uint64_t kLongestHoleToFill = 99;
/// ... and takes triangles that enclose no more than this many degrees for a fold.
constexpr double kFoldDegrees = 10.0;

}  // namespace

bool MhMultiPoint::GenerateMesh(tbx::TbmTriangleSet& container, NORMAL_CALC_METHOD method, float radius,
                                float errorFactor, float maxRadius, bool keepRadius, bool usePointCloud) {
  return kCloudLog.Guarded("GenerateMesh", false, [&] {
    yx_SetProcessMeterSub(static_cast<int>(kNormalsStart));
    if (!kCloudLog.Assert(PrepareNormals(method, radius, false, kNormalsStart, kNormalsEnd))) return false;

    std::deque<float> radii;
    std::vector<int> ids;
    if (!kCloudLog.Assert(
            CoverPointsWithBalls(container, radii, &ids, radius, errorFactor, maxRadius, kNormalsEnd, kCoverEnd))) {
      return false;
    }
    if (!ReachPercent(kCoverEnd)) return false;

    MhwMultiTriangle mesh(container);
    const unsigned long radiusSlot = mesh.AttachVertexWorkData(sizeof(float));
    if (!kCloudLog.Assert(radiusSlot != kNoSlot)) return false;
    // The radii go with the operation, at the latest when it ends, whichever way it ends.
    bool isRadiusAttached = true;
    const auto detachRadius = [&] {
      if (isRadiusAttached) mesh.DetachVertexWorkData(radiusSlot);
      isRadiusAttached = false;
    };
    const ScopeExit detachAtTheEnd(detachRadius);

    if (!kCloudLog.Assert(AttachRadius(mesh, radii, ids, radiusSlot))) return false;
    if (!ReachPercent(kRadiiEnd)) return false;
    if (!kCloudLog.Assert(Triangulate(mesh, radiusSlot, kRadiiEnd, kTriangulationEnd))) return false;
    if (!keepRadius) detachRadius();

    MhPDQ quality(mesh);
    tbx::TbmPointCloud* cloud = usePointCloud ? &ModifyPointCloud() : nullptr;
    return kCloudLog.Assert(quality.RepairGeneratedMesh(cloud, kLongestHoleToFill, kFoldDegrees, kTriangulationEnd,
                                                        kRepairEnd, keepRadius, radiusSlot));
  });
}
