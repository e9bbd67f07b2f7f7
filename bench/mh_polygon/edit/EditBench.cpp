// Local edits all over a torus. The argument is the number of cells round its tube: 500 gives a million triangles.

#include <benchmark/benchmark.h>

#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "support/Meshes.h"

namespace {

/// Offers every edge of a fresh torus to `edit`, and counts the edits that it makes.
template <class Edit>
void EditEveryEdge(benchmark::State& state, Edit edit) {
  const int across = static_cast<int>(state.range(0));
  const tbx::TbmTriangleSet torus =
      mhtest::MeshOf(mhtest::Noisy(mhtest::Torus(3, 1, 2 * across, across), 0.5 / across));
  std::int64_t edits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tbx::TbmTriangleSet container = torus;
    MhwMultiTriangle mesh(container);
    MhDeviationStore deviations(mesh);
    deviations.UseWorkDataForTriangleDeviation();
    deviations.UseWorkDataForEdgeDeviation();
    const std::vector<MhwEdgeP> edges = mesh.edges().ToVector();
    state.ResumeTiming();
    for (const MhwEdgeP& edge : edges) edits += edge && edit(mesh, edge, deviations);
  }
  state.SetItemsProcessed(edits);
}

void Collapse(benchmark::State& state) {
  const double maxLength = 50.0 / static_cast<double>(state.range(0));
  EditEveryEdge(state, [&](MhwMultiTriangle& mesh, const MhwEdgeP& edge, MhDeviationStore& deviations) {
    return mesh.CollapseEdge(edge, maxLength, maxLength, maxLength, &deviations);
  });
}

void Swap(benchmark::State& state) {
  EditEveryEdge(state,
                [](MhwMultiTriangle& mesh, const MhwEdgeP& edge, MhDeviationStore&) { return mesh.SwapEdge(edge); });
}

BENCHMARK(Collapse)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(Swap)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
