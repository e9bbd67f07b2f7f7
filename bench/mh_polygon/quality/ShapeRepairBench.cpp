// The repairs that remeshing is made of, on a noisy torus. The argument is the number of cells round its tube: 500
// gives a million triangles.

#include <benchmark/benchmark.h>

#include "mh_polygon/MhPDQ.h"
#include "support/Meshes.h"

namespace {

using RepairAll = void (MhPDQ::*)(bool, mhns::TriangleLabels*, void*);

/// @param threshold in degrees for slivers, otherwise in mean edge lengths.
void RepairShapes(benchmark::State& state, MhPDQ::CATEGORY_ID category, double threshold, RepairAll repair) {
  const int across = static_cast<int>(state.range(0));
  const tbx::TbmTriangleSet torus =
      mhtest::MeshOf(mhtest::Noisy(mhtest::Torus(3, 1, 2 * across, across), 1.5 / across));
  for (auto _ : state) {
    state.PauseTiming();
    tbx::TbmTriangleSet container = torus;
    MhwMultiTriangle mesh(container);
    MhPDQ quality(mesh);
    quality.UseWorkDataForTriangleDeviation();
    quality.UseWorkDataForEdgeDeviation();
    const double mean = mesh.CalcAverageEdgeLength();
    const MhThresholdDouble bound(category == MhPDQ::MH_CAT_SLIVER_TRIANGLE ? threshold : threshold * mean);
    const MhThreshold2Double deviation(0.2 * mean, 0.2 * mean);
    quality.AddCheckCategory(category, &bound);
    quality.AddRepairParam(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &deviation);
    quality.SetSliverTriangleRepairType(MhPDQ::SLIVER_TRIANGLE_REPAIR_TYPE::kCollapse);
    quality.DoCheck(false);
    state.ResumeTiming();
    (quality.*repair)(false, nullptr, nullptr);
    state.counters["triangles"] = mesh.GetTriangleNum();
  }
}

void Sizes(benchmark::internal::Benchmark* run) { run->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(RepairShapes, LongEdges, MhPDQ::MH_CAT_LONG_EDGE, 1.1, &MhPDQ::RepairAllLongEdge)->Apply(Sizes);
BENCHMARK_CAPTURE(RepairShapes, ShortEdges, MhPDQ::MH_CAT_SHORT_EDGE, 0.9, &MhPDQ::RepairAllShortEdge)->Apply(Sizes);
BENCHMARK_CAPTURE(RepairShapes, Slivers, MhPDQ::MH_CAT_SLIVER_TRIANGLE, 30, &MhPDQ::RepairAllSliverTriangle)
    ->Apply(Sizes);

}  // namespace
