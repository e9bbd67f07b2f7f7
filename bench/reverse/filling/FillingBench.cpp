// The loop filling over a growing body, and the sample points that the implicit surface of a region takes from its
// mesh. The argument is the number of loops, or the number of mesh vertices.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/RvCreateFillingFaces.h"
#include "reverse/RvDebugLog.h"
#include "reverse/filling/LoopFaces.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

/// The L of [0, 2] x [0, 1] and [0, 1] x [0, 2], moved along x: six sides, one corner reflex.
std::vector<Vec3> LCorners(double shift) {
  return {{shift, 0, 0}, {shift + 2, 0, 0}, {shift + 2, 1, 0}, {shift + 1, 1, 0}, {shift + 1, 2, 0}, {shift, 2, 0}};
}

/// The mesh of the L at a tenth of a unit.
tbx::TbmTriangleSet LMesh(double shift) {
  const mhtest::Shape grid = mhtest::Grid(20, 20, 0.1);
  const mhtest::Shape kept = mhtest::Without(grid, [](const Vec3& c) { return c.x > 1 && c.y > 1; });
  return mhtest::MeshOf(mhtest::Moved(kept, {shift, 0, 0}));
}

/// Fills as many L-shaped holes, each a loop of its own in one body, one after the other.
void FillSixSidedLoops(benchmark::State& state) {
  const long count = static_cast<long>(state.range(0));
  const MhwReverseInternalSettings settings;
  double tolerances[3];
  for (auto _ : state) {
    state.PauseTiming();
    yx_clrall();
    _YX_BODY* body = nullptr;
    yx_addbdy(1, -1, -1, &body);
    yx_GetTol(tolerances);
    std::vector<ZarEdgeSequence> loops;
    std::vector<tbx::TbmTriangleSet> meshes;
    for (long k = 0; k < count; ++k) {
      ZarEdgeSequence loop;
      for (const mhtest::Side& side : mhtest::NewPolygon(LCorners(3.0 * static_cast<double>(k)))) {
        loop.AddEdge({side.edge, side.direction});
      }
      loops.push_back(loop);
      meshes.push_back(LMesh(3.0 * static_cast<double>(k)));
    }
    state.ResumeTiming();
    for (long k = 0; k < count; ++k) {
      std::vector<_YX_FACE*> faces;
      unsigned long long failed = 0, recovered = 0;
      const long result = mhns::RvCreateFillingFaces::CreateLoopFillingFaces(
          tolerances, -1.0, mhns::RvDebugLog(), "L", loops[static_cast<std::size_t>(k)],
          &meshes[static_cast<std::size_t>(k)], {}, false, settings, &faces, &failed, &recovered, nullptr, nullptr);
      if (result != 0 || faces.empty()) state.SkipWithError("a loop was not filled");
    }
  }
  yx_clrall();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

/// A square of about `vertices` vertices, gently curved.
tbx::TbmTriangleSet Region(long vertices) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(vertices)))) - 1;
  const double cell = 10.0 / side;
  return mhtest::MeshOf(mhtest::Mapped(mhtest::Grid(side, side, cell), [](const Vec3& p) {
    return Vec3{p.x, p.y, 0.3 * std::sin(0.5 * p.x) * std::cos(0.4 * p.y)};
  }));
}

/// The far points of a region: the front that runs in from its border.
void FarPoints(benchmark::State& state) {
  tbx::TbmTriangleSet mesh = Region(state.range(0));
  for (auto _ : state) {
    std::multimap<double, long long> farPoints;
    if (mhns::filling::st_CollectPointsFarFromFreeEdge(0.01, &mesh, &farPoints) != 0 || farPoints.empty()) {
      state.SkipWithError("no far point");
    }
    benchmark::DoNotOptimize(farPoints);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

/// The samples on the contours of the field solved over a region, about its farthest point.
void RegionContours(benchmark::State& state) {
  tbx::TbmTriangleSet mesh = Region(state.range(0));
  std::multimap<double, long long> farPoints;
  mhns::filling::st_CollectPointsFarFromFreeEdge(0.01, &mesh, &farPoints);
  if (farPoints.empty()) {
    state.SkipWithError("no far point");
    return;
  }
  const long centre = static_cast<long>(farPoints.rbegin()->second);
  for (auto _ : state) {
    std::vector<MhwPolygonPoint> samples;
    if (mhns::filling::st_CollectSamplePointsOnIntermediateContours(kKernelTolerances.data(), &mesh, centre,
                                                                    {0.1, 0.25, 0.5}, 4, &samples, 0, "") != 0) {
      state.SkipWithError("the contours failed");
    }
    benchmark::DoNotOptimize(samples);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(FillSixSidedLoops)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
BENCHMARK(FarPoints)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(RegionContours)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
