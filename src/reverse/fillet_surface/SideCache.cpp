// The cache of what a fillet surface asks of its side edges round after round.

#include <map>
#include <tuple>

#include "reverse/fillet_surface/SectionSteps.h"
#include "reverse/fillet_surface/SideCacheMaps.h"

namespace mhns::fillet {

namespace {

thread_local ScopedSideCache::Maps* t_active = nullptr;

}  // namespace

ScopedSideCache::ScopedSideCache() {
  if (t_active) return;
  m_maps = std::make_unique<Maps>();
  t_active = m_maps.get();
}

ScopedSideCache::~ScopedSideCache() {
  if (m_maps) t_active = nullptr;
}

ScopedSideCache::Maps* ScopedSideCache::Active() { return t_active; }

long st_GetNeighbourNormalAtSample(const double* tolerances, const _YX_EDGE* edge, const _nf_surf* neighbour,
                                   double parameter, const double* point, const double* start, double* uv,
                                   double* normal) {
  ScopedSideCache::Maps* maps = ScopedSideCache::Active();
  const SampleKey key{edge, neighbour, parameter, start != nullptr, start ? start[0] : 0.0, start ? start[1] : 0.0};
  if (maps) {
    if (const auto known = maps->sampleNormals.find(key); known != maps->sampleNormals.end()) {
      uv[0] = known->second.uv.x;
      uv[1] = known->second.uv.y;
      known->second.normal.CopyTo(normal);
      return 0;
    }
  }
  if (const long code = st_GetSurfaceNormalAtNearestPnt(tolerances, neighbour, point, start, uv, normal)) return code;
  if (maps) maps->sampleNormals.emplace(key, SampleNormal{{uv[0], uv[1]}, Vec3::From(normal)});
  return 0;
}

}  // namespace mhns::fillet
