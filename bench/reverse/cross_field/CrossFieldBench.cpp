// The cross-field fit of a wavy height field of 100 x 80, meshed ever finer. The argument is the number of vertices.

#include <benchmark/benchmark.h>

#include <cmath>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwPartition.h"
#include "nurbs/Holders.h"
#include "reverse/RvCreateSurfaceByCrossField.h"
#include "support/Mesh.h"

namespace {

void CrossFieldFit(benchmark::State& state) {
  const double vertices = static_cast<double>(state.range(0));
  const int columns = static_cast<int>(std::sqrt(vertices * 100.0 / 80.0)), rows = columns * 80 / 100;
  const double cell = 100.0 / columns;
  mhtest::Mesh mesh(mhtest::Mapped(mhtest::Grid(columns, rows, cell), [](const Vec3& p) {
    return Vec3{p.x, p.y, 3.0 * std::sin(p.x / 20.0) * std::cos(p.y / 25.0)};
  }));
  MhwPartition partition(mesh);
  mhns::VertexWorkDataManager<float> measures(mesh);
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature(mesh);
  mhns::VertexWorkDataManager<int> types(mesh);
  double radius = 0.0, meanBendRadius = -1.0;
  partition.CalcCurvatureInfo(measures.slot(), MhwPartition::kMaxCurvature, curvature, types, 1.5, {}, radius, true,
                              meanBendRadius, false);
  std::vector<int> triangles;
  for (const MhwTriangleP triangle : mesh.triangles()) triangles.push_back(triangle.index());
  double lengths = 0.0;
  for (const MhwEdgeP edge : mesh.edges()) lengths += edge.length();
  const double meanEdgeLength = lengths / mesh.GetEdgeNum();

  for (auto _ : state) {
    tbx::TbmAutoNfSurfPtr surface;
    double gap = 0.0;
    const long result = RvCreateSurfaceByCrossField::CreateNbf(-1, 1, kKernelTolerances.data(), 0.05, 0.0, -1.0,
                                                               meanEdgeLength, &mesh.set, triangles, {}, curvature,
                                                               MhDirectedVertex(), false, false, surface.Out(), &gap);
    if (result != 0 || !surface) state.SkipWithError("no surface");
    state.counters["gap"] = gap;
  }
  state.SetItemsProcessed(state.iterations() * mesh.GetPointNum());
  state.SetComplexityN(mesh.GetPointNum());
}

BENCHMARK(CrossFieldFit)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
