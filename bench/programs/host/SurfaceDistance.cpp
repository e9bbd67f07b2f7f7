// host_bench RESULT.ply REFERENCE.ply: how far the surface of a result lies from its reference, as the decimation
// table of docs/performance.md measures it. The samples are the corners and the centre of every triangle of the
// reference; it prints the 99th percentile and the largest of their distances to the result, each as a share of the
// reference's diagonal, and the result's triangles.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "foundation/TbuParallelFor.h"
#include "mh_io/MhPly2Mt.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: host_bench RESULT.ply REFERENCE.ply\n", stderr);
    return 2;
  }
  tbx::TbmTriangleSet result, reference;
  if (!MhPly2Mt(argv[1]).ConvPly2WpDefMt(&result) || !MhPly2Mt(argv[2]).ConvPly2WpDefMt(&reference)) {
    std::fputs("host_bench: cannot read the meshes\n", stderr);
    return 1;
  }
  const MhwMultiTriangle surface(&reference);
  std::vector<Vec3> samples;
  for (const MhwTriangleP triangle : surface.triangles()) {
    const auto [a, b, c] = triangle.points();
    samples.insert(samples.end(), {a, b, c, (a + b + c) / 3});
  }
  MhwNearestPointFinder finder;
  finder.SetTarget(&result);
  std::vector<double> distances(samples.size());
  tbx::ParallelFor(samples.size(), [&](std::size_t i) {
    MhwPolygonPoint foot;
    finder.FindNearestPoint(0, samples[i], foot, &distances[i]);
  });
  std::ranges::sort(distances);
  const double diagonal = surface.bounds().diagonal();
  std::printf("from_reference_p99_share %.6g\n", distances[distances.size() * 99 / 100] / diagonal);
  std::printf("from_reference_max_share %.6g\n", distances.back() / diagonal);
  std::printf("triangles %d\n", MhwMultiTriangle(&result).GetTriangleNum());
  return 0;
}
