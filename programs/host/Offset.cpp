#include <cmath>
#include <set>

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

/// The layer copies each triangle along its own normal. Where a triangle is turned over, facing against its
/// neighbours, the rounded parts at its corners double back over themselves, and the thin gaps that their chords leave
/// between the two folds reach from the outer side of the layer back towards the input. So such folds are taken out
/// first. Nothing else is touched: slivers that lie in the surface are left as they are, since mending them moves the
/// surface and can fold it in just this way.
void st_RemoveTurnedOverTriangles(MhwMultiTriangle& mesh) {
  // Just under a right angle between the two triangles: their normals point apart.
  constexpr double kEnclosedDegrees = 89;
  MhPDQ quality(mesh);
  const MhThresholdDouble enclosed(kEnclosedDegrees);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SHARP_EDGE, &enclosed);
  mesh.AttachTriangleNormalData();
  // Only a triangle with a neighbour that faces against it can be turned over.
  std::set<MhwTriangleP> candidates;
  for (const MhwEdgeP edge : mesh.edges()) {
    if (!edge.IsInnerNormal()) continue;
    const MhwTriangleP first = edge.triangles()[0], second = edge.triangles()[1];
    if (Dot(first.normal(), second.normal()) < 0) candidates.insert({first, second});
  }
  quality.RepairAllTurnedOverTriangles(candidates);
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
    st_RemoveTurnedOverTriangles(mesh);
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
