#include <string>

#include "Files.h"
#include "Job.h"
#include "Repair.h"
#include "foundation/TbmPointCloud.h"
#include "foundation/TbuTemporaryDirectory.h"
#include "mh_polygon/MhPoissonSurface.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "system/System.h"

namespace host {
namespace {

std::string st_Cause(long code, const std::string& programDirectory) {
  const std::string suffix = " (code " + std::to_string(code) + ")";
  switch (code) {
    case mhns::kPoissonNoNormals: return "cannot fit normals: some points have too few neighbours" + suffix;
    case mhns::kPoissonNoInput: return "cannot write the points for the reconstruction" + suffix;
    case mhns::kPoissonReconstruction:
      return "the reconstruction program " + programDirectory + "Reverse/PoissonRecon.exe is missing or failed" +
             suffix;
    case mhns::kPoissonTrimming:
      return "the trimmer " + programDirectory + "Reverse/SurfaceTrimmer.exe is missing or failed" + suffix;
    case mhns::kPoissonNoResult: return "cannot read the reconstructed surface" + suffix;
    case mhns::kPoissonOutOfMemory: return "out of memory in the reconstruction" + suffix;
    default: return "cannot reconstruct a surface" + suffix;
  }
}

void st_Poisson(const Arguments& arguments) {
  // Points sampled at about the spacing of a cell of depth 8 need no deeper tree.
  constexpr int kDefaultDepth = 8;
  // The reconstruction program goes no deeper.
  constexpr int kDeepest = 16;
  constexpr int kNeighbours = 15;
  constexpr int kDefaultFullDepth = -1;
  // A closed surface is wanted, so nothing is trimmed.
  constexpr double kNoTrimming = 0;
  // The whole bar, in percent.
  constexpr double kProgressRange[2] = {0, 100};

  const int depth = static_cast<int>(arguments.option("--depth").value_or(kDefaultDepth));
  if (depth > kDeepest) throw Failure(arguments.input, "--depth needs a whole number from 1 to 16");
  const Points points = LoadPoints(arguments.input);
  tbx::TbmPointCloud cloud;
  for (std::size_t i = 0; i < points.size(); ++i) cloud.AddPoint(&points.positions[3 * i]);

  // The programs come with this one.
  const std::string programDirectory = sys::GetExecutableDirectory().value_or("");
  tbx::TbuTemporaryDirectory work;
  if (!work.Open()) throw Failure(arguments.input, "cannot make a folder for the programs to work in");

  tbx::TbmTriangleSet surface;
  std::string cause = "cannot reconstruct a surface";
  // The cause is read only after the work has failed, and so can name the code.
  RunTimed(arguments.input, cause, [&] {
    const long code =
        mhns::g_GeneratePoissonSurface(programDirectory, work.GetDirectoryPath().str(), &cloud, &surface, kNeighbours,
                                       depth, kDefaultFullDepth, kNoTrimming, kProgressRange);
    cause = st_Cause(code, programDirectory);
    if (code != mhns::kPoissonDone) return false;
    // The reconstruction can leave an edge of four triangles where the surface comes close to itself.
    MhwMultiTriangle mesh(surface);
    CloseShells(mesh);
    return true;
  });
  Print("depth", depth);
  MhwMultiTriangle mesh(surface);
  PrintWhatKeepsFromASolid(mesh);
  SaveMesh(surface, arguments.output);
}

const JobEntry kPoisson({
    .name = "poisson",
    .summary = "Reconstructs a closed surface from a cloud of points by screened Poisson reconstruction, and prints "
               "what is left of the defects that keep it from bounding a solid.",
    .input = "POINTS",
    .options = {{"--depth", "N", "the depth of the octree, of which each level halves the cell: 1 to 16, by default 8",
                 Option::kCount}},
    .run = st_Poisson,
});

}  // namespace
}  // namespace host
