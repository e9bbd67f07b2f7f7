#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "nurbs/Curve.h"
#include "nurbs/CurveCalls.h"
#include "reverse/IgaAutoQuadrangulation.h"
#include "support/Breps.h"
#include "support/Environment.h"

namespace {

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};
constexpr double kPi = 3.14159265358979323846;

/// A square plate of 200 with a grid of `perSide` x `perSide` round holes, as one face of a new model, and the curves
/// round it: the four sides and each hole's circle, against the sides' direction.
struct Plate {
  explicit Plate(int perSide) {
    yx_clrall();
    yx_addbdy(1, -1, -1, &body);
    const std::vector<Vec3> corners = {{0, 0, 0}, {200, 0, 0}, {200, 200, 0}, {0, 200, 0}};
    std::vector<mhtest::Sides> loops = {mhtest::NewPolygon(corners)};
    const double pitch = 200.0 / perSide, radius = 0.25 * pitch;
    boundary.lCreateMethod = 1;
    boundary.vvBndCurve.resize(1);
    boundary.vvBndCurveDir.resize(1);
    for (std::size_t k = 0; k < corners.size(); ++k) {
      _nw_curv* side = nullptr;
      gm_CreateLineNbc(corners[k], corners[(k + 1) % corners.size()], &side);
      boundary.vvBndCurve[0].push_back(side);
      boundary.vvBndCurveDir[0].push_back(YX_DIR_FORWARD);
    }
    for (int i = 0; i < perSide; ++i) {
      for (int j = 0; j < perSide; ++j) {
        const Vec3 centre{pitch * (i + 0.5), pitch * (j + 0.5), 0};
        loops.push_back({{mhtest::NewCircle(centre, radius), YX_DIR_AGAINST}});
        const _nw_curv circle = nurbs::Arc(centre, {1, 0, 0}, {0, 1, 0}, radius, {0, 2 * kPi});
        _nw_curv* copy = nullptr;
        nwCpyNbs(&circle, &copy);
        yx_NormalizeCurve(copy);
        boundary.vvBndCurve.push_back({copy});
        boundary.vvBndCurveDir.push_back({YX_DIR_AGAINST});
      }
    }
    mhtest::NewFace(mhtest::PlaneThrough({100, 100, 0}, {1, 0, 0}, {0, 1, 0}, 110), loops);
  }
  ~Plate() {
    for (auto& loop : boundary.vvBndCurve) {
      for (_nw_curv*& curve : loop) nwFreNbs(&curve);
    }
    yx_clrall();
  }

  _YX_BODY* body = nullptr;
  MhQuadFaceGenerator::InputBoundary boundary;
};

void BM_QuadrangulatePlate(benchmark::State& state) {
  const int perSide = static_cast<int>(state.range(0));
  std::size_t faceCount = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Plate plate(perSide);
    const mhtest::ScratchFolder work;
    state.ResumeTiming();
    tbx::TbmTriangleSet* prepared = nullptr;
    IgaAutoQuadrangulation::PrepareMesh(plate.body, &prepared, 0, nullptr);
    const std::unique_ptr<tbx::TbmTriangleSet> mesh(prepared);
    tbx::TbmTriangleSet optimised;
    std::vector<MhDirectedVertex> directed;
    std::map<int, long> toDirected;
    std::vector<std::pair<int, int>> singular;
    std::vector<int> concave;
    std::string program;
    MhQuadFaceGenerator::GetParameters(&program, nullptr);
    MhQuadFaceGenerator::OptimizeCrossField(mesh.get(), program, work.path(), &optimised, true, directed, toDirected,
                                            singular, concave);
    std::vector<_YX_FACE*> faces;
    const long result = IgaAutoQuadrangulation().Execute(kTolerances, 0.01, &optimised, singular, directed, toDirected,
                                                         concave, plate.boundary, plate.body, faces, 0, nullptr, false);
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    state.counters["result"] = static_cast<double>(result);
    state.counters["triangles"] = static_cast<double>(optimised.GetValidTriangleCount());
    faceCount = faces.size();
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(faceCount);
}
BENCHMARK(BM_QuadrangulatePlate)->Arg(2)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
