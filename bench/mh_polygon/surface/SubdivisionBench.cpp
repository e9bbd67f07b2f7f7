// Closest points on subdivision surfaces, and longest-edge refinement. The argument of the first is the number of
// refinement levels that the resolution asks for; of the second, the target length in thousandths of the sphere's
// radius.

#include <benchmark/benchmark.h>

#include <cmath>

#include "mh_polygon/MhTMesh.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwSubdivision.h"
#include "support/Mesh.h"

namespace {

/// Queries from points around a sphere of 1280 triangles, with a fresh cache for each run.
void ClosestPoint(benchmark::State& state, MhwSubdivision::Scheme scheme) {
  mhtest::Mesh mesh(mhtest::Sphere(10, 3));
  const double resolution = mhtest::EdgeLengths(mesh.shape()).max / std::pow(2, state.range(0));
  mhtest::Random random(7);
  std::vector<Vec3> queries;
  for (int i = 0; i < 200; ++i) queries.push_back(random.Uniform(9, 11) * random.Direction());
  for (auto _ : state) {
    MhwSubdivision surface(mesh, scheme);
    surface.SetResolution(resolution);
    for (const Vec3& query : queries) {
      Vec3 nearest;
      benchmark::DoNotOptimize(surface.CalcClosestPointOnSurface(query.data(), nearest.data()));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
}

void RefineByLongestEdges(benchmark::State& state) {
  const tbx::TbmTriangleSet sphere = mhtest::MeshOf(mhtest::Sphere(10, 3));
  const double target = 10 * static_cast<double>(state.range(0)) / 1000;
  std::int64_t splits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tbx::TbmTriangleSet container = sphere;
    const std::vector<std::int32_t> triangles(container.Triangles().begin(), container.Triangles().end());
    state.ResumeTiming();
    MhTMesh::Mesh refined;
    refined.BuildMesh(&container, triangles, true);
    MhTMesh::HalfEdge longest;
    for (double length = 0; refined.PickupLongestEdge(&longest, &length) && length > target; ++splits) {
      refined.DivideEdge(longest);
    }
    refined.UpdateMeshResult();
  }
  state.SetItemsProcessed(splits);
}

}  // namespace

BENCHMARK_CAPTURE(ClosestPoint, Butterfly, MhwSubdivision::kModifiedButterfly)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClosestPoint, Loop, MhwSubdivision::kLoop)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(RefineByLongestEdges)->Arg(100)->Arg(50)->Arg(25)->Unit(benchmark::kMillisecond);
