#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "support/Breps.h"

namespace {

// Each hole sits in a cell of its own, so that every hole is the same work whatever the plate's size.
constexpr double kPitch = 40, kThickness = 10, kHoleRadius = 8, kFillet = 2;
/// The patch width in mm. Fixed, not a share of the diagonal: a larger plate is more of the same faces.
constexpr double kPatchWidth = 2.5;

long st_FaceCount(_YX_BODY* body) {
  KernelArray<_YX_FACE*> faces;
  yx_GetAllFaceInBody(body, faces.countOut(), faces.out());
  return static_cast<long>(faces.size());
}

/// Runs one call and adds its time in seconds to the counter.
bool st_Timed(benchmark::State& state, const char* counter, const std::function<long()>& call) {
  const auto start = std::chrono::steady_clock::now();
  const long result = call();
  state.counters[counter] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result == 0;
}

// The calls of mh-host iga on a model file, in its order and under the names that it prints their seconds with, on a
// plate of n x n holes whose rims are rounded. The host's own step between the first two, which divides faces whose
// outer loop has other than four sides, has nothing to do here: every outer loop of the plate has four.
void BM_PrepareFilletedHolePlate(benchmark::State& state) {
  const int perSide = static_cast<int>(state.range(0));
  long facesBefore = 0, facesAfter = 0;
  bool done = true;
  for (auto _ : state) {
    state.PauseTiming();
    yx_clrall();
    _YX_BODY* body = nullptr;
    yx_addbdy(1, -1, -1, &body);
    mhtest::FilletedHolePlateBody(perSide, kPitch, kThickness, kHoleRadius, kFillet);
    facesBefore = st_FaceCount(body);
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
    record.dPatchWidth = kPatchWidth;
    record.bIncrease = true;
    state.ResumeTiming();
    const bool prepared =
        st_Timed(state, "seconds_join_edges", [] { return IgaReplace4SidedFaceSurface::DoPreProcess(); }) &&
        st_Timed(state, "seconds_check",
                 [&] { return IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(body, &record); }) &&
        st_Timed(state, "seconds_modify",
                 [&] { return IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(body, &record); }) &&
        st_Timed(state, "seconds_t_joints",
                 [&] { return IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(body, &record); });
    state.PauseTiming();
    done &= prepared;
    facesAfter = st_FaceCount(body);
    yx_clrall();
    state.ResumeTiming();
  }
  state.counters["done"] = static_cast<double>(done);
  state.counters["faces_before"] = static_cast<double>(facesBefore);
  state.counters["faces"] = static_cast<double>(facesAfter);
}
BENCHMARK(BM_PrepareFilletedHolePlate)->Arg(2)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
