// Swept and lofted surfaces of a strip 100 long over half of an ellipse 20 wide and 10 high, with edges of 1, 1/2 and
// 1/4 (about 2,600, 10,000 and 40,000 vertices): each halving of the edges gives 4 times the vertices.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "nurbs/Holders.h"
#include "reverse/MhExtractLoftedSurface.h"
#include "reverse/MhExtractSweptSurface.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

constexpr double kLength = 100;

/// The strip with `perUnit` edges a unit, its profile grown by `growth` along it; the grid is shaken along the surface.
tbx::TbmTriangleSet Strip(int perUnit, double growth) {
  const int along = static_cast<int>(kLength) * perUnit, around = 25 * perUnit;
  mhtest::Shape grid = mhtest::Grid(along, around, 1.0);
  mhtest::Random random(7);
  for (Vec3& p : grid.points) {
    if (p.x > 0 && p.x < along) p.x += random.Uniform(-0.3, 0.3);
    if (p.y > 0 && p.y < around) p.y += random.Uniform(-0.3, 0.3);
  }
  return mhtest::MeshOf(mhtest::Mapped(grid, [&](const Vec3& p) {
    const double s = p.x / perUnit, angle = std::numbers::pi * p.y / around, scale = 1 + growth * s / kLength;
    return Vec3{s, 10 * scale * std::cos(angle), 5 * scale * std::sin(angle)};
  }));
}

void Swept(benchmark::State& state) {
  tbx::TbmTriangleSet strip = Strip(static_cast<int>(state.range(0)), 0.0);
  const MhwMultiTriangle wrapper(&strip);
  for (auto _ : state) {
    MhExtractSweptSurface extractor(0.2, 0.15, &strip);
    bool good = false;
    MhExtractSweptSurface::Type type{};
    tbx::TbmAutoNfSurfPtr surface;
    if (extractor.Extract(&good, &type, surface.Out(), nullptr, nullptr) != 0 || !good) state.SkipWithError("no fit");
  }
  state.counters["vertices"] = static_cast<double>(wrapper.vertices().size());
}

void Lofted(benchmark::State& state) {
  constexpr double kGrowth = 0.5;
  tbx::TbmTriangleSet strip = Strip(static_cast<int>(state.range(0)), kGrowth);
  const MhwMultiTriangle wrapper(&strip);
  std::vector<MhDirectedVertex> crosses;
  std::map<int, long> indices;
  for (const MhwVertexP vertex : wrapper.vertices()) {
    const Vec3 p = vertex.point();
    const double scale = 1 + kGrowth * p.x / kLength;
    const Vec3 along{1, kGrowth / kLength * p.y / scale, kGrowth / kLength * p.z / scale};
    crosses.emplace_back(vertex).SetExtendDir(along.data());
    indices[vertex.index()] = static_cast<long>(crosses.size() - 1);
  }
  for (auto _ : state) {
    MhExtractLoftedSurface extractor(0.1, 0.1, &strip, crosses, indices);
    bool good = false;
    tbx::TbmAutoNfSurfPtr surface;
    if (extractor.Extract({40, 50, 60}, &good, surface.Out(), nullptr, nullptr) != 0 || !good) {
      state.SkipWithError("no fit");
    }
  }
  state.counters["vertices"] = static_cast<double>(wrapper.vertices().size());
}

BENCHMARK(Swept)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Lofted)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
