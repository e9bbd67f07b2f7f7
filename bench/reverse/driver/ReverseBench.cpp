#include <benchmark/benchmark.h>

#include <set>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "reverse/MhwReverse.h"
#include "reverse/features/MachinedParts.h"
#include "support/Meshes.h"

namespace {

// The curvature stage and the whole pass, as mh-host reverse runs them, on a box of 100 x 60 x 40 rounded at R 5.
// Edges of 1.07, 0.535 and 0.267 give about 50,000, 200,000 and 800,000 triangles.
void BM_ReverseRoundedBox(benchmark::State& state) {
  const double edge = 1.07 / static_cast<double>(state.range(0));
  const tbx::TbmTriangleSet original = mhtest::MeshOf(mhtest::RoundedBoxPart({100, 60, 40}, 5).Mesh(edge));
  for (auto _ : state) {
    state.PauseTiming();
    tbx::TbmTriangleSet container = original;
    MhwMultiTriangle mesh(container);
    MhwPartition partition(mesh);
    MhwReverseSettings settings;
    settings.m_bExtractSharpEdge = true;
    MhwReverse reverse({}, {}, {}, settings, partition);
    mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature;
    mhns::VertexWorkDataManager<int> areaType;
    state.ResumeTiming();
    double threshold = 0, shift = 0, step = 0, minRadius = 0, maxRadius = 0;
    unsigned long valueSlot = mhns::kNoSlot;
    std::set<long> starts;
    _YX_BODY* body = nullptr;
    const bool done = reverse.CalcCurvature(curvature, areaType, threshold, valueSlot, starts, shift, step, minRadius,
                                            maxRadius, false) &&
                      reverse.Execute(threshold, curvature, areaType, 0.0, 0, starts, shift, step, body, false, false);
    benchmark::DoNotOptimize(done);
    state.PauseTiming();
    if (valueSlot != mhns::kNoSlot) container.DetachWorkData(0, valueSlot);
    state.counters["done"] = done ? 1 : 0;
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(original.GetValidTriangleCount());
}
BENCHMARK(BM_ReverseRoundedBox)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
