#include <new>

#include "Files.h"
#include "Job.h"
#include "mh_polygon/MhCalcParam.h"
#include "mh_polygon/MhPDQ.h"

namespace host {
namespace {

void st_Wrap(const Arguments& arguments) {
  constexpr double kSmoothCos = 0.95;

  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  // The library takes half of either width.
  const double cell = arguments.option("--cell").value_or(2 * mhns::g_MhCalcMinVoxelSizeParamForWrap(mesh));
  const double gap = arguments.option("--gap").value_or(2 * mhns::g_MhCalcFillingTolForWrap(mesh));

  tbx::TbmTriangleSet skin;
  try {
    RunTimed(arguments.input, "cannot wrap with cells of that width",
             [&] { return MhPDQ(mesh).Wrap(skin, false, cell / 2, gap / 2, kSmoothCos); });
  } catch (const std::bad_alloc&) {
    throw Failure(arguments.input, "memory does not suffice for so many cells; raise --cell or lower --gap");
  }
  if (skin.GetValidTriangleCount() == 0) {
    throw Failure(arguments.input, "encloses nothing wider than a cell; lower --cell, or close holes with --gap");
  }
  Print("cell", cell);
  SaveMesh(skin, arguments.output);
}

const JobEntry kWrap({
    .name = "wrap",
    .summary = "Draws a closed, manifold skin round the outside of any triangles.",
    .options = {{"--cell", "C", "the most that the finest cells are wide; by default 1/256 of the mesh's extent"},
                {"--gap", "G", "the widest gap to close; by default none", Option::kNotNegative}},
    .run = st_Wrap,
});

}  // namespace
}  // namespace host
