// Sections, division and grouping of a torus. The argument is the number of cells round its tube: 500 gives a million
// triangles.

#include <benchmark/benchmark.h>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhSections.h"
#include "support/Meshes.h"

namespace {

const double* const kTol = kKernelTolerances.data();
using Polylines = std::vector<MhwPolyline>;

tbx::TbmTriangleSet TorusOf(benchmark::State& state) {
  const int across = static_cast<int>(state.range(0));
  state.SetComplexityN(4 * across * across);
  return mhtest::MeshOf(mhtest::Torus(30, 10, 2 * across, across));
}

Polylines SectionsOf(tbx::TbmTriangleSet& mesh) {
  Polylines sections;
  mhns::g_CalcIntersectPolygonPlaneAll(kTol, &mesh, Vec3{0, 0, 1}.data(), Normalized({1, 2, 30}).data(), true,
                                       sections);
  return sections;
}

void Section(benchmark::State& state) {
  tbx::TbmTriangleSet torus = TorusOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(SectionsOf(torus));
}

void Divide(benchmark::State& state) {
  const tbx::TbmTriangleSet torus = TorusOf(state);
  tbx::TbmTriangleSet mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = torus;
    const Polylines sections = SectionsOf(mesh);
    Polylines cuts;
    state.ResumeTiming();
    if (mhns::g_DividePolygonAlongMultiPolyline2(kTol, &mesh, sections, cuts) != 0) state.SkipWithError("not divided");
  }
}

/// Times `tellApart` on a torus that has been divided along its sections.
template <class TellApart>
void OnDividedTorus(benchmark::State& state, TellApart tellApart) {
  tbx::TbmTriangleSet torus = TorusOf(state);
  Polylines cuts;
  mhns::g_DividePolygonAlongMultiPolyline2(kTol, &torus, SectionsOf(torus), cuts);
  for (auto _ : state) tellApart(torus, cuts);
}

void Group(benchmark::State& state) {
  OnDividedTorus(state, [&](tbx::TbmTriangleSet& torus, const Polylines& cuts) {
    std::vector<std::vector<int>> groups;
    mhns::g_GroupingTrianglesByPolylines(&torus, cuts, &groups);
    if (groups.size() != 2) state.SkipWithError("not two groups");
  });
}

void Separate(benchmark::State& state) {
  OnDividedTorus(state, [](tbx::TbmTriangleSet& torus, const Polylines& cuts) {
    std::vector<int> left;
    mhns::g_SeparatePolygonByPolylines(kTol, &torus, cuts, left);
  });
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
}

BENCHMARK(Section)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(Divide)->Apply(Sizes)->Iterations(3);
BENCHMARK(Group)->Apply(Sizes)->Complexity(benchmark::oN);
BENCHMARK(Separate)->Apply(Sizes)->Complexity(benchmark::oN);

}  // namespace
