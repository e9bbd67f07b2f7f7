// The field program alone, on gently curved square regions of about 10,000, 40,000 and 160,000 triangles: its time
// should grow by no more than five times for four times the triangles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhExternalProgram.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

void FieldProgram(benchmark::State& state) {
  const int side = static_cast<int>(std::lround(std::sqrt(state.range(0) / 2.0)));
  const mhtest::Shape region = mhtest::Mapped(mhtest::Grid(side, side, 100.0 / side), [](const Vec3& p) {
    return Vec3{p.x, p.y, 10 * std::sin(p.x / 30) * std::cos(p.y / 40)};
  });
  const tbx::TbmTriangleSet mesh = mhtest::MeshOf(region);
  const mhtest::ScratchFolder folder;
  if (!MhwMt2Obj(&mesh).Write((folder / "test.obj").c_str(), false)) state.SkipWithError("cannot write the mesh");

  std::string exe;
  MhQuadFaceGenerator::GetParameters(&exe, nullptr);
  const std::vector<std::string> arguments{exe,  folder / "test.obj",
                                           "-d", "-b",
                                           "-C", folder / "const.txt",
                                           "-r", "4",
                                           "-p", "4",
                                           "-s", "6",
                                           "-T", folder / "singularity.txt",
                                           "-O", folder / "field.txt"};
  for (auto _ : state) {
    if (!mhns::g_ExecProcess(arguments, folder.path(), false)) state.SkipWithError("the program failed");
  }
  state.counters["triangles"] = static_cast<double>(region.triangles.size());
}

BENCHMARK(FieldProgram)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
