#include <benchmark/benchmark.h>

#include "mh_polygon/MhwNearestPointFinder.h"
#include "support/Meshes.h"

namespace {

/// A torus of one million triangles.
const tbx::TbmTriangleSet& LargeMesh() {
  static const tbx::TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Torus(3, 1, 1000, 500));
  return mesh;
}

std::vector<long long> AllTriangles() { return {LargeMesh().GetBeginTriangle(), LargeMesh().GetEndTriangle()}; }

/// The argument is how far the queries stray from the surface, in hundredths of the tube's radius.
void Query(benchmark::State& state, const MhwNearestPointFinder& finder) {
  mhtest::Random random;
  MhwPolygonPoint nearest;
  finder.FindNearestPoint(1e-5, {}, nearest, nullptr);
  for (auto _ : state) {
    const Vec3 onSurface = Vec3::From(LargeMesh().Point(random.Index(LargeMesh().VertexIndexLimit())).data());
    benchmark::DoNotOptimize(
        finder.FindNearestPoint(1e-5, onSurface + random.InCube(0.01 * state.range(0)), nearest, nullptr));
  }
}

void NearestOnWholeMesh(benchmark::State& state) {
  MhwNearestPointFinder finder;
  finder.SetTarget(&LargeMesh());
  Query(state, finder);
}

void NearestOnSubset(benchmark::State& state) {
  static const MhwNearestPointFinder finder = [] {
    MhwNearestPointFinder built;
    built.SetTarget(&LargeMesh(), AllTriangles());
    return built;
  }();
  Query(state, finder);
}

void BuildSubsetTree(benchmark::State& state) {
  const std::vector<long long> triangles = AllTriangles();
  for (auto _ : state) MhwPartialMTNearestPointFinder().SetTarget(&LargeMesh(), triangles);
}

BENCHMARK(NearestOnWholeMesh)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(NearestOnSubset)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildSubsetTree)->Unit(benchmark::kMillisecond);

}  // namespace
