// part_mesh_bench OUT.ply [TRIANGLES]: writes a machined part as a scanner would mesh it, with even triangles of
// about the length that gives TRIANGLES of them (by default 200,000), every vertex on the exact surface. The part is
// a tray: a pocket with rounded corners sunk into a block with rounded edges, its floor meeting the walls in a
// concave fillet, so that a reverse pass meets planes, cylinders, convex and concave fillets and corner blends.
// Prints the triangles and the edge length. The file is binary PLY.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/TbmTriangleSet.h"
#include "mh_io/MhwMt2Ply.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/features/MachinedParts.h"
#include "support/Meshes.h"

int main(int argc, char** argv) {
  long wanted = 200000;
  if (argc < 2 || argc > 3 ||
      (argc == 3 &&
       (std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), wanted).ec != std::errc() || wanted < 1000))) {
    std::fputs("usage: part_mesh_bench OUT.ply [TRIANGLES, at least 1000]\n", stderr);
    return 2;
  }
  const mhtest::ProfilePart part = mhtest::PocketPart();
  // Triangles go with the inverse square of the edge: one coarse mesh tells the edge for the count.
  constexpr double kTrialEdge = 2.0;
  const auto trial = static_cast<double>(mhtest::MeshOf(part.Mesh(kTrialEdge)).GetValidTriangleCount());
  if (trial <= 0) {
    std::fputs("part_mesh_bench: the part cannot be meshed\n", stderr);
    return 1;
  }
  const double edge = kTrialEdge * std::sqrt(trial / static_cast<double>(wanted));
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(part.Mesh(edge));
  MhwMultiTriangle wrapper(mesh);
  if (!MhwMt2Ply(&wrapper).ConvMt2Ply(argv[1], nullptr)) {
    std::fprintf(stderr, "part_mesh_bench: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("triangles %ld\nedge %.6g\n", static_cast<long>(mesh.GetValidTriangleCount()), edge);
  return 0;
}
