// Reconstructs a closed surface from points with normals by screened Poisson reconstruction, and gives each vertex the
// density of the points round it, for the trimmer.
//
//   PoissonRecon.exe --in POINTS.ply --out SURFACE.ply --depth N [--fullDepth N] [--density]
//
// Exit code 0 when the surface is written, 1 when it cannot be made, 2 for a wrong command line, 3 when memory runs
// out.

#include <open3d/geometry/PointCloud.h>
#include <open3d/geometry/TriangleMesh.h>
#include <open3d/io/PointCloudIO.h>
#include <open3d/utility/Logging.h>
#include <cmath>
#include <cstdio>
#include <new>

#include "Arguments.h"
#include "DensityMesh.h"

namespace {

constexpr int kShallowest = 1;
constexpr int kDeepest = 16;
/// The octree of the reconstruction is complete to this depth; it is fixed there.
constexpr int kFullDepth = 5;
/// The reconstruction works in a cube this much wider than the points, and on one thread, so that the same points
/// always give the same surface.
constexpr float kScale = 1.1f;
constexpr int kThreads = 1;

int st_Depth(const reconstruction::Arguments& arguments, const std::string& name, int shallowest,
             std::optional<double> fallback) {
  const double depth = arguments.Number(name, fallback);
  if (depth != std::floor(depth) || depth < shallowest || depth > kDeepest) {
    throw std::invalid_argument(name + " takes a whole number from " + std::to_string(shallowest) + " to " +
                                std::to_string(kDeepest));
  }
  return static_cast<int>(depth);
}

}  // namespace

int main(int argc, char** argv) {
  std::string input;
  try {
    const reconstruction::Arguments arguments(argc, argv, {"--in", "--out", "--depth", "--fullDepth"}, {"--density"});
    input = arguments.Text("--in");
    const std::string output = arguments.Text("--out");
    const int depth = st_Depth(arguments, "--depth", kShallowest, std::nullopt);
    // Accepted as the callers pass it, but the reconstruction has no setting for it.
    st_Depth(arguments, "--fullDepth", 0, kFullDepth);

    open3d::utility::SetVerbosityLevel(open3d::utility::VerbosityLevel::Error);
    open3d::geometry::PointCloud cloud;
    if (!open3d::io::ReadPointCloud(input, cloud) || cloud.IsEmpty()) {
      std::fprintf(stderr, "PoissonRecon: %s: cannot read points\n", input.c_str());
      return 1;
    }
    if (!cloud.HasNormals()) {
      std::fprintf(stderr, "PoissonRecon: %s: the points have no normals\n", input.c_str());
      return 1;
    }

    const auto [surface, densities] = open3d::geometry::TriangleMesh::CreateFromPointCloudPoisson(
        cloud, static_cast<std::size_t>(depth), 0.0f, kScale, false, kThreads);
    if (!surface || surface->triangles_.empty()) {
      std::fprintf(stderr, "PoissonRecon: %s: no surface came out\n", input.c_str());
      return 1;
    }

    reconstruction::DensityMesh mesh;
    for (const Eigen::Vector3d& point : surface->vertices_) {
      mesh.points.push_back(
          {static_cast<float>(point.x()), static_cast<float>(point.y()), static_cast<float>(point.z())});
    }
    if (arguments.Has("--density")) {
      for (const double density : densities) mesh.densities.push_back(static_cast<float>(density));
    }
    for (const Eigen::Vector3i& triangle : surface->triangles_) {
      mesh.triangles.push_back({static_cast<std::uint32_t>(triangle[0]), static_cast<std::uint32_t>(triangle[1]),
                                static_cast<std::uint32_t>(triangle[2])});
    }
    if (!reconstruction::WriteDensityMesh(output, mesh)) {
      std::fprintf(stderr, "PoissonRecon: %s: cannot write\n", output.c_str());
      return 1;
    }
    return 0;
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "PoissonRecon: %s\n", error.what());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "PoissonRecon: %s: out of memory\n", input.c_str());
    return 3;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "PoissonRecon: %s: %s\n", input.c_str(), error.what());
    return 1;
  }
}
