#include <benchmark/benchmark.h>

#include "mh_polygon/MhBoundarySimplification.h"
#include "support/Mesh.h"

namespace {

/// A plate as many cells long as the argument and a tenth as wide, whose long borders zigzag by half a cell.
void SimplifySawToothBorders(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  const int width = length / 10;
  const mhtest::Shape plate = mhtest::Mapped(mhtest::Grid(length, width), [&](const Vec3& p) {
    const bool onLongBorder = p.y == 0 || p.y == width;
    return onLongBorder && static_cast<int>(p.x) % 2 == 1 ? p + Vec3{0, p.y == 0 ? -0.5 : 0.5, 0} : p;
  });
  constexpr double kTolerances[3] = {1e-5, 1e-12, 1e-3};
  for (auto _ : state) {
    state.PauseTiming();
    mhtest::Mesh mesh(plate);
    state.ResumeTiming();
    MhSimplifyPolygonBoundary::SimplifyAll(kTolerances, 1, mesh.container(), 0, "");
  }
}

BENCHMARK(SimplifySawToothBorders)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
