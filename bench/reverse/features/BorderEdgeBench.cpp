#include <benchmark/benchmark.h>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvExtractBorder.h"
#include "support/Meshes.h"

namespace {

// Border extraction on a slightly rough box: its twelve creases, its planar faces and many short refused chains.
// Divisions 144 give a quarter of the triangles of 289, about a million.
void BM_ExtractBorderEdge(benchmark::State& state) {
  const int divisions = static_cast<int>(state.range(0));
  const tbx::TbmTriangleSet original =
      mhtest::MeshOf(mhtest::Noisy(mhtest::Box({1, 1, 1}, divisions), 0.02 / divisions));
  for (auto _ : state) {
    state.PauseTiming();
    tbx::TbmTriangleSet container = original;
    MhwMultiTriangle mesh(container);
    MhwReverseData model(mesh, true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RvExtractBorder::ExtractBorderEdge(model, mesh, true, {40.0, 0.01}));
    state.PauseTiming();
    state.counters["records"] = static_cast<double>(model.GetBorderEdgeArray().size());
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(original.GetValidTriangleCount());
}
BENCHMARK(BM_ExtractBorderEdge)->Arg(144)->Arg(289)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
