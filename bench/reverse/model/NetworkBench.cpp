// Boundary edges made with their upkeep of interference on a mesh of a million triangles, as crosses of two edges
// round a boundary vertex. The second argument picks what is timed: 0 the making, 1 the removal of every edge, 2 the
// id maintenance of every edge, twenty times over, in the records of one fillet per cross, 3 the merging of the first
// vertex of the second edge of each cross into that of the first. Each should grow with the number of edges and no
// faster.

#include <benchmark/benchmark.h>

#include <memory>

#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/SiteGrid.h"

namespace {

using mhtest::SiteGrid;

constexpr int kMaintenancePasses = 20;

void CreateAndRemove(benchmark::State& state) {
  const long edgeCount = state.range(0);
  const long operation = state.range(1);
  // Kept past each iteration, so that taking down the last model is not timed.
  std::unique_ptr<SiteGrid> grid;
  for (auto _ : state) {
    state.PauseTiming();
    grid.reset();
    grid = std::make_unique<SiteGrid>(edgeCount / 2);
    MhwReverseData& model = grid->model();
    if (operation == 0) state.ResumeTiming();

    long made = 0;
    for (long site = 0; made < edgeCount; ++site) {
      const int column = grid->Column(site);
      const int row = grid->Row(site);
      for (const bool across : {true, false}) {
        grid->AddEdge(grid->Path(column, row, across ? 1 : 0, across ? 0 : 1, -SiteGrid::kArm, SiteGrid::kArm), true);
        ++made;
      }
    }
    if (operation == 2) {
      for (long id = 0; id + 1 < made; id += 2) {
        MhwFillet fillet;
        fillet.SetRTerminalEdgeIDPairArray(0, {{id, true}});
        fillet.SetRTerminalEdgeIDPairArray(1, {{id + 1, true}});
        model.ModifyFilletArray().push_back(fillet);
      }
    }
    if (operation != 0) state.ResumeTiming();

    switch (operation) {
      case 1:
        for (long id = 0; id < made; ++id) model.RemoveBoundaryEdge(static_cast<int>(id), false);
        break;
      case 2:
        // Each pass is short, so several are timed together.
        for (int pass = 0; pass < kMaintenancePasses; ++pass) {
          for (long id = 0; id < made; ++id) MhwReverseUtil::MaintenanceBoundaryEdgeID(model, id, {id}, {});
        }
        break;
      case 3:
        for (long id = 0; id + 1 < made; id += 2) {
          const long kept = model.GetBoundaryEdge(static_cast<int>(id)).GetConnectedBoundaryVertexID(0);
          const long merged = model.GetBoundaryEdge(static_cast<int>(id + 1)).GetConnectedBoundaryVertexID(0);
          model.ModifyBoundaryVertex(static_cast<int>(kept)).Merge(-1.0, model, merged);
        }
        break;
      default: break;
    }
  }
  state.counters["edges"] = static_cast<double>(edgeCount);
}

BENCHMARK(CreateAndRemove)
    ->Args({2500, 0})
    ->Args({10000, 0})
    ->Args({2500, 1})
    ->Args({10000, 1})
    ->Args({2500, 2})
    ->Args({10000, 2})
    ->Args({2500, 3})
    ->Args({10000, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    // The machine may be shared: the median of a few runs says more than one.
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
