// The implicit surface that merging through a layout puts in place of a face group. Its fit is dense, over up to six
// constraints for each boundary vertex of the group's mesh, so it grows with the cube of their number. The argument is
// the number of cells along each side of a square group of 80 by 80, which has four times as many boundary vertices.

#include <benchmark/benchmark.h>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_util/MhRandom.h"
#include "reverse/iga_nside/NSideSteps.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

/// A square on the gently bent saddle z = x y / 500.
tbx::TbmTriangleSet SaddleSquare(int cells) {
  const double width = 80.0 / cells;
  const mhtest::Shape grid = mhtest::Moved(mhtest::Grid(cells, cells, width), {-40, -40, 0});
  return mhtest::MeshOf(mhtest::Mapped(grid, [](const Vec3& p) { return Vec3{p.x, p.y, p.x * p.y / 500}; }));
}

void ImplicitSurfaceOfAGroup(benchmark::State& state) {
  tbx::TbmTriangleSet mesh = SaddleSquare(static_cast<int>(state.range(0)));
  const double* tolerances = kKernelTolerances.data();
  double meanEdge = 1.0;
  mhns::g_CalcMeanEdgeLength(&mesh, &meanEdge);
  _fw_obb box;
  if (mhns::nside::CreateOBB(tolerances, &mesh, meanEdge, box, 0, nullptr) != 0) state.SkipWithError("box");
  for (auto _ : state) {
    const unsigned long key = 5489;
    mhns::g_InitRandomizer(&key, 1);
    VariationalRBF function;
    tbx::TbmTriangleSet implicitMesh;
    if (mhns::nside::CreateImplicitSurface(tolerances, &mesh, meanEdge, box, function, &implicitMesh, 0, nullptr) !=
        0) {
      state.SkipWithError("implicit surface");
    }
    benchmark::DoNotOptimize(implicitMesh.Vertices().size());
  }
  state.counters["boundary_vertices"] = 4.0 * static_cast<double>(state.range(0));
}
BENCHMARK(ImplicitSurfaceOfAGroup)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
