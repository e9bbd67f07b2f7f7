#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <numeric>

#include "kernel/Delaunay.h"
#include "support/Shapes.h"

namespace {

void Measure(benchmark::State& state, const delaunay::Input& input) {
  for (auto _ : state) benchmark::DoNotOptimize(delaunay::Triangulate(input));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DelaunayScattered(benchmark::State& state) {
  mhtest::Random random;
  std::vector<delaunay::Point> points(state.range(0));
  for (delaunay::Point& point : points) point = {random.Uniform(), random.Uniform()};
  Measure(state, {.points = points});
}

/// Every cell is cocircular, which takes the predicates down their exact path.
void DelaunayGrid(benchmark::State& state) {
  const long width = std::lround(std::sqrt(state.range(0)));
  std::vector<delaunay::Point> points;
  for (long i = 0; i < state.range(0); ++i) {
    const long row = i / width;
    points.push_back({0.1 * (i % width), 0.1 * row});
  }
  Measure(state, {.points = points});
}

/// Hardly any side of this outline is a Delaunay edge.
void DelaunayJaggedPolygon(benchmark::State& state) {
  mhtest::Random random;
  std::vector<int> loop(state.range(0));
  std::iota(loop.begin(), loop.end(), 0);
  std::vector<delaunay::Point> points;
  for (const int i : loop) {
    const double radius = random.Uniform(1, 2);
    const double angle = 2 * std::numbers::pi * i / loop.size();
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  std::vector<delaunay::Segment> segments;
  delaunay::AppendLoop(loop, segments);
  Measure(state, {.points = points, .segments = segments, .region = delaunay::Region::Enclosed});
}

BENCHMARK(DelaunayScattered)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DelaunayGrid)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DelaunayJaggedPolygon)->Arg(25'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
