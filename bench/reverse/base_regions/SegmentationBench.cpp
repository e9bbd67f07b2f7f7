// The clustering of one region into domains, on closed boxes of about 3,000, 12,000 and 48,000 triangles, at a coarse
// level, where vertices of like curvature start as one cluster, and at a fine one, where every vertex starts alone
// and small domains merge one by one; and at the fine level on rings of 4,000, 16,000 and 65,000 triangles, curved
// everywhere, whose small domains are many more and find more neighbours round them.

#include <benchmark/benchmark.h>

#include "kernel/Tolerance.h"
#include "reverse/base_regions/Segmentation.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

using namespace mhns::segmentation;

/// Clusters `shape` at `level` by normals, from its clusters by curvature.
void ClusterByNormal(benchmark::State& state, const mhtest::Shape& shape, int level) {
  const tbx::TbmTriangleSet made = mhtest::MeshOf(shape);
  tbx::TbmTriangleSet mesh(made);
  VertexLabelMap labels;
  int bound = -1;
  if (st_ClusteringByCurvatureDirection(kKernelTolerances.data(), &mesh, level, labels, bound) != 0)
    state.SkipWithError("the curvature clustering failed");
  std::size_t count = 0;
  for (auto _ : state) {
    DomainMap domains;
    if (st_ClusteringByNormalVector(kKernelTolerances.data(), &mesh, level, labels, bound, domains) != 0)
      state.SkipWithError("the clustering failed");
    count = 0;
    for (const auto& [label, domain] : domains) count += domain.m_bValid ? 1 : 0;
  }
  state.counters["triangles"] = static_cast<double>(mesh.GetValidTriangleCount());
  state.counters["domains"] = static_cast<double>(count);
}

void DomainsByNormal(benchmark::State& state) {
  const int divisions = static_cast<int>(state.range(0));
  ClusterByNormal(state, mhtest::Box({4, 4, 4}, divisions), static_cast<int>(state.range(1)));
}

void DomainsOfRing(benchmark::State& state) {
  const int across = static_cast<int>(state.range(0));
  ClusterByNormal(state, mhtest::Torus(3, 1, 2 * across, across), static_cast<int>(state.range(1)));
}

BENCHMARK(DomainsOfRing)
    ->ArgsProduct({{32, 64, 128}, {4}})
    ->ArgNames({"across", "level"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(DomainsByNormal)
    ->ArgsProduct({{16, 32, 64}, {10, 4}})
    ->ArgNames({"divisions", "level"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
