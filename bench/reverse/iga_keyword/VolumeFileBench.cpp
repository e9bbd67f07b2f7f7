// Writing a grid of cubic cells, side by side, as a volume file. Each cell has 64 control points, of which those on
// its faces are shared with its neighbours, so the merge of coincident control points into nodes sets the pace. The
// argument is the number of cells along each side of the grid.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "reverse/IgaLSFileData.h"
#include "reverse/IgaLSFileWriter.h"
#include "support/Environment.h"
#include "support/VolumeCells.h"

namespace {

std::vector<_nv_volume> Grid(int side) {
  std::vector<_nv_volume> cells;
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      for (int k = 0; k < side; ++k) {
        const Vec3 low = {10.0 * i, 10.0 * j, 10.0 * k};
        cells.push_back(mhtest::BoxCell(low, low + Vec3{10, 10, 10}));
      }
    }
  }
  return cells;
}

void WriteGridOfCells(benchmark::State& state) {
  std::vector<_nv_volume> cells = Grid(static_cast<int>(state.range(0)));
  std::vector<_nv_volume*> pointers;
  for (_nv_volume& cell : cells) pointers.push_back(&cell);
  IgaLSFileWriter::Option option{};
  option.solidInterpolation = 1;
  option.coordinatePrecision = 6;
  option.mergeTolerance = 1e-6;
  option.partId = 1;
  const mhtest::ScratchFolder folder;
  for (auto _ : state) {
    if (IgaLSFileWriter::WriteVolumeNurbs(folder / "grid.k", static_cast<long>(pointers.size()), pointers.data(),
                                          option) != 0)
      state.SkipWithError("write");
  }
  state.counters["cells"] = static_cast<double>(cells.size());
}
BENCHMARK(WriteGridOfCells)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

/// The merge alone, on the same control points.
void MergeGridNodes(benchmark::State& state) {
  const std::vector<_nv_volume> cells = Grid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    IgaLSFileData::NodeContainer nodes;
    for (const _nv_volume& cell : cells) {
      for (const nurbs::Weighted& point : cell.controlPoints()) nodes.AddNode(point.point().data());
    }
    nodes.CheckDuplicate(1e-6, nullptr);
    benchmark::DoNotOptimize(nodes.GetUniqueId(static_cast<long>(nodes.GetSize())));
  }
}
BENCHMARK(MergeGridNodes)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
