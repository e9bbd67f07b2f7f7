// Nearest points on a torus. The first argument is the number of cells round its tube: 500 gives a million triangles.

#include <benchmark/benchmark.h>

#include <map>

#include "mh_polygon/MhwNearestPointFinder.h"
#include "support/Meshes.h"

namespace {

const tbx::TbmTriangleSet& Torus(const benchmark::State& state) {
  static std::map<std::int64_t, tbx::TbmTriangleSet> made;
  const std::int64_t across = state.range(0);
  auto found = made.find(across);
  if (found == made.end()) {
    const int cells = static_cast<int>(across);
    found = made.emplace(across, mhtest::MeshOf(mhtest::Torus(3, 1, 2 * cells, cells))).first;
  }
  return found->second;
}

std::vector<long long> AllTriangles(const tbx::TbmTriangleSet& mesh) {
  return {mesh.GetBeginTriangle(), mesh.GetEndTriangle()};
}

/// The second argument is how far the queries stray from the surface, in hundredths of the tube's radius.
void Query(benchmark::State& state, const tbx::TbmTriangleSet& mesh, const MhwNearestPointFinder& finder) {
  mhtest::Random random;
  MhwPolygonPoint nearest;
  finder.FindNearestPoint(1e-5, {}, nearest, nullptr);
  for (auto _ : state) {
    const Vec3 onSurface = Vec3::From(mesh.Point(random.Index(mesh.VertexIndexLimit())).data());
    benchmark::DoNotOptimize(
        finder.FindNearestPoint(1e-5, onSurface + random.InCube(0.01 * state.range(1)), nearest, nullptr));
  }
  state.SetComplexityN(mesh.GetValidTriangleCount());
}

void NearestOnWholeMesh(benchmark::State& state) {
  MhwNearestPointFinder finder;
  finder.SetTarget(&Torus(state));
  Query(state, Torus(state), finder);
}

void NearestOnSubset(benchmark::State& state) {
  MhwNearestPointFinder finder;
  finder.SetTarget(&Torus(state), AllTriangles(Torus(state)));
  Query(state, Torus(state), finder);
}

void BuildSubsetTree(benchmark::State& state) {
  const std::vector<long long> triangles = AllTriangles(Torus(state));
  for (auto _ : state) MhwPartialMTNearestPointFinder().SetTarget(&Torus(state), triangles);
  state.SetComplexityN(std::ssize(triangles));
}

void QueriesUpToAMillionTriangles(benchmark::internal::Benchmark* bench) {
  bench->ArgsProduct({{125, 250, 500}, {1, 50}})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(NearestOnWholeMesh)->Apply(QueriesUpToAMillionTriangles);
BENCHMARK(NearestOnSubset)->Apply(QueriesUpToAMillionTriangles);
BENCHMARK(BuildSubsetTree)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
