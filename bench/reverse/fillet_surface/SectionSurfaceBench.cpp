// The surfaces of convex fillets of radius 5 between planes at 90 degrees, each 100 long with a trace section every
// 0.5, all in one body. The argument is the number of fillets; four times as many should take about four times as
// long, since nothing of one fillet waits on the others.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kernel/Brep.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseData.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/fillet_surface/SectionSurface.h"
#include "support/Breps.h"

namespace {

constexpr double kRadius = 5.0, kLength = 100.0, kTraceStep = 0.5, kAverageWidth = 7.65;
constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

struct Fillet {
  ZarEdgeSequence sides[2];
  std::vector<bool> borderFlags[2];
  std::vector<MhwReverseData::Section> sections;
};

/// The fillet round the line y = z = 0 moved by `offset`, between the top z = 5 and the wall y = 5.
Fillet ConvexFillet(const Vec3& offset) {
  Fillet fillet;
  const auto at = [&](double x, double y, double z) { return offset + Vec3{x, y, z}; };
  const mhtest::Sides top = mhtest::NewPolygon({at(0, -20, 5), at(kLength, -20, 5), at(kLength, 0, 5), at(0, 0, 5)});
  const mhtest::Sides wall = mhtest::NewPolygon({at(0, 5, 0), at(kLength, 5, 0), at(kLength, 5, -20), at(0, 5, -20)});
  mhtest::NewFace(mhtest::PlaneThrough(at(50, -10, 5), kX, kY, 60), {top});
  mhtest::NewFace(mhtest::PlaneThrough(at(50, 5, -10), kZ, kX, 60), {wall});
  fillet.sides[0].AddEdge({top[2].edge, YX_DIR_AGAINST});
  fillet.sides[1].AddEdge({wall[0].edge, YX_DIR_FORWARD});
  fillet.borderFlags[0] = fillet.borderFlags[1] = {false};
  const int count = static_cast<int>(kLength / kTraceStep) + 1;
  for (int i = 0; i < count; ++i) {
    const Vec3 axis = at(i * kTraceStep, 0, 0);
    MhwReverseData::Section section;
    section.SetCenter((axis + kRadius * Normalized(kY + kZ)).data());
    section.SetPlaneNormal(kX.data());
    section.SetAngle(90);
    section.SetRadius(kRadius);
    section.ModifyPassedPoints(0).SetTerminalPoint((axis + kRadius * kZ).data());
    section.ModifyPassedPoints(1).SetTerminalPoint((axis + kRadius * kY).data());
    fillet.sections.push_back(section);
  }
  return fillet;
}

void SurfacesOfFillets(benchmark::State& state) {
  const long count = state.range(0);
  yx_clrall();
  _YX_BODY* body = nullptr;
  yx_addbdy(1, -1, -1, &body);
  std::vector<Fillet> fillets;
  for (long k = 0; k < count; ++k) fillets.push_back(ConvexFillet({0, 40.0 * static_cast<double>(k), 0}));
  for (auto _ : state) {
    for (const Fillet& fillet : fillets) {
      const int last = static_cast<int>(fillet.sections.size()) - 1;
      const int first[2] = {0, 0}, end[2] = {last, last};
      tbx::TbmAutoNfSurfPtr surface;
      if (mhns::fillet::st_CreateSurfaceByArc(kTraceStep, kAverageWidth, fillet.sections, first, end, fillet.sides,
                                              fillet.borderFlags, nullptr, {}, surface.Out(), nullptr) != 0) {
        state.SkipWithError("a fillet got no surface");
      }
    }
  }
  yx_clrall();
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

BENCHMARK(SurfacesOfFillets)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
