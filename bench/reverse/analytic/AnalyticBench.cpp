// The analytic extractors on noisy oriented points. The argument is the number of points.

#include <benchmark/benchmark.h>

#include <memory>

#include "nurbs/Holders.h"
#include "reverse/MhExtractAnalyticSurface.h"
#include "reverse/analytic/AnalyticFixtures.h"
#include "vector/Angle.h"

namespace {

template <class Extractor>
void Extract(benchmark::State& state, const mhtest::Parametric& shape) {
  const mhtest::PointNormals points = mhtest::Sampled(shape, static_cast<int>(state.range(0)), 0.005);
  const Extractor extractor(0.05, 0.05, -1.0, points);
  for (auto _ : state) {
    bool found = false;
    tbx::TbmAutoNfSurfPtr surface;
    if (!extractor.Extract(&found, surface.Out(), nullptr, nullptr) || !found) state.SkipWithError("not found");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

const mhtest::Frame kFrame;

void Plane(benchmark::State& state) { Extract<MhExtractPlane>(state, mhtest::TiltedPlane(kFrame)); }
void Cylinder(benchmark::State& state) { Extract<MhExtractCylinder>(state, mhtest::HalfCylinder(kFrame)); }
void Cone(benchmark::State& state) { Extract<MhExtractCone>(state, mhtest::ConeBand(kFrame, ToRadians(30.0))); }
void Sphere(benchmark::State& state) { Extract<MhExtractSphere>(state, mhtest::SphereCap(kFrame)); }

BENCHMARK(Plane)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(Cylinder)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(Cone)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(Sphere)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
