// Curvature, shells and regions of a rough torus. The argument is the number of cells round its tube: 500 gives a
// million triangles.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "mh_polygon/MhDecomposition.h"
#include "mh_polygon/MhwPartition.h"
#include "support/Mesh.h"

namespace {

mhtest::Shape RoughTorus(const benchmark::State& state) {
  const int across = static_cast<int>(state.range(0));
  return mhtest::Noisy(mhtest::Torus(3, 1, 2 * across, across), 0.3 / across);
}

struct Curvatures {
  explicit Curvatures(MhwMultiTriangle& mesh) : partition(mesh), measures(mesh), records(mesh), types(mesh) {}

  bool Calc() {
    double radius = 0;
    return partition.CalcCurvatureInfo(measures.slot(), MhwPartition::kSumOfMagnitudes, records, types, 1.5, {}, radius,
                                       true, meanBendRadius, false);
  }

  MhwPartition partition;
  mhns::VertexWorkDataManager<float> measures;
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> records;
  mhns::VertexWorkDataManager<int> types;
  double meanBendRadius = 0;
};

template <class Operation>
void Measure(benchmark::State& state, const MhwMultiTriangle& mesh, Operation operation) {
  for (auto _ : state) {
    if (!operation()) state.SkipWithError("the operation failed");
  }
  state.SetItemsProcessed(state.iterations() * mesh.GetTriangleNum());
  state.SetComplexityN(mesh.GetTriangleNum());
}

void Curvature(benchmark::State& state) {
  mhtest::Mesh mesh(RoughTorus(state));
  Curvatures curvatures(mesh);
  Measure(state, mesh, [&] { return curvatures.Calc(); });
}

void DecomposeAndMeasure(benchmark::State& state, const mhtest::Shape& shape) {
  mhtest::Mesh mesh(shape);
  MhDecomposition decomposition(mesh);
  Measure(state, mesh, [&] { return decomposition.Decompose(); });
}

void OneShell(benchmark::State& state) { DecomposeAndMeasure(state, RoughTorus(state)); }

/// The same shell with its triangles in no order, as a mesh from another program may have them: the walk through it
/// then jumps about in memory.
void ShuffledShell(benchmark::State& state) {
  mhtest::Shape torus = RoughTorus(state);
  std::mt19937 random(1);
  std::ranges::shuffle(torus.triangles, random);
  DecomposeAndMeasure(state, torus);
}

/// The other extreme: every triangle is a shell of its own.
void LooseTriangles(benchmark::State& state) {
  const mhtest::Shape torus = RoughTorus(state);
  mhtest::Shape soup;
  for (int k = 0; k < std::ssize(torus.triangles); ++k) {
    for (const Vec3& corner : torus.corners(k)) soup.points.push_back(corner);
    soup.triangles.push_back({3 * k, 3 * k + 1, 3 * k + 2});
  }
  DecomposeAndMeasure(state, soup);
}

void Regions(benchmark::State& state) {
  mhtest::Mesh mesh(RoughTorus(state));
  Curvatures curvatures(mesh);
  curvatures.Calc();
  const mhns::TriangleWorkDataManager<int> labels(mesh);
  Measure(state, mesh, [&] {
    return curvatures.partition.CreateBaseRegionAdaptively(
        labels.slot(), curvatures.measures.slot(), 1 / curvatures.meanBendRadius, {0.3}, 1, {}, curvatures.records);
  });
}

void UpToAMillionTriangles(benchmark::internal::Benchmark* bench) {
  bench->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
  bench->Complexity();
}

BENCHMARK(Curvature)->Apply(UpToAMillionTriangles);
BENCHMARK(OneShell)->Apply(UpToAMillionTriangles);
BENCHMARK(ShuffledShell)->Apply(UpToAMillionTriangles);
BENCHMARK(LooseTriangles)->Apply(UpToAMillionTriangles);
BENCHMARK(Regions)->Apply(UpToAMillionTriangles);

}  // namespace
