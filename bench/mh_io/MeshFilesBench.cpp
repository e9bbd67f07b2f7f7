// Reading and writing meshes. The argument is the refinement of a sphere: 7 gives 327,680 triangles, 8 four times as
// many. Reading includes building the mesh, as a caller sees it.

#include <benchmark/benchmark.h>

#include "mh_io/MhObj2Mt.h"
#include "mh_io/MhPly2Mt.h"
#include "mh_io/MhStl2Mt.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_io/MhwMt2Ply.h"
#include "mh_io/MhwMt2Stl.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "support/Environment.h"
#include "support/Meshes.h"

namespace {

enum Format { kBinaryStl, kAsciiStl, kBinaryPly, kAsciiPly, kObj };

bool Write(const MhwMultiTriangle& mesh, Format format, const char* path) {
  switch (format) {
    case kBinaryStl: return MhwMt2Stl(&mesh).ConvMt2Stl(path);
    case kAsciiStl: {
      MhwMt2Stl writer(&mesh);
      writer.SetAsciiMode();
      return writer.ConvMt2Stl(path);
    }
    case kBinaryPly: return MhwMt2Ply(&mesh).ConvMt2Ply(path, nullptr);
    case kAsciiPly: {
      MhwMt2Ply writer(&mesh);
      writer.SetAsciiMode();
      return writer.ConvMt2Ply(path, nullptr);
    }
    case kObj: return MhwMt2Obj(&mesh).Write(path, false);
  }
  return false;
}

bool Read(Format format, const std::string& path, tbx::TbmTriangleSet& mesh) {
  switch (format) {
    case kBinaryStl:
    case kAsciiStl: return MhStl2Mt(path).ConvStl2WpDefMt(&mesh);
    case kBinaryPly:
    case kAsciiPly: return MhPly2Mt(path).ConvPly2WpDefMt(&mesh);
    case kObj: return MhObj2Mt().Read(path.c_str(), &mesh);
  }
  return false;
}

tbx::TbmTriangleSet SphereFor(const benchmark::State& state) {
  return mhtest::MeshOf(mhtest::Sphere(1, static_cast<int>(state.range(0))));
}

void ReadMesh(benchmark::State& state, Format format) {
  tbx::TbmTriangleSet sphere = SphereFor(state);
  const mhtest::ScratchFolder folder;
  const std::string path = folder / "sphere";
  if (!Write(MhwMultiTriangle(&sphere), format, path.c_str())) state.SkipWithError("cannot write");
  for (auto _ : state) {
    tbx::TbmTriangleSet mesh;
    if (!Read(format, path, mesh)) state.SkipWithError("cannot read");
    benchmark::DoNotOptimize(mesh.GetValidTriangleCount());
  }
  state.SetItemsProcessed(state.iterations() * sphere.GetValidTriangleCount());
}

void WriteMesh(benchmark::State& state, Format format) {
  tbx::TbmTriangleSet sphere = SphereFor(state);
  const MhwMultiTriangle mesh(&sphere);
  const mhtest::ScratchFolder folder;
  const std::string path = folder / "sphere";
  for (auto _ : state) {
    if (!Write(mesh, format, path.c_str())) state.SkipWithError("cannot write");
  }
  state.SetItemsProcessed(state.iterations() * sphere.GetValidTriangleCount());
}

BENCHMARK_CAPTURE(ReadMesh, BinaryStl, kBinaryStl)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMesh, AsciiStl, kAsciiStl)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMesh, BinaryPly, kBinaryPly)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMesh, AsciiPly, kAsciiPly)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMesh, Obj, kObj)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteMesh, BinaryStl, kBinaryStl)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteMesh, AsciiStl, kAsciiStl)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteMesh, BinaryPly, kBinaryPly)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteMesh, Obj, kObj)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace
