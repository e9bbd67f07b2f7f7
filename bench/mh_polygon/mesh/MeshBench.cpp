// The cost of the mesh idioms, per element. The argument is the refinement of a sphere: 7 gives 327,680 triangles.

#include <benchmark/benchmark.h>

#include "mh_polygon/MhwMultiTriangle.h"
#include "support/Meshes.h"

namespace {

tbx::TbmTriangleSet SphereFor(const benchmark::State& state) {
  return mhtest::MeshOf(mhtest::Sphere(1, static_cast<int>(state.range(0))));
}

void SumNeighbours(benchmark::State& state) {
  tbx::TbmTriangleSet container = SphereFor(state);
  const MhwMultiTriangle mesh(container);
  for (auto _ : state) {
    Vec3 sum{};
    for (const MhwVertexP vertex : mesh.vertices()) {
      for (const MhwVertexP neighbour : vertex.neighbours()) sum += neighbour.point();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * mesh.GetPointNum());
}

void ReadStoredNormalsAndLabels(benchmark::State& state) {
  tbx::TbmTriangleSet container = SphereFor(state);
  MhwMultiTriangle mesh(container);
  mesh.AttachTriangleNormalData();
  mhns::TriangleLabels labels(mesh);
  for (const MhwTriangleP triangle : mesh.triangles()) labels.Set(triangle, triangle.normal().z > 0);
  for (auto _ : state) {
    Vec3 sum{};
    for (const MhwTriangleP triangle : mesh.triangles()) sum += triangle.normal() * labels.Get(triangle);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * mesh.GetTriangleNum());
}

void SplitEveryEdge(benchmark::State& state) {
  const tbx::TbmTriangleSet sphere = SphereFor(state);
  for (auto _ : state) {
    tbx::TbmTriangleSet container = sphere;
    MhwMultiTriangle mesh(container);
    for (const MhwEdgeP& edge : mesh.edges().ToVector()) mesh.SplitEdge(edge, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * sphere.GetValidEdgeCount());
}

BENCHMARK(SumNeighbours)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadStoredNormalsAndLabels)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitEveryEdge)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace
