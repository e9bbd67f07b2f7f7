#include "Files.h"
#include "Job.h"

namespace host {
namespace {

void st_Convert(const Arguments& arguments) {
  tbx::TbmTriangleSet mesh;
  RunTimed(arguments.input, "cannot read", [&] {
    mesh = LoadMesh(arguments.input);
    return true;
  });
  SaveMesh(mesh, arguments.output);
}

const JobEntry kConvert({
    .name = "convert",
    .summary = "Reads a mesh and writes it in the format of OUT.",
    .run = st_Convert,
});

}  // namespace
}  // namespace host
