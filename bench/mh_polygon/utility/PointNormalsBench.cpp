// Normals of points scattered over a torus, fitted to 15 neighbours and oriented alike. The argument is the number of
// points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mh_polygon/MhPoissonSurface.h"
#include "support/Shapes.h"

namespace {

std::vector<float> TorusPoints(std::size_t count) {
  mhtest::Random random(5);
  std::vector<float> xyz;
  xyz.reserve(3 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const double around = random.Uniform(0, 2 * std::numbers::pi);
    const double across = random.Uniform(0, 2 * std::numbers::pi);
    const double radius = 30 + 10 * std::cos(across);
    for (const double value : {radius * std::cos(around), radius * std::sin(around), 10 * std::sin(across)}) {
      xyz.push_back(static_cast<float>(value));
    }
  }
  return xyz;
}

void FitAndOrient(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<float> xyz = TorusPoints(count);
  std::vector<float> normals(xyz.size());
  for (auto _ : state) {
    if (mhns::g_CalculateNormalForPoints(static_cast<long>(count), xyz.data(), 15, normals.data()) != 0) {
      state.SkipWithError("no normals");
    }
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(FitAndOrient)->Arg(100'000)->Arg(300'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
