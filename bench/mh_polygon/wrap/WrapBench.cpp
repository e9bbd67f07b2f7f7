#include <benchmark/benchmark.h>

#include "mh_polygon/MhPDQ.h"
#include "support/Mesh.h"

namespace {

/// A torus of one million triangles. The arguments are the cells across it, and the cells across the widest gap.
void Wrap(benchmark::State& state) {
  static mhtest::Mesh mesh(mhtest::Torus(3, 1, 1000, 500));
  const double halfWidth = 4.1 / static_cast<double>(state.range(0));
  for (auto _ : state) {
    tbx::TbmTriangleSet skin;
    MhPDQ(mesh).Wrap(skin, false, halfWidth, static_cast<double>(state.range(1)) * halfWidth, 0.95);
    state.counters["triangles"] = static_cast<double>(skin.GetValidTriangleCount());
  }
}

BENCHMARK(Wrap)->ArgsProduct({{128, 256, 512}, {0, 16}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
