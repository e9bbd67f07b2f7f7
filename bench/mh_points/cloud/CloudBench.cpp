// Normals, denoising and meshing on noisy spheres of one point per unit of area. Four times the points should take
// about four times as long.

#include <benchmark/benchmark.h>

#include "foundation/TbmTriangleSet.h"
#include "mh_points/cloud/Clouds.h"
#include "mh_points/mh_point_cloud_utility.h"

namespace {

/// Times `operation` on a fresh cloud, so that building its search tree counts.
template <class Operation>
void OnNoisySphere(benchmark::State& state, const Operation& operation) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto points = mhtest::SpherePoints(std::sqrt(static_cast<double>(count) / (4 * std::numbers::pi)), count, 0.1);
  for (auto _ : state) {
    state.PauseTiming();
    auto cloud = mhtest::CloudOf(points);
    mhtest::OpenMultiPoint wrapper(cloud);
    state.ResumeTiming();
    if (!operation(wrapper)) state.SkipWithError("the operation failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void NormalsByNeighbours(benchmark::State& state) {
  OnNoisySphere(state, [](auto& cloud) { return cloud.EstimateNormal(0, 100, true, 22); });
}

void NormalsByRadius(benchmark::State& state) {
  OnNoisySphere(state, [](auto& cloud) { return cloud.EstimateNormal(0, 100, 3.0F); });
}

void Denoise(benchmark::State& state) {
  OnNoisySphere(state, [](auto& cloud) { return cloud.Denoise(3, MhMultiPointC::NORMAL_CALC_BY_RADIUS); });
}

void LocallyOptimalProjection(benchmark::State& state) {
  std::vector<Vec3> output;
  OnNoisySphere(state,
                [&](auto& cloud) { return mhns::g_DenoisePointCloudByLOP(&cloud, 0.2, 6, output, nullptr) == 0; });
}

void MeshByBalls(benchmark::State& state) {
  OnNoisySphere(state, [](auto& cloud) {
    tbx::TbmTriangleSet mesh;
    return cloud.GenerateMesh(mesh, MhMultiPointC::NORMAL_CALC_BY_NEIGHBORS, 2, 2, 10, true, true);
  });
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(NormalsByNeighbours)->Apply(Sizes);
BENCHMARK(NormalsByRadius)->Apply(Sizes);
BENCHMARK(Denoise)->Apply(Sizes);
BENCHMARK(LocallyOptimalProjection)->Apply(Sizes);
BENCHMARK(MeshByBalls)->Apply(Sizes);

}  // namespace
