#include "Files.h"
#include "Job.h"
#include "Requirements.h"
#include "mh_polygon/MhPDQ.h"

namespace host {
namespace {

void st_RemoveIntersections(const Arguments& arguments) {
  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  {
    MhwMultiTriangle mesh(container);
    MhPDQ quality(mesh);
    RequireSolid(mesh, arguments.input);
    if (mesh.bounds().diagonal() == 0) throw Failure(arguments.input, "the mesh has no extent");

    RunTimed(arguments.input, "cannot cut the mesh along its intersections", [&] {
      const double volume = mesh.CalcPseudoVolume();
      return quality.RemoveSelfIntersection(false, false, volume, 0, nullptr, nullptr, nullptr, {}, 0, 100);
    });
    RequireSolidResult(mesh, arguments.input);
  }
  SaveMesh(container, arguments.output);
}

const JobEntry kRemoveIntersections({
    .name = "remove-intersections",
    .summary = "Keeps the outer skin of a closed mesh that passes through itself; voids and loose shells go.",
    .run = st_RemoveIntersections,
});

}  // namespace
}  // namespace host
