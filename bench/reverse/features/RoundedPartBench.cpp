// Border extraction and the whole trace stage, connections of the trace ends included, on a box with all edges
// rounded, meshed evenly as a scanner would. The argument is roughly the number of triangles in thousands; the
// curvature comes from the driver's curvature stage, which is not timed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "reverse/MhwReverse.h"
#include "reverse/RvExtractBorder.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/MachinedParts.h"

namespace {

/// Edges of this length give the box some 141 000 triangles.
constexpr double kEdgeAt141k = 0.301;

/// Made once for each size: meshing a million triangles takes longer than what is timed.
const mhtest::Shape& RoundedBox(long thousands) {
  static std::map<long, mhtest::Shape> made;
  auto [entry, isNew] = made.try_emplace(thousands);
  if (isNew) {
    const mhtest::ProfilePart part = mhtest::RoundedBoxPart({50, 30, 20}, 5);
    entry->second = part.Mesh(kEdgeAt141k * std::sqrt(141.0 / static_cast<double>(thousands)));
  }
  return entry->second;
}

void BM_RoundedPartBorderEdges(benchmark::State& state) {
  const tbx::TbmTriangleSet original = mhtest::MeshOf(RoundedBox(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    tbx::TbmTriangleSet container = original;
    MhwMultiTriangle mesh(container);
    MhwReverseData model(mesh, true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RvExtractBorder::ExtractBorderEdge(model, mesh, true, {40.0, 0.01}));
  }
  state.counters["triangles"] = static_cast<double>(original.GetValidTriangleCount());
}
BENCHMARK(BM_RoundedPartBorderEdges)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RoundedPartTraces(benchmark::State& state) {
  const mhtest::Shape& shape = RoundedBox(state.range(0));
  std::size_t traces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tbx::TbmTriangleSet container = mhtest::MeshOf(shape);
    MhwMultiTriangle mesh(container);
    MhwPartition partition(mesh);
    MhwReverse reverse({}, {}, {}, {}, partition);
    mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature;
    mhns::VertexWorkDataManager<int> areaType;
    double threshold = 0, shift = 0, step = 0, minRadius = -1, maxRadius = -1;
    unsigned long valueSlot = mhns::kNoSlot;
    std::set<long> starts;
    if (!reverse.CalcCurvature(curvature, areaType, threshold, valueSlot, starts, shift, step, minRadius, maxRadius,
                               false)) {
      state.SkipWithError("the curvature stage failed");
      return;
    }
    container.DetachWorkData(0, valueSlot);
    MhwReverseData& model = reverse.ModifyReverseData();
    model.SetTraceStep(step);
    model.SetShiftDist(shift);
    const MhwReverseSettings& settings = reverse.GetSettings();
    const auto& trace = settings.m_adTraceParam;
    const auto& region = settings.m_adFilletRegionParam;
    const std::vector<double> tolerances{shift,    trace[0], region[0], region[1], step,      trace[1], trace[2],
                                         trace[3], trace[4], trace[5],  trace[6],  threshold, region[2]};
    RvMakeTrace::SectionLabels labels(mesh);
    RvMakeTrace::TriangleFlags traced(mesh), cylinderFlags(mesh);
    RvMakeTrace::AreaIndex areaIndex(mesh);
    RvMakeTrace::AreaTable areaTable;
    state.counters["starts"] = static_cast<double>(starts.size());
    state.ResumeTiming();
    if (!RvMakeTrace::MakeTrace(model, mesh, nullptr, curvature, labels, traced, cylinderFlags, areaIndex, areaType,
                                areaTable, starts, tolerances)) {
      state.SkipWithError("the trace stage failed");
    }
    traces = model.GetTraceArray().size();
  }
  state.counters["triangles"] = static_cast<double>(shape.triangles.size());
  state.counters["traces"] = static_cast<double>(traces);
}
BENCHMARK(BM_RoundedPartTraces)->Arg(250)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
