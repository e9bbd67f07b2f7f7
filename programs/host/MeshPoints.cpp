#include <cmath>
#include <utility>
#include <vector>

#include "Files.h"
#include "Job.h"
#include "foundation/TbmPointCloud.h"
#include "mh_points/MhMultiPoint.h"

namespace host {
namespace {

// A ball starts at twice the spacing of the points, so that it holds a few of them even where the scan is thin; ...
constexpr double kRadiusPerSpacing = 2;
// ... it may hold points whose plane distances add up to twice the radius, ...
constexpr float kErrorFactor = 2;
// ... and grows on flat parts up to five times its first radius.
constexpr float kMaxRadiusPerRadius = 5;

/// The mean distance from a point to its nearest neighbour.
double st_MeanSpacing(const tbx::TbmPointCloud& cloud) {
  constexpr std::pair<unsigned long, unsigned long> kItselfAndNearest = {2, 2};
  double sum = 0;
  std::size_t counted = 0;
  std::vector<std::size_t> nearest;
  for (std::size_t i = 0; i < cloud.GetPointNum(); ++i) {
    float point[3], other[3];
    cloud.GetPoint(i, point);
    if (!cloud.GetNeighboringPoint(point, kItselfAndNearest, nearest) || nearest.size() < 2) continue;
    cloud.GetPoint(nearest[1], other);
    sum += std::hypot(other[0] - point[0], other[1] - point[1], other[2] - point[2]);
    ++counted;
  }
  return counted == 0 ? 0 : sum / static_cast<double>(counted);
}

void st_MeshPoints(const Arguments& arguments) {
  const Points points = LoadPoints(arguments.input);
  tbx::TbmPointCloud cloud(!points.normals.empty());
  for (std::size_t i = 0; i < points.size(); ++i) {
    cloud.AddPoint(&points.positions[3 * i], points.normals.empty() ? nullptr : &points.normals[3 * i]);
  }
  const double radius = arguments.option("--radius").value_or(kRadiusPerSpacing * st_MeanSpacing(cloud));
  if (!(radius > 0)) throw Failure(arguments.input, "cannot tell a radius, because the points have no spacing");

  tbx::TbmTriangleSet mesh;
  RunTimed(arguments.input, "cannot mesh the points", [&] {
    MhMultiPoint wrapper(cloud);
    const auto ballRadius = static_cast<float>(radius);
    return wrapper.GenerateMesh(mesh, MhMultiPointC::NORMAL_CALC_BY_NEIGHBORS, ballRadius, kErrorFactor,
                                kMaxRadiusPerRadius * ballRadius, true, true);
  });
  Print("radius", radius);
  SaveMesh(mesh, arguments.output);
}

const JobEntry kMeshPoints({
    .name = "mesh-points",
    .summary = "Meshes a cloud of points through the centres of balls that cover it. The mesh follows the points and "
               "keeps the gaps of the scan open.",
    .input = "POINTS",
    .options = {{"--radius", "R",
                 "the working scale: the first radius of a ball, and how far a point in it may lie from its plane; by "
                 "default twice the mean spacing of the points"}},
    .run = st_MeshPoints,
});

}  // namespace
}  // namespace host
