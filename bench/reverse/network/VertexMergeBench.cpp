// The merging of all boundary vertices that lie on one another, on a mesh of a million triangles: each site holds two
// edges made apart, one ending and one starting at the same mesh vertex, so that half of the vertices pair up. Only
// the merge is timed; it should grow with the number of vertices and no faster.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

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
constexpr int kArm = 2;
constexpr int kSiteSpacing = 2 * kArm + 3;

MhwPolyline Through(const MhwMultiTriangle& mesh, int i, int j, int di, int dj) {
  MhwPolyline polyline;
  for (int k = 0; k <= kArm; ++k)
    polyline.PushBack(MhwPolygonPoint(mesh.vertex((j + k * dj) * (kSide + 1) + i + k * di)));
  return polyline;
}

void MergeAll(benchmark::State& state) {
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
    long made = 0;
    for (int site = 0; made < edgeCount; ++site) {
      const int i = kArm + 1 + (site % sitesPerRow) * kSiteSpacing;
      const int j = kArm + 1 + (site / sitesPerRow) * kSiteSpacing;
      // Into the site's centre from the left, and out of it upwards, without maintenance: they only meet there.
      for (const bool in : {true, false}) {
        long edgeId = -1;
        long vertices[2];
        MhwPolyline polyline = Through(mesh, in ? i - kArm : i, j, in ? 1 : 0, in ? 0 : 1);
        model.CreateBoundaryEdgeFromPolyline(tolerances.data(), polyline, 0, MhwReverseData::BoundaryEdge::Rterminal,
                                             -1, none, types, regions, none, edgeId, vertices, false, false, false,
                                             false);
        ++made;
      }
    }
    state.ResumeTiming();
    MhwReverseUtil::MergeBoundaryVertexAll(tolerances.data(), model);
  }
  state.counters["edges"] = static_cast<double>(edgeCount);
}

BENCHMARK(MergeAll)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
