// Cuts away the parts of a reconstructed surface that few points support.
//
//   SurfaceTrimmer.exe --in SURFACE.ply --out TRIMMED.ply --range R
//
// SURFACE.ply gives each vertex a density (the property "value"), on the logarithmic scale of the octree's depth. R,
// from 0 to 1, is the share of the span of those densities, counted from the lowest, that is cut away: every vertex
// whose density lies below lowest + R x (highest - lowest) goes, with its triangles. 0 keeps the whole surface.
// Vertices left without a triangle are dropped, and the others keep their order.
//
// Exit code 0 when the trimmed surface is written, 1 when it cannot be, 2 for a wrong command line, 3 when memory
// runs out.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include "Arguments.h"
#include "DensityMesh.h"

namespace {

using reconstruction::DensityMesh;

float st_Threshold(const std::vector<float>& densities, double range) {
  if (range <= 0 || densities.empty()) return -std::numeric_limits<float>::infinity();
  const auto [lowest, highest] = std::ranges::minmax(densities);
  return static_cast<float>(lowest + range * (static_cast<double>(highest) - lowest));
}

DensityMesh st_Trim(const DensityMesh& surface, float threshold) {
  constexpr std::uint32_t kDropped = std::numeric_limits<std::uint32_t>::max();
  const auto isSupported = [&](std::uint32_t vertex) {
    return surface.densities.empty() || !(surface.densities[vertex] < threshold);
  };

  std::vector<std::uint32_t> renumbered(surface.points.size(), kDropped);
  DensityMesh trimmed;
  for (const auto& triangle : surface.triangles) {
    if (!std::ranges::all_of(triangle, isSupported)) continue;
    for (const std::uint32_t corner : triangle) renumbered[corner] = 0;
    trimmed.triangles.push_back(triangle);
  }
  for (std::size_t vertex = 0; vertex < surface.points.size(); ++vertex) {
    if (renumbered[vertex] == kDropped) continue;
    renumbered[vertex] = static_cast<std::uint32_t>(trimmed.points.size());
    trimmed.points.push_back(surface.points[vertex]);
  }
  for (auto& triangle : trimmed.triangles) {
    for (std::uint32_t& corner : triangle) corner = renumbered[corner];
  }
  return trimmed;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input;
  try {
    const reconstruction::Arguments arguments(argc, argv, {"--in", "--out", "--range"}, {});
    input = arguments.Text("--in");
    const std::string output = arguments.Text("--out");
    const double range = arguments.Number("--range");
    if (!(range >= 0 && range <= 1)) throw std::invalid_argument("--range takes a number from 0 to 1");

    DensityMesh surface;
    std::string error;
    if (!reconstruction::ReadDensityMesh(input, surface, error)) {
      std::fprintf(stderr, "SurfaceTrimmer: %s: %s\n", input.c_str(), error.c_str());
      return 1;
    }
    if (range > 0 && surface.densities.empty()) {
      std::fprintf(stderr, "SurfaceTrimmer: %s: the vertices have no densities to trim by\n", input.c_str());
      return 1;
    }
    if (!reconstruction::WriteDensityMesh(output, st_Trim(surface, st_Threshold(surface.densities, range)))) {
      std::fprintf(stderr, "SurfaceTrimmer: %s: cannot write\n", output.c_str());
      return 1;
    }
    return 0;
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "SurfaceTrimmer: %s\n", error.what());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "SurfaceTrimmer: %s: out of memory\n", input.c_str());
    return 3;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "SurfaceTrimmer: %s: %s\n", input.c_str(), error.what());
    return 1;
  }
}
