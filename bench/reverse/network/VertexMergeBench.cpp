// The merging of all boundary vertices that lie on one another, on a mesh of a million triangles: each site holds two
// edges made apart, one ending and one starting at the same mesh vertex, so that half of the vertices pair up. Only
// the merge is timed; it should grow with the number of vertices and no faster.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "kernel/Tolerance.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/SiteGrid.h"

namespace {

using mhtest::SiteGrid;

void MergeAll(benchmark::State& state) {
  const long edgeCount = state.range(0);
  const std::array<double, 3> tolerances = kKernelTolerances;
  // Kept past each iteration, so that taking down the last model is not timed.
  std::unique_ptr<SiteGrid> grid;
  for (auto _ : state) {
    state.PauseTiming();
    grid.reset();
    grid = std::make_unique<SiteGrid>(edgeCount / 2);
    long made = 0;
    for (long site = 0; made < edgeCount; ++site) {
      const int column = grid->Column(site);
      const int row = grid->Row(site);
      // Into the site's centre from the left, and out of it upwards, without maintenance: they only meet there.
      grid->AddEdge(grid->Path(column - SiteGrid::kArm, row, 1, 0, 0, SiteGrid::kArm), false);
      grid->AddEdge(grid->Path(column, row, 0, 1, 0, SiteGrid::kArm), false);
      made += 2;
    }
    state.ResumeTiming();
    MhwReverseUtil::MergeBoundaryVertexAll(tolerances.data(), grid->model());
  }
  state.counters["edges"] = static_cast<double>(edgeCount);
}

// The machine may be shared: the median of a few runs says more than one.
BENCHMARK(MergeAll)
    ->Arg(2500)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
