// Our inner loops beside those of Open CASCADE, on the same surface and the same queries. The queries follow a path,
// as real ones do; that also suits the span cache of its adaptor.

#include <benchmark/benchmark.h>

#include <Extrema_GenLocateExtPS.hxx>
#include <Extrema_POnSurf.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <ShapeAnalysis_Surface.hxx>

#include "nurbs/OcctConversion.h"
#include "platform/nurbs/Samples.h"

using namespace nurbs;

namespace {

struct st_Query {
  Vec2 uv;
  Vec2 seed;
  Vec3 point;  ///< a little above the surface at `uv`
};

/// A bicubic 30 x 30 net, with weights when the benchmark's argument is 1.
struct st_Scene {
  explicit st_Scene(const benchmark::State& state)
      : surface(mhtest::RandomSurface(random, kCubic, kCubic, 30, 0.2, state.range(0) != 0)), theirs(ToOcct(surface)) {
    constexpr int kQueries = 4096;
    for (int i = 0; i < kQueries; ++i) {
      const double turn = 2 * mhtest::kPi * i / kQueries;
      const Vec2 uv = {0.5 + 0.45 * std::cos(5 * turn), 0.5 + 0.45 * std::sin(7 * turn)};
      queries.push_back({uv, uv + Vec2{0.004, -0.003}, surface.PointAt(uv) + 0.02 * surface.NormalAt(uv)});
    }
  }

  template <class Operation>
  void Run(benchmark::State& state, Operation operation) const {
    size_t next = 0;
    for (auto _ : state) benchmark::DoNotOptimize(operation(queries[next++ % queries.size()]));
  }

  mhtest::Random random;
  Surface surface;
  Handle(Geom_BSplineSurface) theirs;
  std::vector<st_Query> queries;
};

template <class OcctSurface>
gp_XYZ st_Derivatives(const OcctSurface& surface, const Vec2& uv) {
  gp_Pnt point;
  gp_Vec du, dv;
  surface.D1(uv.x, uv.y, point, du, dv);
  return point.XYZ() + du.XYZ() + dv.XYZ();
}

void Point(benchmark::State& state) {
  const st_Scene scene(state);
  scene.Run(state, [&](const st_Query& q) { return scene.surface.PointAt(q.uv); });
}

void PointOcct(benchmark::State& state) {
  const st_Scene scene(state);
  scene.Run(state, [&](const st_Query& q) { return scene.theirs->Value(q.uv.x, q.uv.y); });
}

void PointOcctCached(benchmark::State& state) {
  const st_Scene scene(state);
  const GeomAdaptor_Surface adaptor(scene.theirs);
  scene.Run(state, [&](const st_Query& q) { return adaptor.Value(q.uv.x, q.uv.y); });
}

void Derivatives(benchmark::State& state) {
  const st_Scene scene(state);
  scene.Run(state, [&](const st_Query& q) { return scene.surface.Evaluate(q.uv, 1); });
}

void DerivativesOcct(benchmark::State& state) {
  const st_Scene scene(state);
  scene.Run(state, [&](const st_Query& q) { return st_Derivatives(*scene.theirs, q.uv); });
}

void DerivativesOcctCached(benchmark::State& state) {
  const st_Scene scene(state);
  const GeomAdaptor_Surface adaptor(scene.theirs);
  scene.Run(state, [&](const st_Query& q) { return st_Derivatives(adaptor, q.uv); });
}

void SeededProjection(benchmark::State& state) {
  const st_Scene scene(state);
  scene.Run(state, [&](const st_Query& q) { return Project(scene.surface, q.point, q.seed); });
}

void SeededProjectionOcctExtrema(benchmark::State& state) {
  const st_Scene scene(state);
  const GeomAdaptor_Surface adaptor(scene.theirs);
  Extrema_GenLocateExtPS search(adaptor);
  scene.Run(state, [&](const st_Query& q) {
    search.Perform(ToOcct(q.point), q.seed.x, q.seed.y);
    return search.IsDone();
  });
}

void SeededProjectionOcctAnalysis(benchmark::State& state) {
  const st_Scene scene(state);
  ShapeAnalysis_Surface search(scene.theirs);
  scene.Run(state, [&](const st_Query& q) {
    return search.NextValueOfUV({q.seed.x, q.seed.y}, ToOcct(q.point), 1e-7);
  });
}

void GlobalProjection(benchmark::State& state) {
  const st_Scene scene(state);
  Project(scene.surface, {});  // builds the search tree
  scene.Run(state, [&](const st_Query& q) { return Project(scene.surface, q.point); });
}

void GlobalProjectionOcct(benchmark::State& state) {
  const st_Scene scene(state);
  GeomAPI_ProjectPointOnSurf search(gp_Pnt(), scene.theirs);
  scene.Run(state, [&](const st_Query& q) {
    search.Perform(ToOcct(q.point));
    return search.NbPoints();
  });
}

#define MH_NURBS_BENCHMARK(name) BENCHMARK(name)->ArgName("rational")->DenseRange(0, 1)
MH_NURBS_BENCHMARK(Point);
MH_NURBS_BENCHMARK(PointOcct);
MH_NURBS_BENCHMARK(PointOcctCached);
MH_NURBS_BENCHMARK(Derivatives);
MH_NURBS_BENCHMARK(DerivativesOcct);
MH_NURBS_BENCHMARK(DerivativesOcctCached);
MH_NURBS_BENCHMARK(SeededProjection);
MH_NURBS_BENCHMARK(SeededProjectionOcctExtrema);
MH_NURBS_BENCHMARK(SeededProjectionOcctAnalysis);
MH_NURBS_BENCHMARK(GlobalProjection);
MH_NURBS_BENCHMARK(GlobalProjectionOcct);

}  // namespace
