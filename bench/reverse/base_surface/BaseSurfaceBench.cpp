// The base surface of a wavy region of two 40 x 40 pads joined by a neck 2 wide and 40 long, meshed ever finer, by the
// general path: cut at the neck, a surface for each patch and a face for each. The argument is the number of triangles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "kernel/Bodies.h"
#include "reverse/MhwBaseSurface.h"
#include "support/Breps.h"
#include "support/Mesh.h"

namespace {

constexpr double kNeckLow = 19, kNeckHigh = 21;

/// Flat along the whole border, up to 3 high over the pads.
Vec3 Wavy(const Vec3& p) {
  const double across = p.y * (p.y - kNeckLow) * (p.y - kNeckHigh) * (p.y - 40) / 40000.0;
  return {p.x, p.y, -3.0 * std::sin(p.x / 40.0 * std::numbers::pi) * across};
}

mhtest::Shape Dumbbell(double cell) {
  const int columns = static_cast<int>(std::lround(120 / cell)), rows = static_cast<int>(std::lround(40 / cell));
  const mhtest::Shape grid = mhtest::Mapped(mhtest::Grid(columns, rows, 1.0), [&](const Vec3& p) {
    return Vec3{p.x * 120 / columns, p.y * 40 / rows, 0};
  });
  return mhtest::Mapped(
      mhtest::Without(grid, [](const Vec3& c) { return c.x > 40 && c.x < 80 && (c.y < kNeckLow || c.y > kNeckHigh); }),
      Wavy);
}

void BaseSurfaceOfANeckedRegion(benchmark::State& state) {
  const double triangles = static_cast<double>(state.range(0));
  const double area = 2 * 40 * 40 + 40 * (kNeckHigh - kNeckLow);
  const double cell = std::sqrt(2 * area / triangles);
  for (auto _ : state) {
    state.PauseTiming();
    yx_clrall();
    _YX_BODY* body = nullptr;
    yx_addbdy(1, -1, -1, &body);
    mhtest::Mesh mesh(Dumbbell(cell));
    const mhtest::Sides border = mhtest::NewPolygon({{0, 0, 0},
                                                     {40, 0, 0},
                                                     {40, kNeckLow, 0},
                                                     {80, kNeckLow, 0},
                                                     {80, 0, 0},
                                                     {120, 0, 0},
                                                     {120, 40, 0},
                                                     {80, 40, 0},
                                                     {80, kNeckHigh, 0},
                                                     {40, kNeckHigh, 0},
                                                     {40, 40, 0},
                                                     {0, 40, 0}});
    ZarEdgeSequence sequence;
    for (const mhtest::Side& side : border) sequence.AddEdge({side.edge, side.direction});
    std::vector<std::vector<ZarEdgeSequence>> loops = {{sequence}};
    MhwBaseSurface builder(&mesh.set, loops, 1, {}, {}, cell, 1e12, 6, 2, 2.5, false, false, true, true, false, {},
                           0.05, 0.05, false);
    state.ResumeTiming();
    if (!builder.DoExecute()) state.SkipWithError("no faces");
    state.counters["faces"] = static_cast<double>(builder.GetZarFaceArray().size());
    state.counters["triangles"] = static_cast<double>(mesh.set.GetValidTriangleCount());
  }
}

BENCHMARK(BaseSurfaceOfANeckedRegion)->Arg(100000)->Arg(400000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
