#include <benchmark/benchmark.h>

#include "mh_polygon/MhPDQ.h"
#include "support/Mesh.h"

namespace {

/// A sphere of 20 * 4^n triangles, every vertex of which decides on its one umbrella.
void RemoveRedundantTrianglesOfASphere(benchmark::State& state) {
  const mhtest::Shape sphere = mhtest::Sphere(10, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    mhtest::Mesh mesh(sphere);
    state.ResumeTiming();
    MhPDQ(mesh).RemoveRedunduntTriangles(0, 100, false, 0);
  }
  state.counters["triangles"] = static_cast<double>(sphere.triangles.size());
}

/// As many small spheres as the argument, each of 80 triangles: the queue runs dry once for each.
void RemoveRedundantTrianglesOfManyPieces(benchmark::State& state) {
  mhtest::Shape pieces;
  for (int i = 0; i < state.range(0); ++i)
    pieces = mhtest::Joined(pieces, mhtest::Moved(mhtest::Sphere(1, 1), {3.0 * i, 0, 0}));
  for (auto _ : state) {
    state.PauseTiming();
    mhtest::Mesh mesh(pieces);
    state.ResumeTiming();
    MhPDQ(mesh).RemoveRedunduntTriangles(0, 100, false, 0);
  }
}

BENCHMARK(RemoveRedundantTrianglesOfASphere)->DenseRange(5, 7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RemoveRedundantTrianglesOfManyPieces)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
