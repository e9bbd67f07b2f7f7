#include <cmath>

#include "Files.h"
#include "Job.h"
#include "Requirements.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhwNearestPointFinder.h"

namespace host {
namespace {

/// Shrinking a body by more than its thickness leaves a shell that has passed through itself, and is nowhere near that
/// far from the surface.
bool st_KeepsItsDistance(tbx::TbmTriangleSet& offset, const tbx::TbmTriangleSet& surface, double distance) {
  constexpr double kLeastShare = 0.9;
  constexpr int kSamples = 1000;
  MhwNearestPointFinder finder;
  finder.SetTarget(&surface);
  const int stride = offset.VertexIndexLimit() / kSamples + 1;
  int majority = 0;
  for (int index = 0; index < offset.VertexIndexLimit(); index += stride) {
    MhwPolygonPoint foot;
    double reached = 0;
    finder.FindNearestPoint(0, MhwVertexP(&offset, index).point(), foot, &reached);
    majority += reached > kLeastShare * std::abs(distance) ? 1 : -1;
  }
  return majority > 0;
}

/// The layer copies each triangle along its own normal. A sliver's normal is at the mercy of noise: where it turns
/// against those round it, its copy folds the layer, and the fold leaves a crack that reaches halfway back to the
/// input. So slivers are mended first, the surface moving no farther than the layer's step, which it cannot resolve.
void st_MendSlivers(MhwMultiTriangle& mesh, double step) {
  constexpr double kSliverDegrees = 15;
  MhPDQ quality(mesh);
  const MhThresholdDouble angle(kSliverDegrees);
  const MhThreshold2Double deviation(step, step);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &angle);
  quality.AddRepairParam(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &deviation);
  quality.DoCheck(MhPDQ::MH_CAT_SLIVER_TRIANGLE, false);
  quality.RepairAllSliverTriangle(false, nullptr, nullptr);
}

void st_Offset(const Arguments& arguments) {
  constexpr double kStepsPerDistance = 5;

  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  const double distance = *arguments.option("--distance");
  if (distance == 0) throw Failure(arguments.input, "cannot offset by a distance of zero");
  RequireSolid(mesh, arguments.input);

  tbx::TbmTriangleSet offset;
  const double step = std::abs(distance) / kStepsPerDistance;
  RunTimed(arguments.input, "cannot offset by that distance", [&] {
    st_MendSlivers(mesh, step);
    RequireSolid(mesh, arguments.input);
    return MhPDQ(mesh).ConstructOffsetSurfaceWithMultipleShells(offset, MhPDQ::MH_OFFSET_TRIANGLE_NORMAL, distance,
                                                                step, false, nullptr, nullptr);
  });
  RequireSolidResult(MhwMultiTriangle(offset), arguments.input);
  if (!st_KeepsItsDistance(offset, container, distance)) {
    throw Failure(arguments.input, "nothing is left of the body at that distance");
  }
  SaveMesh(offset, arguments.output);
}

const JobEntry kOffset({
    .name = "offset",
    .summary = "Grows or shrinks each shell of a closed mesh, rounding the edges and corners that open up.",
    .options = {{"--distance", "D", "how far; negative is inwards", Option::kAny, Option::kRequired}},
    .run = st_Offset,
});

}  // namespace
}  // namespace host
