// The trace stage on a strip over a staircase of four rounds of radius 5, two convex and two concave, with edges of
// 0.5. The argument is the number of triangles in thousands; the strip grows in length, so the work should grow
// with it in proportion.

#include <benchmark/benchmark.h>

#include <numbers>

#include "reverse/features/TraceFixtures.h"

namespace {

void TraceStaircase(benchmark::State& state) {
  const double radius = 5.0, flat = 5.0, edge = 0.5, arc = radius * std::numbers::pi / 2;
  const std::vector<std::pair<double, double>> pieces = {{flat, 0},         {arc, -1 / radius}, {flat, 0},
                                                         {arc, 1 / radius}, {flat, 0},          {arc, -1 / radius},
                                                         {flat, 0},         {arc, 1 / radius},  {flat, 0}};
  // Two triangles a cell, one cell a row of the profile and a step along the strip.
  const double rows = 5 * flat / edge + 4 * std::round(arc / edge);
  const double length = edge * std::round(1000.0 * state.range(0) / (2 * rows));
  const mhtest::ProfileStrip strip = mhtest::MakeProfileStrip(pieces, length, edge, false);
  std::size_t traces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    mhtest::TraceStage stage(strip, -1.0);
    state.ResumeTiming();
    if (!stage.Run()) state.SkipWithError("the trace stage failed");
    traces = stage.data.GetTraceArray().size();
  }
  state.counters["triangles"] = static_cast<double>(strip.shape.triangles.size());
  state.counters["traces"] = static_cast<double>(traces);
  state.SetComplexityN(state.range(0));
}

BENCHMARK(TraceStaircase)->Arg(250)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1)->Complexity();

}  // namespace
