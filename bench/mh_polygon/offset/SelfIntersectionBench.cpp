// Removing the intersections of two bodies. The argument is the number of cells round a tube or along a side; doubling
// it gives four times the triangles.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "mh_polygon/MhPDQ.h"
#include "support/Meshes.h"

namespace {

using namespace mhtest;

void RemoveIntersections(benchmark::State& state, const Shape& first, const Shape& second) {
  const tbx::TbmTriangleSet bodies = MeshOf(Joined(first, second));
  for (auto _ : state) {
    state.PauseTiming();
    tbx::TbmTriangleSet container = bodies;
    MhwMultiTriangle mesh(container);
    state.ResumeTiming();
    if (!MhPDQ(mesh).RemoveSelfIntersection(false, false, 1, 0, nullptr, nullptr, nullptr, {}, 0, 100)) {
      state.SkipWithError("failed");
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["triangles"] = static_cast<double>(bodies.GetValidTriangleCount());
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

Shape TorusOf(const benchmark::State& state) {
  const int across = static_cast<int>(state.range(0));
  return Torus(3, 1, 2 * across, across);
}

void TwoTori(benchmark::State& state) {
  RemoveIntersections(state, TorusOf(state), Moved(Turned(TorusOf(state), {1, 2, 3}, 0.4), {0.1, 0.2, 0.1}));
}

/// Thousands of points fall into each of two triangles.
void TorusInCoarseBox(benchmark::State& state) {
  RemoveIntersections(state, TorusOf(state), Moved(Turned(Box({12, 12, 5}), {1, 2, 3}, 0.05), {-6, -6, 0}));
}

/// Four pairs of faces share a plane.
void AlignedBoxes(benchmark::State& state) {
  const Shape box = Box({2, 2, 2}, static_cast<int>(state.range(0)));
  RemoveIntersections(state, box, Moved(box, {1.5, 0, 0}));
}

BENCHMARK(TwoTori)->Arg(97)->Arg(194)->Arg(388)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TorusInCoarseBox)->Arg(137)->Arg(274)->Arg(548)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AlignedBoxes)->Arg(56)->Arg(112)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
