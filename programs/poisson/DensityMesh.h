#pragma once

// The surface that the reconstruction hands to the trimmer: triangles, and at each vertex the density of the points
// that support it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace reconstruction {

struct DensityMesh {
  std::vector<std::array<float, 3>> points;
  std::vector<float> densities;  ///< One a point, or none.
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

/// Writes a binary PLY file; the densities, if any, as the vertex property "value". @return false when it failed.
bool WriteDensityMesh(const std::string& path, const DensityMesh& mesh);

/// Reads a PLY file of triangles in any storage mode, with the densities from the property "value" when there is one.
/// Faces with more corners are fanned into triangles. @return false, with a message, for a missing or malformed file.
bool ReadDensityMesh(const std::string& path, DensityMesh& mesh, std::string& error);

}  // namespace reconstruction
