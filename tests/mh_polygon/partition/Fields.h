#pragma once

// Meshes with an indicator on them.

#include <cmath>
#include <functional>

#include "mh_polygon/MhwMorseComplex.h"
#include "support/Mesh.h"

namespace mhtest {

struct Field {
  Field(const Shape& shape, const std::function<double(const Vec3&)>& valueAt) : mesh(shape) {
    for (const MhwVertexP vertex : mesh.vertices()) values.Set(vertex, static_cast<float>(valueAt(vertex.point())));
  }

  unsigned long slot() const { return values.slot(); }

  Mesh mesh;
  MhwPartition partition{mesh};
  mhns::VertexWorkDataManager<float> values{mesh};
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> noCurvatures;
  mhns::TriangleWorkDataManager<int> labels{mesh};
};

/// Full of extrema, multiple saddles and paths that run into each other.
inline std::function<double(const Vec3&)> WhiteNoise(std::uint64_t seed) {
  return [random = Random(seed)](const Vec3&) mutable { return random.Uniform(); };
}

/// On the unit sphere: a basin at either end of the x axis, the one at +x shallower, and between them a ridge that is
/// highest at +z and has a pass at -z.
inline double TwoBasins(const Vec3& p) { return -p.x * p.x + 0.1 * p.x + 0.3 * p.z + 0.013 * p.y; }

}  // namespace mhtest
