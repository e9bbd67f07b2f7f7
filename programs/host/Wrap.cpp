#include <new>

#include "Files.h"
#include "Job.h"
#include "mh_polygon/MhCalcParam.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhThreshold.h"
#include "mh_util/MhProgress.h"

namespace host {
namespace {

/// The skin follows the faces of the cells, so a quarter of its triangles are slivers; and where the cells meet thin
/// or sharp parts of the input, the repairs of the wrap leave a few folds whose sides pass through each other. The
/// slivers are swapped or collapsed while that keeps within a tenth of a cell of the skin, and then each patch where
/// the surface doubles back is cut out, with the triangles round it, and filled. @return false when cancelled.
bool st_TidySkin(tbx::TbmTriangleSet& skin, double cell) {
  constexpr double kSliverDegrees = 10;
  constexpr double kSliverDeviationCells = 0.1;
  // Just under a right angle between two triangles: the surface doubles back.
  constexpr double kFoldInteriorDegrees = 89;
  constexpr int kFoldRounds = 5;
  MhwMultiTriangle mesh(skin);
  {
    MhPDQ quality(mesh);
    const MhThresholdDouble angle(kSliverDegrees);
    const MhThreshold2Double limits(kSliverDeviationCells * cell, kSliverDeviationCells * cell);
    quality.AddCheckCategory(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &angle);
    quality.AddRepairParam(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &limits);
    using Sliver = MhPDQ::SLIVER_TRIANGLE_REPAIR_TYPE;
    quality.SetSliverTriangleRepairType(Sliver::kSwap | Sliver::kCollapse);
    quality.DoCheck(false);
    quality.RepairAllSliverTriangle(false, nullptr, nullptr);
  }
  if (mhns::CancelRequested()) return false;
  // A fill can fold where it meets the rest, so the check is made again on what the repair has left.
  for (int round = 0; round < kFoldRounds; ++round) {
    MhPDQ quality(mesh);
    const MhThresholdDouble interior(kFoldInteriorDegrees);
    quality.AddCheckCategory(MhPDQ::MH_CAT_FOLDED_AREA, &interior);
    quality.DoCheck(false);
    if (quality.errors<MhErrorFoldedArea>().empty()) return true;
    quality.RepairAllFoldedArea(false, nullptr, nullptr);
    if (mhns::CancelRequested()) return false;
  }
  return true;
}

void st_Wrap(const Arguments& arguments) {
  constexpr double kSmoothCos = 0.95;

  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  // The library takes half of either width.
  const double cell = arguments.option("--cell").value_or(2 * mhns::g_MhCalcMinVoxelSizeParamForWrap(mesh));
  const double gap = arguments.option("--gap").value_or(2 * mhns::g_MhCalcFillingTolForWrap(mesh));

  tbx::TbmTriangleSet skin;
  try {
    RunTimed(arguments.input, "cannot wrap with cells of that width", [&] {
      if (!MhPDQ(mesh).Wrap(skin, false, cell / 2, gap / 2, kSmoothCos)) return false;
      return st_TidySkin(skin, cell);
    });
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
    .summary = "Draws a closed, manifold skin round the outside of any triangles. Its slivers are then swapped or "
               "collapsed within a tenth of a cell, and the patches where it doubles back are cut out and filled, so "
               "that it does not pass through itself.",
    .options = {{"--cell", "C", "the most that the finest cells are wide; by default 1/256 of the mesh's extent"},
                {"--gap", "G", "the widest gap to close; by default none", Option::kNotNegative}},
    .run = st_Wrap,
});

}  // namespace
}  // namespace host
