// The search for a path along the edges of a grid whose goal is walled off by the vertices round it, so that the
// search closes every vertex that it may before it gives up. The argument is the number of cells along a side: 1500
// gives 2.25 million vertices.

#include <benchmark/benchmark.h>

#include "mh_polygon/MhShortestPath.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"

namespace {

void UnreachableGoal(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Grid(cells, cells));
  const MhwPolygonPoint start = mhtest::PointOn(mesh, 0, 0);
  const MhwPolygonPoint goal = mhtest::PointOn(mesh, cells / 2, cells / 2);
  std::set<MhwVertexP> wall;
  for (const MhwVertexP neighbour : goal.simplex().GetVertex().neighbours()) wall.insert(neighbour);
  for (auto _ : state) {
    MhwPolyline path;
    if (mhns::g_GetShortestPathThroughVertex(&mesh, start, goal, wall, path) != 1) state.SkipWithError("reached");
  }
  state.counters["vertices"] = static_cast<double>(cells + 1) * (cells + 1);
}

BENCHMARK(UnreachableGoal)->Arg(500)->Arg(1000)->Arg(1500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
