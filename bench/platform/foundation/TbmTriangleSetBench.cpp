// Each case runs at two sizes, the second four times the first: it should take no more than five times as long.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "support/Meshes.h"

namespace {

using tbx::TbmIndex;
using tbx::TbmTriangleSet;

/// Large arrays come from fresh pages at every size, as they do when a mesh grows for the first time. Left to itself,
/// the allocator would recycle the pages of the smaller sizes only, and a comparison of sizes would measure that.
[[maybe_unused]] const int st_freshPages = mallopt(M_MMAP_THRESHOLD, 1 << 20);

mhtest::Shape TorusOf(long triangles) {
  const int side = static_cast<int>(std::sqrt(triangles / 2));
  return mhtest::Torus(3, 1, side, side);
}

std::size_t AllocatedBytes() {
  const auto heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

/// Replaces a triangle by three round its centroid, as the library's edits do: add first, then remove.
void Split(TbmTriangleSet& mesh, int triangle) {
  const std::array<int, 3> corners = mesh.Corners(triangle);
  float centroid[3] = {};
  for (const int vertex : corners) {
    for (int axis = 0; axis < 3; ++axis) centroid[axis] += mesh.Point(vertex)[axis] / 3;
  }
  TbmIndex middle;
  mesh.AddVertex(centroid, &middle);
  for (int k = 0; k < 3; ++k)
    mesh.AddTriangle(std::array<TbmIndex, 3>{corners[k], corners[(k + 1) % 3], middle}.data());
  mesh.RemoveTriangle(triangle);
}

template <class Work>
void OnFreshTorus(benchmark::State& state, const Work& work) {
  const TbmTriangleSet original = mhtest::MeshOf(TorusOf(state.range(0)));
  TbmTriangleSet mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = original;
    state.ResumeTiming();
    work(mesh, original.TriangleIndexLimit());
  }
}

void Build(benchmark::State& state) {
  const mhtest::Shape shape = TorusOf(state.range(0));
  for (auto _ : state) {
    const std::size_t before = AllocatedBytes();
    const TbmTriangleSet mesh = mhtest::MeshOf(shape);
    state.counters["bytes/triangle"] = static_cast<double>(AllocatedBytes() - before) / shape.triangles.size();

    // The first queries add the box and the search trees.
    state.PauseTiming();
    const float origin[3] = {};
    float box[2][3];
    std::vector<std::size_t> found;
    mesh.GetMinMaxBox(box);
    mesh.GetNeighboringVertex(origin, 1.0f, found);
    mesh.GetNeighboringTriangle(origin, 1.0f, found);
    state.counters["queried bytes/triangle"] = static_cast<double>(AllocatedBytes() - before) / shape.triangles.size();
    state.ResumeTiming();
  }
}

void WalkRings(benchmark::State& state) {
  const TbmTriangleSet mesh = mhtest::MeshOf(TorusOf(state.range(0)));
  for (auto _ : state) {
    float sum = 0;
    for (const int vertex : mesh.Vertices()) {
      for (const int neighbor : mesh.NeighborsOfVertex(vertex)) sum += mesh.Point(neighbor)[0];
    }
    benchmark::DoNotOptimize(sum);
  }
}

void Edit(benchmark::State& state) {
  OnFreshTorus(state, [](TbmTriangleSet& mesh, int triangles) {
    for (int triangle = 0; triangle < triangles; ++triangle) Split(mesh, triangle);
  });
}

void Query(benchmark::State& state) {
  OnFreshTorus(state, [](const TbmTriangleSet& mesh, int) {
    const unsigned long counts[2] = {1, 1};
    std::vector<std::size_t> found;
    for (const int vertex : mesh.Vertices()) mesh.GetNeighboringTriangle(mesh.Point(vertex).data(), counts, found);
  });
}

void EditAndQueryInTurn(benchmark::State& state) {
  OnFreshTorus(state, [](TbmTriangleSet& mesh, int triangles) {
    std::vector<std::size_t> found;
    float box[2][3];
    for (int triangle = 0; triangle < triangles; triangle += 8) {
      const std::array<float, 3> point = mesh.Point(mesh.Corners(triangle)[0]);
      Split(mesh, triangle);
      mesh.GetNeighboringTriangle(point.data(), 1e-4f, found);
      mesh.GetNeighboringVertex(point.data(), 1e-4f, found);
      mesh.GetMinMaxBox(box);
    }
  });
}

/// The worst case, and the exception to that rule: every removal shrinks the box, and the whole rim of the hole is
/// about equally near, so a query costs the square root of the size.
void PeelFromOneSide(benchmark::State& state) {
  OnFreshTorus(state, [](TbmTriangleSet& mesh, int triangles) {
    const float outside[3] = {5, 0, 0};
    const unsigned long counts[2] = {1, 1};
    std::vector<std::size_t> found;
    float box[2][3];
    for (int step = 0; step < triangles / 32; ++step) {
      mesh.GetNeighboringVertex(outside, counts, found);
      mesh.RemoveVertex(found[0]);
      mesh.GetMinMaxBox(box);
    }
  });
}

void HighValence(benchmark::State& state) {
  const mhtest::Shape shape = mhtest::Cylinder(1, 1, state.range(0), 1);
  for (auto _ : state) {
    TbmTriangleSet mesh = mhtest::MeshOf(shape);
    const int triangles = mesh.TriangleIndexLimit();
    for (const int vertex : mesh.Vertices()) benchmark::DoNotOptimize(mesh.IsVertexNonManifold(vertex));
    for (int triangle = 0; triangle < triangles; ++triangle) Split(mesh, triangle);
    for (const int triangle : mesh.Triangles()) mesh.RemoveTriangle(triangle);
  }
}

/// On a busy machine the fastest of several runs is the one least disturbed: run with --benchmark_repetitions.
double Fastest(const std::vector<double>& times) { return *std::ranges::min_element(times); }

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
}

BENCHMARK(Build)->Apply(Sizes);
BENCHMARK(WalkRings)->Apply(Sizes);
BENCHMARK(Edit)->Apply(Sizes);
BENCHMARK(Query)->Apply(Sizes);
BENCHMARK(EditAndQueryInTurn)->Apply(Sizes);
BENCHMARK(PeelFromOneSide)->Apply(Sizes);
BENCHMARK(HighValence)->Arg(25'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

}  // namespace
