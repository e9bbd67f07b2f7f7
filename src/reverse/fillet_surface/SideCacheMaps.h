#pragma once

// The maps behind `ScopedSideCache`. Handles serve as keys only; nothing is ordered by them.

#include <map>
#include <tuple>

#include "reverse/fillet_surface/SectionSteps.h"

namespace mhns::fillet {

/// An edge with its neighbour's surface, the sample's parameter, and the seed of the foot search when there was one.
using SampleKey = std::tuple<const _YX_EDGE*, const _nf_surf*, double, bool, double, double>;

struct SampleNormal {
  Vec2 uv;
  Vec3 normal;
};

/// The face normal at a side point: whether the edge has a single face, and its unit normal there.
struct SidePointNormal {
  bool found;
  Vec3 normal;
};

struct ScopedSideCache::Maps {
  std::map<const _YX_EDGE*, double> edgeLengths;
  std::map<SampleKey, SampleNormal> sampleNormals;
  std::map<std::pair<const _YX_EDGE*, double>, SidePointNormal> sidePointNormals;
};

}  // namespace mhns::fillet
