// Boundary edges made with their upkeep of interference on a mesh of a million triangles, as crosses of two edges
// round a boundary vertex. The second argument picks what is timed after the making: 0 nothing, 1 the removal of
// every edge, 2 the id maintenance of every edge in the records of one fillet per cross, 3 the merging of the first
// vertex of the second edge of each cross into that of the first. Each should grow with the number of edges and no
// faster.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Brep.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

constexpr int kSide = 707;
/// Each site holds a cross of two edges four cells long.
constexpr int kArm = 2;
constexpr int kSiteSpacing = 2 * kArm + 3;

MhwPolyline Through(const MhwMultiTriangle& mesh, int i, int j, int di, int dj) {
  MhwPolyline polyline;
  for (int k = -kArm; k <= kArm; ++k)
    polyline.PushBack(MhwPolygonPoint(mesh.vertex((j + k * dj) * (kSide + 1) + i + k * di)));
  return polyline;
}

void CreateAndRemove(benchmark::State& state) {
  static const tbx::TbmTriangleSet grid = mhtest::MeshOf(mhtest::Grid(kSide, kSide));
  const long edgeCount = state.range(0);
  const int sitesPerRow = static_cast<int>(std::ceil(std::sqrt(edgeCount / 2.0)));
  const std::array<double, 3> tolerances = kKernelTolerances;
  const long none[2] = {-1, -1};
  const RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
  const MhwReverseDataDef::RegionType regions[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                                    MhwReverseDataDef::RegionType_NotDefined};
  for (auto _ : state) {
    state.PauseTiming();
    yx_clrall();
    _YX_BODY* body = nullptr;
    yx_addbdy(1, -1, -1, &body);
    tbx::TbmTriangleSet container = grid;
    MhwMultiTriangle mesh(container);
    MhwReverseData model(mesh, true);
    model.CalcAverageEdgeLength();
    state.ResumeTiming();

    long made = 0;
    for (int site = 0; made < edgeCount; ++site) {
      const int i = kArm + 1 + (site % sitesPerRow) * kSiteSpacing;
      const int j = kArm + 1 + (site / sitesPerRow) * kSiteSpacing;
      for (const bool across : {true, false}) {
        long edgeId = -1;
        long vertices[2];
        model.CreateBoundaryEdgeFromPolyline(tolerances.data(), Through(mesh, i, j, across ? 1 : 0, across ? 0 : 1), 0,
                                             MhwReverseData::BoundaryEdge::Rterminal, -1, none, types, regions, none,
                                             edgeId, vertices, true, false, false, false);
        ++made;
      }
    }
    switch (state.range(1)) {
      case 1:
        for (long id = 0; id < made; ++id) model.RemoveBoundaryEdge(static_cast<int>(id), false);
        break;
      case 2:
        state.PauseTiming();
        for (long id = 0; id + 1 < made; id += 2) {
          MhwFillet fillet;
          fillet.SetRTerminalEdgeIDPairArray(0, {{id, true}});
          fillet.SetRTerminalEdgeIDPairArray(1, {{id + 1, true}});
          model.ModifyFilletArray().push_back(fillet);
        }
        state.ResumeTiming();
        for (long id = 0; id < made; ++id) MhwReverseUtil::MaintenanceBoundaryEdgeID(model, id, {id}, {});
        break;
      case 3:
        for (long id = 0; id + 1 < made; id += 2) {
          const long kept = model.GetBoundaryEdge(static_cast<int>(id)).GetConnectedBoundaryVertexID(0);
          const long merged = model.GetBoundaryEdge(static_cast<int>(id + 1)).GetConnectedBoundaryVertexID(0);
          model.ModifyBoundaryVertex(static_cast<int>(kept)).Merge(-1.0, model, merged);
        }
        break;
      default: break;
    }
  }
  state.counters["edges"] = static_cast<double>(edgeCount);
}

BENCHMARK(CreateAndRemove)
    ->Args({2500, 0})
    ->Args({10000, 0})
    ->Args({2500, 1})
    ->Args({10000, 1})
    ->Args({2500, 2})
    ->Args({10000, 2})
    ->Args({2500, 3})
    ->Args({10000, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
